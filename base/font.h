// A 5 x 7 pixel bitmap font, for the sample demo's logo and texts and the players' overlay:
// capitals, digits and a little punctuation. Lower-case letters are drawn as capitals.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t GLYPH_WIDTH = 5;
constexpr int32_t GLYPH_HEIGHT = 7;
constexpr int32_t GLYPH_ADVANCE = 6;  // one blank column between letters

// Whether pixel (x, y) of the glyph for `c` is set; characters without a glyph are blank.
bool glyphPixel(char c, int32_t x, int32_t y);

// Width in font pixels of `text` set in one line, without the gap after the last letter.
int32_t textWidth(const std::string& text);
