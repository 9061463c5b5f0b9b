/*
 * Converts between quaternions and the upper 3 x 3 of a MATRIX; both functions use the same sign
 * conventions, so a rotation matrix comes back unchanged after the round trip.
 */
#include "corvane/foundation/quaternion.h"

#include <cmath>

QUATERNION QuaternionFromMatrix(MATRIX matrix) {
  const auto& m = matrix.m;
  QUATERNION q;
  const float trace = m[0][0] + m[1][1] + m[2][2];
  if (trace >= 0.0f) {
    // A trace of at least 0 keeps s at least 1, so k stays finite; for the identity, s = 2 and w =
    // 1, with x, y and z at 0.
    const float s = std::sqrt(trace + 1.0f);
    const float k = 0.5f / s;
    q.w = s / 2.0f;
    q.x = (m[2][1] - m[1][2]) * k;
    q.y = (m[0][2] - m[2][0]) * k;
    q.z = (m[1][0] - m[0][1]) * k;
    return q;
  }

  // The axis i of the largest diagonal element, and the two after it in cyclic order.
  int i = m[0][0] < m[1][1] ? 1 : 0;
  if (m[2][2] > m[i][i]) i = 2;
  const int j = (i + 1) % 3;
  const int k_axis = (i + 2) % 3;

  float* components[3] = {&q.x, &q.y, &q.z};
  // For a rotation with a negative trace, the largest diagonal element keeps this positive; for
  // 180 degrees about X the diagonal is (1, -1, -1), so s = 2, x = 1 and y = z = w = 0.
  const float s = std::sqrt(m[i][i] - m[j][j] - m[k_axis][k_axis] + 1.0f);
  const float k = 0.5f / s;
  *components[i] = s / 2.0f;
  *components[j] = (m[i][j] + m[j][i]) * k;
  *components[k_axis] = (m[k_axis][i] + m[i][k_axis]) * k;
  q.w = (m[k_axis][j] - m[j][k_axis]) * k;
  return q;
}

MATRIX MatrixFromQuaternion(const QUATERNION& q) {
  MATRIX r;
  r.m[0][0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
  r.m[0][1] = 2.0f * q.x * q.y - 2.0f * q.w * q.z;
  r.m[0][2] = 2.0f * q.x * q.z + 2.0f * q.w * q.y;
  r.m[1][0] = 2.0f * q.x * q.y + 2.0f * q.w * q.z;
  r.m[1][1] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
  r.m[1][2] = 2.0f * q.y * q.z - 2.0f * q.w * q.x;
  r.m[2][0] = 2.0f * q.x * q.z - 2.0f * q.w * q.y;
  r.m[2][1] = 2.0f * q.y * q.z + 2.0f * q.w * q.x;
  r.m[2][2] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
  return r;
}
