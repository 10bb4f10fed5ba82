// 24-bit run-length encoded PCX pictures, decoded to RGB565 and resampled by nearest neighbour.
#pragma once
#include <cstdint>

struct MemoryFile;

// A decoded picture: width x height RGB565 pixels, row-major, no padding. A picture that failed
// to load is empty: 0 x 0 and no pixels; it draws nothing.
struct Picture {
    int32_t width;
    int32_t height;
    uint16_t* pixels;
};

constexpr int32_t PCX_HEADER_SIZE = 128;
// Limits on what a header may ask for, checked before any allocation.
constexpr int32_t PCX_MAX_SIDE = 16384;
constexpr int64_t PCX_MAX_PIXELS = int64_t(64) * 1024 * 1024;

// Picture size from the header of a PCX file in memory. Returns false with *reason when the
// file is too short or its size is out of range.
bool readPcxSize(const MemoryFile& file, int32_t* width, int32_t* height, const char** reason);

// Decodes the file into `destination`, w x h RGB565 pixels allocated by the caller, resampling
// the picture to w columns and h rows (w, h >= 1). Returns false with *reason when the file
// cannot be decoded safely; `destination` is then left unspecified.
bool decodePcx(const MemoryFile& file, uint16_t* destination, int32_t w, int32_t h, const char** reason);

// readPcxSize, allocate, decodePcx at the picture's own size. Returns false with *reason and
// leaves *picture empty when the file is refused. The pixels are the caller's (freePicture).
bool loadPicture(const MemoryFile& file, Picture* picture, const char** reason);

// Releases the pixels and leaves the picture empty. An empty picture is allowed.
void freePicture(Picture* picture);
