#include "app/png_file.h"

#include <libdeflate.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

void putBE32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// Appends a chunk: length, type, data, CRC over the type and the data.
void putChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    putBE32(out, uint32_t(size));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    putBE32(out, uint32_t(libdeflate_crc32(0, out.data() + typeAt, size + 4)));
}

// out[i] = row[i] - above[i] modulo 256, eight bytes at a time: the high bit of each byte is
// set in the minuend and cleared in the subtrahend so that no borrow crosses into the next byte,
// then put right.
void upFilter(const uint8_t* row, const uint8_t* above, uint8_t* out, size_t size) {
    constexpr uint64_t HIGH = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t a, b;
        memcpy(&a, row + i, 8);
        memcpy(&b, above + i, 8);
        const uint64_t difference = ((a | HIGH) - (b & ~HIGH)) ^ ((a ^ ~b) & HIGH);
        memcpy(out + i, &difference, 8);
    }
    for (; i < size; ++i) out[i] = uint8_t(row[i] - above[i]);
}

}  // namespace

bool PngEncoder::encode(const uint8_t* rgb, int32_t width, int32_t height, std::vector<uint8_t>* png) {
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return false;
    const size_t rowBytes = size_t(width) * 3;
    filtered_.resize((rowBytes + 1) * size_t(height));
    uint8_t* out = filtered_.data();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = rgb + size_t(y) * rowBytes;
        *out++ = 2;  // Up: each byte minus the byte above it (zero above the first row)
        if (y == 0) {
            memcpy(out, row, rowBytes);
        } else if (memcmp(row, row - rowBytes, rowBytes) == 0) {
            memset(out, 0, rowBytes);  // a repeated row: every enlarged picture has them
        } else {
            upFilter(row, row - rowBytes, out, rowBytes);
        }
        out += rowBytes;
    }

    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13];
    for (int i = 0; i < 4; ++i) {
        header[i] = uint8_t(uint32_t(width) >> (24 - 8 * i));
        header[4 + i] = uint8_t(uint32_t(height) >> (24 - 8 * i));
    }
    header[8] = 8;   // bits per channel
    header[9] = 2;   // RGB
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering, one filter byte per row
    header[12] = 0;  // not interlaced

    // The compressed data goes straight into the file buffer, behind the IDAT chunk's length and
    // type; its length and CRC are filled in once it is known.
    file_.clear();
    file_.insert(file_.end(), SIGNATURE, SIGNATURE + 8);
    putChunk(file_, "IHDR", header, sizeof header);
    const size_t idatAt = file_.size();
    file_.resize(idatAt + 8);
    deflater_.compress(filtered_.data(), filtered_.size(), &file_);
    const size_t compressed = file_.size() - idatAt - 8;
    if (compressed > 0x7FFFFFFF) return false;
    uint8_t* idat = file_.data() + idatAt;
    for (int i = 0; i < 4; ++i) idat[i] = uint8_t(uint32_t(compressed) >> (24 - 8 * i));
    memcpy(idat + 4, "IDAT", 4);
    putBE32(file_, uint32_t(libdeflate_crc32(0, file_.data() + idatAt + 4, compressed + 4)));
    putChunk(file_, "IEND", nullptr, 0);
    png->swap(file_);
    return true;
}

bool PngEncoder::write(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height) {
    std::vector<uint8_t> png;
    png.swap(file_);  // reuse the buffer's capacity
    const bool encoded = encode(rgb, width, height, &png);
    const bool ok = encoded && writeFileAtomically(path, png.data(), png.size());
    file_.swap(png);
    return ok;
}

bool writePngFile(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height) {
    PngEncoder encoder;
    return encoder.write(path, rgb, width, height);
}

bool writeFileAtomically(const std::string& path, const uint8_t* data, size_t size) {
    const std::string temporary = path + ".partial";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (!file) return false;
    const bool written = size == 0 || fwrite(data, 1, size, file) == size;
    const bool closed = fclose(file) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
