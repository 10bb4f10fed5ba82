/*
 * Checks the bump-light pass against worked values. It first checks the gray and light tables that
 * buildTablesOnce fills, then runs ApplyBumpLight through nativeKernels on flat, edged and noise
 * frames. Every test builds the tables first, because the pass reads LightMap for each pixel. The
 * source frame supplies the relief and the destination receives the lit result. The cases pin down
 * where the light disc sits, how edges in the source move it, how strength is folded to a
 * magnitude of at most 63, and how the one-pixel border is filled from the interior.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "tests/render/render_test_util.h"

namespace {

// LightMap is indexed as row * 256 + column. Entry [127][127] is the brightest one probed, and
// entries 127 steps away along one axis give 1. Entry [127][255] lies past the radius of 127.5, so
// it must read zero.
TEST(BumpTables, GrayTableAndLightMapValues) {
    buildTablesOnce();
    // Each entry carries a name so that a failing comparison says which table cell it was.
    struct Entry {
        const char* name;
        int32_t actual, expected;
    };
    const Entry entries[] = {
        {"GrayTable[0xFFFF]", GrayTable[0xFFFF], 124},
        {"GrayTable[0x001F]", GrayTable[0x001F], 41},
        {"GrayTable[0x07E0]", GrayTable[0x07E0], 42},
        {"GrayTable[0xF800]", GrayTable[0xF800], 41},
        {"GrayTable[0]", GrayTable[0], 0},
        {"LightMap[127][127]", LightMap[127 * 256 + 127], 254},
        {"LightMap[127][0]", LightMap[127 * 256 + 0], 1},
        {"LightMap[0][127]", LightMap[0 * 256 + 127], 1},
        {"LightMap[127][64]", LightMap[127 * 256 + 64], 181},
        {"LightMap[0][0]", LightMap[0], 0},
        {"LightMap[127][255], beyond distance 127.5", LightMap[127 * 256 + 255], 0},
    };
    // EXPECT_EQ rather than ASSERT_EQ, so that every entry is reported even after one of them
    // fails.
    for (const Entry& e : entries) EXPECT_EQ(e.actual, e.expected) << e.name;
}

// Light of intensity L as the three channels take it: blue and red L >> 3, green L >> 2.
uint16_t lightColour(int32_t intensity) {
    return rgb565(intensity >> 3, intensity >> 2, intensity >> 3);
}

TEST(BumpLight, FlatFrameIsLitByADiscBelowTheBottomEdge) {
    buildTablesOnce();
    // Flat: gx = gy = 127, so pixel (x, y) gets LightMap[x - 33][y - 114], a disc of radius
    // 127.5 around (160, 241) (the row term is y - 1).
    const Frame source = flatFrame(rgb565(16, 32, 16));
    Frame destination = flatFrame(0);
    // Strength 63 is the full strength; at that strength no part of the source colour is mixed
    // back in.
    ApplyBumpLight(nativeKernels(), source.data(), destination.data(), 63, 0);
    EXPECT_EQ(pixelAt(destination, 160, 238), lightColour(254));  // distance 3
    EXPECT_EQ(pixelAt(destination, 160, 200), lightColour(222));  // distance 41; 40 would give 224
    EXPECT_EQ(pixelAt(destination, 100, 180), lightColour(125));
    // Only the interior is scanned here, because the border is copied from it and is tested
    // separately. The bound 128 * 128 instead of 127.5 squared keeps the check in integers and
    // leaves a thin ring just outside the disc unchecked.
    for (int32_t y = 1; y < FRAME_HEIGHT - 1; ++y)
        for (int32_t x = 1; x < FRAME_WIDTH - 1; ++x)
            if ((x - 160) * (x - 160) + (y - 241) * (y - 241) > 128 * 128) {
                ASSERT_EQ(pixelAt(destination, x, y), 0) << "outside the disc at " << x << "," << y;
            }

    // At strength 32 the dark part mixes black in at 32/63: 16 -> 7, 32 -> 15 per channel.
    ApplyBumpLight(nativeKernels(), source.data(), destination.data(), 32, 0);
    EXPECT_EQ(pixelAt(destination, 10, 10), rgb565(7, 15, 7));
    // Inside the disc the same strength blends the lit colour with the source through MixPixel,
    // with the same weight of 32.
    EXPECT_EQ(pixelAt(destination, 160, 238), MixPixel(lightColour(254), rgb565(16, 32, 16), 32));
}

TEST(BumpLight, EdgesTiltTheReliefTowardsTheLight) {
    buildTablesOnce();
    Frame destination = flatFrame(0);
    // Dark left of column 284, bright right of it: gx = 0 - 124 + 127 = 3, which brings the
    // spot's centre (u = 127) to column 284 instead of 160.
    Frame source = flatFrame(0);
    // Columns 285 onward are white, so the horizontal difference at column 284 spans the edge.
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y)
        for (int32_t x = 285; x < FRAME_WIDTH; ++x) pixelAt(source, x, y) = 0xFFFF;
    ApplyBumpLight(nativeKernels(), source.data(), destination.data(), 63, 0);
    EXPECT_EQ(pixelAt(destination, 284, 238), lightColour(254));
    // Bright above row 117, dark below: gy = 124 - 0 + 127 = 251, the spot's centre row
    // (v = 127) moves up to row 117.
    source = flatFrame(0);
    // Rows 0 to 116 are white, so the vertical difference at row 117 spans the edge.
    for (int32_t y = 0; y < 117; ++y)
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) pixelAt(source, x, y) = 0xFFFF;
    ApplyBumpLight(nativeKernels(), source.data(), destination.data(), 63, 0);
    EXPECT_EQ(pixelAt(destination, 160, 117), lightColour(254));
}

TEST(BumpLight, StrengthActsAsItsMagnitudeLimitedTo63) {
    buildTablesOnce();
    const Frame source = noiseFrame(11);
    const auto lit = [&](int32_t strength) {
        Frame destination = flatFrame(0);
        ApplyBumpLight(nativeKernels(), source.data(), destination.data(), strength, 0);
        return destination;
    };
    const Frame at40 = lit(40);
    const Frame at63 = lit(63);
    EXPECT_NE(at40, at63);
    // A negative strength acts as its magnitude, so -40 gives the same frame as 40.
    EXPECT_EQ(lit(-40), at40);
    EXPECT_EQ(lit(64), at63);
    EXPECT_EQ(lit(INT32_MAX), at63);
    // The magnitude of INT32_MIN does not fit in 32 bits, yet it must still end at the limit of 63
    // like every other strength above it.
    EXPECT_EQ(lit(INT32_MIN), at63);
}

TEST(BumpLight, StrengthZeroKeepsTheInteriorAndReplicatesTheBorder) {
    buildTablesOnce();
    const Frame source = noiseFrame(12);
    Frame destination = noiseFrame(13);
    ApplyBumpLight(nativeKernels(), source.data(), destination.data(), 0, 0);
    for (int32_t y = 1; y < FRAME_HEIGHT - 1; ++y)
        for (int32_t x = 1; x < FRAME_WIDTH - 1; ++x) ASSERT_EQ(pixelAt(destination, x, y), pixelAt(source, x, y));
    // Columns first, then rows: every border pixel copies its nearest interior pixel.
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        // Clamping to rows 1..238 makes the side columns' first and last rows compare against the
        // diagonal interior pixel, which is where the column-then-row order leaves them.
        const int32_t innerY = std::clamp(y, 1, FRAME_HEIGHT - 2);
        EXPECT_EQ(pixelAt(destination, 0, y), pixelAt(source, 1, innerY)) << y;
        EXPECT_EQ(pixelAt(destination, FRAME_WIDTH - 1, y), pixelAt(source, FRAME_WIDTH - 2, innerY)) << y;
    }
    for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
        const int32_t innerX = std::clamp(x, 1, FRAME_WIDTH - 2);
        EXPECT_EQ(pixelAt(destination, x, 0), pixelAt(source, innerX, 1)) << x;
        EXPECT_EQ(pixelAt(destination, x, FRAME_HEIGHT - 1), pixelAt(source, innerX, FRAME_HEIGHT - 2)) << x;
    }
}

TEST(BumpLight, CornersTakeTheNearestComputedPixel) {
    buildTablesOnce();
    const Frame source = noiseFrame(14);
    Frame destination = flatFrame(0);
    ApplyBumpLight(nativeKernels(), source.data(), destination.data(), 50, 0);
    // Worked for (0,0): the column pass copies (1,1) into (0,1), then the row pass copies (0,1)
    // into (0,0). So each corner equals its diagonal neighbour at any strength, here 50.
    EXPECT_EQ(pixelAt(destination, 0, 0), pixelAt(destination, 1, 1));
    EXPECT_EQ(pixelAt(destination, 319, 0), pixelAt(destination, 318, 1));
    EXPECT_EQ(pixelAt(destination, 0, 239), pixelAt(destination, 1, 238));
    EXPECT_EQ(pixelAt(destination, 319, 239), pixelAt(destination, 318, 238));
}

}  // namespace
