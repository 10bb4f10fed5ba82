// The two ways portable_math.cpp reaches a sine or cosine, exposed for its tests only: the
// fast path must return exactly what the slow path returns whenever it is taken. And the bit
// handling both sides use.
#pragma once
#include <cstdint>
#include <cstring>

// A double's bits and back.
inline uint64_t bitsOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

inline double doubleFromBits(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// A short series after a Cody-Waite reduction, for moderate arguments: true with *result set
// when its error bound decides the rounding; false (and *result untouched) when the argument
// must take the slow path.
bool portableSinFastPath(double x, double* result);
bool portableCosFastPath(double x, double* result);

// The exact reduction and the full double-double series, for every double.
double portableSinSlowPath(double x);
double portableCosSlowPath(double x);
