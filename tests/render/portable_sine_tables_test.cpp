// The render code takes its sines and cosines from base/portable_math.h so that every platform
// gives the same bits. On this machine every table and position must stay what the C library's
// std::sin and std::cos give, so that no picture changes: each is rebuilt here from its formula
// with them and compared entry by entry. (The light map's own comparison is in
// optimised_passes_test.cpp; the radial blur's position tables use no sine.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/render/reference_passes.h"
#include "tests/render/render_test_util.h"

namespace {

constexpr double RADIANS_PER_DEGREE = 0.0174;

TEST(PortableSineTables, DisplacementMapIsTheCLibraryFormula) {
    std::vector<uint16_t> map(size_t(DISPLACEMENT_MAP_WIDTH) * DISPLACEMENT_MAP_HEIGHT);
    DisplacementState d;
    d.map = map.data();
    BuildDisplacementMap(d);
    for (int32_t y = 0; y < DISPLACEMENT_MAP_HEIGHT; ++y)
        for (int32_t x = 0; x < DISPLACEMENT_MAP_WIDTH; ++x) {
            const double height = std::cos(2 * y * RADIANS_PER_DEGREE) * std::sin(2 * x * RADIANS_PER_DEGREE) * 90 + 128;
            ASSERT_EQ(map[size_t(y) * DISPLACEMENT_MAP_WIDTH + x], uint16_t(height)) << x << "," << y;
        }
}

// The displacement tables' entries for amplitude and period, with the C library.
void expectTablesOfTheCLibrary(const DisplacementState& d, float amplitude, float period) {
    const auto truncSaturated = [](double value, int32_t limit) {
        if (std::isnan(value)) return 0;
        if (value >= double(limit)) return limit;
        if (value <= -double(limit)) return -limit;
        return int32_t(value);
    };
    const float a = float(double(amplitude) / 1000);
    const float b = float(double(period) / 1000 + 10.0);
    constexpr int32_t rowLimit = std::numeric_limits<int32_t>::max() / FRAME_WIDTH;
    for (int32_t i = 0; i < DISPLACEMENT_TABLE_SIZE; ++i) {
        const double angle = i / double(b);
        ASSERT_EQ(d.displaceX[i], truncSaturated(double(a) * std::sin(angle), std::numeric_limits<int32_t>::max()))
            << amplitude << ", " << period << " at " << i;
        ASSERT_EQ(d.displaceY[i], truncSaturated(double(a) * std::cos(angle) - double(a), rowLimit) * FRAME_WIDTH)
            << amplitude << ", " << period << " at " << i;
    }
}

TEST(PortableSineTables, DisplacementTablesAreTheCLibraryFormula) {
    DisplacementState d;
    // The start-up tables, a sweep of the amounts a script gives (amplitude and period alike,
    // as the player passes them), and random pairs down to periods near -10000, whose angles
    // i / B reach the millions.
    BuildDisplacementTables(d, 10.0f, 10.0f);
    expectTablesOfTheCLibrary(d, 10.0f, 10.0f);
    for (int32_t amount = 0; amount <= 100000; amount += 97) {
        BuildDisplacementTables(d, float(amount), float(amount));
        expectTablesOfTheCLibrary(d, float(amount), float(amount));
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<float> amplitudes(-1e6f, 1e6f), periods(-9999.99f, 1e6f);
    for (int32_t i = 0; i < 300; ++i) {
        const float amplitude = amplitudes(random), period = periods(random);
        BuildDisplacementTables(d, amplitude, period);
        expectTablesOfTheCLibrary(d, amplitude, period);
    }
}

TEST(PortableSineTables, RadialStrengthIsTheCLibraryFormula) {
    const auto strengthOfTheCLibrary = [](int32_t amount) {
        const int64_t degrees = (amount < 0 ? -int64_t(amount) : int64_t(amount)) * 90 / 63;
        return std::clamp(int32_t(63 * std::sin(double(degrees) * RADIANS_PER_DEGREE)), 0, 63);
    };
    for (int32_t amount = -300000; amount <= 300000; ++amount)
        ASSERT_EQ(RadialStrength(amount), strengthOfTheCLibrary(amount)) << amount;
    std::mt19937 random(4);
    for (int32_t i = 0; i < 300000; ++i) {
        const int32_t amount = int32_t(random());
        ASSERT_EQ(RadialStrength(amount), strengthOfTheCLibrary(amount)) << amount;
    }
    for (int32_t amount : {INT32_MIN, INT32_MIN + 1, INT32_MAX})
        EXPECT_EQ(RadialStrength(amount), strengthOfTheCLibrary(amount)) << amount;
}

TEST(PortableSineTables, DisplacementOffsetsAreTheCLibraryFormula) {
    const auto check = [](int32_t phase) {
        const double a = phase * 6.5 * RADIANS_PER_DEGREE;
        int32_t x = 0, y = 0;
        DisplacementOffsets(phase, &x, &y);
        ASSERT_EQ(x, int32_t(160 + std::sin(a) * (160 * 0.2))) << phase;
        ASSERT_EQ(y, int32_t(120 + std::cos(a) * (120 * 0.2))) << phase;
    };
    for (int32_t phase = -200000; phase <= 200000; ++phase) check(phase);
    std::mt19937 random(5);
    for (int32_t i = 0; i < 200000; ++i) check(int32_t(random()));
    check(INT32_MIN);
    check(INT32_MAX);
}

TEST(PortableSineTables, BumpLightPositionsAreTheCLibraryFormula) {
    // The reference pass places its lights with std::sin and std::cos; on a textured frame a
    // light one pixel off changes the lit pixels.
    buildTablesOnce();
    const Frame source = noiseFrame(17);
    Frame expected(FRAME_PIXELS), actual(FRAME_PIXELS);
    for (int32_t phase = -600; phase <= 600; ++phase) {
        reference::ApplyBumpLight(source.data(), expected.data(), 63, phase);
        ApplyBumpLight(plainKernels(), source.data(), actual.data(), 63, phase);
        ASSERT_EQ(actual, expected) << "phase " << phase;
    }
}

}  // namespace
