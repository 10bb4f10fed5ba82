// The two ways portable_math.cpp reaches a sine or cosine, exposed for its tests only: the
// fast path must return exactly what the slow path returns whenever it is taken.
#pragma once

// A short series after a Cody-Waite reduction, for moderate arguments: true with *result set
// when its error bound decides the rounding; false (and *result untouched) when the argument
// must take the slow path.
bool portableSinFastPath(double x, double* result);
bool portableCosFastPath(double x, double* result);

// The exact reduction and the full double-double series, for every double.
double portableSinSlowPath(double x);
double portableCosSlowPath(double x);
