#include "base/portable_math.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>

namespace {

uint64_t bitsOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

double doubleFromBits(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Distance in ulps between two finite doubles, across zero too.
uint64_t ulpsBetween(double a, double b) {
    const auto ordered = [](double x) {
        const uint64_t bits = bitsOf(x);
        return (bits >> 63) ? int64_t(0) - int64_t(bits & ~(uint64_t(1) << 63)) : int64_t(bits);
    };
    const int64_t difference = ordered(a) - ordered(b);
    return difference < 0 ? uint64_t(-difference) : uint64_t(difference);
}

struct FixtureEntry {
    uint64_t argument, sine, cosine;
};

// Correctly rounded values from mpmath (make_portable_math_fixture.py).
constexpr FixtureEntry FIXTURE[] = {
#include "tests/base/portable_math_fixture.inc"
};

TEST(PortableMath, GivesTheCorrectlyRoundedValuesOfTheFixture) {
    int32_t sineMisses = 0, cosineMisses = 0;
    for (const FixtureEntry& e : FIXTURE) {
        const double x = doubleFromBits(e.argument);
        const double sine = portableSin(x), cosine = portableCos(x);
        if (std::isnan(doubleFromBits(e.sine))) {
            EXPECT_TRUE(std::isnan(sine)) << std::hexfloat << x;
            EXPECT_TRUE(std::isnan(cosine)) << std::hexfloat << x;
            continue;
        }
        // Bit for bit: the sign of a zero counts.
        if (bitsOf(sine) != e.sine) ++sineMisses;
        if (bitsOf(cosine) != e.cosine) ++cosineMisses;
        EXPECT_EQ(bitsOf(sine), e.sine) << std::hexfloat << "sin " << x << " gives " << sine;
        EXPECT_EQ(bitsOf(cosine), e.cosine) << std::hexfloat << "cos " << x << " gives " << cosine;
    }
    std::printf("%zu fixture arguments: %d sines and %d cosines not correctly rounded\n", std::size(FIXTURE),
                sineMisses, cosineMisses);
}

TEST(PortableMath, SpecialArguments) {
    const double infinity = std::numeric_limits<double>::infinity();
    for (double x : {infinity, -infinity, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_TRUE(std::isnan(portableSin(x))) << x;
        EXPECT_TRUE(std::isnan(portableCos(x))) << x;
    }
    // Below 2^-27 the sine is the argument itself, signed zeros and subnormals included, and
    // the cosine is 1.
    for (double x : {0.0, -0.0, DBL_TRUE_MIN, -DBL_TRUE_MIN, DBL_MIN, 1e-300, -0x1.fffffffffffffp-28}) {
        EXPECT_EQ(bitsOf(portableSin(x)), bitsOf(x)) << std::hexfloat << x;
        EXPECT_EQ(portableCos(x), 1.0) << std::hexfloat << x;
    }
}

// Arguments of every size: near zero, the render code's angles, large, and any finite double.
double randomArgument(std::mt19937_64& random) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    switch (random() % 4) {
    case 0: return 4 * unit(random);
    case 1: return 1e6 * unit(random);
    case 2: return std::ldexp(unit(random), int(random() % 120) - 30);
    default:
        for (;;) {
            const double x = doubleFromBits(random());
            if (std::isfinite(x)) return x;
        }
    }
}

TEST(PortableMath, IsOddAndEvenBitForBit) {
    std::mt19937_64 random(11);
    for (int32_t i = 0; i < 100000; ++i) {
        const double x = randomArgument(random);
        ASSERT_EQ(bitsOf(portableSin(-x)), bitsOf(-portableSin(x))) << std::hexfloat << x;
        ASSERT_EQ(bitsOf(portableCos(-x)), bitsOf(portableCos(x))) << std::hexfloat << x;
        ASSERT_LE(std::fabs(portableSin(x)), 1.0) << std::hexfloat << x;
        ASSERT_LE(std::fabs(portableCos(x)), 1.0) << std::hexfloat << x;
    }
}

TEST(PortableMath, WithinOneUlpOfTheCLibraryOnRandomArguments) {
    // The C library's sine and cosine are within an ulp of the exact values, as are these, so
    // the two never differ by more than one; they differ by one where either is not correctly
    // rounded, which is rare.
    constexpr int32_t COUNT = 1000000;
    std::mt19937_64 random(5);
    int32_t sineDifferent = 0, cosineDifferent = 0;
    for (int32_t i = 0; i < COUNT; ++i) {
        const double x = randomArgument(random);
        const uint64_t sineUlps = ulpsBetween(portableSin(x), std::sin(x));
        const uint64_t cosineUlps = ulpsBetween(portableCos(x), std::cos(x));
        ASSERT_LE(sineUlps, 1u) << std::hexfloat << "sin " << x;
        ASSERT_LE(cosineUlps, 1u) << std::hexfloat << "cos " << x;
        sineDifferent += sineUlps != 0;
        cosineDifferent += cosineUlps != 0;
    }
    std::printf("%d random arguments: the C library differs by one ulp on %d sines and %d cosines\n", COUNT,
                sineDifferent, cosineDifferent);
    // About one in a thousand here (glibc); one in a hundred would mean a fault, not rounding.
    EXPECT_LT(sineDifferent, COUNT / 100);
    EXPECT_LT(cosineDifferent, COUNT / 100);
}

}  // namespace
