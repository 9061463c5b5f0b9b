/*
 * Checks the VECTOR2, VECTOR3 and VECTOR4 arithmetic against table cases: length and normalizing
 * at float extremes, w handling in the VECTOR4 helpers and matrix transforms, clip codes and 2D
 * rotation. Results are compared through the Near helpers with explicit tolerances, often zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corvane/foundation/matrix.h"
#include "corvane/foundation/vector.h"
#include "tests/support/maths_expect.h"

TEST(Vector, LengthIsSummedInDoublePrecision) {
  // The squares of these components overflow or underflow a float.
  struct Case {
    VECTOR3 v;
    float length;
  };
  // 3e20 squared is 9e40, past the float maximum near 3.4e38. 3e-25 squared is 9e-50, below the
  // smallest float. Only double sums give 5e20 and 5e-25.
  const Case cases[] = {
      {VECTOR3(3.0f, 4.0f, 0.0f), 5.0f},
      {VECTOR3(3e20f, 4e20f, 0.0f), 5e20f},
      {VECTOR3(0.0f, -3e-25f, 4e-25f), 5e-25f},
      {VECTOR3(0.0f, 0.0f, 0.0f), 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.v.Length(), c.length) << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST(Vector, NormalizeGivesUnitLengthAndLeavesZeroAlone) {
  struct Case {
    VECTOR3 v;
    VECTOR3 expected;
  };
  // A zero vector is left as zero instead of being divided by its zero length. 1e-30 still
  // normalizes to (1, 0, 0).
  const Case cases[] = {
      {VECTOR3(0.0f, 0.0f, 0.0f), VECTOR3(0.0f, 0.0f, 0.0f)},
      {VECTOR3(3.0f, 0.0f, -4.0f), VECTOR3(0.6f, 0.0f, -0.8f)},
      {VECTOR3(3e20f, 4e20f, 0.0f), VECTOR3(0.6f, 0.8f, 0.0f)},
      {VECTOR3(1e-30f, 0.0f, 0.0f), VECTOR3(1.0f, 0.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    VECTOR3 v = c.v;
    v.Normalize();
    EXPECT_TRUE(Vector3Near(v, c.expected, 1e-6f));
  }

  // Through a VECTOR4, w is not touched.
  VECTOR4 v4(0.0f, 2.0f, 0.0f, 7.0f);
  v4.Normalize();
  EXPECT_TRUE(Vector4Near(v4, VECTOR4(0.0f, 1.0f, 0.0f, 7.0f), 0.0f));
}

TEST(Vector, Vector4HelpersSetWToOne) {
  const VECTOR4 a(1.0f, 2.0f, 3.0f, 5.0f);
  const VECTOR4 b(10.0f, 20.0f, 30.0f, 9.0f);
  VECTOR4 out(0.0f, 0.0f, 0.0f, 3.0f);
  // Each helper writes out, sets w to 1 and returns out. w is put back to 3 before each call, so
  // every call is seen to overwrite it.
  EXPECT_TRUE(Vector4Near(out.Add(a, b), VECTOR4(11.0f, 22.0f, 33.0f, 1.0f), 0.0f));
  out.w = 3.0f;
  EXPECT_TRUE(Vector4Near(out.Subtract(a, b), VECTOR4(-9.0f, -18.0f, -27.0f, 1.0f), 0.0f));
  out.w = 3.0f;
  EXPECT_TRUE(Vector4Near(out.Scale(a, 2.0f), VECTOR4(2.0f, 4.0f, 6.0f, 1.0f), 0.0f));
  out.w = 3.0f;
  EXPECT_TRUE(Vector4Near(out.FromVector3(VECTOR3(4.0f, 5.0f, 6.0f)), VECTOR4(4.0f, 5.0f, 6.0f, 1.0f), 0.0f));
  EXPECT_TRUE(Vector4Near(VECTOR4(), VECTOR4(0.0f, 0.0f, 0.0f, 1.0f), 0.0f));

  struct LerpCase {
    float t;
    VECTOR4 expected;
  };
  // Lerp is a + t(b - a) per component with no clamping: at t = 2, x = 1 + 2 × 9 = 19. It returns
  // its out argument.
  const LerpCase lerps[] = {
      {0.0f, VECTOR4(1.0f, 2.0f, 3.0f, 1.0f)},
      {0.5f, VECTOR4(5.5f, 11.0f, 16.5f, 1.0f)},
      {1.0f, VECTOR4(10.0f, 20.0f, 30.0f, 1.0f)},
      {2.0f, VECTOR4(19.0f, 38.0f, 57.0f, 1.0f)},
  };
  for (const LerpCase& c : lerps) {
    VECTOR4 lerped(0.0f, 0.0f, 0.0f, 4.0f);
    EXPECT_EQ(&VECTOR4::Lerp(lerped, c.t, a, b), &lerped);
    EXPECT_TRUE(Vector4Near(lerped, c.expected, 1e-5f)) << "t " << c.t;
  }
}

TEST(Vector, TransformTakesOneForWAndReplacesAllFour) {
  MATRIX perspective;
  perspective.Perspective(1.0f, 1.0f, 100.0f, 1.0f);
  MATRIX translation;
  translation.Translation(1.0f, 2.0f, 3.0f);

  // The incoming w (5) is ignored: the point is (x, y, z, 1).
  VECTOR4 p(1.0f, 1.0f, 1.0f, 5.0f);
  // The translation adds (1, 2, 3) to (1, 1, 1), with w taken as 1, giving (2, 3, 4, 1).
  p.Transform(translation);
  EXPECT_TRUE(Vector4Near(p, VECTOR4(2.0f, 3.0f, 4.0f, 1.0f), 0.0f));

  // A projection's w (the depth) comes out.
  VECTOR4 q(0.0f, 0.0f, 10.0f, 1.0f);
  q.Transform(perspective);
  EXPECT_FLOAT_EQ(q.w, 10.0f);
  // TransformPoint on a VECTOR3 gives the same four components as Transform on the matching point
  // with w of 1.
  EXPECT_TRUE(Vector4Near(perspective.TransformPoint(VECTOR3(0.0f, 0.0f, 10.0f)), q, 0.0f));

  // TransformPoint3 ignores column 3 and leaves the out's w alone.
  VECTOR4 r(0.0f, 0.0f, 0.0f, 7.0f);
  perspective.SetTranslation(VECTOR3(1.0f, 2.0f, 3.0f));
  // The point's x and y are 0, so x = 1 and y = 2 come only from the translation just set.
  perspective.TransformPoint3(r, VECTOR3(0.0f, 0.0f, 10.0f));
  EXPECT_FLOAT_EQ(r.x, 1.0f);
  EXPECT_FLOAT_EQ(r.y, 2.0f);
  EXPECT_FLOAT_EQ(r.w, 7.0f);
}

TEST(Vector, ClipCodeUsesTheSignSoNegativeZeroIsOutside) {
  struct Case {
    VECTOR4 p;
    uint32_t code;
  };
  // Inside means 0 to w inclusive. The low tests read the sign, so -0.0 raises a BELOW_0 flag
  // although it compares equal to 0.
  const Case cases[] = {
      {VECTOR4(0.5f, 0.5f, 0.5f, 1.0f), 0},
      {VECTOR4(0.0f, 1.0f, 1.0f, 1.0f), 0},  // on the planes: inside
      {VECTOR4(-0.0f, 0.5f, 0.5f, 1.0f), CLIP_X_BELOW_0},
      {VECTOR4(1.5f, 0.5f, 0.5f, 1.0f), CLIP_X_ABOVE_W},
      {VECTOR4(0.5f, -1.0f, 2.0f, 1.0f), CLIP_Y_BELOW_0 | CLIP_Z_ABOVE_W},
      {VECTOR4(0.5f, 3.0f, -0.0f, 1.0f), CLIP_Y_ABOVE_W | CLIP_Z_BELOW_0},
      // Behind the eye (negative w) every positive coordinate is above w.
      {VECTOR4(1.0f, 1.0f, 1.0f, -1.0f), CLIP_X_ABOVE_W | CLIP_Y_ABOVE_W | CLIP_Z_ABOVE_W},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.p.ClipCode(), c.code) << c.p.x << " " << c.p.y << " " << c.p.z << " " << c.p.w;
}

TEST(Vector, Vector2RotateAndDivide) {
  struct Case {
    VECTOR2 v;
    float angle;
    VECTOR2 expected;
  };
  // Rotate turns counterclockwise by radians: (1, 0) by pi/2 becomes (0, 1), and (0, 2) becomes
  // (-2, 0).
  const Case cases[] = {
      {VECTOR2(1.0f, 0.0f), 1.5707964f, VECTOR2(0.0f, 1.0f)},
      {VECTOR2(0.0f, 2.0f), 1.5707964f, VECTOR2(-2.0f, 0.0f)},
      {VECTOR2(3.0f, 4.0f), 3.1415927f, VECTOR2(-3.0f, -4.0f)},
      {VECTOR2(3.0f, 4.0f), 0.0f, VECTOR2(3.0f, 4.0f)},
  };
  for (const Case& c : cases) {
    VECTOR2 v = c.v;
    v.Rotate(c.angle);
    EXPECT_NEAR(v.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(v.y, c.expected.y, 1e-6f);
  }

  VECTOR2 halved(3.0f, -4.0f);
  halved.Divide(2.0f);
  EXPECT_FLOAT_EQ(halved.x, 1.5f);
  EXPECT_FLOAT_EQ(halved.y, -2.0f);
  // Divide has no zero guard: each component becomes an infinity of its own sign.
  VECTOR2 by_zero(1.0f, -1.0f);
  by_zero.Divide(0.0f);
  EXPECT_EQ(by_zero.x, std::numeric_limits<float>::infinity());
  EXPECT_EQ(by_zero.y, -std::numeric_limits<float>::infinity());
}
