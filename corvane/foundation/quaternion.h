#pragma once
// Rotation quaternions (x, y, z, w) to and from the upper 3 x 3 of a MATRIX,
// in the matrix's row-vector convention.
#include "corvane/foundation/matrix.h"

struct QUATERNION {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;
};

// From the rotation in the upper 3 x 3 (trace method: the largest of w, x,
// y, z is found first and the others are derived from it).
QUATERNION QuaternionFromMatrix(MATRIX matrix);
// Rotation matrix with zero translation and m33 = 1.
MATRIX MatrixFromQuaternion(const QUATERNION& q);
