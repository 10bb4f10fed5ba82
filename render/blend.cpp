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

// q at weight s/63, r at weight (63 - s)/63: one truncating division of the whole sum.
inline uint16_t mix(uint16_t q, uint16_t r, uint16_t s) {
    return uint16_t(uint16_t(q * s + r * (63 - s)) / 63);
}

// Centre value q mixed with r, the sum of two other values; s = 63 gives the plain mean of three.
inline uint16_t tri(uint16_t q, uint16_t r, uint16_t s) {
    return uint16_t(uint16_t(uint16_t(2 * q * (63 - s) + r * s) / 63 + q) / 3);
}

// Strength s of one family of three tables, rows of WIDTH entries: r runs to the channel
// maximum for the two-input mix and to twice it for the three-input one, whose r is the sum of
// two pixels' channels. The five-bit channels' entries are the six-bit formula's for the smaller
// inputs (q below 32, the first half of each row), so each row of values is worked out once and
// stored in every table that holds it. A mean of channel values stays within its channel, so
// the entries need no mask; and every sum fits 16 bits (at most 2 x 63 x 63 + 126 x 63), which
// lets the compiler work on many entries at once.
template <int32_t WIDTH, typename Formula>
void fillTables(int32_t s, uint16_t (&blue)[STRENGTHS][SIX_BIT_VALUES][WIDTH],
                uint16_t (&green)[STRENGTHS][SIX_BIT_VALUES][WIDTH], uint16_t (&red)[STRENGTHS][SIX_BIT_VALUES][WIDTH],
                Formula formula) {
    for (int32_t q = 0; q < SIX_BIT_VALUES; ++q) {
        uint16_t row[WIDTH];
        for (int32_t r = 0; r < WIDTH; ++r) row[r] = formula(uint16_t(q), uint16_t(r), uint16_t(s));
        for (int32_t r = 0; r < WIDTH; ++r) green[s][q][r] = uint16_t(row[r] << GREEN_SHIFT);
        if (q >= FIVE_BIT_VALUES) continue;
        for (int32_t r = 0; r < WIDTH / 2; ++r) {
            blue[s][q][r] = uint16_t(row[r] << BLUE_SHIFT);
            red[s][q][r] = uint16_t(row[r] << RED_SHIFT);
        }
    }
}

}  // namespace

void BuildBlendTables() {
    for (int32_t s = 0; s < STRENGTHS; ++s) {
        fillTables(s, MixBlue, MixGreen, MixRed, mix);
        fillTables(s, TriMixBlue, TriMixGreen, TriMixRed, tri);
    }
}
