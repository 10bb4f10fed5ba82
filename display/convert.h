// Row converters from the 0x00RRGGBB screen image into the eight RGB layouts a display surface
// may have. Every converter gives the same bytes whatever the count (block paths and the scalar
// tail agree).
#pragma once
#include <cstdint>

// Converts `count` source pixels into `destination`, packed (4, 3 or 2 bytes per pixel).
using RowConverter = void (*)(const uint32_t* source, uint8_t* destination, int32_t count);

void convertRowRgb32(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRowBgr32(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRowRgb24(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRowBgr24(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRowRgb565(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRowBgr565(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRowRgb555(const uint32_t* source, uint8_t* destination, int32_t count);
void convertRowBgr555(const uint32_t* source, uint8_t* destination, int32_t count);

// The converter for a surface of `bitCount` bits per pixel and these channel masks (an exact
// match of all four values), or null when the layout is not one of the eight.
RowConverter selectRowConverter(uint32_t bitCount, uint32_t redMask, uint32_t greenMask, uint32_t blueMask);
