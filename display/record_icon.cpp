#include "display/record_icon.h"

#include <cstddef>

namespace {

constexpr uint32_t TRANSPARENT = 0x00000000;
constexpr uint32_t DISC = 0xFF141414;
constexpr uint32_t GROOVE = 0xFF3A3A3A;
constexpr uint32_t LABEL = 0xFFF08A24;
constexpr uint32_t LABEL_EDGE = 0xFFB85A10;

int64_t integerSqrt(int64_t value) {
    int64_t root = 0;
    while ((root + 1) * (root + 1) <= value) ++root;
    return root;
}

// The colour at point (x, y) of the record drawn on a grid of `size` points. Distances are
// measured in half points from the centre between the four middle points, so that every test
// stays in integers, and scaled to the 32-point grid the radii are chosen on: a radius of r
// pixels of the window icon is 2r here at any size. floor(sqrt(floor(q))) == floor(sqrt(q)),
// so the 32-point grid's distance is exact and the window icon keeps its pixels.
uint32_t recordPoint(int64_t x, int64_t y, int64_t size) {
    const int64_t dx = 2 * x + 1 - size;
    const int64_t dy = 2 * y + 1 - size;
    const int64_t base = RECORD_ICON_BASE_SIZE;
    const int64_t distance = integerSqrt((dx * dx + dy * dy) * base * base / (size * size));
    if (distance > 31 || distance <= 3) return TRANSPARENT;
    if (distance <= 10) return LABEL;
    if (distance <= 12) return LABEL_EDGE;
    return distance % 5 == 0 ? GROOVE : DISC;
}

}  // namespace

std::vector<uint32_t> drawRecordIcon(int size, int samples) {
    std::vector<uint32_t> pixels(size_t(size) * size_t(size));
    const int64_t grid = int64_t(size) * samples;
    const uint32_t count = uint32_t(samples * samples);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Premultiplied sums, so that transparent points add no colour.
            uint32_t alpha = 0, red = 0, green = 0, blue = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const uint32_t c = recordPoint(int64_t(x) * samples + sx, int64_t(y) * samples + sy, grid);
                    const uint32_t a = c >> 24;
                    alpha += a;
                    red += (c >> 16 & 0xFF) * a;
                    green += (c >> 8 & 0xFF) * a;
                    blue += (c & 0xFF) * a;
                }
            }
            if (alpha == 0) {
                pixels[size_t(y) * size_t(size) + size_t(x)] = TRANSPARENT;
                continue;
            }
            auto rounded = [](uint32_t sum, uint32_t by) { return (sum + by / 2) / by; };
            pixels[size_t(y) * size_t(size) + size_t(x)] = rounded(alpha, count) << 24 | rounded(red, alpha) << 16 |
                                                         rounded(green, alpha) << 8 | rounded(blue, alpha);
        }
    }
    return pixels;
}
