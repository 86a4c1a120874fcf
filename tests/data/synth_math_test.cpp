// The generator's own transcendental functions (used so that its output does not depend on
// the C library) agree with the C library to near double precision over the ranges used.
#include <gtest/gtest.h>

#include <cmath>

#include "synth_math.h"

namespace {

TEST(DataSynthMath, SineAndCosineMatchTheLibraryOverManyTurns) {
    for (double t = -3.0; t <= 3.0; t += 0.0173) {
        EXPECT_NEAR(sinTurns(t), std::sin(2 * PI * t), 1e-12) << t;
        EXPECT_NEAR(cosTurns(t), std::cos(2 * PI * t), 1e-12) << t;
    }
    EXPECT_EQ(sinTurns(0.0), 0.0);
    EXPECT_NEAR(sinTurns(0.25), 1.0, 1e-15);
}

TEST(DataSynthMath, AngleCoversAllFourQuadrantsAndTheAxes) {
    const double points[][2] = {{1, 0},  {1, 1},  {0, 1},      {-1, 1},      {-1, 0},      {-1, -1},
                                {0, -1}, {1, -1}, {0.3, -2.0}, {-5.0, 0.01}, {2.0, -0.001}};
    for (const auto& p : points) {
        double x = p[0], y = p[1];
        double expected = std::atan2(y, x) / (2 * PI);
        if (expected < 0) expected += 1;
        EXPECT_NEAR(angleTurns(y, x), expected, 1e-12) << x << ", " << y;
    }
    EXPECT_EQ(angleTurns(0, 0), 0.0);
}

TEST(DataSynthMath, ExpLogAndPowMatchTheLibrary) {
    for (double x = -40; x <= 40; x += 0.37)
        EXPECT_NEAR(expApprox(x) / std::exp(x), 1.0, 1e-12) << x;
    for (double x = 0.001; x < 5000; x *= 1.7) EXPECT_NEAR(logApprox(x), std::log(x), 1e-12) << x;
    EXPECT_NEAR(powApprox(7.0, 1.4), std::pow(7.0, 1.4), 1e-11);
    EXPECT_NEAR(semitoneRatio(12), 2.0, 1e-13);
    EXPECT_NEAR(semitoneRatio(-7), std::pow(2.0, -7.0 / 12), 1e-13);
}

} // namespace
