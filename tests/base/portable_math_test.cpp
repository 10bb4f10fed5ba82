#include "base/portable_math.h"
#include "base/portable_math_internal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace {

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

// How often the fast path decided a group of arguments, and how often it disagreed with the slow
// path (which must be never).
struct PathCounts {
    int64_t arguments = 0, fastSines = 0, fastCosines = 0, mismatches = 0;
};

void comparePaths(double x, PathCounts& counts) {
    ++counts.arguments;
    double fast;
    if (portableSinFastPath(x, &fast)) {
        ++counts.fastSines;
        const double slow = portableSinSlowPath(x);
        if (bitsOf(fast) != bitsOf(slow)) {
            ++counts.mismatches;
            ADD_FAILURE() << std::hexfloat << "sin " << x << ": fast " << fast << ", slow " << slow;
        }
        EXPECT_EQ(bitsOf(portableSin(x)), bitsOf(fast)) << std::hexfloat << x;
    }
    if (portableCosFastPath(x, &fast)) {
        ++counts.fastCosines;
        const double slow = portableCosSlowPath(x);
        if (bitsOf(fast) != bitsOf(slow)) {
            ++counts.mismatches;
            ADD_FAILURE() << std::hexfloat << "cos " << x << ": fast " << fast << ", slow " << slow;
        }
        EXPECT_EQ(bitsOf(portableCos(x)), bitsOf(fast)) << std::hexfloat << x;
    }
}

void report(const char* group, const PathCounts& counts) {
    std::printf("%-34s %9lld arguments: fast path %6.2f%% of sines, %6.2f%% of cosines, %lld mismatches\n", group,
                (long long)counts.arguments, 100.0 * double(counts.fastSines) / double(counts.arguments),
                100.0 * double(counts.fastCosines) / double(counts.arguments), (long long)counts.mismatches);
}

// The render code's own angle constant (render/displace.cpp, bump.cpp, radial.cpp).
constexpr double RADIANS_PER_DEGREE = 0.0174;
constexpr double QUARTER_PI = 0x1.921fb54442d18p-1;  // pi/4 rounded to nearest

// The fast path may decline any argument, but whatever it returns is the slow path's result to
// the bit; and it must decide nearly all of the arguments the renderer uses, or it is of no use.
TEST(PortableMath, FastPathGivesTheSlowPathsBitsWheneverTaken) {
    struct Group {
        const char* name;
        std::vector<double> arguments;
        bool mostlyFast;  // moderate arguments, which the fast path should nearly always decide
    };
    std::vector<Group> groups;
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    // Anywhere in the fast path's range, uniformly and across the exponents.
    Group uniform{"uniform below 2^20", {}, true}, scaled{"every exponent 2^-27..2^20", {}, true};
    for (int32_t i = 0; i < 1000000; ++i) {
        const double sign = (random() & 1) ? -1.0 : 1.0;
        uniform.arguments.push_back(sign * 0x1p20 * unit(random));
        scaled.arguments.push_back(sign * std::ldexp(1.0 + unit(random), int32_t(random() % 47) - 27));
    }
    groups.push_back(std::move(uniform));
    groups.push_back(std::move(scaled));

    // The displacement tables: i / b for float periods b, those the scene's formula gives
    // (period / 1000 + 10) and any others.
    Group tables{"displacement tables i / b", {}, true};
    for (int32_t j = 0; j < 700; ++j) {
        const float b = j < 400 ? float(double(j * 250) / 1000 + 10.0) : float(0.5 + 200 * unit(random));
        for (int32_t i = 0; i < 2048; ++i) tables.arguments.push_back(i / double(b));
    }
    groups.push_back(std::move(tables));

    // Whole degrees and the phase multiples: n x 0.0174, n x 6.5 x 0.0174, and the light map's
    // fractional degrees.
    Group phases{"degree and phase multiples", {}, true};
    for (int32_t n = 0; n < 600000; ++n) {
        phases.arguments.push_back(n * RADIANS_PER_DEGREE);
        phases.arguments.push_back(n * 6.5 * RADIANS_PER_DEGREE);
    }
    for (int32_t squared = 0; squared <= 2 * 128 * 128; ++squared) {
        const double degrees = (255 - 2 * std::sqrt(double(squared))) * 90 / 255;
        phases.arguments.push_back(degrees * RADIANS_PER_DEGREE);
    }
    groups.push_back(std::move(phases));

    // Where the fast path must decline or take care: near multiples of pi/2 (tiny reduced
    // arguments), near odd multiples of pi/4 (where k x 2/pi rounds across a half), around pi/4
    // and the fast range's limit 2^20.
    Group hard{"near k pi/4, pi/4 and 2^20", {}, false};
    const auto neighbours = [&hard](double x) {
        for (int32_t step = -3; step <= 3; ++step) {
            const uint64_t bits = bitsOf(x) + uint64_t(int64_t(step));
            hard.arguments.push_back(doubleFromBits(bits));
            hard.arguments.push_back(-doubleFromBits(bits));
        }
    };
    for (int32_t k = 1; k < 30000; ++k) neighbours(k * QUARTER_PI);
    for (int32_t k = 1; k < 1000; ++k) neighbours(std::ldexp(double(k) * QUARTER_PI, int32_t(random() % 10)));
    neighbours(QUARTER_PI);
    neighbours(0x1p20);
    groups.push_back(std::move(hard));

    PathCounts total;
    for (const Group& group : groups) {
        PathCounts counts;
        for (double x : group.arguments) comparePaths(x, counts);
        report(group.name, counts);
        if (group.mostlyFast) {
            EXPECT_GT(double(counts.fastSines), 0.98 * double(counts.arguments)) << group.name;
            EXPECT_GT(double(counts.fastCosines), 0.98 * double(counts.arguments)) << group.name;
        }
        total.arguments += counts.arguments;
        total.fastSines += counts.fastSines;
        total.fastCosines += counts.fastCosines;
        total.mismatches += counts.mismatches;
    }
    report("all", total);
    EXPECT_EQ(total.mismatches, 0);
}

}  // namespace
