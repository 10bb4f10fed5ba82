// The blitter against its plain version (reference_passes.cpp) on random pictures, rectangles,
// views and opacities, and reductions whose rectangle starts far off-screen, with the plain
// kernel table and with this machine's.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <tuple>

#include "tests/render/reference_passes.h"
#include "tests/render/render_test_util.h"

namespace {

class BlitterAgainstPlain : public ::testing::Test {
protected:
    void setView(int32_t panX, int32_t panY, int32_t divisor) { renderer->view = ViewTransform{panX, panY, divisor}; }
    // Draws through the plain kernel table, or through this machine's.
    void useKernels(bool fast) { renderer->kernels = fast ? nativeKernels() : plainKernels(); }
    // Draws with both versions over the same frame, from the same view, and compares; true when
    // the draw changed the frame. The renderer's view must come out as it went in.
    bool expectSameAsPlain(const Frame& start, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           const Picture& picture, int32_t opacity) {
        const ViewTransform view = renderer->view;
        const int32_t panX = view.panX, panY = view.panY, divisor = view.divisor;
        Frame expected = start;
        reference::DrawImage(view, expected.data(), x0, y0, x1, y1, picture, opacity);
        Frame actual = start;
        DrawImage(*renderer, actual.data(), x0, y0, x1, y1, picture, opacity);
        EXPECT_EQ(std::tie(renderer->view.panX, renderer->view.panY, renderer->view.divisor),
                  std::tie(panX, panY, divisor));
        EXPECT_EQ(actual, expected) << "rectangle (" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") of a "
                                    << picture.width << "x" << picture.height << " picture, opacity " << opacity
                                    << ", view " << panX << "," << panY << " / " << divisor;
        return expected != start;
    }
    TestRenderer renderer;
};

TEST_F(BlitterAgainstPlain, RandomDrawsMatch) {
    std::mt19937 random(99);
    const Frame start = noiseFrame(5);
    // Views from 8x magnification to 1/16 size, of either sign, with pans of up to +-3000 pixels:
    // every method, clipped on every side, within sizes the plain version draws quickly.
    const int32_t divisors[] = {32768, 65536, 131072, 200000, VIEW_DIVISOR_DEFAULT, VIEW_DIVISOR_DEFAULT,
                                300001, 524288, 4194304, -262144, -65536, 0};
    for (int iteration = 0; iteration < 3000; ++iteration) {
        useKernels(iteration % 2 == 0);
        const int32_t w = pick(random, 1, iteration % 10 == 0 ? 700 : 60);
        const int32_t h = pick(random, 1, iteration % 10 == 0 ? 500 : 60);
        const OwnedPicture image = randomKeyedPicture(random, w, h);
        const int32_t x0 = pick(random, -300, 400);
        const int32_t y0 = pick(random, -300, 300);
        const bool pictureSized = pick(random, 0, 3) == 0;
        const int32_t x1 = pictureSized ? x0 + w - 1 : x0 + pick(random, -2, 200);
        const int32_t y1 = pictureSized ? y0 + h - 1 : y0 + pick(random, -2, 200);
        const bool oneToOne = pick(random, 0, 2) == 0;
        setView(oneToOne ? 2048 * pick(random, -100, 100) : pick(random, -2048 * 3000, 2048 * 3000),
                oneToOne ? 2048 * pick(random, -100, 100) : pick(random, -2048 * 3000, 2048 * 3000),
                oneToOne ? VIEW_DIVISOR_DEFAULT : divisors[pick(random, 0, int32_t(std::size(divisors)) - 1)]);
        const int32_t opacity = pick(random, 0, 3) == 0 ? 63 : pick(random, -5, 70);
        expectSameAsPlain(start, x0, y0, x1, y1, image.picture, opacity);
        if (HasFatalFailure()) return;
    }
}

TEST_F(BlitterAgainstPlain, EdgeCasesMatch) {
    const Frame start = noiseFrame(6);
    const OwnedPicture single(1, 1, [](int32_t, int32_t) { return rgb565(9, 9, 9); });
    const OwnedPicture column(1, 50, [](int32_t, int32_t y) { return uint16_t(y * 1000 + 1); });
    const OwnedPicture row(50, 1, [](int32_t x, int32_t) { return uint16_t(x * 1000 + 1); });
    const OwnedPicture red(400, 300, [](int32_t, int32_t) { return uint16_t(0xF800); });
    const OwnedPicture sparse(90, 70, [](int32_t x, int32_t y) { return (x * y) % 7 == 0 ? uint16_t(0xFFFF) : uint16_t(0); });
    struct Case {
        const Picture& picture;
        int32_t x0, y0, x1, y1;
    };
    const Case cases[] = {
        {single.picture, 5, 5, 5, 5},       {single.picture, 5, 5, 40, 9},     {column.picture, 10, 10, 10, 12},
        {column.picture, 10, 10, 13, 200},  {row.picture, 0, 100, 319, 100},   {row.picture, 300, 0, 305, 0},
        {red.picture, 0, 0, 1, 1},          {red.picture, -5, -5, 319, 239},   {red.picture, 0, 0, 399, 299},
        {sparse.picture, -60, -50, 20, 30}, {sparse.picture, 250, 200, 330, 260}, {sparse.picture, 0, 0, 10, 200},
        {sparse.picture, 0, 0, 200, 10},    {sparse.picture, 10, 10, 5, 5},    {sparse.picture, 0, 0, 89, 69},
    };
    for (bool fast : {false, true}) {
        if (fast && !machineHasFastKernels()) continue;
        useKernels(fast);
        for (int32_t opacity : {63, 1, 32, 62})
            for (const Case& c : cases) {
                setView(0, 0, VIEW_DIVISOR_DEFAULT);
                expectSameAsPlain(start, c.x0, c.y0, c.x1, c.y1, c.picture, opacity);
                setView(2048 * 7 + 1000, -2048 * 3, 200000);
                expectSameAsPlain(start, c.x0, c.y0, c.x1, c.y1, c.picture, opacity);
            }
    }
}

TEST_F(BlitterAgainstPlain, ReductionsStartingOffScreenMatch) {
    // The reduce method counts the columns and rows before the frame's edge instead of visiting
    // them; thousands of them here, few enough for the plain version to visit.
    const Frame start = noiseFrame(7);
    const OwnedPicture picture(200, 150, [](int32_t x, int32_t y) { return uint16_t((x * 37 + y * 11) % 3 ? x * 300 + y + 1 : 0); });
    struct View {
        int32_t panX, panY, divisor;
        int32_t x0, y0, x1, y1;
    };
    const View views[] = {
        {0, 0, 8192, 0, 120, 319, 120},                   // 32x, one row: from column -4960 to 5248
        {0, 0, 8192, 160, 0, 160, 239},                   // 32x, one column: from row -3720 to 3928
        {0, 0, 65536, -2000, 100, 2000, 101},             // 4x: columns -8480 to 7520, rows 40 to 44
        {2048 * 900, 0, 65536, -2000, 100, 2000, 101},    // the same 3600 columns further left
        {-2048 * 40, 0, 16384, -2000, 115, 319, 120},     // 16x: columns -33760 to 3344, rows 40 to 120
        {2048 * 300, 0, 262144, -400, 100, 330, 101},     // 1:1, columns -700 to 30
    };
    for (bool fast : {false, true}) {
        if (fast && !machineHasFastKernels()) continue;
        useKernels(fast);
        for (const View& v : views)
            for (int32_t opacity : {63, 30}) {
                setView(v.panX, v.panY, v.divisor);
                EXPECT_TRUE(expectSameAsPlain(start, v.x0, v.y0, v.x1, v.y1, picture.picture, opacity))
                    << "nothing drawn at view " << v.panX << "," << v.panY << " / " << v.divisor;
            }
    }
}

TEST_F(BlitterAgainstPlain, ReductionsWithTheLargestPackedFootprintsMatch) {
    // Footprints of up to 33 x 31 = 1023 pixels of the largest channel values, the biggest sums
    // that the packed averages divide, in blocks of sixteen columns and a tail; one picture with
    // black pixels, whole black footprints among them.
    const OwnedPicture white(1312, 32, [](int32_t, int32_t) { return uint16_t(0xFFFF); });
    const OwnedPicture patchy(1312, 32, [](int32_t x, int32_t y) {
        if (x >= 300 && x < 400) return uint16_t(0);
        return (x + y) % 5 == 0 ? uint16_t(0) : uint16_t(0xFFFF - x % 97);
    });
    for (bool fast : {false, true}) {
        if (fast && !machineHasFastKernels()) continue;
        useKernels(fast);
        for (const Picture* picture : {&white.picture, &patchy.picture})
            for (int32_t opacity : {63, 30}) {
                setView(0, 0, VIEW_DIVISOR_DEFAULT);
                EXPECT_TRUE(expectSameAsPlain(noiseFrame(9), 0, 0, 40, 1, *picture, opacity));
                EXPECT_TRUE(expectSameAsPlain(noiseFrame(9), 3, 100, 19, 101, *picture, opacity));
            }
    }
}

TEST_F(BlitterAgainstPlain, ReductionsWithFootprintsAboveThePackedSizeMatch) {
    // Footprints of more than 1040 pixels: column sums over more than 1040 rows (summed in parts),
    // the largest channel values, whole black footprints, spans of picture columns wider than
    // one run, and a single footprint wider than a run.
    std::mt19937 random(17);
    const OwnedPicture noisy = randomKeyedPicture(random, 2600, 2300);
    const OwnedPicture white(24, 9000, [](int32_t, int32_t) { return uint16_t(0xFFFF); });
    const OwnedPicture halfBlack(1500, 1200, [](int32_t x, int32_t y) {
        if (x < 600) return uint16_t(0);
        return (x * 7 + y * 3) % 11 == 0 ? uint16_t(0) : uint16_t(0xFFFF - (x + y) % 61);
    });
    const OwnedPicture wide(REDUCE_MAX_PACKED_COLUMNS + 77, 40, [](int32_t x, int32_t y) {
        return (x + y) % 13 == 0 ? uint16_t(0) : uint16_t(x * 31 + y * 977 + 1);
    });
    struct Case {
        const Picture& picture;
        int32_t x0, y0, x1, y1;
    };
    const Case cases[] = {
        {noisy.picture, 0, 0, 319, 239},     {noisy.picture, 7, 3, 8, 4},        {noisy.picture, 100, 50, 139, 80},
        {noisy.picture, -200, -100, 60, 40}, {noisy.picture, 250, 190, 500, 400}, {noisy.picture, 5, 5, 35, 6},
        {white.picture, 0, 0, 1, 1},         {white.picture, 10, 10, 13, 17},    {white.picture, 0, 200, 319, 203},
        {halfBlack.picture, 0, 0, 20, 15},   {halfBlack.picture, 30, 30, 31, 31}, {halfBlack.picture, -3, -3, 319, 239},
        {wide.picture, 0, 0, 319, 1},        {wide.picture, 0, 0, 1, 1},          {wide.picture, -100, 0, 2, 0},
        {wide.picture, 0, 0, 319, 39},
        // Enlarged down, shrunk across: rows of footprints one picture row tall, repeated.
        {wide.picture, 0, 0, 1, 200},        {halfBlack.picture, 0, -500, 1, 2000},
    };
    for (bool fast : {false, true}) {
        if (fast && !machineHasFastKernels()) continue;
        useKernels(fast);
        for (int32_t opacity : {63, 25})
            for (const Case& c : cases) {
                setView(0, 0, VIEW_DIVISOR_DEFAULT);
                EXPECT_TRUE(expectSameAsPlain(noiseFrame(11), c.x0, c.y0, c.x1, c.y1, c.picture, opacity))
                    << "nothing drawn: case " << (&c - cases) << ", opacity " << opacity;
            }
        // Through a view that shrinks the scene further and pans it.
        setView(2048 * 11, -2048 * 5, 1000000);
        EXPECT_TRUE(expectSameAsPlain(noiseFrame(12), -300, -200, 600, 500, noisy.picture, 40));
    }
}

TEST(PackedAverages, SinglePrecisionQuotientsTruncateToTheIntegerQuotient) {
    // The averaging kernel divides channel sums in floats: every sum of up to 1040 channel values
    // of at most 63 by its pixel count, exhaustively.
    for (int32_t count = 1; count <= 1040; ++count)
        for (int32_t sum = 0; sum <= 63 * count; ++sum)
            ASSERT_EQ(int32_t(float(sum) / float(count)), sum / count) << sum << " / " << count;
}

TEST_F(BlitterAgainstPlain, ReductionsFarOffScreenFinish) {
    // Rectangles that the view places billions of pixels off-screen: the plain version visits
    // every one of those positions, for seconds to hours. These must finish (ctest's timeout
    // guards that) and still sample the picture: with a picture of one colour, every visible
    // position shows it.
    const uint16_t colour = rgb565(20, 40, 10);
    const OwnedPicture plain(64, 64, [&](int32_t, int32_t) { return colour; });
    // Divisor 1 magnifies 2^18 times and the coordinates wrap at 32 bits: x = -8032 lands at
    // -2^31 + 160 and x = 8351 at 2^31 - 2^18 + 160, so the rectangle starts 2.1 billion
    // columns left of the frame (with a negative step, as its extent wraps round); rows alike.
    struct View {
        int32_t x0, y0, x1, y1;
        int32_t row;  // the frame row it covers, or -1
        int32_t column;  // the frame column it covers, or -1
    };
    const View views[] = {
        {0, 120, 319, 120, 120, -1},        // 84 million columns, 42 million of them before the frame
        {-8032, 120, 8351, 120, 120, -1},   // 2.1 billion columns before the frame
        {160, -8072, 160, 8311, -1, 160},   // 2.1 billion rows above the frame
    };
    for (const View& v : views) {
        setView(0, 0, 1);
        Frame frame = flatFrame(0);
        DrawImage(*renderer, frame.data(), v.x0, v.y0, v.x1, v.y1, plain.picture, 63);
        for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
            for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
                const bool covered = y == v.row || x == v.column;
                ASSERT_EQ(pixelAt(frame, x, y), covered ? colour : 0)
                    << x << "," << y << " of (" << v.x0 << "," << v.y0 << ")-(" << v.x1 << "," << v.y1 << ")";
            }
    }
}

}  // namespace

namespace {

TEST_F(BlitterAgainstPlain, EnlargementWithAWrappedExtentStaysInsideThePicture) {
    // x = -8032 and x = 8351 land at -2^31 + 160 and 2^31 - 2^18 + 160 (divisor 1): the extent
    // wraps to -2^18, so the step and the start position turn negative. The plain opaque method
    // read left of the picture's rows there; positions below 0 now read column 0, as the
    // translucent method's do. The sanitizer build checks the reads.
    const uint16_t colour = rgb565(3, 50, 7);
    const OwnedPicture plain(64, 64, [&](int32_t, int32_t) { return colour; });
    for (int32_t opacity : {63, 40}) {
        setView(0, 0, 1);
        Frame frame = flatFrame(0);
        DrawImage(*renderer, frame.data(), -8032, 0, 8351, 239, plain.picture, opacity);
        EXPECT_EQ(frame, flatFrame(MixPixel(colour, 0, opacity))) << "opacity " << opacity;
    }
}

}  // namespace
