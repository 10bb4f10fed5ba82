// Radial blur: every pixel is mixed, in place, with two pixels a little closer to the frame
// centre. The frame is visited outward ring by ring, so mixed values are carried outward from
// pixel to pixel and bright areas smear into streaks radiating from the centre.
#include <algorithm>
#include <cmath>

#include "render/render.h"

int32_t RadialSelf[RADIAL_POSITIONS];
int32_t RadialInner1[RADIAL_POSITIONS];
int32_t RadialInner2[RADIAL_POSITIONS];

namespace {

constexpr int32_t CENTRE_X = FRAME_WIDTH / 2;
constexpr int32_t CENTRE_Y = FRAME_HEIGHT / 2;
// The ring of the corner pixel (0, 0): sqrt(160^2 + 120^2) = 200, the farthest from the centre.
constexpr int32_t OUTERMOST_RING = 200;
// 1024 / 10 and 1024 / 13, truncated: the inner pixels lie 1/10 and 1/13 of the way to the centre.
constexpr int32_t INNER1_FACTOR = 102;
constexpr int32_t INNER2_FACTOR = 78;
constexpr double RADIANS_PER_DEGREE = 0.0174;

// The smallest whole radius R with (x - cx)^2 + (y - cy)^2 <= R^2.
int32_t ringOf(int32_t x, int32_t y) {
    const int32_t dx = x - CENTRE_X;
    const int32_t dy = y - CENTRE_Y;
    const int32_t squared = dx * dx + dy * dy;
    int32_t ring = int32_t(std::sqrt(double(squared)));  // exact floor for these small squares
    if (ring * ring < squared) ++ring;
    return ring;
}

// The vertical term truncates towards zero, the horizontal one is an arithmetic shift that
// rounds towards minus infinity; the pair keeps both inner pixels inside the frame.
int32_t innerPixel(int32_t self, int32_t x, int32_t y, int32_t factor) {
    return self - ((y - CENTRE_Y) * factor / 1024) * FRAME_WIDTH - (((x - CENTRE_X) * factor) >> 10);
}

}  // namespace

void BuildRadialTables() {
    // The visiting list: the centre, then every pixel by ring, row-major within a ring (the
    // centre is ring 0 and so appears twice). Counting the pixels of each ring gives the
    // position where the ring begins.
    int32_t nextPosition[OUTERMOST_RING + 1] = {};
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) ++nextPosition[ringOf(x, y)];
    int32_t position = 1;
    for (int32_t& ring : nextPosition) {
        const int32_t pixels = ring;
        ring = position;
        position += pixels;
    }

    RadialSelf[0] = CENTRE_Y * FRAME_WIDTH + CENTRE_X;
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) RadialSelf[nextPosition[ringOf(x, y)]++] = y * FRAME_WIDTH + x;

    for (int32_t i = 0; i < RADIAL_POSITIONS; ++i) {
        const int32_t self = RadialSelf[i];
        const int32_t x = self % FRAME_WIDTH;
        const int32_t y = self / FRAME_WIDTH;
        RadialInner1[i] = innerPixel(self, x, y, INNER1_FACTOR);
        RadialInner2[i] = innerPixel(self, x, y, INNER2_FACTOR);
    }
}

int32_t RadialStrength(int32_t amount) {
    // 64-bit so that the magnitude of the most negative amount and the product stay exact.
    const int64_t magnitude = amount < 0 ? -int64_t(amount) : int64_t(amount);
    const int64_t degrees = magnitude * 90 / 63;  // 63 means 90 degrees
    const int32_t strength = int32_t(63 * std::sin(double(degrees) * RADIANS_PER_DEGREE));
    // Amounts of 128 and more give a negative sine; the tables only have planes 0-63.
    return std::clamp(strength, 0, 63);
}

void ApplyRadialBlur(uint16_t* frame, int32_t amount) {
    const int32_t k = RadialStrength(amount);
    for (int32_t i = 0; i < RADIAL_POSITIONS; ++i) {
        // Read in the frame's current state: inner pixels on smaller rings were already rewritten.
        const uint16_t a = frame[RadialSelf[i]];
        const uint16_t b1 = frame[RadialInner1[i]];
        const uint16_t b2 = frame[RadialInner2[i]];
        frame[RadialSelf[i]] = uint16_t(TriMixBlue[k][a & 0x1F][(b1 & 0x1F) + (b2 & 0x1F)] +
                                        TriMixGreen[k][(a & 0x07E0) >> 5][((b1 & 0x07E0) + (b2 & 0x07E0)) >> 5] +
                                        TriMixRed[k][a >> 11][(b1 >> 11) + (b2 >> 11)]);
    }
}
