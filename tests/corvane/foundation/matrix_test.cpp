/*
 * Checks MATRIX against hand-worked values under the row-vector convention, where a point is
 * multiplied on the left, so Times(a, b) applies a first and b second. The tests cover the
 * elementary rotations and their combined order, the Compose variants against products of single
 * builders, Decompose round trips through gimbal lock and degenerate input, inversion,
 * determinants, the product variants including aliasing, perspective, texture bias and the row
 * accessors. Rows builds a matrix from literal rows, ExpectedRotation gives an independent
 * formula, and kPlacements supplies angle, scale and position triples shared by several tests.
 * Tolerances grow with the length of the position because float error grows with magnitude.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "corvane/foundation/matrix.h"
#include "tests/support/fatal.h"
#include "tests/support/maths_expect.h"

namespace {

// A quarter turn as a float.
constexpr float kHalfPi = 1.5707964f;

// Copies rows[r][c] into m[r][c], so a literal reads like the printed matrix, with row 3 holding
// the translation.
MATRIX Rows(const float (&rows)[4][4]) {
  MATRIX matrix;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) matrix.m[r][c] = rows[r][c];
  return matrix;
}

// Rz x Rx x Ry written out by hand for the row-vector convention.
MATRIX ExpectedRotation(float x, float y, float z) {
  // Each sine and cosine is computed once. Example: with x = y = 0, row 2 becomes (0, 0, 1) and
  // the upper-left block becomes {cz, sz; -sz, cz}, which is a plain Z rotation.
  const float cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y), cz = std::cos(z),
              sz = std::sin(z);
  return Rows({{cz * cy + sz * sx * sy, sz * cx, -cz * sy + sz * sx * cy, 0},
               {-sz * cy + cz * sx * sy, cz * cx, sz * sy + cz * sx * cy, 0},
               {cx * sy, -sx, cx * cy, 0},
               {0, 0, 0, 1}});
}

// Fields are in the argument order of Compose: angles, scale, position.
struct Placement {
  VECTOR3 angles, scale, position;
};

// Angles with |x| < pi/2, the range in which Decompose recovers them exactly.
const Placement kPlacements[] = {
    {VECTOR3(0, 0, 0), VECTOR3(1, 1, 1), VECTOR3(0, 0, 0)},
    {VECTOR3(0.3f, -1.2f, 2.5f), VECTOR3(1, 1, 1), VECTOR3(5, -6, 7)},
    {VECTOR3(-1.5f, 3.0f, -3.0f), VECTOR3(2, 0.5f, 3), VECTOR3(-100, 0.25f, 1e3f)},
    {VECTOR3(1.4f, 0, 0), VECTOR3(0.01f, 0.01f, 0.01f), VECTOR3(1, 2, 3)},
    {VECTOR3(0, 2.0f, 0), VECTOR3(4, 1, 1), VECTOR3(0, 0, 0)},
    {VECTOR3(0, 0, -0.7f), VECTOR3(1, 1, 9), VECTOR3(0, 10, 0)},
};

}  // namespace

TEST(Matrix, ElementaryRotationsTurnAxesTheEngineWay) {
  // (row vector) x R: Z turns x toward y, X turns y toward z, Y turns z toward x.
  MATRIX r;
  // A quarter turn sends one unit axis exactly onto another, so a 1e-6 tolerance leaves room only
  // for rounding in cos(pi/2).
  EXPECT_TRUE(Vector4Near(r.RotationZ(kHalfPi).TransformPoint(VECTOR3(1, 0, 0)), VECTOR4(0, 1, 0), 1e-6f));
  EXPECT_TRUE(Vector4Near(r.RotationX(kHalfPi).TransformPoint(VECTOR3(0, 1, 0)), VECTOR4(0, 0, 1), 1e-6f));
  EXPECT_TRUE(Vector4Near(r.RotationY(kHalfPi).TransformPoint(VECTOR3(0, 0, 1)), VECTOR4(1, 0, 0), 1e-6f));
}

// The combined rotation has to equal Rz x Rx x Ry as written out in ExpectedRotation.
TEST(Matrix, RotationIsRollThenPitchThenYaw) {
  const VECTOR3 angles[] = {VECTOR3(0, 0, 0), VECTOR3(0.5f, 0, 0), VECTOR3(0, -2.0f, 0), VECTOR3(0, 0, 3.0f),
                            VECTOR3(0.3f, 1.1f, -2.2f), VECTOR3(-1.5f, 3.1f, 0.9f)};
  for (const VECTOR3& a : angles) {
    MATRIX r;
    r.m[3][0] = 9.0f;  // a builder replaces everything
    r.Rotation(a);
    EXPECT_TRUE(MatrixNear(r, ExpectedRotation(a.x, a.y, a.z), 1e-6f)) << a.x << " " << a.y << " " << a.z;
  }
  // Zero angles must give the identity with no tolerance at all, even after a stray element has
  // been set. Rotation returns the matrix, so its result can be compared directly.
  MATRIX zero;
  zero.m[2][1] = 5.0f;
  EXPECT_TRUE(MatrixNear(zero.Rotation(0, 0, 0), MATRIX(), 0.0f));
}

TEST(Matrix, ComposeBuildsScaleRotationTranslation) {
  // By hand: scale (1, 0, 0) to (2, 0, 0), a quarter turn about Y takes it to
  // (0, 0, -2), then the translation.
  MATRIX m;
  m.Compose(VECTOR3(0, kHalfPi, 0), VECTOR3(2, 2, 2), VECTOR3(10, 0, 0));
  EXPECT_TRUE(Vector4Near(m.TransformPoint(VECTOR3(1, 0, 0)), VECTOR4(10, 0, -2), 1e-5f));

  // Translation puts the offset in row 3, so the origin with w = 1 maps to (1, 2, 3, 1).
  MATRIX translation;
  translation.Translation(1, 2, 3);
  EXPECT_TRUE(Vector4Near(translation.TransformPoint(VECTOR3(0, 0, 0)), VECTOR4(1, 2, 3, 1), 0.0f));

  for (const Placement& p : kPlacements) {
    MATRIX s, t, rx, ry, rz;
    s.Scaling(p.scale);
    t.Translation(p.position);
    rx.RotationX(p.angles.x);
    ry.RotationY(p.angles.y);
    rz.RotationZ(p.angles.z);
    // Float error grows with the size of the translation, so the tolerance grows with the
    // position's length.
    const float tolerance = 1e-5f * (1.0f + p.position.Length());

    MATRIX composed;
    composed.Compose(p.angles, p.scale, p.position);
    // Compose applies scale, then Rz, Rx and Ry, then translation.
    EXPECT_TRUE(MatrixNear(composed, Times(Times(Times(Times(s, rz), rx), ry), t), tolerance));

    MATRIX xyz;
    xyz.ComposeXYZ(p.angles, p.scale, p.position);
    // ComposeXYZ differs only in the rotation order: Rx, then Ry, then Rz.
    EXPECT_TRUE(MatrixNear(xyz, Times(Times(Times(Times(s, rx), ry), rz), t), tolerance));

    // Translation, then Ry, Rx, Rz, then the columns scaled; row 3 is not scaled.
    MATRIX yxz;
    yxz.ComposeYXZ(p.angles, p.scale, p.position);
    MATRIX expected = Times(Times(Times(t, ry), rx), rz);
    const float factors[3] = {p.scale.x, p.scale.y, p.scale.z};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) expected.m[r][c] *= factors[c];
    EXPECT_TRUE(MatrixNear(yxz, expected, tolerance));

    // With negated angles and position and unit scale it undoes Compose.
    MATRIX unit_scale, inverse;
    unit_scale.Compose(p.angles, VECTOR3(1, 1, 1), p.position);
    inverse.ComposeYXZ(-p.angles, VECTOR3(1, 1, 1), -p.position);
    // Compose with unit scale is Rz Rx Ry T, and its inverse is T^-1 Ry^-1 Rx^-1 Rz^-1. ComposeYXZ
    // with the negated values builds exactly that, so the product is the identity.
    EXPECT_TRUE(MatrixNear(Times(unit_scale, inverse), MATRIX(), 1e-6f * (1.0f + p.position.Length())));
  }
}

// A zero scale component is treated as no scaling for that column: scale (0, 3, 0) leaves columns
// 0 and 2 at 1 and multiplies column 1 by 3. Row 3 keeps the translation unscaled.
TEST(Matrix, ComposeYXZSkipsZeroScaleComponents) {
  MATRIX m;
  m.ComposeYXZ(VECTOR3(0, 0, 0), VECTOR3(0, 3, 0), VECTOR3(1, 2, 3));
  EXPECT_TRUE(MatrixNear(m, Rows({{1, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}), 0.0f));
}

TEST(Matrix, DecomposeRecoversWhatComposeBuilt) {
  for (const Placement& p : kPlacements) {
    MATRIX m;
    m.Compose(p.angles, p.scale, p.position);
    VECTOR4 scale, angles, position;
    // Decompose writes VECTOR4 outputs. The position is compared with no tolerance because here
    // m33 is 1 and the translation row is taken over exactly.
    ASSERT_TRUE(m.Decompose(scale, angles, position));
    EXPECT_TRUE(Vector4Near(scale, VECTOR4(p.scale), 1e-5f * (1.0f + p.scale.Length())));
    // The angle tolerance is looser than the scale tolerance because the angles come out of
    // inverse trigonometry on rounded entries.
    EXPECT_TRUE(Vector4Near(angles, VECTOR4(p.angles), 2e-5f)) << p.angles.x << " " << p.angles.y;
    EXPECT_TRUE(Vector4Near(position, VECTOR4(p.position), 0.0f));
  }
}

TEST(Matrix, DecomposedValuesRebuildTheMatrixBeyondTheExactRange) {
  // Outside |x| < pi/2, or with a mirroring scale, Decompose may choose other
  // angles and signs, but Compose of what it returns is the same matrix.
  const Placement cases[] = {
      {VECTOR3(kHalfPi, 0.7f, 0.2f), VECTOR3(1, 1, 1), VECTOR3(0, 0, 0)},   // gimbal lock
      {VECTOR3(-kHalfPi, -0.4f, 1.3f), VECTOR3(2, 2, 2), VECTOR3(1, 1, 1)},  // gimbal lock
      {VECTOR3(2.5f, 0.3f, -1.0f), VECTOR3(1, 2, 3), VECTOR3(4, 5, 6)},
      {VECTOR3(0.2f, 0.3f, 0.4f), VECTOR3(-1, 1, 1), VECTOR3(0, 0, 0)},      // mirrored
      {VECTOR3(0.2f, 0.3f, 0.4f), VECTOR3(-2, -3, -4), VECTOR3(0, 0, 0)},
  };
  for (const Placement& p : cases) {
    MATRIX m;
    m.Compose(p.angles, p.scale, p.position);
    VECTOR4 scale, angles, position;
    ASSERT_TRUE(m.Decompose(scale, angles, position));
    // NaN propagates through addition, so checking the sum catches a NaN in any of the three
    // angles before it turns into a confusing rebuild failure.
    ASSERT_FALSE(std::isnan(angles.x + angles.y + angles.z));
    MATRIX rebuilt;
    rebuilt.Compose(angles, scale, position);
    EXPECT_TRUE(MatrixNear(rebuilt, m, 2e-5f)) << p.angles.x << " " << p.angles.y << " " << p.angles.z;
  }
}

TEST(Matrix, DecomposeHandlesGimbalLockReachedThroughProducts) {
  // Two pitches that add up to a quarter turn leave m21 at exactly -1 with
  // rounding noise elsewhere; only y - z is then defined, and the angles
  // must still rebuild the matrix.
  std::mt19937 generator(5);
  // The fixed seed 5 makes the 200 cases the same on every run.
  for (int i = 0; i < 200; ++i) {
    const float pitch = Uniform(generator, 0.0f, kHalfPi);
    MATRIX roll, pitch1, pitch2, yaw, m;
    roll.RotationZ(Uniform(generator, -3, 3));
    pitch1.RotationX(pitch);
    // The two pitches add up to pitch + (pi/2 - pitch) = pi/2, which reaches gimbal lock only
    // after rounding through two products.
    pitch2.RotationX(kHalfPi - pitch);
    yaw.RotationY(Uniform(generator, -3, 3));
    m = Times(Times(Times(roll, pitch1), pitch2), yaw);
    VECTOR4 scale, angles, position;
    ASSERT_TRUE(m.Decompose(scale, angles, position));
    MATRIX rebuilt;
    rebuilt.Compose(angles, scale, position);
    ASSERT_TRUE(MatrixNear(rebuilt, m, 1e-5f)) << "case " << i;
  }
}

// Doubling every element also makes m33 2, so dividing by it restores the values: row 3 (2, 4, 6,
// 2) gives position (1, 2, 3), and the upper 3 x 3 scale of 4 divided by 2 gives 2.
TEST(Matrix, DecomposeDividesByM33AndRefusesDegenerateMatrices) {
  MATRIX m;
  m.Compose(VECTOR3(0.1f, 0.2f, 0.3f), VECTOR3(2, 2, 2), VECTOR3(1, 2, 3));
  MATRIX doubled = m;
  for (auto& row : doubled.m)
    for (float& element : row) element *= 2.0f;
  VECTOR4 scale, angles, position;
  ASSERT_TRUE(doubled.Decompose(scale, angles, position));
  EXPECT_TRUE(Vector4Near(position, VECTOR4(1, 2, 3), 1e-6f));
  EXPECT_TRUE(Vector4Near(scale, VECTOR4(2, 2, 2), 1e-5f));

  // A zero m33 and a zero y scale each make the matrix degenerate.
  MATRIX no_w = m;
  no_w.m[3][3] = 0.0f;
  MATRIX flat;
  flat.Compose(VECTOR3(0.1f, 0.2f, 0.3f), VECTOR3(1, 0, 1), VECTOR3(1, 2, 3));
  for (const MATRIX& degenerate : {no_w, flat}) {
    // The outputs are prefilled so that a refused matrix can be seen to leave all three untouched.
    VECTOR4 s(7, 7, 7, 7), a(8, 8, 8, 8), p(9, 9, 9, 9);
    EXPECT_FALSE(degenerate.Decompose(s, a, p));
    EXPECT_TRUE(Vector4Near(s, VECTOR4(7, 7, 7, 7), 0.0f));
    EXPECT_TRUE(Vector4Near(a, VECTOR4(8, 8, 8, 8), 0.0f));
    EXPECT_TRUE(Vector4Near(p, VECTOR4(9, 9, 9, 9), 0.0f));
  }
}

TEST(Matrix, InverseTimesMatrixIsIdentity) {
  for (const Placement& p : kPlacements) {
    MATRIX m;
    m.Compose(p.angles, p.scale, p.position);
    MATRIX inverse;
    m.Inverse(inverse);
    const float tolerance = 1e-5f * (1.0f + p.position.Length());
    EXPECT_TRUE(MatrixNear(Times(m, inverse), MATRIX(), tolerance));
    EXPECT_TRUE(MatrixNear(Times(inverse, m), MATRIX(), tolerance));
  }

  // A sheared matrix, inverted in place.
  MATRIX sheared = Rows({{1, 2, 0, 0}, {0, 1, 3, 0}, {4, 0, 1, 0}, {-1, 5, 2, 1}});
  const MATRIX original = sheared;
  // Input and output are the same matrix, so Inverse must work when they alias.
  sheared.Inverse(sheared);
  EXPECT_TRUE(MatrixNear(Times(original, sheared), MATRIX(), 1e-5f));
}

TEST(Matrix, InverseOfSingularMatrixIsFatal) {
  // Each case has determinant zero: a zero row, two equal rows, a zero column, and the all-zero
  // matrix.
  const MATRIX cases[] = {
      Rows({{1, 2, 3, 0}, {0, 0, 0, 0}, {4, 5, 6, 0}, {1, 1, 1, 1}}),  // zero row
      Rows({{1, 2, 3, 0}, {1, 2, 3, 0}, {4, 5, 6, 0}, {0, 0, 0, 1}}),  // equal rows
      Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 1}}),  // zero column
      Rows({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
  };
  for (const MATRIX& m : cases) {
    MATRIX out;
    EXPECT_FATAL(m.Inverse(out), "Inverse Matrix Error");
  }
}

TEST(Matrix, Determinant) {
  struct Case {
    MATRIX m;
    float determinant;
  };
  // The rows of the 1..16 matrix step by a constant, so they are linearly dependent and the
  // determinant is 0.
  const Case cases[] = {
      {MATRIX(), 1.0f},
      {Rows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}}), 120.0f},
      {Rows({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}), -1.0f},
      // Upper triangular: the product of the diagonal.
      {Rows({{2, 7, -3, 5}, {0, -1, 4, 8}, {0, 0, 3, 6}, {0, 0, 0, 0.5f}}), -3.0f},
      // Lower triangular likewise, so every cofactor of row 0 counts.
      {Rows({{2, 0, 0, 0}, {7, -1, 0, 0}, {-3, 4, 3, 0}, {5, 8, 6, 0.5f}}), -3.0f},
      {Rows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}), 0.0f},
      // Row swaps of the diagonal (1 2 3 4): an odd permutation.
      {Rows({{0, 0, 0, 4}, {0, 2, 0, 0}, {0, 0, 3, 0}, {1, 0, 0, 0}}), -24.0f},
  };
  // EXPECT_FLOAT_EQ allows only 4 units in the last place, so the singular case must come out at
  // essentially exactly zero.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.m.Determinant(), c.determinant);
}

TEST(Matrix, ProductsAgreeAndTolerateAliasing) {
  const MATRIX a = Rows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 1, 2, 3}, {4, 5, 6, 7}});
  const MATRIX b = Rows({{2, 0, 1, 0}, {0, 1, 0, 3}, {1, 0, 2, 0}, {0, 4, 0, 1}});
  // a x b worked out by hand.
  const MATRIX ab = Rows({{5, 18, 7, 10}, {17, 38, 19, 26}, {20, 13, 13, 6}, {14, 33, 16, 22}});
  EXPECT_TRUE(MatrixNear(Times(a, b), ab, 0.0f));

  MATRIX aliased = a;
  // The output is the matrix itself, so Product must not overwrite its inputs while it computes.
  aliased.Product(b, aliased);
  EXPECT_TRUE(MatrixNear(aliased, ab, 0.0f));

  MATRIX multiplied = a, copy;
  // Multiply stores a x b in the matrix and also copies it into the second argument.
  multiplied.Multiply(b, copy);
  EXPECT_TRUE(MatrixNear(multiplied, ab, 0.0f));
  EXPECT_TRUE(MatrixNear(copy, ab, 0.0f));

  // Upper 3 x 3 only; the rest of the identity.
  MATRIX rotation_only = a;
  // Row 0: (1, 2, 3) times the upper 3 x 3 of b gives (2 + 3, 2, 1 + 6) = (5, 2, 7).
  rotation_only.MultiplyRotation(b);
  EXPECT_TRUE(MatrixNear(rotation_only, Rows({{5, 2, 7, 0}, {17, 6, 19, 0}, {20, 1, 13, 0}, {0, 0, 0, 1}}), 0.0f));

  // Column 3 dropped; row 3 = a row 3 x b3 + b row 3.
  MATRIX affine = a;
  // Row 3: (4, 5, 6) times b's 3 x 3 gives (14, 5, 16), and adding b's row 3 (0, 4, 0) gives (14,
  // 9, 16).
  affine.MultiplyAffine(b);
  EXPECT_TRUE(MatrixNear(affine, Rows({{5, 2, 7, 0}, {17, 6, 19, 0}, {20, 1, 13, 0}, {14, 9, 16, 1}}), 0.0f));
}

TEST(Matrix, AffineProductMatchesFullProductOfPlacements) {
  // Placements built by Compose have column 3 equal to (0, 0, 0, 1), so the affine product loses
  // nothing there; seed 11 fixes the 50 cases.
  std::mt19937 generator(11);
  for (int i = 0; i < 50; ++i) {
    MATRIX a, b;
    a.Compose(UniformVector(generator, -3, 3), UniformVector(generator, 0.5f, 2), UniformVector(generator, -9, 9));
    b.Compose(UniformVector(generator, -3, 3), UniformVector(generator, 0.5f, 2), UniformVector(generator, -9, 9));
    MATRIX affine = a;
    affine.MultiplyAffine(b);
    EXPECT_TRUE(MatrixNear(affine, Times(a, b), 1e-4f));
  }
}

TEST(Matrix, PerspectiveMapsTheFrustumToTheUnitDepthRange) {
  const float fov = 1.2f, near_plane = 0.5f, far_plane = 200.0f, aspect = 4.0f / 3.0f;
  MATRIX p;
  p.Perspective(fov, near_plane, far_plane, aspect);
  const float top = std::tan(fov / 2.0f);
  // Depth after the divide: 0 at the near plane, 1 at the far plane.
  const float depth10 = far_plane * (10.0f - near_plane) / (10.0f * (far_plane - near_plane));
  struct Case {
    VECTOR3 point;
    VECTOR3 projected;  // after the divide by w
  };
  const Case cases[] = {
      {VECTOR3(0, 0, near_plane), VECTOR3(0, 0, 0)},
      {VECTOR3(0, 0, far_plane), VECTOR3(0, 0, 1)},
      {VECTOR3(0, top * 10.0f, 10.0f), VECTOR3(0, 1, depth10)},
      {VECTOR3(-top * aspect * 10.0f, 0, 10.0f), VECTOR3(-1, 0, depth10)},
  };
  for (const Case& c : cases) {
    const VECTOR4 clip = p.TransformPoint(c.point);
    // w must carry the input depth, so the divide gives the projected point.
    EXPECT_FLOAT_EQ(clip.w, c.point.z);
    EXPECT_TRUE(Vector3Near(VECTOR3(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w), c.projected, 1e-5f));
  }
  // A zero aspect is not checked: it gives an infinite x scale.
  p.Perspective(fov, near_plane, far_plane, 0.0f);
  EXPECT_EQ(p.m[0][0], std::numeric_limits<float>::infinity());
}

TEST(Matrix, TextureBiasMapsClipSquareToTextureSquare) {
  MATRIX bias;
  bias.TextureBias();
  // x goes from [-1, 1] to [0, 1] and y is flipped, so the clip corner (-1, 1) lands on (0, 0); z
  // is left unchanged.
  EXPECT_TRUE(Vector4Near(bias.TransformPoint(VECTOR3(-1, 1, 0.5f)), VECTOR4(0, 0, 0.5f, 1), 0.0f));
  EXPECT_TRUE(Vector4Near(bias.TransformPoint(VECTOR3(1, -1, 0.5f)), VECTOR4(1, 1, 0.5f, 1), 0.0f));
  EXPECT_TRUE(Vector4Near(bias.TransformPoint(VECTOR3(0, 0, 0)), VECTOR4(0.5f, 0.5f, 0, 1), 0.0f));
}

TEST(Matrix, TransposeSwapsRowsAndColumns) {
  MATRIX m = Rows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
  m.Transpose();
  EXPECT_TRUE(MatrixNear(m, Rows({{1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}}), 0.0f));
}

TEST(Matrix, AxisAccessorsReadAndWriteRows) {
  MATRIX m;
  m.SetRight(VECTOR3(1, 2, 3));
  m.SetUp(VECTOR3(4, 5, 6));
  m.SetAt(VECTOR3(7, 8, 9));
  m.SetTranslation(VECTOR3(10, 11, 12));
  EXPECT_TRUE(MatrixNear(m, Rows({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 1}}), 0.0f));
  VECTOR4 up(0, 0, 0, 3);
  // GetUp fills only x, y and z, so the w of 3 already in up stays.
  m.GetUp(up);
  EXPECT_TRUE(Vector4Near(up, VECTOR4(4, 5, 6, 3), 0.0f));
}
