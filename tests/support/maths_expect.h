/*
 * Provides gtest assertion helpers that compare matrices and vectors element by element within an
 * absolute tolerance, plus a matrix product returned by value and reproducible random inputs.
 */
#pragma once
// Tolerant comparisons of vectors and matrices for the maths tests.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "corvane/foundation/matrix.h"
#include "corvane/foundation/vector.h"

inline ::testing::AssertionResult MatrixNear(const MATRIX& actual, const MATRIX& expected, float tolerance) {
  // The negated <= test also fails when an element is NaN, because every comparison with NaN is
  // false. The message names the first element that differs, for example m23.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!(std::fabs(actual.m[r][c] - expected.m[r][c]) <= tolerance))
        return ::testing::AssertionFailure() << "m" << r << c << " is " << actual.m[r][c] << ", expected "
                                             << expected.m[r][c];
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Vector4Near(const VECTOR4& actual, const VECTOR4& expected, float tolerance) {
  const float a[4] = {actual.x, actual.y, actual.z, actual.w};
  const float e[4] = {expected.x, expected.y, expected.z, expected.w};
  // The same NaN-failing test as MatrixNear, but on a failure the message prints all four
  // components of both vectors.
  for (int i = 0; i < 4; ++i)
    if (!(std::fabs(a[i] - e[i]) <= tolerance))
      return ::testing::AssertionFailure() << "(" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3]
                                           << ") != (" << e[0] << ", " << e[1] << ", " << e[2] << ", " << e[3]
                                           << ")";
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Vector3Near(const VECTOR3& actual, const VECTOR3& expected, float tolerance) {
  return Vector4Near(VECTOR4(actual), VECTOR4(expected), tolerance);
}

// The product a x b as a value.
inline MATRIX Times(const MATRIX& a, const MATRIX& b) {
  MATRIX out;
  a.Product(b, out);
  return out;
}

// Reproducible test inputs: a uniform float in [lo, hi) from a fixed-seed engine.
inline float Uniform(std::mt19937& generator, float lo, float hi) {
  // Dividing a 32-bit draw by 2^32 scales it to a fraction below one. A draw of 2^31 gives 0.5,
  // which maps to 0 for lo -1 and hi 1.
  return lo + (hi - lo) * static_cast<float>(generator() / 4294967296.0);
}

inline VECTOR3 UniformVector(std::mt19937& generator, float lo, float hi) {
  // Drawing in separate statements fixes the order x, y, z. Arguments inside the constructor call
  // could be evaluated in any order.
  const float x = Uniform(generator, lo, hi);
  const float y = Uniform(generator, lo, hi);
  const float z = Uniform(generator, lo, hi);
  return VECTOR3(x, y, z);
}
