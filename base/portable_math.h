// Sine and cosine that give the same bits on every platform and with every compiler. The render
// code truncates values formed from them to whole numbers, so one ulp of difference between two
// C libraries can change a pixel; these are built from IEEE-754 double addition, subtraction,
// multiplication and division and exact integer conversions only: no C library function, no
// fused multiply-add (the project compiles with -ffp-contract=off) and no long double.
//
// Outcomes, for every double x:
// - NaN and the infinities give a quiet NaN.
// - |x| < 2^-27, subnormals and zeros included: portableSin(x) is x (so -0.0 stays -0.0) and
//   portableCos(x) is 1.0, which are the correctly rounded values there.
// - Otherwise x is reduced exactly modulo pi/2 (the reduced argument is accurate to about
//   2^-110 of itself even for the largest doubles and those nearest a multiple of pi/2), the
//   sine or cosine is evaluated as a double-double with a relative error below about 2^-100, and
//   that is rounded to the nearest double. The result is therefore the correctly rounded value
//   unless the exact value lies within about 2^-47 ulp of the midpoint between two doubles,
//   which random arguments hit with a probability of the order of 2^-46; the error never
//   exceeds 0.5 + 2^-46 ulp. The results lie in [-1, 1].
#pragma once

double portableSin(double x);
double portableCos(double x);
