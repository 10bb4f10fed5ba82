/*
 * Tests the blend lookup tables filled by buildTablesOnce and the MixPixel blend built on them.
 * Each table is indexed [strength][q][r] with strength 0 to 63, and holds one RGB565 channel
 * already shifted into place: blue in bits 0-4, green in bits 5-10, red in bits 11-15. The tests
 * spot-check chosen entries, compare every entry with the formulas, and check MixPixel against a
 * blend of each channel on its own. Every test calls buildTablesOnce first, because the tables are
 * read right after it.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/render/render_test_util.h"

namespace {

// A table reading paired with its expected value; the name labels a failure.
struct TableEntry {
    const char* name;
    uint16_t actual;
    uint16_t expected;
};

TEST(BlendTables, EntriesHoldTheirChannelInPlace) {
    buildTablesOnce();
    const TableEntry entries[] = {
        {"MixBlue[10][31][31], a value mixed with itself", MixBlue[10][31][31], 31},
        {"MixBlue[63][7][20] is the first input", MixBlue[63][7][20], 7},
        {"MixBlue[0][7][20] is the second input", MixBlue[0][7][20], 20},
        {"MixBlue[32][31][0], one truncating division", MixBlue[32][31][0], 15},
        {"MixGreen[0][5][63], shifted to bits 5-10", MixGreen[0][5][63], 63 << 5},
        {"MixGreen[32][63][0]", MixGreen[32][63][0], 32 << 5},
        {"MixRed[63][31][0], shifted to bits 11-15", MixRed[63][31][0], 0xF800},
        {"TriMixBlue[63][31][62]", TriMixBlue[63][31][62], 31},
        {"TriMixBlue[63][31][0], the mean of three", TriMixBlue[63][31][0], 10},
        {"TriMixGreen[63][63][126]", TriMixGreen[63][63][126], 63 << 5},
        {"TriMixBlue[62][20][0]", TriMixBlue[62][20][0], 6},
        {"TriMixBlue[63][20][0]", TriMixBlue[63][20][0], 6},
        {"TriMixRed[63][30][0]", TriMixRed[63][30][0], 10 << 11},
        {"TriMixGreen[63][63][127], the last filled column", TriMixGreen[63][63][127], 63 << 5},
        // Beyond the filled ranges every entry reads as zero.
        {"MixBlue[5][40][3]", MixBlue[5][40][3], 0},
        {"MixBlue[5][3][40]", MixBlue[5][3][40], 0},
        {"MixRed[5][32][0]", MixRed[5][32][0], 0},
        {"TriMixBlue[5][32][0]", TriMixBlue[5][32][0], 0},
        {"TriMixBlue[5][31][64]", TriMixBlue[5][31][64], 0},
        {"TriMixRed[5][0][64]", TriMixRed[5][0][64], 0},
    };
    // EXPECT rather than ASSERT, so every wrong entry is reported in one run.
    for (const TableEntry& entry : entries) EXPECT_EQ(entry.actual, entry.expected) << entry.name;
}

// Every entry of the six tables against the formulas written out in 32-bit arithmetic with the
// channel's mask; entries outside a channel's range stay zero.
TEST(BlendTables, EveryEntryFollowsItsFormula) {
    buildTablesOnce();
    // Integer division truncates: mix(31, 0, 32) = 992 / 63 = 15. At s = 63 the result is q, and
    // at s = 0 it is r.
    const auto mix = [](int32_t q, int32_t r, int32_t s) { return (q * s + r * (63 - s)) / 63; };
    // At s = 63: tri(31, 0, 63) = (0 + 31) / 3 = 10. At s = 0 the inner term is 2q, so the result
    // is (2q + q) / 3 = q.
    const auto tri = [](int32_t q, int32_t r, int32_t s) { return ((2 * q * (63 - s) + r * s) / 63 + q) / 3; };
    for (int32_t s = 0; s < 64; ++s) {
        for (int32_t q = 0; q < 64; ++q) {
            for (int32_t r = 0; r < 128; ++r) {
                // The five-bit red and blue tables are filled only where the inputs fit five bits;
                // elsewhere they must read zero.
                const bool fiveBitQ = q < 32;
                if (r < 64) {
                    const bool fiveBit = fiveBitQ && r < 32;
                    // Green is masked to six bits and checked for every q and r.
                    ASSERT_EQ(MixGreen[s][q][r], (mix(q, r, s) & 0x3F) << 5) << s << " " << q << " " << r;
                    ASSERT_EQ(MixBlue[s][q][r], fiveBit ? mix(q, r, s) & 0x1F : 0) << s << " " << q << " " << r;
                    ASSERT_EQ(MixRed[s][q][r], fiveBit ? (mix(q, r, s) & 0x1F) << 11 : 0) << s << " " << q << " " << r;
                }
                // The TriMix tables take r up to 63 on the five-bit channels, and up to 127 for
                // green.
                const bool fiveBit = fiveBitQ && r < 64;
                ASSERT_EQ(TriMixGreen[s][q][r], (tri(q, r, s) & 0x3F) << 5) << s << " " << q << " " << r;
                ASSERT_EQ(TriMixBlue[s][q][r], fiveBit ? tri(q, r, s) & 0x1F : 0) << s << " " << q << " " << r;
                ASSERT_EQ(TriMixRed[s][q][r], fiveBit ? (tri(q, r, s) & 0x1F) << 11 : 0) << s << " " << q << " " << r;
            }
        }
    }
}

TEST(BlendTables, TriMixAtStrengthZeroIsTheCentreValue) {
    buildTablesOnce();
    for (int32_t q = 0; q < 64; ++q) {
        for (int32_t r = 0; r < 128; ++r) {
            if (q < 32 && r < 64) {
                // This follows from tri at s = 0, which returns q for any r.
                ASSERT_EQ(TriMixBlue[0][q][r], q) << q << " " << r;
                ASSERT_EQ(TriMixRed[0][q][r], q << 11) << q << " " << r;
            }
            ASSERT_EQ(TriMixGreen[0][q][r], q << 5) << q << " " << r;
        }
    }
}

TEST(MixPixel, EndsAndMiddleOfTheOpacityScale) {
    buildTablesOnce();
    struct Case {
        uint16_t src, dst;
        int32_t s;
        uint16_t expected;
    };
    // s = 63 returns src unchanged and s = 0 returns dst. White over black at 32 gives red
    // 31·32/63 = 15, green 32 and blue 15.
    const Case cases[] = {
        {0x1234, 0xFEDC, 63, 0x1234},
        {0x1234, 0xFEDC, 0, 0xFEDC},
        {0x001F, 0x0000, 32, 0x000F},  // 992 / 63 = 15.7, truncated
        {0x0000, 0x001F, 32, 0x000F},
        {0xFFFF, 0x0000, 32, rgb565(15, 32, 15)},
        {0xFFFF, 0xFFFF, 17, 0xFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MixPixel(c.src, c.dst, c.s), c.expected) << std::hex << c.src << " over " << c.dst << std::dec
                                                            << " at " << c.s;
}

TEST(MixPixel, MixesEveryChannelSeparatelyAtEveryOpacity) {
    buildTablesOnce();
    // The fixed seed makes each failing case repeat from run to run.
    std::mt19937 random(7);
    for (int32_t s = 0; s < 64; ++s) {
        for (int i = 0; i < 200; ++i) {
            const uint16_t src = uint16_t(random());
            const uint16_t dst = uint16_t(random());
            // This is the same formula as mix in the table test, applied to each channel
            // separately.
            const auto mixed = [s](int32_t a, int32_t b) { return (a * s + b * (63 - s)) / 63; };
            ASSERT_EQ(MixPixel(src, dst, s), rgb565(mixed(redOf(src), redOf(dst)), mixed(greenOf(src), greenOf(dst)),
                                                    mixed(blueOf(src), blueOf(dst))))
                << std::hex << src << " over " << dst << std::dec << " at " << s;
        }
    }
}

}  // namespace
