#include "assets/pcx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/memfile.h"

namespace {

// Header fields the decoder reads; the others (manufacturer, version, encoding, bits per pixel,
// palettes) are ignored, as existing files may carry anything there.
enum : int32_t {
    PCX_XMIN = 4,
    PCX_YMIN = 6,
    PCX_XMAX = 8,
    PCX_YMAX = 10,
    PCX_NPLANES = 65,
    PCX_BYTES_PER_LINE = 66,
};

constexpr int32_t PCX_RUN_MARK = 0xC0;
constexpr int32_t PCX_MAX_RUN = 63;

struct PcxHeader {
    int32_t width, height;
    int32_t planes;
    int32_t bytesPerLine;
};

int32_t read16(const uint8_t* p) { return int32_t(p[0]) | (int32_t(p[1]) << 8); }

bool refuse(const char** reason, const char* why) {
    *reason = why;
    return false;
}

// Reads and checks the header fields; refuses what the decoder cannot handle safely.
bool parseHeader(const MemoryFile& file, PcxHeader* header, const char** reason) {
    if (file.size < PCX_HEADER_SIZE) return refuse(reason, "file shorter than the 128-byte header");
    const uint8_t* h = file.data;
    header->width = read16(h + PCX_XMAX) - read16(h + PCX_XMIN) + 1;
    header->height = read16(h + PCX_YMAX) - read16(h + PCX_YMIN) + 1;
    header->planes = h[PCX_NPLANES];
    header->bytesPerLine = read16(h + PCX_BYTES_PER_LINE);
    if (header->width < 1 || header->height < 1) return refuse(reason, "width or height below 1");
    if (header->width > PCX_MAX_SIDE || header->height > PCX_MAX_SIDE ||
        int64_t(header->width) * header->height > PCX_MAX_PIXELS)
        return refuse(reason, "picture larger than 16384 pixels a side or 64 M pixels");
    return true;
}

// Checks what decoding needs beyond the size: three colour planes whose lines hold the width,
// and enough compressed data that every row can be complete (one byte yields at most a run of
// 63), so that no allocation is made for a picture the file cannot hold.
bool checkDecodable(const MemoryFile& file, const PcxHeader& header, const char** reason) {
    if (header.planes < 3) return refuse(reason, "fewer than 3 colour planes");
    if (header.bytesPerLine < header.width) return refuse(reason, "BytesPerLine below the picture width");
    const int64_t scanline = int64_t(header.bytesPerLine) * header.planes;
    const int64_t leastBytesPerRow = (scanline + PCX_MAX_RUN - 1) / PCX_MAX_RUN;
    if (int64_t(file.size - PCX_HEADER_SIZE) < leastBytesPerRow * header.height)
        return refuse(reason, "compressed data ends before the last row");
    return true;
}

// Fills one scanline of `length` bytes from the compressed data at *position. A run that passes
// the end of the line still ends it; its excess is dropped. Returns false when the data runs out.
bool decodeScanline(const MemoryFile& file, int32_t* position, uint8_t* scanline, int32_t length) {
    const uint8_t* data = file.data;
    int32_t pos = *position;
    int32_t n = 0;
    while (n < length) {
        if (pos >= file.size) return false;
        const uint8_t b = data[pos++];
        if ((b & PCX_RUN_MARK) == PCX_RUN_MARK) {
            if (pos >= file.size) return false;
            const uint8_t value = data[pos++];
            const int32_t run = b & PCX_MAX_RUN;
            const int32_t stored = run < length - n ? run : length - n;
            memset(scanline + n, value, size_t(stored));
            n += run;
        } else {
            scanline[n++] = b;
        }
    }
    *position = pos;
    return true;
}

uint16_t toRgb565(uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Nearest-neighbour source index along one axis: the first and last target positions take the
// first and last source positions. A target of one position samples position 0.
int32_t sourceIndex(int32_t target, int32_t targetSize, int32_t sourceSize) {
    if (targetSize < 2) return 0;
    return int32_t((int64_t(sourceSize - 1) * target) / (targetSize - 1));
}

}  // namespace

bool readPcxSize(const MemoryFile& file, int32_t* width, int32_t* height, const char** reason) {
    PcxHeader header;
    if (!parseHeader(file, &header, reason)) return false;
    *width = header.width;
    *height = header.height;
    return true;
}

bool decodePcx(const MemoryFile& file, uint16_t* destination, int32_t w, int32_t h, const char** reason) {
    PcxHeader header;
    if (!parseHeader(file, &header, reason) || !checkDecodable(file, header, reason)) return false;
    if (w < 1 || h < 1 || w > PCX_MAX_SIDE || h > PCX_MAX_SIDE) return refuse(reason, "target size out of range");

    const int32_t W = header.width;
    const int32_t H = header.height;
    const int32_t scanlineLength = header.bytesPerLine * header.planes;
    const bool ownSize = (w == W && h == H);
    uint8_t* scanline = static_cast<uint8_t*>(malloc(size_t(scanlineLength)));
    uint16_t* picture = ownSize ? destination : static_cast<uint16_t*>(malloc(size_t(W) * size_t(H) * 2));
    if (!scanline || !picture) {
        free(scanline);
        if (!ownSize) free(picture);
        return refuse(reason, "out of memory");
    }

    int32_t position = PCX_HEADER_SIZE;
    const int32_t green = header.bytesPerLine;
    const int32_t blue = 2 * header.bytesPerLine;
    bool ok = true;
    for (int32_t row = 0; row < H && ok; ++row) {
        ok = decodeScanline(file, &position, scanline, scanlineLength);
        uint16_t* out = picture + size_t(row) * size_t(W);
        for (int32_t x = 0; x < W && ok; ++x) out[x] = toRgb565(scanline[x], scanline[green + x], scanline[blue + x]);
    }
    free(scanline);
    if (!ok) {
        if (!ownSize) free(picture);
        return refuse(reason, "compressed data ends before the last row");
    }

    if (!ownSize) {
        for (int32_t y = 0; y < h; ++y) {
            const uint16_t* sourceRow = picture + size_t(sourceIndex(y, h, H)) * size_t(W);
            for (int32_t x = 0; x < w; ++x) destination[size_t(y) * size_t(w) + size_t(x)] = sourceRow[sourceIndex(x, w, W)];
        }
        free(picture);
    }
    return true;
}

bool loadPicture(const MemoryFile& file, Picture* picture, const char** reason) {
    *picture = Picture{0, 0, nullptr};
    int32_t width = 0;
    int32_t height = 0;
    if (!readPcxSize(file, &width, &height, reason)) return false;
    uint16_t* pixels = static_cast<uint16_t*>(malloc(size_t(width) * size_t(height) * 2));
    if (!pixels) return refuse(reason, "out of memory");
    if (!decodePcx(file, pixels, width, height, reason)) {
        free(pixels);
        return false;
    }
    *picture = Picture{width, height, pixels};
    return true;
}

void freePicture(Picture* picture) {
    free(picture->pixels);
    *picture = Picture{0, 0, nullptr};
}
