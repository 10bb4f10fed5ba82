/*
 * Encodes an RGB buffer as a 24-bit PCX: a 128-byte header, then one run-length encoded scanline
 * per row, in which the red, green and blue planes lie side by side and are encoded together.
 * writePcx24 creates the parent directories first and writes the bytes only when encoding
 * succeeded.
 */
#include "tools/pcx_writer.h"

#include <filesystem>

#include "tools/file_io.h"

namespace {

// Stores the low 16 bits little-endian at `at` and `at + 1`; `out` must already reach past both.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = uint8_t(value & 0xFF);
    out[at + 1] = uint8_t((value >> 8) & 0xFF);
}

// Run-length encodes one scanline: runs of up to 63 equal bytes become (0xC0 | length, value);
// single bytes below 0xC0 are written as they are.
void encodeScanline(const std::vector<uint8_t>& line, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < line.size()) {
        uint8_t value = line[i];
        size_t run = 1;
        while (i + run < line.size() && run < 63 && line[i + run] == value) ++run;
        // A lone byte of 0xC0 or more needs a count byte, or a decoder would take it for a run
        // marker; a single 0xC5 becomes C1 C5.
        if (run > 1 || value >= 0xC0) {
            out.push_back(uint8_t(0xC0 | run));
        }
        out.push_back(value);
        i += run;
    }
}

}  // namespace

std::vector<uint8_t> encodePcx24(int32_t width, int32_t height, const std::vector<uint8_t>& rgb) {
    // Dividing by 3 and by the width before comparing avoids multiplying width by height; 5 x 2
    // needs 30 bytes, and 29 bytes gives 29 / 3 / 5 = 1, less than 2, so it is refused.
    if (width < 1 || height < 1 || width > 65535 || height > 65535 ||
        rgb.size() / 3 / size_t(width) < size_t(height))
        return {};
    // A width of 5 gives 6 bytes per plane line.
    const int32_t bytesPerLine = width + (width & 1);
    std::vector<uint8_t> out(128, 0);
    out[0] = 0x0A;  // manufacturer
    out[1] = 5;     // version
    out[2] = 1;     // run-length encoding
    out[3] = 8;     // bits per pixel and plane
    // Stores the last column and row; the minimum corner at bytes 4 to 7 stays 0.
    put16(out, 8, uint32_t(width - 1));
    put16(out, 10, uint32_t(height - 1));
    put16(out, 12, 72);
    put16(out, 14, 72);
    out[65] = 3;  // planes
    put16(out, 66, uint32_t(bytesPerLine));
    put16(out, 68, 1);  // colour palette type

    // Planes start at 0, bytesPerLine and 2 x bytesPerLine; the fill leaves the pad column 0 in
    // each.
    std::vector<uint8_t> line(size_t(bytesPerLine) * 3);
    for (int32_t y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), 0);
        for (int32_t x = 0; x < width; ++x) {
            const size_t pixel = (size_t(y) * size_t(width) + size_t(x)) * 3;
            for (int plane = 0; plane < 3; ++plane) line[size_t(plane) * size_t(bytesPerLine) + size_t(x)] = rgb[pixel + size_t(plane)];
        }
        encodeScanline(line, out);
    }
    return out;
}

bool writePcx24(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgb) {
    std::filesystem::path p(path);
    std::error_code ignored;
    // Errors from creating directories are not reported; only encoding and writeFileBytes decide
    // the result.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ignored);
    const std::vector<uint8_t> bytes = encodePcx24(width, height, rgb);
    if (bytes.empty()) return false;
    return writeFileBytes(path, bytes);
}
