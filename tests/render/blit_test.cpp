#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/render/render_test_util.h"

namespace {

constexpr uint16_t BACKGROUND = rgb565(2, 3, 1);

// Every test draws through a renderer of its own, which starts from the 1:1 view.
class Blitter : public ::testing::Test {
protected:
    void resetView() { view() = ViewTransform{}; }
    ViewTransform& view() { return renderer->view; }
    void draw(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Picture& picture, int32_t opacity) {
        DrawImage(*renderer, frame.data(), x0, y0, x1, y1, picture, opacity);
    }
    TestRenderer renderer;
    Frame frame = flatFrame(BACKGROUND);
};

// Pixels that differ from the background, as "(x,y)" strings, for readable failures.
std::vector<std::string> changedPixels(const Frame& frame) {
    std::vector<std::string> changed;
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
        for (int32_t x = 0; x < FRAME_WIDTH; ++x)
            if (frame[size_t(y) * FRAME_WIDTH + x] != BACKGROUND)
                changed.push_back("(" + std::to_string(x) + "," + std::to_string(y) + ")");
    return changed;
}

// A full-frame picture with a distinct value per pixel and a black (transparent) 10x10 block.
uint16_t fullFramePattern(int32_t x, int32_t y) {
    if (x >= 50 && x < 60 && y >= 30 && y < 40) return 0;
    return uint16_t((y * 331 + x * 7) % 65535 + 1);
}

TEST_F(Blitter, FullFramePictureCopiesEveryNonBlackPixel) {
    const OwnedPicture image(320, 240, fullFramePattern);
    draw(0, 0, 319, 239, image.picture, 63);
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
            const uint16_t expected = image.at(x, y) != 0 ? image.at(x, y) : BACKGROUND;
            ASSERT_EQ(pixelAt(frame, x, y), expected) << x << "," << y;
        }
}

TEST_F(Blitter, PictureStartingAboveTheFrameShowsItsLowerRowsWithoutWrappingTheOffset) {
    // Frame row 0 shows picture row 220: a source offset of 70,400 pixels, past 65,536.
    const OwnedPicture image(320, 240, fullFramePattern);
    for (int32_t opacity : {63, 40}) {
        SCOPED_TRACE(opacity);
        frame = flatFrame(BACKGROUND);
        draw(0, -220, 319, 19, image.picture, opacity);
        for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
            for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
                const uint16_t expected = y < 20 ? MixPixel(image.at(x, y + 220), BACKGROUND, opacity) : BACKGROUND;
                ASSERT_EQ(pixelAt(frame, x, y), expected) << x << "," << y;
            }
    }
}

TEST_F(Blitter, PictureStartingLeftOfTheFrameIsClippedOnBothSides) {
    const OwnedPicture image(40, 3, [](int32_t x, int32_t y) { return rgb565(y + 1, x + 1, 0); });
    for (int32_t opacity : {63, 40}) {
        SCOPED_TRACE(opacity);
        frame = flatFrame(BACKGROUND);
        draw(-25, 5, 14, 7, image.picture, opacity);
        draw(300, 100, 339, 102, image.picture, opacity);
        for (int32_t y = 0; y < 3; ++y) {
            EXPECT_EQ(pixelAt(frame, 0, 5 + y), MixPixel(image.at(25, y), BACKGROUND, opacity));
            EXPECT_EQ(pixelAt(frame, 14, 5 + y), MixPixel(image.at(39, y), BACKGROUND, opacity));
            EXPECT_EQ(pixelAt(frame, 300, 100 + y), MixPixel(image.at(0, y), BACKGROUND, opacity));
            EXPECT_EQ(pixelAt(frame, 319, 100 + y), MixPixel(image.at(19, y), BACKGROUND, opacity));
        }
        EXPECT_EQ(changedPixels(frame).size(), size_t(15 * 3 + 20 * 3));
    }
}

// A 4x4 picture whose blue field encodes the column (4, 8, 12, 16) and green field the row
// (8, 16, 24, 32), so sampled and averaged positions can be read back from each channel.
uint16_t channelGrid(int32_t x, int32_t y) {
    return rgb565(0, 8 * (y + 1), 4 * (x + 1));
}

TEST_F(Blitter, RectangleSizeChoosesTheSamplingMethod) {
    const OwnedPicture image(4, 4, channelGrid);
    struct Case {
        const char* name;
        int32_t width, height;
        std::vector<int32_t> blueByColumn, greenByRow;
    };
    const Case cases[] = {
        {"exactly w x h: unscaled", 4, 4, {4, 8, 12, 16}, {8, 16, 24, 32}},
        // Steps 0.75: columns 0, 0, 1, 2, 3 (nearest sample).
        {"one column more: enlarged", 5, 4, {4, 4, 8, 12, 16}, {8, 16, 24, 32}},
        {"one row more: enlarged", 4, 5, {4, 8, 12, 16}, {8, 8, 16, 24, 32}},
        // Steps 1.5: footprints {0}, {1, 2}, {3}, averaged.
        {"one column less: reduced", 3, 4, {4, 10, 16}, {8, 16, 24, 32}},
        {"one row less: reduced", 4, 3, {4, 8, 12, 16}, {8, 20, 32}},
    };
    for (const Case& c : cases) {
        for (int32_t opacity : {63, 40}) {
            SCOPED_TRACE(std::string(c.name) + ", opacity " + std::to_string(opacity));
            frame = flatFrame(BACKGROUND);
            draw(10, 20, 10 + c.width - 1, 20 + c.height - 1, image.picture, opacity);
            for (int32_t j = 0; j < c.height; ++j)
                for (int32_t i = 0; i < c.width; ++i) {
                    const uint16_t sample = rgb565(0, c.greenByRow[size_t(j)], c.blueByColumn[size_t(i)]);
                    EXPECT_EQ(pixelAt(frame, 10 + i, 20 + j), MixPixel(sample, BACKGROUND, opacity)) << i << "," << j;
                }
            EXPECT_EQ(changedPixels(frame).size(), size_t(c.width * c.height));
        }
    }
}

TEST_F(Blitter, ReductionAveragesFootprintsAndLeavesBlackOut) {
    // 4x4 into 2x2, steps 3.0: destination column 0 averages source columns 0-2, column 1 only
    // column 3 (its footprint 3-5 runs past the picture); rows alike.
    const uint16_t picture[16] = {
        0,                 rgb565(0, 0, 30),  rgb565(0, 0, 30),  rgb565(0, 0, 6),   //
        rgb565(0, 0, 30),  rgb565(0, 0, 12),  rgb565(0, 0, 30),  rgb565(0, 0, 9),   //
        rgb565(0, 0, 30),  rgb565(0, 0, 30),  rgb565(0, 0, 30),  rgb565(0, 0, 12),  //
        rgb565(3, 0, 0),   rgb565(6, 0, 0),   rgb565(30, 0, 0),  0,
    };
    OwnedPicture image(4, 4, [&](int32_t x, int32_t y) { return picture[y * 4 + x]; });
    draw(0, 0, 1, 1, image.picture, 63);
    EXPECT_EQ(pixelAt(frame, 0, 0), rgb565(0, 0, 27));  // (7 x 30 + 12) / 8, the black pixel left out
    EXPECT_EQ(pixelAt(frame, 1, 0), rgb565(0, 0, 9));   // (6 + 9 + 12) / 3
    EXPECT_EQ(pixelAt(frame, 0, 1), rgb565(13, 0, 0));  // (3 + 6 + 30) / 3
    EXPECT_EQ(pixelAt(frame, 1, 1), BACKGROUND);        // an all-black footprint draws nothing
    EXPECT_EQ(changedPixels(frame).size(), 3u);
}

TEST_F(Blitter, ReductionAverageDrawsEvenWhenItComesOutBlack) {
    // Blue 1 and green 1 average to blue 0, green 0: the footprint had pixels, so it is drawn.
    // A 3x1 picture into 2x1: destination column 0 averages source columns 0-1.
    const OwnedPicture image(3, 1, [](int32_t x, int32_t) { return x == 0 ? rgb565(0, 0, 1) : rgb565(0, 1, 0); });
    draw(7, 7, 8, 7, image.picture, 63);
    EXPECT_EQ(pixelAt(frame, 7, 7), 0);
    EXPECT_EQ(pixelAt(frame, 8, 7), rgb565(0, 1, 0));
}

TEST_F(Blitter, ReductionOfALargeRedPictureKeepsItsColour) {
    // 118,902 pure red pixels in the first footprint: their red sum exceeds 32 bits.
    const OwnedPicture image(400, 300, [](int32_t, int32_t) { return uint16_t(0xF800); });
    draw(0, 0, 1, 1, image.picture, 63);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(pixelAt(frame, x, y), 0xF800) << x << "," << y;
}

TEST_F(Blitter, EnlargedPictureStartingOffScreenBeginsAtTheScaledOffset) {
    // 10x10 picture into (-15, -7)-(4, 12): steps 9/19; frame column 0 starts at source column
    // trunc(15 x 9/19) = 7, frame row 0 at source row trunc(7 x 9/19) = 3.
    const OwnedPicture image(10, 10, [](int32_t x, int32_t y) { return rgb565(0, y + 1, x + 1); });
    for (int32_t opacity : {63, 40}) {
        SCOPED_TRACE(opacity);
        frame = flatFrame(BACKGROUND);
        draw(-15, -7, 4, 12, image.picture, opacity);
        EXPECT_EQ(pixelAt(frame, 0, 0), MixPixel(image.at(7, 3), BACKGROUND, opacity));
        EXPECT_EQ(pixelAt(frame, 1, 0), MixPixel(image.at(7, 3), BACKGROUND, opacity));
        EXPECT_EQ(pixelAt(frame, 2, 1), MixPixel(image.at(8, 3), BACKGROUND, opacity));
        EXPECT_EQ(pixelAt(frame, 0, 2), MixPixel(image.at(7, 4), BACKGROUND, opacity));
        EXPECT_EQ(changedPixels(frame).size(), size_t(5 * 13));
    }
}

TEST_F(Blitter, ViewPanAndDivisorMoveAndScaleTheRectangle) {
    const OwnedPicture small(20, 20, [](int32_t x, int32_t y) { return rgb565(1, x + 1, y + 1); });
    const OwnedPicture full(320, 240, [](int32_t, int32_t) { return uint16_t(0xFFFF); });
    struct Case {
        const char* name;
        int32_t panX, panY, divisor;
        const Picture& picture;
        int32_t x0, y0, x1, y1;          // rectangle passed in
        int32_t ex0, ey0, ex1, ey1;      // where it must land
    };
    const Case cases[] = {
        {"pan 10 pixels right moves the picture left", 2048 * 10, 0, VIEW_DIVISOR_DEFAULT, small.picture, 100, 100, 119,
         119, 90, 100, 109, 119},
        {"pan 5 pixels down moves the picture up", 0, 2048 * 5, VIEW_DIVISOR_DEFAULT, small.picture, 100, 100, 119, 119,
         100, 95, 119, 114},
        {"twice the divisor: half size around (160, 120)", 0, 0, 524288, full.picture, 0, 0, 319, 239, 80, 60, 239,
         179},
        {"half the divisor: double size around (160, 120)", 0, 0, 131072, small.picture, 150, 110, 169, 129, 140, 100,
         178, 138},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame = flatFrame(BACKGROUND);
        view().panX = c.panX;
        view().panY = c.panY;
        view().divisor = c.divisor;
        draw(c.x0, c.y0, c.x1, c.y1, c.picture, 63);
        for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
            for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
                const bool inside = x >= c.ex0 && x <= c.ex1 && y >= c.ey0 && y <= c.ey1;
                ASSERT_EQ(pixelAt(frame, x, y) != BACKGROUND, inside) << x << "," << y;
            }
        if (c.divisor == VIEW_DIVISOR_DEFAULT) {
            EXPECT_EQ(pixelAt(frame, c.ex0, c.ey0), small.at(0, 0));
        }
    }
}

TEST_F(Blitter, VisibilityIsDecidedBeforeTheViewTransform) {
    const OwnedPicture image(20, 20, [](int32_t, int32_t) { return uint16_t(0xFFFF); });
    // Left of the frame as given; a quarter-size view would bring it to (107..119).
    view().divisor = VIEW_DIVISOR_DEFAULT * 4;
    draw(-50, -50, -1, -1, image.picture, 63);
    EXPECT_TRUE(changedPixels(frame).empty());
    // Visible as given; a pan of 100 pixels to the left moves it out of the frame.
    view().divisor = VIEW_DIVISOR_DEFAULT;
    view().panX = -2048 * 100;
    for (int32_t opacity : {63, 40}) draw(300, 0, 319, 19, image.picture, opacity);
    EXPECT_TRUE(changedPixels(frame).empty());
}

TEST_F(Blitter, OnePixelRectanglesSampleIndexZeroOfTheirAxis) {
    const OwnedPicture grid(4, 4, channelGrid);
    const OwnedPicture single(1, 1, [](int32_t, int32_t) { return rgb565(9, 9, 9); });
    for (int32_t opacity : {63, 40}) {
        SCOPED_TRACE(opacity);
        frame = flatFrame(BACKGROUND);
        draw(5, 5, 5, 8, grid.picture, opacity);      // one pixel wide: source column 0
        draw(20, 5, 23, 5, grid.picture, opacity);    // one pixel high: source row 0
        draw(40, 40, 40, 40, single.picture, opacity);  // one pixel, one-pixel picture
        draw(50, 50, 52, 52, single.picture, opacity);  // one-pixel picture enlarged
        for (int32_t j = 0; j < 4; ++j) {
            EXPECT_EQ(pixelAt(frame, 5, 5 + j), MixPixel(grid.at(0, j), BACKGROUND, opacity));
            EXPECT_EQ(pixelAt(frame, 20 + j, 5), MixPixel(grid.at(j, 0), BACKGROUND, opacity));
        }
        EXPECT_EQ(pixelAt(frame, 40, 40), MixPixel(single.at(0, 0), BACKGROUND, opacity));
        for (int32_t j = 0; j < 3; ++j)
            for (int32_t i = 0; i < 3; ++i)
                EXPECT_EQ(pixelAt(frame, 50 + i, 50 + j), MixPixel(single.at(0, 0), BACKGROUND, opacity));
        EXPECT_EQ(changedPixels(frame).size(), size_t(4 + 4 + 1 + 9));
    }
}

TEST_F(Blitter, OpacityIsClampedAndEmptyPicturesDrawNothing) {
    const OwnedPicture white(2, 2, [](int32_t, int32_t) { return uint16_t(0xFFFF); });
    frame = flatFrame(0);
    draw(0, 0, 1, 1, white.picture, 32);
    EXPECT_EQ(pixelAt(frame, 0, 0), rgb565(15, 32, 15));
    draw(10, 0, 11, 1, white.picture, 1000);  // acts as 63
    EXPECT_EQ(pixelAt(frame, 10, 0), 0xFFFF);
    draw(20, 0, 21, 1, white.picture, -5);  // acts as 0
    draw(30, 0, 31, 1, white.picture, INT32_MIN);
    EXPECT_EQ(pixelAt(frame, 20, 0), 0);
    EXPECT_EQ(pixelAt(frame, 30, 0), 0);

    uint16_t onePixel = 0xFFFF;
    const Picture empties[] = {{0, 0, nullptr}, {0, 5, &onePixel}, {5, 0, &onePixel}, {1, 1, nullptr}, {-3, 2, &onePixel}};
    for (const Picture& empty : empties) draw(100, 100, 120, 120, empty, 63);
    for (int32_t y = 100; y <= 120; ++y)
        for (int32_t x = 100; x <= 120; ++x) ASSERT_EQ(pixelAt(frame, x, y), 0);
}

TEST_F(Blitter, ZeroDivisorDrawsAsOneAndLeavesTheViewAlone) {
    const OwnedPicture image(1, 1, [](int32_t, int32_t) { return uint16_t(0xFFFF); });
    view().divisor = 0;
    draw(160, 120, 160, 120, image.picture, 63);
    EXPECT_EQ(view().divisor, 0);
    EXPECT_EQ(pixelAt(frame, 160, 120), 0xFFFF);  // the centre maps to itself at any scale
    // Divisor 1 magnifies 2^18 times: three pixels around the centre cover the whole frame.
    frame = flatFrame(BACKGROUND);
    draw(159, 119, 161, 121, image.picture, 63);
    EXPECT_EQ(view().divisor, 0);
    EXPECT_EQ(frame, flatFrame(0xFFFF));
}

TEST_F(Blitter, ExtremeViewsWrapInsteadOfOverflowing) {
    // Under the sanitizer build any signed overflow or trapping division here fails the test.
    const OwnedPicture image(1, 1, [](int32_t, int32_t) { return uint16_t(0xFFFF); });
    struct View {
        int32_t panX, panY, divisor;
    };
    const View views[] = {
        {1 << 24, 0, -1},  // (0 - 2^24) x 128 = -2^31, divided by -1
        {INT32_MIN, INT32_MAX, 1},
        {INT32_MAX, INT32_MIN, -1},
        {INT32_MIN, INT32_MIN, INT32_MIN},
        {INT32_MAX, INT32_MAX, INT32_MAX},
    };
    for (const View& v : views) {
        view().panX = v.panX;
        view().panY = v.panY;
        view().divisor = v.divisor;
        draw(160, 120, 160, 120, image.picture, 63);
        draw(0, 0, 319, 239, image.picture, 40);
        draw(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, image.picture, 63);
    }
    // Divisor 1 magnifies 2048 x 128 times: column 0 lands at (0 - 160) x 262,144 + 160, off-screen.
    resetView();
    view().divisor = 1;
    frame = flatFrame(BACKGROUND);
    draw(0, 0, 0, 0, image.picture, 63);
    EXPECT_TRUE(changedPixels(frame).empty());
}

}  // namespace
