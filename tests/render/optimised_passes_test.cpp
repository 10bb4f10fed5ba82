// The optimised passes against their plain versions (reference_passes.cpp): random and
// structured frames, every strength, pictures, views and the edge cases, run with the plain
// kernel table and with this machine's.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <limits>
#include <cmath>
#include <random>
#include <string>

#include "tests/render/reference_passes.h"
#include "tests/render/render_test_util.h"

namespace {

// Runs `check` with the plain kernel table and, where this machine has faster kernels, with
// its own.
template <typename Check>
void forEachKernelTable(Check check) {
    for (bool fast : {false, true}) {
        if (fast && !machineHasFastKernels()) continue;
        SCOPED_TRACE(fast ? "this machine's kernels" : "plain kernels");
        check(fast ? nativeKernels() : plainKernels());
    }
}

// Frames that reach the corners of the arithmetic: noise, flat extremes, the channel maxima
// side by side, sparse bright dots on black, and smooth gradients with hard edges.
std::vector<Frame> testFrames() {
    std::vector<Frame> frames = {noiseFrame(1), noiseFrame(2), flatFrame(0), flatFrame(0xFFFF)};
    Frame channels(FRAME_PIXELS), dots = flatFrame(0), gradient(FRAME_PIXELS);
    std::mt19937 random(3);
    for (int32_t i = 0; i < FRAME_PIXELS; ++i) {
        const uint16_t extremes[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000};
        channels[size_t(i)] = extremes[(i / 3 + i / FRAME_WIDTH) % 5];
        if (random() % 50 == 0) dots[size_t(i)] = uint16_t(random() | 0x8410);
        const int32_t x = i % FRAME_WIDTH, y = i / FRAME_WIDTH;
        gradient[size_t(i)] = x > 200 && y < 60 ? 0xFFFF : rgb565(x * 31 / 319, y * 63 / 239, (x + y) % 32);
    }
    frames.push_back(channels);
    frames.push_back(dots);
    frames.push_back(gradient);
    return frames;
}

TEST(OptimisedPasses, RadialBlurTablesAllowTheRowOrder) {
    // A change to the tables that breaks the proof would keep the results and lose the speed.
    buildTablesOnce();
    EXPECT_TRUE(RadialBlurRunsByRows());
}

TEST(OptimisedPasses, RadialBlurMatchesThePlainPassAtEveryAmount) {
    buildTablesOnce();
    const std::vector<Frame> frames = testFrames();
    forEachKernelTable([&](const RenderKernels& kernels) {
        // 0-127 covers every strength the sine gives; the rest are clamped extremes.
        std::vector<int32_t> amounts;
        for (int32_t amount = 0; amount < 128; ++amount) amounts.push_back(amount);
        for (int32_t amount : {-63, 128, 1000, INT32_MAX, INT32_MIN}) amounts.push_back(amount);
        for (int32_t amount : amounts) {
            const Frame& start = frames[size_t(amount) % frames.size()];
            Frame expected = start, actual = start;
            // Twice, as the frame loop runs it: the second pass starts from blurred values.
            for (int pass = 0; pass < 2; ++pass) {
                reference::ApplyRadialBlur(expected.data(), amount);
                ApplyRadialBlur(kernels, actual.data(), amount);
            }
            ASSERT_EQ(actual, expected) << "amount " << amount;
        }
        for (const Frame& start : frames) {
            Frame expected = start, actual = start;
            reference::ApplyRadialBlur(expected.data(), 63);
            ApplyRadialBlur(kernels, actual.data(), 63);
            ASSERT_EQ(actual, expected);
        }
    });
}

TEST(OptimisedPasses, BumpLightingMatchesThePlainPassAtEveryStrengthAndPhase) {
    buildTablesOnce();
    const std::vector<Frame> frames = testFrames();
    forEachKernelTable([&](const RenderKernels& kernels) {
        // Phase 0 puts the three lights on one point (the fast path); the others part them.
        for (int32_t phase : {0, 1, 7, 200}) {
            for (int32_t strength = -2; strength <= 65; ++strength) {
                const Frame& source = frames[size_t(strength + 2) % frames.size()];
                Frame expected = flatFrame(0x1234), actual = flatFrame(0x4321);
                reference::ApplyBumpLight(source.data(), expected.data(), strength, phase);
                ApplyBumpLight(kernels, source.data(), actual.data(), strength, phase);
                ASSERT_EQ(actual, expected) << "phase " << phase << ", strength " << strength;
            }
            for (const Frame& source : frames) {
                Frame expected(FRAME_PIXELS), actual(FRAME_PIXELS);
                reference::ApplyBumpLight(source.data(), expected.data(), INT32_MIN, phase);
                ApplyBumpLight(kernels, source.data(), actual.data(), INT32_MIN, phase);
                ASSERT_EQ(actual, expected) << "phase " << phase;
            }
        }
    });
}

TEST(OptimisedTables, LightMapHoldsItsFormulaAtEveryEntry) {
    // The builder computes each distinct distance once; every entry must be the formula's.
    buildTablesOnce();
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t j = 0; j < 256; ++j) {
            const double distance = std::sqrt(double((j - 127) * (j - 127) + (i - 127) * (i - 127)));
            const int32_t intensity = int32_t(std::sin((255 - 2 * distance) * 90 / 255 * 0.0174) * 255);
            ASSERT_EQ(LightMap[i * 256 + j], std::clamp(intensity, 0, 255)) << i << "," << j;
        }
}

// Each test owns its map and tables.
class OptimisedDisplacement : public ::testing::Test {
protected:
    void SetUp() override { d.map = map.data(); }
    void expectSameAsPlain(const RenderKernels& kernels, const Frame& source, int32_t offsetX, int32_t offsetY,
                           const std::string& what) {
        Frame expected = flatFrame(1), actual = flatFrame(2);
        reference::ApplyDisplacement(d, source.data(), expected.data(), offsetX, offsetY);
        ApplyDisplacement(kernels, d, source.data(), actual.data(), offsetX, offsetY);
        ASSERT_EQ(actual, expected) << what << " at offsets " << offsetX << "," << offsetY;
    }
    std::vector<uint16_t> map = std::vector<uint16_t>(size_t(DISPLACEMENT_MAP_WIDTH) * DISPLACEMENT_MAP_HEIGHT);
    DisplacementState d;
};

TEST_F(OptimisedDisplacement, MatchesThePlainPassForAmountsAndMapWindows) {
    BuildDisplacementMap(d);
    const std::vector<Frame> frames = testFrames();
    // From no movement to amplitudes that reach past the frame (every pixel clamped), through
    // windows inside the map, across each of its edges and wholly outside it.
    const float amounts[] = {10.0f, 1000.0f, 5000.0f, 12000.0f, 20000.0f, 150000.0f, 400000.0f, 3.0e9f};
    const int32_t offsets[][2] = {{160, 144}, {0, 0}, {320, 240}, {500, 100}, {-100, -50},
                                  {639, 479}, {-319, 200}, {700, 0}, {INT32_MAX, INT32_MIN}};
    forEachKernelTable([&](const RenderKernels& kernels) {
        for (float amount : amounts) {
            BuildDisplacementTables(d, amount, amount);
            for (size_t i = 0; i < std::size(offsets); ++i)
                expectSameAsPlain(kernels, frames[i % frames.size()], offsets[i][0], offsets[i][1],
                                  "amount " + std::to_string(amount));
        }
    });
}

TEST_F(OptimisedDisplacement, MatchesThePlainPassForAnyTableContent) {
    // Random maps and tables (whole rows, as the builder makes them), including displacements of
    // one sign on one axis only, which move the clamped edges independently.
    std::mt19937 random(7);
    const Frame source = noiseFrame(8);
    forEachKernelTable([&](const RenderKernels& kernels) {
        for (int round = 0; round < 40; ++round) {
            const int32_t reachX = int32_t(random() % 400), reachY = int32_t(random() % 300);
            for (uint16_t& height : map) height = uint16_t(random() % DISPLACEMENT_TABLE_SIZE);
            for (int32_t h = 0; h < DISPLACEMENT_TABLE_SIZE; ++h) {
                d.displaceX[h] = int32_t(random() % (2 * reachX + 1)) - reachX;
                d.displaceY[h] = (int32_t(random() % (2 * reachY + 1)) - reachY) * FRAME_WIDTH;
                if (round % 5 == 1) d.displaceX[h] = std::abs(d.displaceX[h]);
                if (round % 5 == 2) d.displaceY[h] = -std::abs(d.displaceY[h]);
            }
            expectSameAsPlain(kernels, source, int32_t(random() % 400) - 40, int32_t(random() % 300) - 30,
                              "round " + std::to_string(round));
        }
    });
}

TEST_F(OptimisedDisplacement, MatchesThePlainPassForTablesAtTheLimitsOfTheirRange) {
    // Every entry alike, so the tables' range is one extreme value and all the frame is clamped.
    BuildDisplacementMap(d);
    const Frame source = noiseFrame(9);
    constexpr int32_t LOWEST = std::numeric_limits<int32_t>::min();
    constexpr int32_t HIGHEST = std::numeric_limits<int32_t>::max();
    const int32_t tables[][2] = {{LOWEST, LOWEST}, {HIGHEST, HIGHEST}, {LOWEST, 0}, {0, LOWEST}, {HIGHEST, LOWEST}};
    forEachKernelTable([&](const RenderKernels& kernels) {
        for (const auto& table : tables) {
            std::fill(std::begin(d.displaceX), std::end(d.displaceX), table[0]);
            std::fill(std::begin(d.displaceY), std::end(d.displaceY), table[1]);
            expectSameAsPlain(kernels, source, 160, 144, "table " + std::to_string(table[0]) + "," + std::to_string(table[1]));
        }
    });
}

}  // namespace
