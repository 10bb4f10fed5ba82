// The six blend tables. Every translucent pass mixes RGB565 pixels channel by channel through
// these lookups, so the per-pixel work has no multiplication or division.
#include <cstddef>

#include "render/render.h"

// Page-aligned: the five-bit channels fill only part of their tables, and on whole pages the
// parts they leave empty are never touched, so start-up faults in fewer pages.
constexpr size_t PAGE_ALIGNMENT = 4096;
alignas(PAGE_ALIGNMENT) uint16_t MixBlue[64][64][64];
alignas(PAGE_ALIGNMENT) uint16_t MixGreen[64][64][64];
alignas(PAGE_ALIGNMENT) uint16_t MixRed[64][64][64];
alignas(PAGE_ALIGNMENT) uint16_t TriMixBlue[64][64][128];
alignas(PAGE_ALIGNMENT) uint16_t TriMixGreen[64][64][128];
alignas(PAGE_ALIGNMENT) uint16_t TriMixRed[64][64][128];

namespace {

constexpr int32_t STRENGTHS = 64;
constexpr int32_t FIVE_BIT_VALUES = 32;
constexpr int32_t SIX_BIT_VALUES = 64;
constexpr int32_t BLUE_SHIFT = 0;
constexpr int32_t GREEN_SHIFT = 5;
constexpr int32_t RED_SHIFT = 11;

// A mean of channel values stays within their channel: every value below is at most 63 for
// six-bit inputs and at most 31 for five-bit ones, so the tables need no mask. The sums fit
// 16 bits (at most 2 x 63 x 63 + 126 x 63), which lets the compiler work on many entries at once.

// q at weight s/63, r at weight (63 - s)/63: one truncating division of the whole sum.
inline uint16_t mix(uint16_t q, uint16_t r, uint16_t s) {
    return uint16_t(uint16_t(q * s + r * (63 - s)) / 63);
}

// Centre value q mixed with r, the sum of two other values; s = 63 gives the plain mean of three.
inline uint16_t tri(uint16_t q, uint16_t r, uint16_t s) {
    return uint16_t(uint16_t(uint16_t(2 * q * (63 - s) + r * s) / 63 + q) / 3);
}

// The five-bit channels' entries are the six-bit formula's for the smaller inputs, so each row
// of values is worked out once and stored in every table that holds it.
void fillMixTables(int32_t s) {
    for (int32_t q = 0; q < SIX_BIT_VALUES; ++q) {
        uint16_t row[SIX_BIT_VALUES];
        for (int32_t r = 0; r < SIX_BIT_VALUES; ++r) row[r] = mix(uint16_t(q), uint16_t(r), uint16_t(s));
        for (int32_t r = 0; r < SIX_BIT_VALUES; ++r) MixGreen[s][q][r] = uint16_t(row[r] << GREEN_SHIFT);
        if (q >= FIVE_BIT_VALUES) continue;
        for (int32_t r = 0; r < FIVE_BIT_VALUES; ++r) {
            MixBlue[s][q][r] = uint16_t(row[r] << BLUE_SHIFT);
            MixRed[s][q][r] = uint16_t(row[r] << RED_SHIFT);
        }
    }
}

// r runs to twice the channel maximum because it holds the sum of two pixels' channels.
void fillTriMixTables(int32_t s) {
    for (int32_t q = 0; q < SIX_BIT_VALUES; ++q) {
        uint16_t row[2 * SIX_BIT_VALUES];
        for (int32_t r = 0; r < 2 * SIX_BIT_VALUES; ++r) row[r] = tri(uint16_t(q), uint16_t(r), uint16_t(s));
        for (int32_t r = 0; r < 2 * SIX_BIT_VALUES; ++r) TriMixGreen[s][q][r] = uint16_t(row[r] << GREEN_SHIFT);
        if (q >= FIVE_BIT_VALUES) continue;
        for (int32_t r = 0; r < 2 * FIVE_BIT_VALUES; ++r) {
            TriMixBlue[s][q][r] = uint16_t(row[r] << BLUE_SHIFT);
            TriMixRed[s][q][r] = uint16_t(row[r] << RED_SHIFT);
        }
    }
}

}  // namespace

void BuildBlendTables() {
    for (int32_t s = 0; s < STRENGTHS; ++s) {
        fillMixTables(s);
        fillTriMixTables(s);
    }
}
