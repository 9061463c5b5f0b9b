#pragma once
// The engine's 4 x 4 float matrix. Points are row vectors multiplied on the
// left, (x, y, z, 1) x M, so rows 0, 1 and 2 are the right, up and forward
// (at) axes and row 3 holds the translation. m[r][c] is the element of row r,
// column c; the 16 floats lie row by row, as a D3DMATRIX does.
//
// The builders overwrite the whole matrix and return it. The rotation
// builders skip the factor of an angle that is exactly 0.
#include <type_traits>

#include "corvane/foundation/vector.h"

class MATRIX {
 public:
  float m[4][4];

  // The identity.
  MATRIX();

  MATRIX& Identity();
  // Identity with row 3 = (x, y, z, 1).
  MATRIX& Translation(float x, float y, float z);
  MATRIX& Translation(const VECTOR3& position) { return Translation(position.x, position.y, position.z); }
  // Diagonal (x, y, z, 1).
  MATRIX& Scaling(float x, float y, float z);
  MATRIX& Scaling(const VECTOR3& scale) { return Scaling(scale.x, scale.y, scale.z); }

  // Elementary rotations by `angle` radians about one axis.
  MATRIX& RotationX(float angle);
  MATRIX& RotationY(float angle);
  MATRIX& RotationZ(float angle);
  // Rz x Rx x Ry (roll, then pitch, then yaw) with zero translation.
  MATRIX& Rotation(float x, float y, float z);
  MATRIX& Rotation(const VECTOR3& angles) { return Rotation(angles.x, angles.y, angles.z); }

  // Placement: scale, then Rz, Rx, Ry, then the translation.
  MATRIX& Compose(const VECTOR3& angles, const VECTOR3& scale, const VECTOR3& position);
  // As Compose with the rotation order Rx, Ry, Rz.
  MATRIX& ComposeXYZ(const VECTOR3& angles, const VECTOR3& scale, const VECTOR3& position);
  // Translation first, then Ry, Rx, Rz; then columns 0 to 2 of rows 0 to 2
  // are multiplied by each scale component that is not exactly 0 (row 3 is
  // not scaled). With the negated angles and position and unit scale this is
  // the inverse of Compose.
  MATRIX& ComposeYXZ(const VECTOR3& angles, const VECTOR3& scale, const VECTOR3& position);

  // Left-handed projection mapping depth near..far to 0..1; fov is the
  // vertical field of view. A zero aspect gives infinities, unchecked.
  MATRIX& Perspective(float fov, float near_plane, float far_plane, float aspect);
  // Clip space to texture space: x, y from -1..1 to 0..1, y flipped.
  MATRIX& TextureBias();

  void GetRight(VECTOR3& out) const { out = VECTOR3(m[0][0], m[0][1], m[0][2]); }
  void GetUp(VECTOR3& out) const { out = VECTOR3(m[1][0], m[1][1], m[1][2]); }
  void GetAt(VECTOR3& out) const { out = VECTOR3(m[2][0], m[2][1], m[2][2]); }
  void SetRight(const VECTOR3& v) { SetRow(0, v); }
  void SetUp(const VECTOR3& v) { SetRow(1, v); }
  void SetAt(const VECTOR3& v) { SetRow(2, v); }
  // x, y, z of row 3.
  void SetTranslation(const VECTOR3& v) { SetRow(3, v); }

  // out = this x other, full 4 x 4. out may be this or other.
  void Product(const MATRIX& other, MATRIX& out) const;
  // this = this x other, full 4 x 4; the result is also copied to out.
  MATRIX& Multiply(const MATRIX& other, MATRIX& out);
  MATRIX& Multiply(const MATRIX& other);
  // this = this x other over the upper 3 x 3; every other element becomes
  // that of the identity.
  MATRIX& MultiplyRotation(const MATRIX& other);
  // Affine product: upper 3 x 3 = this3 x other3, column 3 = (0, 0, 0, 1),
  // row 3 = this row 3 x other3 + other row 3.
  MATRIX& MultiplyAffine(const MATRIX& other);

  MATRIX& Transpose();
  // 4 x 4 determinant, by cofactors along row 0.
  float Determinant() const;
  // Affine inverse into out (out may be this): the upper 3 x 3 inverted by
  // cofactors, row 3 = -(translation x that inverse), column 3 = (0, 0, 0, 1).
  // A singular upper 3 x 3 is fatal: "Inverse Matrix Error".
  void Inverse(MATRIX& out) const;
  // Splits a placement matrix into the scale, angles and position that
  // Compose rebuilds it from (exactly recoverable while |angles.x| < pi/2).
  // Writes nothing and returns false when m33 is 0 or the upper 3 x 3 is
  // singular. Every w written is 1.
  bool Decompose(VECTOR4& scale, VECTOR4& angles, VECTOR4& position) const;

  // (x, y, z, 1) x this, with its computed w.
  VECTOR4 TransformPoint(const VECTOR3& point) const;
  // out.x, y, z = point through the upper 3 x 3 plus row 3; out's w (if any)
  // is left alone.
  void TransformPoint3(VECTOR3& out, const VECTOR3& point) const;

 private:
  void SetRow(int row, const VECTOR3& v) {
    m[row][0] = v.x;
    m[row][1] = v.y;
    m[row][2] = v.z;
  }
};

// Handed to the device as a D3DMATRIX: 16 floats, row by row.
static_assert(sizeof(MATRIX) == 64 && std::is_trivially_copyable<MATRIX>::value, "MATRIX is 16 floats");
