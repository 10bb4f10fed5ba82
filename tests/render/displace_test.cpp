/*
 * Checks the displacement pass. BuildDisplacementMap fills the height map that a DisplacementState
 * points at. BuildDisplacementTables turns two amounts into per-height column shifts (displaceX)
 * and row shifts (displaceY), with each row shift already multiplied by FRAME_WIDTH.
 * BuildDisplacementTablesForMap does the same but only for the heights the built map holds.
 * ApplyDisplacement then reads the map through a window placed at an offset and moves each source
 * pixel into the destination. The fixture gives each test its own map and state, so tests that
 * fill the map or set table entries by hand do not disturb one another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "tests/render/render_test_util.h"

namespace {

// Each test owns its map and tables.
class Displacement : public ::testing::Test {
protected:
    // SetUp runs before each test body and points the state at this fixture's map. The map
    // therefore has to outlive every use of d.
    void SetUp() override { d.map = map.data(); }
    // The product is formed in size_t because the first factor is converted before the
    // multiplication.
    std::vector<uint16_t> map = std::vector<uint16_t>(size_t(DISPLACEMENT_MAP_WIDTH) * DISPLACEMENT_MAP_HEIGHT);
    DisplacementState d;
    Frame destination = flatFrame(0);
};

TEST_F(Displacement, MapHoldsTheCosineSinePattern) {
    BuildDisplacementMap(d);
    EXPECT_EQ(map[0], 128);
    EXPECT_EQ(map[45], 217);   // row 0, column 45: sin(90 x 0.0174) close to 1
    EXPECT_EQ(map[135], 38);   // row 0, column 135: close to -1
    EXPECT_EQ(map[size_t(144) * DISPLACEMENT_MAP_WIDTH + 160], 110);
    // The lowest and highest heights, 38 and 217, are the range that the rebuild test further down
    // relies on.
    const auto [lowest, highest] = std::minmax_element(map.begin(), map.end());
    EXPECT_EQ(*lowest, 38);
    EXPECT_EQ(*highest, 217);
}

TEST_F(Displacement, StartUpTablesAreZeroAndCopyTheFrame) {
    BuildDisplacementMap(d);
    BuildDisplacementTables(d, 10.0f, 10.0f);
    // With both amounts at 10 every entry is zero, so the pass below has to copy the frame
    // unchanged whatever the map holds.
    EXPECT_TRUE(std::all_of(std::begin(d.displaceX), std::end(d.displaceX), [](int32_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(std::begin(d.displaceY), std::end(d.displaceY), [](int32_t v) { return v == 0; }));
    const Frame source = noiseFrame(1);
    ApplyDisplacement(nativeKernels(), d, source.data(), destination.data(), 160, 144);
    EXPECT_EQ(destination, source);
}

TEST_F(Displacement, TableEntriesForKnownAmounts) {
    struct Case {
        float amount;
        int32_t index;
        int32_t x, rows;
    };
    const Case cases[] = {
        {20000.0f, 128, -18, -28},  // A = 20, B = 30
        {5000.0f, 128, 3, -8},
        {12000.0f, 128, -5, -1},
        // B = amount / 1000 + 10.0 rounded to float once: rounding amount / 1000 first changes these.
        {2251.0f, 89, 1, 0},
        {6481.0f, 101, -1, 0},
        // i / B in double precision: a float division changes these.
        {1357.0f, 1168, 0, -2},
        {1887.0f, 1744, 1, -2},
    };
    for (const Case& c : cases) {
        // The same amount goes to both axes, so each case checks the X and Y tables at the same
        // height index.
        BuildDisplacementTables(d, c.amount, c.amount);
        EXPECT_EQ(d.displaceX[c.index], c.x) << c.amount << " at " << c.index;
        // displaceY stores whole rows times FRAME_WIDTH, so rows -28 at amount 20000 is stored as
        // -28 * 320 = -8960.
        EXPECT_EQ(d.displaceY[c.index], c.rows * FRAME_WIDTH) << c.amount << " at " << c.index;
    }
}

TEST_F(Displacement, FrameLoopRebuildFillsExactlyTheHeightsOfTheMap) {
    // The rebuild fills the heights that the built map holds, entry for entry as the full
    // builder does, and leaves every other entry alone.
    BuildDisplacementMap(d);
    const auto [lowest, highest] = std::minmax_element(map.begin(), map.end());
    ASSERT_EQ(*lowest, 38);
    ASSERT_EQ(*highest, 217);
    // A marker value: every entry outside heights 38..217 must still hold it after the rebuild.
    constexpr int32_t untouched = 0x7EADBEEF;
    for (float amount : {1000.0f, 5000.0f, 12000.0f, 20000.0f, 50000.0f, 1357.0f}) {
        BuildDisplacementTables(d, amount, amount);
        // The full builder's output is copied before both tables are overwritten with the marker,
        // so the rebuild can be compared with it entry for entry.
        const std::vector<int32_t> fullX(std::begin(d.displaceX), std::end(d.displaceX));
        const std::vector<int32_t> fullY(std::begin(d.displaceY), std::end(d.displaceY));
        std::fill(std::begin(d.displaceX), std::end(d.displaceX), untouched);
        std::fill(std::begin(d.displaceY), std::end(d.displaceY), untouched);
        BuildDisplacementTablesForMap(d, amount, amount);
        for (int32_t h = 0; h < DISPLACEMENT_TABLE_SIZE; ++h) {
            // 38 and 217 are the lowest and highest map heights asserted above.
            const bool inMap = h >= 38 && h <= 217;
            ASSERT_EQ(d.displaceX[h], inMap ? fullX[size_t(h)] : untouched) << amount << " at " << h;
            ASSERT_EQ(d.displaceY[h], inMap ? fullY[size_t(h)] : untouched) << amount << " at " << h;
        }
    }
}

TEST_F(Displacement, AbsurdArgumentsGiveBoundedTables) {
    // Not reachable from a 32-bit displacement; the tables stay defined (the sanitizer build
    // checks the conversions) and the pass stays in bounds.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const float arguments[][2] = {{1e30f, 10.0f}, {-1e30f, 10.0f}, {1e9f, -10000.0f}, {nan, 5.0f}, {infinity, infinity}};
    // Every height is 100, so the pass reads only entry 100 of each table; the rest may hold
    // anything the builder produced.
    std::fill(map.begin(), map.end(), uint16_t(100));
    const Frame source = noiseFrame(2);
    for (const auto& a : arguments) {
        BuildDisplacementTables(d, a[0], a[1]);
        ApplyDisplacement(nativeKernels(), d, source.data(), destination.data(), 0, 0);
        // Every row shift must stay a whole number of rows, even when built from overflowing,
        // negative or NaN amounts.
        for (int32_t i = 0; i < DISPLACEMENT_TABLE_SIZE; ++i) ASSERT_EQ(d.displaceY[i] % FRAME_WIDTH, 0) << a[0];
    }
    // A NaN amount must leave both tables all zero, which turns the pass into a plain copy.
    BuildDisplacementTables(d, nan, 5.0f);
    EXPECT_TRUE(std::all_of(std::begin(d.displaceX), std::end(d.displaceX), [](int32_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(std::begin(d.displaceY), std::end(d.displaceY), [](int32_t v) { return v == 0; }));
}

TEST_F(Displacement, DisplacedSamplesAreClampedToTheFrame) {
    // A flat map of height 100 and hand-set table entries: every pixel moves by (dx, rows).
    std::fill(map.begin(), map.end(), uint16_t(100));
    const Frame source = noiseFrame(4);
    struct Case {
        const char* name;
        int32_t dx, rows;
    };
    const Case cases[] = {
        {"far left reads column 0", -1000, 0},
        {"far right reads column 319", 1000, 0},
        {"far above reads row 0", 0, -1000},
        {"far below reads row 239", 0, 1000},
        {"a few pixels, clamped only near the edges", -3, 5},
    };
    for (const Case& c : cases) {
        // The map holds 100 everywhere, so setting entry 100 alone moves every pixel by the same
        // amount.
        d.displaceX[100] = c.dx;
        d.displaceY[100] = c.rows * FRAME_WIDTH;
        ApplyDisplacement(nativeKernels(), d, source.data(), destination.data(), 0, 0);
        for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
            for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
                // The column and the row are clamped separately, so a move far past one edge still
                // keeps the other coordinate.
                const int32_t column = std::clamp(x + c.dx, 0, FRAME_WIDTH - 1);
                const int32_t row = std::clamp(y + c.rows, 0, FRAME_HEIGHT - 1);
                ASSERT_EQ(pixelAt(destination, x, y), pixelAt(source, column, row)) << c.name << " at " << x << "," << y;
            }
    }
}

TEST_F(Displacement, PixelsOutsideTheMapAreCopiedUnchanged) {
    std::fill(map.begin(), map.end(), uint16_t(100));
    // Inside the map every pixel moves two columns right and, because displaceY is FRAME_WIDTH,
    // one row down.
    d.displaceX[100] = 2;
    d.displaceY[100] = FRAME_WIDTH;
    const Frame source = noiseFrame(3);
    struct Case {
        int32_t offsetX, offsetY;
    };
    // The frame seen through windows that leave the map on each side.
    const Case cases[] = {{600, 0}, {-10, 0}, {0, 400}, {0, -10}, {INT32_MAX, INT32_MIN}};
    for (const Case& c : cases) {
        ApplyDisplacement(nativeKernels(), d, source.data(), destination.data(), c.offsetX, c.offsetY);
        for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
            for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
                // The map coordinates are formed in int64_t because the offsets INT32_MAX and
                // INT32_MIN would overflow a 32-bit x + offset.
                const int64_t mapX = int64_t(x) + c.offsetX;
                const int64_t mapY = int64_t(y) + c.offsetY;
                const bool inMap = mapX >= 0 && mapX < DISPLACEMENT_MAP_WIDTH && mapY >= 0 && mapY < DISPLACEMENT_MAP_HEIGHT;
                const uint16_t expected =
                    inMap ? pixelAt(source, std::min(x + 2, FRAME_WIDTH - 1), std::min(y + 1, FRAME_HEIGHT - 1))
                          : pixelAt(source, x, y);
                ASSERT_EQ(pixelAt(destination, x, y), expected) << c.offsetX << "," << c.offsetY << " at " << x << "," << y;
            }
    }
}

TEST_F(Displacement, FrameLoopWindowDisplacesEveryPixel) {
    // With the offsets (160, 144) pixel (200, 150) reads map height 130; amount 20000 moves it
    // by (-18, -27) to (182, 123).
    BuildDisplacementMap(d);
    BuildDisplacementTables(d, 20000.0f, 20000.0f);
    Frame source(FRAME_PIXELS);
    // Every source pixel gets a distinct value, i + 1, so a match names exactly which source pixel
    // was read.
    for (int32_t i = 0; i < FRAME_PIXELS; ++i) source[size_t(i)] = uint16_t(i + 1);
    ApplyDisplacement(nativeKernels(), d, source.data(), destination.data(), 160, 144);
    EXPECT_EQ(pixelAt(destination, 200, 150), pixelAt(source, 182, 123));
    EXPECT_EQ(pixelAt(destination, 0, 0), pixelAt(source, 0, 0));  // height 110 moves it up and left, clamped
}

}  // namespace
