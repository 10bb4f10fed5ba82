// The sample demo's pictures, drawn by code: scanline gradients, plasma, a log-polar tunnel,
// turning tiles and a sunburst (each a short flipbook of phases the scene steps through), a
// checkered plane, a sunset sky and grid floor, silhouettes of a city and of hills, a moon, copper
// bars, a logo, big digits and lines of text in the bitmap font, and shapes on black, which the
// player keys out as transparent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Phases of the flipbook pictures: the scene shows them in turn to make them move.
constexpr int32_t TILE_PHASES = 8;      // turning tiles, 90 / 8 degrees apart
constexpr int32_t SUNBURST_PHASES = 4;  // a quarter of a ray apart
constexpr int32_t CHECKER_PHASES = 4;   // the checkered plane, half a square apart in depth

// The lines of text, in the order of their pictures from PIC_TEXT_FIRST.
enum SampleTextLine { TEXT_WELCOME, TEXT_HOLD_ON, TEXT_BREATHE, TEXT_HERE_WE_GO, TEXT_STARS, TEXT_ONE_MORE,
                      TEXT_CREDITS_CODE, TEXT_CREDITS_MUSIC, TEXT_CREDITS_PICTURES, TEXT_THANKS, TEXT_LINE_COUNT };

// In image slot order: slot 0 is the fallback picture "NOOBJ.PCX".
enum SamplePictureId {
    PIC_FALLBACK,
    PIC_NIGHT,
    PIC_CITY,
    PIC_TUNNEL,
    PIC_TILES_FIRST,
    PIC_TILES_LAST = PIC_TILES_FIRST + TILE_PHASES - 1,
    PIC_PLASMA_COOL,
    PIC_COPPER,
    PIC_SKY,
    PIC_FLOOR,
    PIC_SUNBURST_FIRST,
    PIC_SUNBURST_LAST = PIC_SUNBURST_FIRST + SUNBURST_PHASES - 1,
    PIC_PLASMA_WARM,
    PIC_SPACE,
    PIC_DUSK,
    PIC_MOON,
    PIC_HILLS,
    PIC_CHECKERS_FIRST,
    PIC_CHECKERS_LAST = PIC_CHECKERS_FIRST + CHECKER_PHASES - 1,
    PIC_LOGO,
    PIC_BALL,
    PIC_STAR,
    PIC_SHADE,
    PIC_WHITE,
    PIC_DIGIT_FIRST,  // the countdown: "4", "3", "2", "1"
    PIC_DIGIT_LAST = PIC_DIGIT_FIRST + 3,
    PIC_TEXT_FIRST,
    PIC_TEXT_LAST = PIC_TEXT_FIRST + TEXT_LINE_COUNT - 1,
    PIC_COUNT
};

struct SamplePicture {
    std::string fileName;  // e.g. "AURORA.PCX"; the phases of a flipbook end in their number, "TILES1.PCX"
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width x height pixels of R, G, B
};

// The text shown by picture PIC_TEXT_FIRST + line.
const char* sampleTextLine(int32_t line);

SamplePicture makeSamplePicture(SamplePictureId id);

// RGB565 value the player makes of an 8-bit colour; 0 is the transparent key.
inline uint16_t toRgb565(uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
