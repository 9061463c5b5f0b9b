#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "corvane/foundation/quaternion.h"
#include "tests/support/maths_expect.h"

namespace {

MATRIX Upper(MATRIX m) {
  m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
  return m;
}

float Norm(const QUATERNION& q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }

// The unit quaternion of a turn by `angle` about a unit axis (x, y, z).
QUATERNION AxisAngle(float x, float y, float z, float angle) {
  const float s = std::sin(angle / 2.0f);
  return QUATERNION{x * s, y * s, z * s, std::cos(angle / 2.0f)};
}

}  // namespace

TEST(Quaternion, MatrixFromQuaternionFollowsTheTable) {
  // A quarter turn about z: by the table, rows (0, -1, 0), (1, 0, 0), (0, 0, 1).
  MATRIX expected;
  expected.m[0][0] = 0.0f;
  expected.m[0][1] = -1.0f;
  expected.m[1][0] = 1.0f;
  expected.m[1][1] = 0.0f;
  EXPECT_TRUE(MatrixNear(MatrixFromQuaternion(AxisAngle(0, 0, 1, 1.5707964f)), expected, 1e-6f));
  EXPECT_TRUE(MatrixNear(MatrixFromQuaternion(QUATERNION{}), MATRIX(), 0.0f));
}

TEST(Quaternion, RoundTripsThroughEveryBranchOfTheTraceMethod) {
  // Which component the trace method derives first: w when the trace is not
  // negative, else the axis of the largest diagonal element.
  struct Case {
    const char* branch;
    QUATERNION q;
  };
  const float root_half = std::sqrt(0.5f);
  const Case cases[] = {
      {"trace, identity", QUATERNION{}},
      {"trace, small turn", AxisAngle(0.48f, 0.6f, 0.64f, 0.9f)},
      {"trace about 0", AxisAngle(1, 0, 0, 2.0943952f)},  // 120 degrees: trace 1 + 2cos = 0
      {"x largest, half turn", AxisAngle(1, 0, 0, 3.1415927f)},
      {"x largest", AxisAngle(0.8f, 0.36f, 0.48f, 2.6f)},
      {"y largest, half turn", AxisAngle(0, 1, 0, 3.1415927f)},
      {"y largest", AxisAngle(0.36f, -0.8f, 0.48f, 2.8f)},
      {"z largest, half turn", AxisAngle(0, 0, 1, 3.1415927f)},
      {"z largest", AxisAngle(-0.48f, 0.36f, 0.8f, 2.5f)},
      {"x and y nearly tied", AxisAngle(root_half, root_half, 0, 3.1415927f)},
  };
  for (const Case& c : cases) {
    const MATRIX m = MatrixFromQuaternion(c.q);
    const QUATERNION q = QuaternionFromMatrix(m);
    // q and -q are the same rotation.
    const float sign = (q.x * c.q.x + q.y * c.q.y + q.z * c.q.z + q.w * c.q.w) < 0.0f ? -1.0f : 1.0f;
    EXPECT_TRUE(Vector4Near(VECTOR4(sign * q.x, sign * q.y, sign * q.z, sign * q.w),
                            VECTOR4(c.q.x, c.q.y, c.q.z, c.q.w), 2e-6f))
        << c.branch;
    EXPECT_TRUE(MatrixNear(MatrixFromQuaternion(q), m, 2e-6f)) << c.branch;
  }
}

TEST(Quaternion, EngineRotationsSurviveTheRoundTripAndTranslationIsIgnored) {
  std::mt19937 generator(3);
  for (int i = 0; i < 500; ++i) {
    MATRIX m;
    m.Compose(UniformVector(generator, -3.2f, 3.2f), VECTOR3(1, 1, 1), UniformVector(generator, -50, 50));
    const QUATERNION q = QuaternionFromMatrix(m);
    EXPECT_NEAR(Norm(q), 1.0f, 2e-6f);
    const MATRIX rebuilt = MatrixFromQuaternion(q);
    EXPECT_TRUE(MatrixNear(rebuilt, Upper(m), 5e-6f)) << "case " << i;
  }
}
