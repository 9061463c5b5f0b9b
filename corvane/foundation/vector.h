#pragma once
// Vectors of two, three and four 32-bit floats. VECTOR4 is a VECTOR3 with a
// w, so every three-component operation (Length, Normalize, Dot, Cross)
// also takes a VECTOR4 and ignores its w. The helpers that build a VECTOR4
// from others set w to 1.
#include <cstdint>
#include <type_traits>

class MATRIX;

class VECTOR2 {
 public:
  float x, y;

  VECTOR2() : x(0.0f), y(0.0f) {}
  VECTOR2(float x_, float y_) : x(x_), y(y_) {}

  // x and y times 1 / s: a zero divisor gives infinities, unchecked.
  VECTOR2& Divide(float s) {
    const float inverse = 1.0f / s;
    x *= inverse;
    y *= inverse;
    return *this;
  }

  // Turns the vector by `angle` radians in place.
  VECTOR2& Rotate(float angle);

  VECTOR2 operator+(const VECTOR2& v) const { return VECTOR2(x + v.x, y + v.y); }
  VECTOR2 operator-(const VECTOR2& v) const { return VECTOR2(x - v.x, y - v.y); }
  VECTOR2 operator*(float s) const { return VECTOR2(x * s, y * s); }
};

class VECTOR3 {
 public:
  float x, y, z;

  VECTOR3() : x(0.0f), y(0.0f), z(0.0f) {}
  VECTOR3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  // In place: this += v, this -= v, this *= s.
  VECTOR3& Add(const VECTOR3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  VECTOR3& Subtract(const VECTOR3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  VECTOR3& Scale(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }

  // Square root of x² + y² + z², summed in double precision.
  float Length() const;
  // To unit length in place; a vector of length exactly 0 is left unchanged.
  VECTOR3& Normalize();

  VECTOR3 operator+(const VECTOR3& v) const { return VECTOR3(x + v.x, y + v.y, z + v.z); }
  VECTOR3 operator-(const VECTOR3& v) const { return VECTOR3(x - v.x, y - v.y, z - v.z); }
  VECTOR3 operator-() const { return VECTOR3(-x, -y, -z); }
  VECTOR3 operator*(float s) const { return VECTOR3(x * s, y * s, z * s); }
};

inline float Dot(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline VECTOR3 Cross(const VECTOR3& a, const VECTOR3& b) {
  return VECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Bits of VECTOR4::ClipCode: which side of the clip volume 0 <= x, y, z <= w.
enum : uint32_t {
  CLIP_X_ABOVE_W = 1,
  CLIP_X_BELOW_0 = 2,
  CLIP_Y_ABOVE_W = 4,
  CLIP_Y_BELOW_0 = 8,
  CLIP_Z_ABOVE_W = 16,
  CLIP_Z_BELOW_0 = 32,
};

class VECTOR4 : public VECTOR3 {
 public:
  float w;

  VECTOR4() : VECTOR3(), w(1.0f) {}
  VECTOR4(float x_, float y_, float z_, float w_ = 1.0f) : VECTOR3(x_, y_, z_), w(w_) {}
  // x, y, z copied; w = 1.
  explicit VECTOR4(const VECTOR3& v) : VECTOR3(v), w(1.0f) {}

  VECTOR4& FromVector3(const VECTOR3& v) {
    x = v.x;
    y = v.y;
    z = v.z;
    w = 1.0f;
    return *this;
  }

  // this = a + b, a - b, v × s over x, y, z; w = 1.
  VECTOR4& Add(const VECTOR3& a, const VECTOR3& b) {
    x = a.x + b.x;
    y = a.y + b.y;
    z = a.z + b.z;
    w = 1.0f;
    return *this;
  }
  VECTOR4& Subtract(const VECTOR3& a, const VECTOR3& b) {
    x = a.x - b.x;
    y = a.y - b.y;
    z = a.z - b.z;
    w = 1.0f;
    return *this;
  }
  VECTOR4& Scale(const VECTOR3& v, float s) {
    x = v.x * s;
    y = v.y * s;
    z = v.z * s;
    w = 1.0f;
    return *this;
  }
  // In place over x, y, z; w = 1.
  VECTOR4& Add(const VECTOR3& v) { return Add(*this, v); }
  VECTOR4& Subtract(const VECTOR3& v) { return Subtract(*this, v); }
  VECTOR4& Scale(float s) { return Scale(*this, s); }

  // This point (x, y, z, 1) times m, in place: all four components, w
  // included, become the product.
  VECTOR4& Transform(const MATRIX& m);

  // out = a + (b - a) × t over x, y, z; w = 1. Returns out.
  static VECTOR4& Lerp(VECTOR4& out, float t, const VECTOR3& a, const VECTOR3& b);

  // The CLIP_* bits of the sides of 0 <= x, y, z <= w this point is beyond.
  // Each test takes the sign bit (of x, or of w - x), so -0.0 counts as outside.
  uint32_t ClipCode() const;

  VECTOR4 operator+(const VECTOR3& v) const { return VECTOR4(x + v.x, y + v.y, z + v.z); }
  VECTOR4 operator-(const VECTOR3& v) const { return VECTOR4(x - v.x, y - v.y, z - v.z); }
  VECTOR4 operator-() const { return VECTOR4(-x, -y, -z); }
  VECTOR4 operator*(float s) const { return VECTOR4(x * s, y * s, z * s); }
};

// Vertex data, file records and STRUCT_ARRAY elements rely on these layouts.
static_assert(sizeof(VECTOR2) == 8 && std::is_trivially_copyable<VECTOR2>::value, "VECTOR2 is two floats");
static_assert(sizeof(VECTOR3) == 12 && std::is_trivially_copyable<VECTOR3>::value, "VECTOR3 is three floats");
static_assert(sizeof(VECTOR4) == 16 && std::is_trivially_copyable<VECTOR4>::value, "VECTOR4 is four floats");
