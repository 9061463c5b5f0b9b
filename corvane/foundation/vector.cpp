/*
 * Holds the out-of-line vector operations: rotation, length, normalization, matrix transform,
 * interpolation and clip-code tests.
 */
#include "corvane/foundation/vector.h"

#include <cmath>

#include "corvane/foundation/matrix.h"

VECTOR2& VECTOR2::Rotate(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  // Both results use the old x and y, so nothing is written until both are computed; rotating (1,
  // 0) by π/2 gives about (0, 1).
  const float rx = x * c - y * s;
  const float ry = x * s + y * c;
  x = rx;
  y = ry;
  return *this;
}

float VECTOR3::Length() const {
  // Summing the squares in double keeps components near the float limit from overflowing.
  const double dx = x, dy = y, dz = z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

VECTOR3& VECTOR3::Normalize() {
  const float length = Length();
  if (length == 0.0f) return *this;
  x /= length;
  y /= length;
  z /= length;
  return *this;
}

VECTOR4& VECTOR4::Transform(const MATRIX& m) {
  *this = m.TransformPoint(*this);
  return *this;
}

VECTOR4& VECTOR4::Lerp(VECTOR4& out, float t, const VECTOR3& a, const VECTOR3& b) {
  out.x = a.x + (b.x - a.x) * t;
  out.y = a.y + (b.y - a.y) * t;
  out.z = a.z + (b.z - a.z) * t;
  out.w = 1.0f;
  return out;
}

uint32_t VECTOR4::ClipCode() const {
  uint32_t code = 0;
  // With w = 1 and x = 2, w - x is -1, so CLIP_X_ABOVE_W is set.
  if (std::signbit(w - x)) code |= CLIP_X_ABOVE_W;
  if (std::signbit(x)) code |= CLIP_X_BELOW_0;
  if (std::signbit(w - y)) code |= CLIP_Y_ABOVE_W;
  if (std::signbit(y)) code |= CLIP_Y_BELOW_0;
  if (std::signbit(w - z)) code |= CLIP_Z_ABOVE_W;
  if (std::signbit(z)) code |= CLIP_Z_BELOW_0;
  return code;
}
