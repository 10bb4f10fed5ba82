// Random rectangles, pictures, views and opacities: the blitter never writes outside the frame.
// Pictures are sized exactly, so the sanitizer build also catches any read past one.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "tests/render/render_test_util.h"

namespace {

constexpr uint16_t GUARD = 0xA5A5;

TEST(BlitterProperty, NeverWritesOutsideTheFrame) {
    TestRenderer renderer;
    ViewTransform& view = renderer->view;
    std::mt19937 random(20240601);
    // The frame sits between two guard zones of a whole frame each.
    std::vector<uint16_t> memory(3 * size_t(FRAME_PIXELS), GUARD);
    uint16_t* frame = memory.data() + FRAME_PIXELS;

    // Divisors from 8x magnification to 1/16 size, of either sign; pans of up to +-2000 pixels
    // and now and then the extremes of 32 bits.
    const int32_t divisors[] = {32768, 65536, 131072, 200000, VIEW_DIVISOR_DEFAULT, 300001, 524288, 4194304,
                                -262144, -65536};
    const int32_t extremePans[] = {INT32_MIN, INT32_MAX, -1, 1 << 24};

    for (int iteration = 0; iteration < 4000; ++iteration) {
        const int32_t w = pick(random, 1, 48);
        const int32_t h = pick(random, 1, 48);
        const OwnedPicture image = randomKeyedPicture(random, w, h);
        const int32_t x0 = pick(random, -400, 700);
        const int32_t y0 = pick(random, -400, 600);
        // A third of the rectangles have the picture's size (the unscaled method at 1:1), the
        // rest any size: mostly ordinary, sometimes one pixel thin, sometimes reversed.
        const bool pictureSized = pick(random, 0, 2) == 0;
        const int32_t x1 = pictureSized ? x0 + w - 1
                                        : x0 + pick(random, -3, 3) * (pick(random, 0, 3) == 0 ? 1 : pick(random, 0, 150));
        const int32_t y1 = pictureSized ? y0 + h - 1
                                        : y0 + pick(random, -3, 3) * (pick(random, 0, 3) == 0 ? 1 : pick(random, 0, 150));
        const bool oneToOne = pick(random, 0, 1) == 0;
        view.divisor = oneToOne ? VIEW_DIVISOR_DEFAULT : divisors[pick(random, 0, int32_t(std::size(divisors)) - 1)];
        view.panX = oneToOne ? 2048 * pick(random, -200, 200) : pick(random, -2048 * 2000, 2048 * 2000);
        view.panY = oneToOne ? 2048 * pick(random, -200, 200) : pick(random, -2048 * 2000, 2048 * 2000);
        // Whole-pixel pans at 1:1 move the rectangle by -pan / 2048 exactly.
        const int32_t shiftX = -view.panX / 2048;
        const int32_t shiftY = -view.panY / 2048;
        bool knownPlace = oneToOne;
        if (pick(random, 0, 20) == 0) {
            view.panX = extremePans[pick(random, 0, int32_t(std::size(extremePans)) - 1)];
            knownPlace = false;
        }
        if (pick(random, 0, 20) == 0) {
            view.panY = extremePans[pick(random, 0, int32_t(std::size(extremePans)) - 1)];
            knownPlace = false;
        }
        const int32_t opacity = pick(random, 0, 9) < 4 ? 63 : pick(random, -10, 80);

        std::fill(frame, frame + FRAME_PIXELS, GUARD);
        DrawImage(*renderer, frame, x0, y0, x1, y1, image.picture, opacity);

        const auto guardIntact = [&](const uint16_t* zone) {
            return std::all_of(zone, zone + FRAME_PIXELS, [](uint16_t p) { return p == GUARD; });
        };
        ASSERT_TRUE(guardIntact(memory.data())) << "written before the frame at iteration " << iteration;
        ASSERT_TRUE(guardIntact(memory.data() + 2 * FRAME_PIXELS)) << "written after the frame at iteration "
                                                                   << iteration;
        if (knownPlace) {
            // Inside the frame, too, nothing is written outside the moved rectangle.
            int32_t strayX = -1, strayY = -1;
            for (int32_t y = 0; y < FRAME_HEIGHT && strayX < 0; ++y)
                for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
                    const bool inside = x >= x0 + shiftX && x <= x1 + shiftX && y >= y0 + shiftY && y <= y1 + shiftY;
                    if (!inside && frame[y * FRAME_WIDTH + x] != GUARD) {
                        strayX = x;
                        strayY = y;
                        break;
                    }
                }
            ASSERT_EQ(strayX, -1) << "written at " << strayX << "," << strayY << " at iteration " << iteration;
        }
    }
}

}  // namespace
