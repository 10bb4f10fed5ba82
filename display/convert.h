// Row converters from the 0x00RRGGBB screen image into the eight RGB layouts a display surface
// may have. Every converter gives the same bytes whatever the count (block paths and the scalar
// tail agree).
#pragma once
#include <cstdint>

// Converts `count` source pixels into `destination`, packed (4, 3 or 2 bytes per pixel).
using RowConverter = void (*)(const uint32_t* source, uint8_t* destination, int32_t count);

void convert_row_rgb32(const uint32_t* source, uint8_t* destination, int32_t count);
void convert_row_bgr32(const uint32_t* source, uint8_t* destination, int32_t count);
void convert_row_rgb24(const uint32_t* source, uint8_t* destination, int32_t count);
void convert_row_bgr24(const uint32_t* source, uint8_t* destination, int32_t count);
void convert_row_rgb565(const uint32_t* source, uint8_t* destination, int32_t count);
void convert_row_bgr565(const uint32_t* source, uint8_t* destination, int32_t count);
void convert_row_rgb555(const uint32_t* source, uint8_t* destination, int32_t count);
void convert_row_bgr555(const uint32_t* source, uint8_t* destination, int32_t count);

// The converter for a surface of `bitCount` bits per pixel and these channel masks (an exact
// match of all four values), or null when the layout is not one of the eight.
RowConverter select_row_converter(uint32_t bitCount, uint32_t redMask, uint32_t greenMask, uint32_t blueMask);
