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

// Picture size from the header of the PCX file at `path`. Returns 1 and sets *width, *height, or
// 0 (with an "Error ..." line naming the file and the reason) when the file is missing, too
// short, or its size is out of range.
int readPcxSize(const char* path, int32_t* width, int32_t* height);

// Decodes the file into `destination`, w x h RGB565 pixels allocated by the caller, resampling
// the picture to w columns and h rows (w, h >= 1). Returns 1, or 0 with an "Error ..." line when
// the file cannot be decoded safely; `destination` is then left unspecified.
int decodePcx(const char* path, uint16_t* destination, int32_t w, int32_t h);

// readPcxSize, allocate, decodePcx at the picture's own size. A missing or refused file gives
// an empty Picture; the run goes on.
Picture loadPicture(const char* path);

// The same three operations on a file already in memory; `name` is only used in error lines.
int readPcxSizeFromMemory(MemoryFile* file, const char* name, int32_t* width, int32_t* height);
int decodePcxFromMemory(MemoryFile* file, const char* name, uint16_t* destination, int32_t w, int32_t h);
Picture loadPictureFromMemory(MemoryFile* file, const char* name);
