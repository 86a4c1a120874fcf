// Arithmetic for everything that ends up in the generated files. Only IEEE basic operations
// (+, -, *, /, sqrt, floor), which round the same way on every conforming machine, so the
// output does not depend on the C library's transcendental functions.
#pragma once

#include <cstdint>

const double PI = 3.14159265358979323846;

// sin(2 pi turns), by range reduction and a Taylor polynomial.
double sinTurns(double turns);
double cosTurns(double turns);
// Angle of (x, y) in turns, 0..1, counter-clockwise from the positive x axis.
double angleTurns(double y, double x);
// e^x for moderate x (|x| < 50), by halving and squaring.
double expApprox(double x);
// Natural logarithm for x > 0, by square roots and the atanh series.
double logApprox(double x);
// x^y for x > 0.
double powApprox(double x, double y);
// 2^(semitones / 12).
double semitoneRatio(double semitones);

double clampUnit(double value); // to 0..1
int32_t roundToInt(double value);

// Small deterministic generator (xorshift32); never seeded from the clock.
struct Rng {
    uint32_t state;
};
uint32_t nextRandom(Rng& rng);
// Uniform in -1..1.
double randomSigned(Rng& rng);
