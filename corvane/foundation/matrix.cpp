/*
 * Builds, combines, inverts and takes apart the engine's row-vector matrices. Each builder first
 * resets the matrix, either to zero or to the identity, and then writes its elements. The Compose
 * variants chain a scale or translation with elementary rotations through ApplyRotations, which
 * right-multiplies so the first axis in the order is the leftmost factor. Inverse treats the
 * matrix as affine and rejects a nearly singular upper 3 x 3 by comparing the determinant with the
 * size of its terms. Decompose reverses Compose by Gram-Schmidt and trigonometry.
 */
#include "corvane/foundation/matrix.h"

#include <algorithm>
#include <cmath>

#include "corvane/foundation/error.h"

namespace {

// Used by the builders that do not start from the identity, and by Identity itself.
void SetZero(MATRIX& matrix) {
  for (auto& row : matrix.m) std::fill(row, row + 4, 0.0f);
}

float Determinant3(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21,
                   float a22) {
  return a00 * (a11 * a22 - a12 * a21) - a01 * (a10 * a22 - a12 * a20) + a02 * (a10 * a21 - a11 * a20);
}

// The 3 x 3 determinant with its six products summed by sign, so that the
// singularity test can compare the result with the size of its terms.
struct SignedDeterminant {
  // Sums of the non-negative and the negative products. Their difference is the sum of the
  // products' absolute values.
  float positive = 0.0f;
  float negative = 0.0f;

  void Add(float term) {
    if (term >= 0.0f)
      positive += term;
    else
      negative += term;
  }
  float Value() const { return positive + negative; }
};

// The upper 3 x 3 determinant expanded into its six signed products, for the relative singularity
// test in Inverse.
SignedDeterminant UpperDeterminant(const float (&a)[4][4]) {
  SignedDeterminant det;
  det.Add(a[0][0] * a[1][1] * a[2][2]);
  det.Add(-a[0][0] * a[1][2] * a[2][1]);
  det.Add(a[0][1] * a[1][2] * a[2][0]);
  det.Add(-a[0][1] * a[1][0] * a[2][2]);
  det.Add(a[0][2] * a[1][0] * a[2][1]);
  det.Add(-a[0][2] * a[1][1] * a[2][0]);
  return det;
}

}  // namespace

MATRIX::MATRIX() { Identity(); }

MATRIX& MATRIX::Identity() {
  SetZero(*this);
  m[0][0] = m[1][1] = m[2][2] = m[3][3] = 1.0f;
  return *this;
}

MATRIX& MATRIX::Translation(float x, float y, float z) {
  Identity();
  m[3][0] = x;
  m[3][1] = y;
  m[3][2] = z;
  return *this;
}

MATRIX& MATRIX::Scaling(float x, float y, float z) {
  Identity();
  m[0][0] = x;
  m[1][1] = y;
  m[2][2] = z;
  return *this;
}

// With row vectors, the up axis (0, 1, 0) maps to row 1 = (0, c, s). An angle of pi/2 therefore
// turns up into the forward axis (0, 0, 1).
MATRIX& MATRIX::RotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Identity();
  m[1][1] = c;
  m[1][2] = s;
  m[2][1] = -s;
  m[2][2] = c;
  return *this;
}

MATRIX& MATRIX::RotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Identity();
  m[0][0] = c;
  m[0][2] = -s;
  m[2][0] = s;
  m[2][2] = c;
  return *this;
}

MATRIX& MATRIX::RotationZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Identity();
  m[0][0] = c;
  m[0][1] = s;
  m[1][0] = -s;
  m[1][1] = c;
  return *this;
}

namespace {

enum Axis { AXIS_X, AXIS_Y, AXIS_Z };

float AngleAbout(const VECTOR3& angles, Axis axis) {
  return axis == AXIS_X ? angles.x : axis == AXIS_Y ? angles.y : angles.z;
}

MATRIX ElementaryRotation(Axis axis, float angle) {
  // r starts as the identity, and the chosen builder overwrites it completely.
  MATRIX r;
  if (axis == AXIS_X) return r.RotationX(angle);
  if (axis == AXIS_Y) return r.RotationY(angle);
  return r.RotationZ(angle);
}

// Multiplies by the three elementary rotations in `order` with `multiply`,
// skipping each whose angle is exactly 0.
template <class MultiplyStep>
void ApplyRotations(const VECTOR3& angles, const Axis (&order)[3], MultiplyStep multiply) {
  for (Axis axis : order) {
    const float angle = AngleAbout(angles, axis);
    // An angle of exactly 0 contributes no factor, which spares one product.
    if (angle != 0.0f) multiply(ElementaryRotation(axis, angle));
  }
}

constexpr Axis kOrderZXY[3] = {AXIS_Z, AXIS_X, AXIS_Y};
constexpr Axis kOrderXYZ[3] = {AXIS_X, AXIS_Y, AXIS_Z};
constexpr Axis kOrderYXZ[3] = {AXIS_Y, AXIS_X, AXIS_Z};

}  // namespace

MATRIX& MATRIX::Rotation(float x, float y, float z) {
  Identity();
  // Starting from the identity and right-multiplying in Z, X, Y order gives Rz x Rx x Ry.
  ApplyRotations(VECTOR3(x, y, z), kOrderZXY, [this](const MATRIX& r) { MultiplyRotation(r); });
  return *this;
}

MATRIX& MATRIX::Compose(const VECTOR3& angles, const VECTOR3& scale, const VECTOR3& position) {
  // S x Rz x Rx x Ry. MultiplyRotation resets row 3 to (0, 0, 0, 1), so the translation has to be
  // written last.
  Scaling(scale);
  ApplyRotations(angles, kOrderZXY, [this](const MATRIX& r) { MultiplyRotation(r); });
  SetTranslation(position);
  return *this;
}

MATRIX& MATRIX::ComposeXYZ(const VECTOR3& angles, const VECTOR3& scale, const VECTOR3& position) {
  Scaling(scale);
  ApplyRotations(angles, kOrderXYZ, [this](const MATRIX& r) { MultiplyRotation(r); });
  SetTranslation(position);
  return *this;
}

MATRIX& MATRIX::ComposeYXZ(const VECTOR3& angles, const VECTOR3& scale, const VECTOR3& position) {
  // T x Ry x Rx x Rz. MultiplyAffine carries row 3 through each rotation, so the position ends up
  // rotated. Scaling column c of rows 0 to 2 then right-multiplies the upper 3 x 3 by the diagonal
  // scale. For scale (2, 0, 1), column 0 is doubled and column 1 is left as it was rather than
  // flattened.
  Translation(position);
  ApplyRotations(angles, kOrderYXZ, [this](const MATRIX& r) { MultiplyAffine(r); });
  const float factors[3] = {scale.x, scale.y, scale.z};
  for (int column = 0; column < 3; ++column) {
    if (factors[column] == 0.0f) continue;
    for (int row = 0; row < 3; ++row) m[row][column] *= factors[column];
  }
  return *this;
}

MATRIX& MATRIX::Perspective(float fov, float near_plane, float far_plane, float aspect) {
  // m11 works out to 1 / tan(fov / 2). For fov = pi/2 this gives m11 = 1 and m00 = 1 / aspect.
  // Setting m23 = 1 copies view z into w. A point at z = near then gets depth 0 after the divide,
  // and one at z = far gets far / far = 1.
  const float half_height = std::tan(fov / 2.0f) * near_plane;
  SetZero(*this);
  m[1][1] = 2.0f * near_plane / (2.0f * half_height);
  m[0][0] = m[1][1] / aspect;
  m[2][2] = far_plane / (far_plane - near_plane);
  m[3][2] = -near_plane * far_plane / (far_plane - near_plane);
  m[2][3] = 1.0f;
  return *this;
}

// Gives x' = 0.5 x + 0.5 and y' = -0.5 y + 0.5. So x = -1 maps to 0, and y = 1 (the top) maps to
// 0.
MATRIX& MATRIX::TextureBias() {
  SetZero(*this);
  m[0][0] = 0.5f;
  m[1][1] = -0.5f;
  m[2][2] = 1.0f;
  m[3][3] = 1.0f;
  m[3][0] = 0.5f;
  m[3][1] = 0.5f;
  return *this;
}

void MATRIX::Product(const MATRIX& other, MATRIX& out) const {
  // The sum goes into a local first, so out may alias this or other without corrupting the inputs.
  MATRIX result;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      result.m[r][c] = m[r][0] * other.m[0][c] + m[r][1] * other.m[1][c] + m[r][2] * other.m[2][c] +
                       m[r][3] * other.m[3][c];
  out = result;
}

MATRIX& MATRIX::Multiply(const MATRIX& other, MATRIX& out) {
  // Computes into this first and then copies the finished product to out.
  Product(other, *this);
  out = *this;
  return *this;
}

MATRIX& MATRIX::Multiply(const MATRIX& other) {
  Product(other, *this);
  return *this;
}

MATRIX& MATRIX::MultiplyRotation(const MATRIX& other) {
  // result starts as the identity and only its 3 x 3 is written, so row 3 and column 3 come out as
  // the identity's.
  MATRIX result;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      result.m[r][c] = m[r][0] * other.m[0][c] + m[r][1] * other.m[1][c] + m[r][2] * other.m[2][c];
  *this = result;
  return *this;
}

MATRIX& MATRIX::MultiplyAffine(const MATRIX& other) {
  MATRIX result;
  // Row 3 here is this row 3 times other's 3 x 3; m[3][3] takes no part in it. Column 3 stays (0,
  // 0, 0, 1) from the identity.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      result.m[r][c] = m[r][0] * other.m[0][c] + m[r][1] * other.m[1][c] + m[r][2] * other.m[2][c];
  // Adding other's translation after the 3 x 3 product makes row 3 equal to this translation
  // carried through other, followed by other's own translation.
  for (int c = 0; c < 3; ++c) result.m[3][c] += other.m[3][c];
  *this = result;
  return *this;
}

MATRIX& MATRIX::Transpose() {
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) std::swap(m[r][c], m[c][r]);
  return *this;
}

float MATRIX::Determinant() const {
  // Laplace expansion along row 0. Minor j is the 3 x 3 of rows 1 to 3 with column j removed, and
  // the signs alternate starting with +.
  float det = 0.0f;
  float sign = 1.0f;
  for (int j = 0; j < 4; ++j) {
    int cols[3];
    for (int c = 0, k = 0; c < 4; ++c)
      if (c != j) cols[k++] = c;
    const float minor = Determinant3(m[1][cols[0]], m[1][cols[1]], m[1][cols[2]], m[2][cols[0]], m[2][cols[1]],
                                     m[2][cols[2]], m[3][cols[0]], m[3][cols[1]], m[3][cols[2]]);
    det += sign * m[0][j] * minor;
    sign = -sign;
  }
  return det;
}

void MATRIX::Inverse(MATRIX& out) const {
  const SignedDeterminant signed_det = UpperDeterminant(m);
  const float det = signed_det.Value();
  // The ratio of the determinant to the sum of its terms' absolute values measures cancellation.
  // The identity gives 1, and a ratio below 1e-15 counts as singular even when det is not exactly
  // 0.
  if (det == 0.0f || std::fabs(det / (signed_det.positive - signed_det.negative)) < 1e-15f)
    Error("Inverse Matrix Error");

  const float inverse_det = 1.0f / det;
  const auto& a = m;
  MATRIX result;
  // The adjugate (transposed cofactors) divided by the determinant.
  result.m[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * inverse_det;
  result.m[0][1] = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]) * inverse_det;
  result.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inverse_det;
  result.m[1][0] = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]) * inverse_det;
  result.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inverse_det;
  result.m[1][2] = -(a[0][0] * a[1][2] - a[0][2] * a[1][0]) * inverse_det;
  result.m[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * inverse_det;
  result.m[2][1] = -(a[0][0] * a[2][1] - a[0][1] * a[2][0]) * inverse_det;
  result.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inverse_det;
  // Row 3 = -(t x A^-1). Applying the original translation and then this inverse returns every
  // point to where it started.
  for (int c = 0; c < 3; ++c)
    result.m[3][c] = -(a[3][0] * result.m[0][c] + a[3][1] * result.m[1][c] + a[3][2] * result.m[2][c]);
  // Column 3 is forced to (0, 0, 0, 1), whatever this matrix held in it.
  for (int r = 0; r < 3; ++r) result.m[r][3] = 0.0f;
  result.m[3][3] = 1.0f;
  out = result;
}

namespace {

VECTOR3 Row(const MATRIX& matrix, int r) { return VECTOR3(matrix.m[r][0], matrix.m[r][1], matrix.m[r][2]); }

}  // namespace

bool MATRIX::Decompose(VECTOR4& scale, VECTOR4& angles, VECTOR4& position) const {
  // Dividing every element by m33 normalises the homogeneous scale before the translation and rows
  // are read.
  if (m[3][3] == 0.0f) return false;
  MATRIX a = *this;
  for (auto& row : a.m)
    for (float& element : row) element /= m[3][3];

  // With column 3 set to (0, 0, 0, 1), the 4 x 4 determinant equals that of the upper 3 x 3. Only
  // an exact 0 is rejected here.
  MATRIX upper = a;
  upper.m[0][3] = upper.m[1][3] = upper.m[2][3] = 0.0f;
  upper.m[3][3] = 1.0f;
  if (upper.Determinant() == 0.0f) return false;

  position = VECTOR4(a.m[3][0], a.m[3][1], a.m[3][2]);

  // Gram-Schmidt: the lengths of the orthogonalised rows are the scales.
  VECTOR3 right = Row(a, 0), up = Row(a, 1), at = Row(a, 2);
  VECTOR3 s;
  s.x = right.Length();
  right.Normalize();
  // Each row loses its components along the axes already made orthonormal, and its remaining
  // length is its scale.
  up.Subtract(right * Dot(right, up));
  s.y = up.Length();
  up.Normalize();
  at.Subtract(right * Dot(right, at));
  at.Subtract(up * Dot(up, at));
  s.z = at.Length();
  at.Normalize();
  // A negative triple product means the basis is mirrored. Negating all three axes and scales
  // flips its handedness, so the remaining rotation is proper and the negative scales carry the
  // mirror.
  if (Dot(right, Cross(up, at)) < 0.0f) {
    s = -s;
    right = -right;
    up = -up;
    at = -at;
  }
  scale = VECTOR4(s);

  // Angles of Rz x Rx x Ry: row 2 is (cos x sin y, -sin x, cos x cos y) and
  // column 1 of rows 0 and 1 is (sin z cos x, cos z cos x). Rounding can push
  // |sin x| a little past 1, which asin would turn into NaN.
  const float sin_x = std::clamp(-at.y, -1.0f, 1.0f);
  const float x = std::asin(sin_x);
  float y, z;
  if (std::fabs(sin_x) < 1.0f) {
    // Here cos x > 0, so it cancels from both ratios without changing their signs.
    y = std::atan2(at.x, at.z);
    z = std::atan2(right.y, up.y);
  } else {
    // Gimbal lock: only y - z (or y + z) is defined; take z = 0, and row 0
    // is then (cos y, 0, -sin y).
    z = 0.0f;
    y = std::atan2(-right.z, right.x);
  }
  angles = VECTOR4(x, y, z);
  return true;
}

// The row vector (p, 1) times the matrix. Under Perspective, the w this computes equals the view
// z.
VECTOR4 MATRIX::TransformPoint(const VECTOR3& p) const {
  return VECTOR4(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                 p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                 p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2],
                 p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3]);
}

void MATRIX::TransformPoint3(VECTOR3& out, const VECTOR3& p) const {
  // The result is built in a local, so out may be the same object as p.
  const VECTOR3 result(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                       p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                       p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]);
  out.x = result.x;
  out.y = result.y;
  out.z = result.z;
}
