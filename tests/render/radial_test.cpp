/*
 * Checks the radial blur's precomputed tables and the pass itself, which runs on this machine's
 * kernels. The visiting list is rebuilt the slow way and compared entry by entry, and the
 * inner-pixel tables are checked at chosen pixels and against a per-pixel formula. The strength is
 * checked against worked sine values, and the pass against flat, noise and single-pixel frames.
 * Tests that read RadialSelf or the inner tables call buildTablesOnce first.
 */
#include <gtest/gtest.h>

#include <climits>

#include "tests/render/render_test_util.h"

namespace {

int32_t indexOf(int32_t x, int32_t y) { return y * FRAME_WIDTH + x; }

// The position of a pixel in the visiting list (the centre's first appearance for the centre).
int32_t positionOf(int32_t x, int32_t y) {
    // A linear search that returns the first match, or -1 for a pixel not in the list; callers
    // assert that it was found.
    for (int32_t i = 0; i < RADIAL_POSITIONS; ++i)
        if (RadialSelf[i] == indexOf(x, y)) return i;
    return -1;
}

TEST(RadialTables, VisitingListGrowsRingByRingInRowMajorOrder) {
    buildTablesOnce();
    // Built the slow way: scan the frame for radius 0, 1, 2, ... and append every pixel not yet
    // taken that lies within the radius.
    std::vector<int32_t> expected{indexOf(160, 120)};
    // No pixel is taken yet at radius 0, so the centre is appended a second time, which is why it
    // holds positions 0 and 1.
    std::vector<bool> taken(FRAME_PIXELS, false);
    // The size is only checked between radii, so each ring is appended whole; the assertion below
    // needs the last ring to end exactly at RADIAL_POSITIONS.
    for (int32_t radius = 0; int32_t(expected.size()) < RADIAL_POSITIONS; ++radius)
        for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
            for (int32_t x = 0; x < FRAME_WIDTH; ++x)
                if (!taken[size_t(indexOf(x, y))] &&
                    (x - 160) * (x - 160) + (y - 120) * (y - 120) <= radius * radius) {
                    taken[size_t(indexOf(x, y))] = true;
                    expected.push_back(indexOf(x, y));
                }
    ASSERT_EQ(expected.size(), size_t(RADIAL_POSITIONS));
    for (int32_t i = 0; i < RADIAL_POSITIONS; ++i) ASSERT_EQ(RadialSelf[i], expected[size_t(i)]) << "position " << i;
    EXPECT_EQ(RadialSelf[0], indexOf(160, 120));
    EXPECT_EQ(RadialSelf[1], indexOf(160, 120));
    // At radius 1 the row-major scan meets the pixel above the centre first.
    EXPECT_EQ(RadialSelf[2], indexOf(160, 119));
}

TEST(RadialTables, InnerPixelsLieTowardsTheCentre) {
    buildTablesOnce();
    struct Case {
        int32_t x, y;
        int32_t inner1x, inner1y, inner2x, inner2y;
    };
    // Traced for (0,0) with factor 102: the row term is -120*102/1024 = -11 and the column term is
    // -16320>>10 = -16, giving (16,11). Factor 78 gives -9 and -13, giving (13,9).
    const Case cases[] = {
        {0, 0, 16, 11, 13, 9},
        {319, 239, 304, 228, 307, 230},
        {159, 119, 160, 119, 160, 119},  // the shift rounds -102 / 1024 down, the division towards zero
        {161, 121, 161, 121, 161, 121},
        {160, 120, 160, 120, 160, 120},
    };
    for (const Case& c : cases) {
        const int32_t position = positionOf(c.x, c.y);
        ASSERT_GE(position, 0);
        EXPECT_EQ(RadialInner1[position], indexOf(c.inner1x, c.inner1y)) << c.x << "," << c.y;
        EXPECT_EQ(RadialInner2[position], indexOf(c.inner2x, c.inner2y)) << c.x << "," << c.y;
    }
    // Every entry against the formula written out per pixel; the tables are filled from a
    // row term and a column term.
    const auto inner = [](int32_t self, int32_t factor) {
        const int32_t x = self % FRAME_WIDTH, y = self / FRAME_WIDTH;
        // The row term truncates towards zero and the column term floors, so they differ only for
        // negative offsets. Swapping either operator moves pixels left of or above the centre.
        return self - ((y - 120) * factor / 1024) * FRAME_WIDTH - (((x - 160) * factor) >> 10);
    };
    for (int32_t i = 0; i < RADIAL_POSITIONS; ++i) {
        ASSERT_EQ(RadialInner1[i], inner(RadialSelf[i], 102)) << "position " << i;
        ASSERT_EQ(RadialInner2[i], inner(RadialSelf[i], 78)) << "position " << i;
        ASSERT_GE(RadialInner1[i], 0);
        ASSERT_LT(RadialInner1[i], FRAME_PIXELS);
        ASSERT_GE(RadialInner2[i], 0);
        ASSERT_LT(RadialInner2[i], FRAME_PIXELS);
    }
}

TEST(RadialBlur, StrengthFollowsTheSineOfTheAmount) {
    struct Case {
        int32_t amount, strength;
    };
    // With degrees = |amount|*90/63, amount 10 gives 14 degrees and int(63*sin(0.2436)) = 15. At
    // 63 the 0.0174 radians per degree leaves the sine just under 1, so the strength is 62.
    const Case cases[] = {
        {0, 0},   {1, 1},    {10, 15},  {32, 44},  {63, 62},  {100, 39}, {126, 0},
        {-63, 62}, {-10, 15},
        // From 128 on the sine turns negative and the strength is clamped to 0...
        {128, 0}, {200, 0}, {INT32_MAX, 0}, {INT32_MIN, 0},
        // ...and where it comes round again, it stays within 0-63.
        {315, 62},
    };
    for (const Case& c : cases) EXPECT_EQ(RadialStrength(c.amount), c.strength) << c.amount;
}

TEST(RadialBlur, FlatFrameIsUnchangedAtEveryAmount) {
    buildTablesOnce();
    for (uint16_t colour : {uint16_t(0xFFFF), rgb565(17, 40, 3), uint16_t(0)})
        for (int32_t amount = 0; amount < 128; amount += 7) {
            Frame frame = flatFrame(colour);
            ApplyRadialBlur(nativeKernels(), frame.data(), amount);
            ASSERT_EQ(frame, flatFrame(colour)) << std::hex << colour << std::dec << " at " << amount;
        }
}

TEST(RadialBlur, AmountZeroLeavesAnyFrameUnchanged) {
    buildTablesOnce();
    Frame frame = noiseFrame(21);
    ApplyRadialBlur(nativeKernels(), frame.data(), 0);
    EXPECT_EQ(frame, noiseFrame(21));
}

TEST(RadialBlur, SingleWhitePixelStreaksOutwardAfterTwoPasses) {
    buildTablesOnce();
    Frame frame = flatFrame(0);
    pixelAt(frame, 220, 120) = 0xFFFF;
    ApplyRadialBlur(nativeKernels(), frame.data(), 63);
    ApplyRadialBlur(nativeKernels(), frame.data(), 63);
    // The pixel keeps only a dimmed share of its white after two passes. It has passed outward
    // along its row, away from the centre.
    EXPECT_EQ(pixelAt(frame, 220, 120), rgb565(3, 7, 3));
    int32_t streakPixels = 0;
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
            if (pixelAt(frame, x, y) == 0 || (x == 220 && y == 120)) continue;
            ASSERT_TRUE(y == 120 && x >= 224 && x <= 238) << "changed at " << x << "," << y;
            ++streakPixels;
        }
    EXPECT_GT(streakPixels, 0);
}

TEST(RadialBlur, NegativeAmountsActAsTheirMagnitude) {
    buildTablesOnce();
    Frame positive = noiseFrame(22);
    Frame negative = noiseFrame(22);
    ApplyRadialBlur(nativeKernels(), positive.data(), 40);
    ApplyRadialBlur(nativeKernels(), negative.data(), -40);
    EXPECT_EQ(negative, positive);
    // This confirms that amount 40 changes the frame, so the equality above is not trivially met.
    EXPECT_NE(positive, noiseFrame(22));
}

}  // namespace
