/*
 * Checks the angle helpers against fixed cases and a seeded random sweep. AngleDifference gives
 * the signed step from a to b for any period, and WrapAngle and WrapAngles are its full-turn forms
 * for scalars and for vectors. Clamp bounds a value between two limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "corvane/foundation/angles.h"
#include "corvane/foundation/clamp.h"
#include "tests/support/maths_expect.h"

TEST(Angles, ShortestSignedDifference) {
  const float four_pi = 2.0f * kTwoPi;
  struct Case {
    float a, b, period, expected;
  };
  const Case cases[] = {
      {0.1f, 6.2f, kTwoPi, -0.1831855f},
      {6.2f, 0.1f, kTwoPi, 0.1831855f},
      {0.0f, 1.0f, kTwoPi, 1.0f},
      {1.0f, 0.0f, kTwoPi, -1.0f},
      {0.0f, four_pi, kTwoPi, 0.0f},
      {-kTwoPi, kTwoPi, kTwoPi, 0.0f},
      {-0.5f, 0.5f, kTwoPi, 1.0f},         // negative remainders are brought up
      {-7.0f, 7.0f, kTwoPi, 1.4336294f},   // 7 - (-7) = 14 = 2 x 2pi + 1.4336
      {0.0f, 2.0f, 4.0f, -2.0f},           // exactly half way: -period/2 going up
      {2.0f, 0.0f, 4.0f, 2.0f},            // and +period/2 going down
      {10.0f, 370.0f, 360.0f, 0.0f},
      {350.0f, 10.0f, 360.0f, 20.0f},
      {10.0f, 350.0f, 360.0f, -20.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(AngleDifference(c.a, c.b, c.period), c.expected, 2e-5f) << c.a << " to " << c.b;
}

TEST(Angles, DifferenceIsAlwaysWithinHalfAPeriodAndReachesB) {
  // The fixed seed gives the same 2000 pairs on every run, so a failure can be repeated.
  std::mt19937 generator(9);
  for (int i = 0; i < 2000; ++i) {
    const float a = Uniform(generator, -40.0f, 40.0f);
    const float b = Uniform(generator, -40.0f, 40.0f);
    const float d = WrapAngle(a, b);
    // The small slack allows for float rounding exactly at half a turn.
    ASSERT_LE(std::fabs(d), kTwoPi / 2.0f + 1e-6f) << a << " to " << b;
    // a + d and b name the same direction.
    const float residue = std::remainder(static_cast<double>(a) + d - b, static_cast<double>(kTwoPi));
    ASSERT_NEAR(residue, 0.0, 2e-5) << a << " to " << b;
  }
}

TEST(Angles, WrapAnglesWorksPerComponentWithWOne) {
  // In the third component equal angles give 0; the fourth component comes back as 1, not as a
  // difference.
  const VECTOR4 d = WrapAngles(VECTOR3(0.1f, 6.2f, 1.0f), VECTOR3(6.2f, 0.1f, 1.0f));
  EXPECT_TRUE(Vector4Near(d, VECTOR4(-0.1831855f, 0.1831855f, 0.0f, 1.0f), 2e-6f));
}

TEST(Angles, Clamp) {
  struct Case {
    float v, lo, hi, expected;
  };
  const Case cases[] = {
      {0.5f, 0.0f, 1.0f, 0.5f}, {-2.0f, 0.0f, 1.0f, 0.0f}, {3.0f, 0.0f, 1.0f, 1.0f},
      {0.0f, 0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f, 1.0f},  {-5.0f, -4.0f, -1.0f, -4.0f},
  };
  // Both bounds are inclusive: a value equal to lo or hi comes back unchanged, and a value outside
  // comes back as the nearer bound.
  for (const Case& c : cases) EXPECT_EQ(Clamp(c.v, c.lo, c.hi), c.expected);
}
