// The sample demo's pictures, drawn by code: plasma and interference patterns, a sunset sky, a
// perspective floor, copper bars, a logo and lines of text in the bitmap font, and shapes on
// black, which the player keys out as transparent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// In image slot order: slot 0 is the fallback picture "NOOBJ.PCX".
enum SamplePictureId {
    PIC_FALLBACK,
    PIC_PLASMA_COOL,
    PIC_PLASMA_WARM,
    PIC_SKY,
    PIC_MOIRE,
    PIC_FLOOR,
    PIC_COPPER,
    PIC_LOGO,
    PIC_BALL,
    PIC_RING,
    PIC_STAR,
    PIC_SHADE,
    PIC_WHITE,
    PIC_TEXT_FIRST,
    PIC_TEXT_LAST = PIC_TEXT_FIRST + 5,
    PIC_COUNT
};

struct SamplePicture {
    std::string fileName;  // e.g. "PLASMA1.PCX"
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width x height pixels of R, G, B
};

// The text line shown by picture PIC_TEXT_FIRST + n.
const char* sampleTextLine(int32_t n);

SamplePicture makeSamplePicture(SamplePictureId id);

// RGB565 value the player makes of an 8-bit colour; 0 is the transparent key.
inline uint16_t toRgb565(uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
