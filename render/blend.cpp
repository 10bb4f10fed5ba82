// The six blend tables. Every translucent pass mixes RGB565 pixels channel by channel through
// these lookups, so the per-pixel work has no multiplication or division.
#include "render/render.h"

uint16_t MixBlue[64][64][64];
uint16_t MixGreen[64][64][64];
uint16_t MixRed[64][64][64];
uint16_t TriMixBlue[64][64][128];
uint16_t TriMixGreen[64][64][128];
uint16_t TriMixRed[64][64][128];

namespace {

constexpr int32_t STRENGTHS = 64;
constexpr int32_t FIVE_BIT_VALUES = 32;
constexpr int32_t SIX_BIT_VALUES = 64;

// q at weight s/63, r at weight (63 - s)/63: one truncating division of the whole sum.
int32_t mix(int32_t q, int32_t r, int32_t s) {
    return (q * s + r * (63 - s)) / 63;
}

// Centre value q mixed with r, the sum of two other values; s = 63 gives the plain mean of three.
int32_t tri(int32_t q, int32_t r, int32_t s) {
    return ((2 * q * (63 - s) + r * s) / 63 + q) / 3;
}

// Each entry depends only on its own indices, so the loops run in memory order.
void fillMix(uint16_t (&table)[64][64][64], int32_t values, int32_t mask, int32_t shift) {
    for (int32_t s = 0; s < STRENGTHS; ++s)
        for (int32_t q = 0; q < values; ++q)
            for (int32_t r = 0; r < values; ++r) table[s][q][r] = uint16_t((mix(q, r, s) & mask) << shift);
}

// r runs to twice the channel maximum because it holds the sum of two pixels' channels.
void fillTriMix(uint16_t (&table)[64][64][128], int32_t values, int32_t mask, int32_t shift) {
    for (int32_t s = 0; s < STRENGTHS; ++s)
        for (int32_t q = 0; q < values; ++q)
            for (int32_t r = 0; r < 2 * values; ++r) table[s][q][r] = uint16_t((tri(q, r, s) & mask) << shift);
}

}  // namespace

void BuildBlendTables() {
    fillMix(MixBlue, FIVE_BIT_VALUES, 0x1F, 0);
    fillMix(MixRed, FIVE_BIT_VALUES, 0x1F, 11);
    fillMix(MixGreen, SIX_BIT_VALUES, 0x3F, 5);
    fillTriMix(TriMixBlue, FIVE_BIT_VALUES, 0x1F, 0);
    fillTriMix(TriMixRed, FIVE_BIT_VALUES, 0x1F, 11);
    fillTriMix(TriMixGreen, SIX_BIT_VALUES, 0x3F, 5);
}
