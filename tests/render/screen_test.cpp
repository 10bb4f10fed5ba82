// The doubling of the frame into the screen image (natively and, in the web build, with its
// WebAssembly SIMD loop): every RGB565 value once, each channel shifted up without copying its
// top bits into the low ones, and each pixel written to its 2x2 block.
#include <gtest/gtest.h>

#include <vector>

#include "render/render.h"

namespace {

TEST(ScaleToScreen, DoublesEveryPixelWithoutBitReplication) {
    static_assert(FRAME_PIXELS >= 65536, "one frame holds every pixel value");
    std::vector<uint16_t> frame(FRAME_PIXELS);
    // Every value, in an order that puts unlike neighbours side by side, then the extremes again.
    for (int32_t i = 0; i < FRAME_PIXELS; ++i) frame[size_t(i)] = uint16_t(uint32_t(i) * 40503u);
    frame[0] = 0xFFFF;
    frame[1] = 0x0000;
    std::vector<uint32_t> screen(SCREEN_WIDTH * SCREEN_HEIGHT, 0xAAAAAAAA);
    scaleToScreen(screen.data(), frame.data());
    EXPECT_EQ(screen[0], 0x00F8FCF8u);
    EXPECT_EQ(screen[2], 0u);
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
            const uint32_t p = frame[size_t(y * FRAME_WIDTH + x)];
            const uint32_t want = ((p >> 11) * 8) << 16 | (((p >> 5) & 63) * 4) << 8 | (p & 31) * 8;
            for (int32_t d : {0, 1, SCREEN_WIDTH, SCREEN_WIDTH + 1}) {
                ASSERT_EQ(screen[size_t(2 * y * SCREEN_WIDTH + 2 * x + d)], want) << x << "," << y;
            }
        }
    }
}

}  // namespace
