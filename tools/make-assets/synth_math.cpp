/*
 * Computes sine, arctangent, exponential and logarithm by reducing the argument to a small range,
 * summing a fixed number of series terms and then undoing the reduction. It also provides a
 * xorshift generator and its mapping onto -1..1.
 */
#include "synth_math.h"

#include <cmath>

// Polynomial on the reduced range -pi/2..pi/2, where 11 terms are exact to double precision.
static double sinReduced(double x) {
    double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n < 12; n++) {
        // Each term is built from the previous one, so the loop adds x^(2n+1)/(2n+1)! with
        // alternating sign; n = 1 gives -x^3/6.
        term = -term * x2 / double((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

double sinTurns(double turns) {
    // floor also wraps negative turns: -0.25 becomes 0.75.
    double t = turns - std::floor(turns); // 0..1
    // Half a turn later the sine is negated; t - 0.5 lies in 0..0.5, so this recursion goes at
    // most one level deep. Example: 0.75 gives -sin(0.25 turn) = -1.
    if (t > 0.5) return -sinTurns(t - 0.5);
    // 0..0.5: fold the second quarter onto the first.
    if (t > 0.25) t = 0.5 - t;
    return sinReduced(t * 2.0 * PI);
}

double cosTurns(double turns) {
    return sinTurns(turns + 0.25);
}

// atan on 0..1 from its series after two argument halvings (keeps the series short).
static double atanUnit(double z) {
    // Each step turns tan(a) into tan(a/2), so the series sees a quarter of the angle and the sum
    // is multiplied by 4; z = 1 shrinks to about 0.199.
    for (int i = 0; i < 2; i++) z = z / (1.0 + std::sqrt(1.0 + z * z));
    double z2 = z * z;
    double term = z;
    double sum = z;
    for (int n = 1; n < 14; n++) {
        term = -term * z2;
        sum += term / double(2 * n + 1);
    }
    return sum * 4.0;
}

double angleTurns(double y, double x) {
    if (x == 0.0 && y == 0.0) return 0.0;
    double ax = std::fabs(x), ay = std::fabs(y);
    // Swapping the ratio keeps the argument at most 1; the steep case is the complement of the
    // shallow angle.
    double a = ay <= ax ? atanUnit(ay / ax) : PI / 2 - atanUnit(ax / ay);
    if (x < 0) a = PI - a;
    if (y < 0) a = 2 * PI - a;
    double t = a / (2 * PI);
    // Rounding can make a tiny negative y give exactly one turn; it is folded to 0 so the result
    // stays below 1.
    return t >= 1.0 ? 0.0 : t;
}

double expApprox(double x) {
    int halvings = 0;
    // e^x is (e^(x/2^k))^(2^k): for x = 1, three halvings reach 0.125 and the sum is squared three
    // times.
    while (std::fabs(x) > 0.125) {
        x *= 0.5;
        halvings++;
    }
    double term = 1.0, sum = 1.0;
    for (int n = 1; n < 12; n++) {
        term = term * x / double(n);
        sum += term;
    }
    for (int i = 0; i < halvings; i++) sum *= sum;
    return sum;
}

double logApprox(double x) {
    int roots = 0;
    // Each square root halves the logarithm, and the result is doubled once per root; 4 takes five
    // roots to reach about 1.044.
    while (x > 1.0625 || x < 0.9375) {
        x = std::sqrt(x);
        roots++;
    }
    // ln x = 2 atanh((x-1)/(x+1)), summed as an odd-power series.
    double z = (x - 1.0) / (x + 1.0);
    double z2 = z * z;
    double term = z, sum = z;
    for (int n = 1; n < 10; n++) {
        term *= z2;
        sum += term / double(2 * n + 1);
    }
    double result = 2.0 * sum;
    for (int i = 0; i < roots; i++) result *= 2.0;
    return result;
}

double powApprox(double x, double y) {
    return expApprox(y * logApprox(x));
}

double semitoneRatio(double semitones) {
    return expApprox(semitones * 0.057762265046662105);
}

double clampUnit(double value) {
    return value < 0 ? 0 : value > 1 ? 1 : value;
}

int32_t roundToInt(double value) {
    // Halves round upward: 2.5 gives 3 and -2.5 gives -2.
    return int32_t(std::floor(value + 0.5));
}

uint32_t nextRandom(Rng& rng) {
    // A zero state would stay zero under xorshift, so it is replaced by a fixed non-zero value.
    uint32_t x = rng.state ? rng.state : 0x9E3779B9u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rng.state = x;
    return x;
}

double randomSigned(Rng& rng) {
    // Maps 0..2^32-1 onto -1 up to just below 1.
    return double(nextRandom(rng)) / 2147483648.0 - 1.0;
}
