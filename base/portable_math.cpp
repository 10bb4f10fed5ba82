// Sine and cosine from IEEE-754 double arithmetic only: see portable_math.h.
//
// |x| is written as k x pi/2 + r with |r| <= pi/4 by an exact integer product of the significand
// of x with the bits of 2/pi (Payne-Hanek), then sin r or cos r is summed from its Taylor series
// in double-double arithmetic (a value carried as an unevaluated sum hi + lo of two doubles,
// about 106 significant bits) and rounded to a double once, at the end.
//
// That costs about 250 ns, so a fast path comes first: for |x| < 2^20 a three-part Cody-Waite
// reduction and a shorter series give the value with a proven relative error below 2^-64, and
// when every value that close rounds to the same double (Ziv's test) that double is returned;
// it is then the slow path's result too. Otherwise, about one argument in a thousand and those
// near a multiple of pi/2, the slow path decides.
#include "base/portable_math.h"
#include "base/portable_math_internal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// ---- Double-double arithmetic ----------------------------------------------------------------

// The value hi + lo, with |lo| at most half an ulp of hi once normalised.
struct DoubleDouble {
    double hi;
    double lo;
};

// 2^e for a normal power, -1022 <= e <= 1023, built from its bits.
double powerOfTwo(int32_t e) {
    return doubleFromBits(uint64_t(e + 1023) << 52);
}

// a + b exactly, for any a and b.
DoubleDouble twoSum(double a, double b) {
    const double sum = a + b;
    const double bPart = sum - a;
    const double aPart = sum - bPart;
    return {sum, (a - aPart) + (b - bPart)};
}

// a + b exactly, when |a| >= |b| or a is 0.
DoubleDouble fastTwoSum(double a, double b) {
    const double sum = a + b;
    return {sum, b - (sum - a)};
}

// Veltkamp's split of a into two halves of at most 26 significant bits each, whose products
// are therefore exact (|a| far below 2^996 here).
void split(double a, double* high, double* low) {
    const double scaled = 134217729.0 * a;  // 2^27 + 1
    *high = scaled - (scaled - a);
    *low = a - *high;
}

// a x b exactly (Dekker), without a fused multiply-add.
DoubleDouble twoProduct(double a, double b) {
    const double product = a * b;
    double aHigh, aLow, bHigh, bLow;
    split(a, &aHigh, &aLow);
    split(b, &bHigh, &bLow);
    const double error = ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
    return {product, error};
}

DoubleDouble add(DoubleDouble a, DoubleDouble b) {
    // Both parts summed exactly, so that cancelling high parts keep the low parts' accuracy.
    DoubleDouble high = twoSum(a.hi, b.hi);
    const DoubleDouble low = twoSum(a.lo, b.lo);
    high.lo += low.hi;
    high = fastTwoSum(high.hi, high.lo);
    high.lo += low.lo;
    return fastTwoSum(high.hi, high.lo);
}

DoubleDouble multiply(DoubleDouble a, DoubleDouble b) {
    DoubleDouble product = twoProduct(a.hi, b.hi);
    product.lo += a.hi * b.lo + a.lo * b.hi;
    return fastTwoSum(product.hi, product.lo);
}

DoubleDouble negate(DoubleDouble a) {
    return {-a.hi, -a.lo};
}

// ---- Constants -------------------------------------------------------------------------------

// pi/2 to 107 bits.
constexpr DoubleDouble HALF_PI = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};

// The bits of 2/pi after the binary point, 32 to an entry, most significant first: 2/pi is the
// sum of TWO_OVER_PI_BITS[j] x 2^(-32 (j + 1)). 40 entries reach the bits the largest double needs.
constexpr uint32_t TWO_OVER_PI_BITS[40] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
};

// Taylor coefficients to 107 bits: SINE_SERIES[k] = (-1)^k / (2k + 1)!, COSINE_SERIES[k] =
// (-1)^k / (2k)!. For |r| <= pi/4 the first omitted terms (r^31 / 31!, r^32 / 32!) are below
// 2^-115 of the sum.
constexpr DoubleDouble SINE_SERIES[] = {
    {0x1.0000000000000p+0, 0.0},
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
};
constexpr DoubleDouble COSINE_SERIES[] = {
    {0x1.0000000000000p+0, 0.0},
    {-0x1.0000000000000p-1, 0.0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd16540p-143},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {-0x1.3932c5047d60ep-108, -0x1.832b7b530a627p-162},
};

// ---- Reduction -------------------------------------------------------------------------------

// |x| = quadrant x pi/2 + r (modulo 2 pi), quadrant 0-3, |r| <= pi/4 (plus rounding).
struct Reduced {
    int32_t quadrant;
    DoubleDouble r;
};

// The product of the significand with this many 32-bit words of 2/pi: 288 bits, of which the
// ~55 lowest are spoilt by the words left out and the ~35 highest are whole turns or lost, which
// leaves the fraction at least 190 accurate bits; the closest a double comes to a multiple of
// pi/2 is about 2^-61, so the reduced argument always keeps more than 117 accurate bits.
constexpr int32_t WINDOW_WORDS = 9;
constexpr int32_t PRODUCT_LIMBS = WINDOW_WORDS + 2;  // 352 bits, more than 288 + 53

// A non-negative integer of PRODUCT_LIMBS 32-bit limbs, least significant first.
struct WideInteger {
    uint32_t limb[PRODUCT_LIMBS];

    uint32_t limbAt(int32_t i) const { return i >= 0 && i < PRODUCT_LIMBS ? limb[i] : 0; }
    bool bit(int32_t i) const { return i >= 0 && ((limbAt(i / 32) >> (i % 32)) & 1); }
    // Bits position .. position + 63 as one word (bits outside the integer are 0).
    uint64_t bitsFrom(int32_t position) const {
        const int32_t index = position >= 0 ? position / 32 : -((31 - position) / 32);
        const int32_t offset = position - 32 * index;
        const uint64_t high = (uint64_t(limbAt(index + 2)) << 32) | limbAt(index + 1);
        return (high << (32 - offset)) | (uint64_t(limbAt(index)) >> offset);
    }
    // Clears every bit from `position` up.
    void keepBelow(int32_t position) {
        for (int32_t i = 0; i < PRODUCT_LIMBS; ++i) {
            const int32_t first = 32 * i;
            if (first >= position) limb[i] = 0;
            else if (position - first < 32) limb[i] &= (uint32_t(1) << (position - first)) - 1;
        }
    }
    // Two's complement negation modulo 2^(32 PRODUCT_LIMBS).
    void negate() {
        uint64_t carry = 1;
        for (uint32_t& l : limb) {
            const uint64_t sum = uint64_t(~l) + carry;
            l = uint32_t(sum);
            carry = sum >> 32;
        }
    }
};

// For finite ax >= pi/4.
Reduced reduce(double ax) {
    const uint64_t bits = bitsOf(ax);
    // ax = significand x 2^exponent exactly (ax is normal).
    const uint64_t significand = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int32_t exponent = int32_t(bits >> 52) - 1075;
    // Words before `first` contribute multiples of 4 (whole turns) to ax x 2/pi and are skipped.
    const int32_t first = exponent >= 2 ? (exponent - 2) / 32 : 0;

    // product = significand x the window of words first .. first + WINDOW_WORDS - 1.
    WideInteger product = {};
    const uint64_t parts[2] = {significand & 0xFFFFFFFF, significand >> 32};
    for (int32_t p = 0; p < 2; ++p) {
        uint64_t carry = 0;
        for (int32_t i = 0; i < WINDOW_WORDS; ++i) {
            const uint64_t word = TWO_OVER_PI_BITS[first + WINDOW_WORDS - 1 - i];
            const uint64_t sum = word * parts[p] + product.limb[i + p] + carry;
            product.limb[i + p] = uint32_t(sum);
            carry = sum >> 32;
        }
        for (int32_t i = WINDOW_WORDS + p; carry != 0 && i < PRODUCT_LIMBS; ++i) {
            const uint64_t sum = uint64_t(product.limb[i]) + carry;
            product.limb[i] = uint32_t(sum);
            carry = sum >> 32;
        }
    }
    // ax x 2/pi = product x 2^-point (less what the words after the window add).
    const int32_t point = 32 * (first + WINDOW_WORDS) - exponent;

    Reduced reduced;
    reduced.quadrant = int32_t(product.bit(point)) + 2 * int32_t(product.bit(point + 1));
    product.keepBelow(point);
    // A fraction of a half or more belongs to the next quadrant: r = (fraction - 1) x pi/2.
    const bool negative = product.bit(point - 1);
    if (negative) {
        reduced.quadrant = (reduced.quadrant + 1) & 3;
        product.negate();
        product.keepBelow(point);
    }
    int32_t top = point - 1;
    while (top >= 0 && !product.bit(top)) --top;
    if (top < 0) {
        reduced.r = {0.0, 0.0};
        return reduced;
    }
    // The fraction's 106 leading bits as two 53-bit integers, scaled.
    const uint64_t leading = product.bitsFrom(top - 63);
    const uint64_t following = product.bitsFrom(top - 127);
    const uint64_t rest = ((leading & 0x7FF) << 53) | (following >> 11);
    const double high = double(leading >> 11) * powerOfTwo(top - point - 52);
    const double low = double(rest >> 11) * powerOfTwo(top - point - 105);
    reduced.r = multiply(fastTwoSum(high, low), HALF_PI);
    if (negative) reduced.r = negate(reduced.r);
    return reduced;
}

// ---- Evaluation ------------------------------------------------------------------------------

template <size_t N>
DoubleDouble series(const DoubleDouble (&coefficients)[N], DoubleDouble square) {
    DoubleDouble sum = coefficients[N - 1];
    for (size_t k = N - 1; k-- > 0;) sum = add(multiply(sum, square), coefficients[k]);
    return sum;
}

DoubleDouble sineOfReduced(DoubleDouble r) {
    return multiply(series(SINE_SERIES, multiply(r, r)), r);
}

DoubleDouble cosineOfReduced(DoubleDouble r) {
    return series(COSINE_SERIES, multiply(r, r));
}

constexpr double PI_OVER_FOUR = 0x1.921fb54442d18p-1;  // below pi/4
constexpr double TINY = 0x1p-27;

// The reduction's sine or cosine turned into sin x (cosine false) or cos x (cosine true).
template <DoubleDouble (*SINE)(DoubleDouble), DoubleDouble (*COSINE)(DoubleDouble)>
DoubleDouble valueFromReduced(const Reduced& reduced, bool cosine, bool negativeArgument) {
    // cos x = sin(x + pi/2): one quadrant on.
    const int32_t quadrant = (reduced.quadrant + (cosine ? 1 : 0)) & 3;
    DoubleDouble value = (quadrant & 1) ? COSINE(reduced.r) : SINE(reduced.r);
    if (quadrant & 2) value = negate(value);
    // sin(-x) = -sin x; cos(-x) = cos x.
    if (negativeArgument && !cosine) value = negate(value);
    return value;
}

// sin x or cos x for finite |x| >= TINY, by the exact reduction and the full series.
double slowSineOrCosine(double x, bool cosine) {
    const double ax = x < 0 ? -x : x;
    const Reduced reduced = ax <= PI_OVER_FOUR ? Reduced{0, {ax, 0.0}} : reduce(ax);
    // The value is normalised, so its high part is the sum rounded to nearest.
    return valueFromReduced<sineOfReduced, cosineOfReduced>(reduced, cosine, x < 0).hi;
}

// ---- Fast path -------------------------------------------------------------------------------
//
// Most arguments are moderate and far from a multiple of pi/2, and most values far from the
// midpoint between two doubles: for those a cheap reduction and a short series, with a proven
// error bound, already decide the rounding, and they return what the slow path would.

// Cody-Waite reduction up to here: k = round(x 2/pi) stays below 2^20.
constexpr double FAST_LIMIT = 0x1p20;
constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
// pi/2 = HALF_PI_PART1 + HALF_PI_PART2 + HALF_PI_PART3 + about 2^-123. The first two have 33
// significant bits, so their products with k < 2^20 are exact.
constexpr double HALF_PI_PART1 = 0x1.921fb544p+0;
constexpr double HALF_PI_PART2 = 0x1.0b4611a6p-34;
constexpr double HALF_PI_PART3 = 0x1.3198a2e037073p-69;
// Reduced arguments closer to 0 than this (x near a multiple of pi/2) go to the slow path: the
// reduction's absolute error (below 2^-100, see below) would be too large a part of r.
constexpr double SMALLEST_FAST_REDUCED = 0x1p-20;

// The short series' relative error, for |r| <= 0.786 (pi/4 with the slack of a rounded k),
// where sin r >= 0.9 r and cos r >= 0.7:
// - the series stops at r^19 / 19! and r^20 / 20!: the omitted terms are below 2^-72 of the value;
// - the terms from r^9 / 9! and r^8 / 8! on are below 2^-17.5 of the value and are summed in
//   plain double with a relative error below 2^-50 (including their product by the high part
//   of r^2 and the low part left out): below 2^-67.5;
// - the reduction: pi/2 is short by k x 2^-123 < 2^-103, k x HALF_PI_PART3 is rounded
//   (under 2^-101) and so is r's low part (2^-105 |r|): under 2^-80 relative since |r| >= 2^-20,
//   passed on with a factor below 1;
// - the dozen double-double operations, the rounding of r's square and the test's own
//   additions: under 2^-98; the slow path's value lies within 2^-100 of the exact one.
// That sums to under 2^-67; the bound allows eight times as much.
constexpr double FAST_ERROR_BOUND = 0x1p-64;

// A double with its Veltkamp halves, for a factor used in many products.
struct SplitDouble {
    double value, high, low;
};

SplitDouble splitOnce(double a) {
    SplitDouble s = {a, 0.0, 0.0};
    split(a, &s.high, &s.low);
    return s;
}

// (a + aLow) x b, as multiply() does it, with a split ahead.
DoubleDouble multiplySplit(const SplitDouble& a, double aLow, DoubleDouble b) {
    const double product = a.value * b.hi;
    double bHigh, bLow;
    split(b.hi, &bHigh, &bLow);
    const double error = ((a.high * bHigh - product) + a.high * bLow + a.low * bHigh) + a.low * bLow;
    return fastTwoSum(product, error + (a.value * b.lo + aLow * b.hi));
}

// a + b when |a.hi| >= |b.hi|: cheaper than add(), and as accurate when the two do not cancel,
// as in the series below, where each coefficient is over twice the rest of its sum.
DoubleDouble addToLarger(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble sum = fastTwoSum(a.hi, b.hi);
    return fastTwoSum(sum.hi, sum.lo + (a.lo + b.lo));
}

// The slow path's series for |r| <= 0.786, to index TERMS - 1 (9 for the sine, 10 for the
// cosine); from index 4 on in plain double, where the terms are small.
template <size_t TERMS, size_t N>
DoubleDouble shortSeries(const DoubleDouble (&coefficients)[N], DoubleDouble square) {
    static_assert(TERMS > 4 && TERMS <= N, "the double-double head takes four terms");
    // The tail in pairs c[k] + z c[k + 1], independent of each other, gathered by Horner's rule
    // in z^2: half the chain of dependent operations of Horner's rule in z.
    const double z = square.hi, z2 = z * z;
    size_t k = (TERMS - 4) % 2 ? TERMS - 1 : TERMS - 2;
    double tail = (TERMS - 4) % 2 ? coefficients[k].hi : coefficients[k].hi + z * coefficients[k + 1].hi;
    for (; k >= 6; k -= 2) tail = (coefficients[k - 2].hi + z * coefficients[k - 1].hi) + z2 * tail;
    const SplitDouble squareHigh = splitOnce(square.hi);
    // z x tail is below 2^-17.5 of the value: its rounding and z's low part hardly count.
    DoubleDouble sum = addToLarger(coefficients[3], {z * tail, 0.0});
    for (size_t head = 3; head-- > 0;) sum = addToLarger(coefficients[head], multiplySplit(squareHigh, square.lo, sum));
    return sum;
}

// r^2 for a normalised r: the square of r.lo, below 2^-106 of it, left out.
DoubleDouble squareOf(DoubleDouble r) {
    DoubleDouble square = twoProduct(r.hi, r.hi);
    square.lo += 2 * r.hi * r.lo;
    return fastTwoSum(square.hi, square.lo);
}

DoubleDouble shortSineOfReduced(DoubleDouble r) {
    return multiply(shortSeries<10>(SINE_SERIES, squareOf(r)), r);
}

DoubleDouble shortCosineOfReduced(DoubleDouble r) {
    return shortSeries<11>(COSINE_SERIES, squareOf(r));
}

// sin x or cos x for finite |x| >= TINY into *result when the fast path decides its rounding.
bool fastSineOrCosine(double x, bool cosine, double* result) {
    const double ax = x < 0 ? -x : x;
    Reduced reduced = {0, {ax, 0.0}};
    if (ax > PI_OVER_FOUR) {
        if (!(ax < FAST_LIMIT)) return false;
        // The nearest integer, or one off where x 2/pi rounds across a half: |r| stays within
        // pi/4 by far less than the series' slack.
        const double k = double(int32_t(ax * TWO_OVER_PI + 0.5));
        // Exact: k x HALF_PI_PART1 lies between ax / 2 and 2 ax (Sterbenz).
        const double partial = ax - k * HALF_PI_PART1;
        const DoubleDouble difference = twoSum(partial, -(k * HALF_PI_PART2));
        // k x HALF_PI_PART3 is below 2^-48, so rounding it costs under 2^-101; |r| is far larger.
        reduced.r = fastTwoSum(difference.hi, difference.lo - k * HALF_PI_PART3);
        if (reduced.r.hi > -SMALLEST_FAST_REDUCED && reduced.r.hi < SMALLEST_FAST_REDUCED) return false;
        reduced.quadrant = int32_t(k) & 3;
    }
    const DoubleDouble value =
        valueFromReduced<shortSineOfReduced, shortCosineOfReduced>(reduced, cosine, x < 0);
    // Every value within the bound of this one rounds to the same double: so does the slow
    // path's, and the exact one.
    const double margin = (value.hi < 0 ? -value.hi : value.hi) * FAST_ERROR_BOUND;
    const double lower = value.hi + (value.lo - margin);
    const double upper = value.hi + (value.lo + margin);
    if (lower != upper) return false;
    *result = lower;
    return true;
}

double sineOrCosine(double x, bool cosine) {
    double result;
    if (fastSineOrCosine(x, cosine, &result)) return result;
    return slowSineOrCosine(x, cosine);
}

bool isFinite(double x) {
    return (bitsOf(x) & 0x7FF0000000000000) != 0x7FF0000000000000;
}

}  // namespace

double portableSin(double x) {
    if (!isFinite(x)) return std::numeric_limits<double>::quiet_NaN();
    if (x > -TINY && x < TINY) return x;
    return sineOrCosine(x, false);
}

double portableCos(double x) {
    if (!isFinite(x)) return std::numeric_limits<double>::quiet_NaN();
    if (x > -TINY && x < TINY) return 1.0;
    return sineOrCosine(x, true);
}

bool portableSinFastPath(double x, double* result) {
    if (!isFinite(x) || (x > -TINY && x < TINY)) return false;
    return fastSineOrCosine(x, false, result);
}

bool portableCosFastPath(double x, double* result) {
    if (!isFinite(x) || (x > -TINY && x < TINY)) return false;
    return fastSineOrCosine(x, true, result);
}

double portableSinSlowPath(double x) {
    if (!isFinite(x)) return std::numeric_limits<double>::quiet_NaN();
    if (x > -TINY && x < TINY) return x;
    return slowSineOrCosine(x, false);
}

double portableCosSlowPath(double x) {
    if (!isFinite(x)) return std::numeric_limits<double>::quiet_NaN();
    if (x > -TINY && x < TINY) return 1.0;
    return slowSineOrCosine(x, true);
}
