/*
 * Tests the TRANSFORM placement, which holds both a prs form and a matrix, and whose kind field
 * picks the one that each read and write uses. Marked builds a placement whose two forms place
 * things differently, so any read shows which form answered. WithKind gives a new placement with
 * only the kind changed. FatalMessage runs a call and returns the fatal message it raised, which
 * is how misuses are checked. Set, Split, GetMatrix and GetInverseMatrix are checked against each
 * other for both kinds, and the kinds 7 and -1 are expected to read as defaults and to ignore
 * writes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "corvane/foundation/placement.h"
#include "tests/support/fatal.h"
#include "tests/support/maths_expect.h"

namespace {

// Both forms stay as a new placement has them, so a matrix-kind placement from here starts at the
// identity matrix.
TRANSFORM WithKind(int32_t kind) {
  TRANSFORM t;
  t.kind = kind;
  return t;
}

// A placement whose two forms disagree, so a read shows which one it used.
TRANSFORM Marked(int32_t kind) {
  TRANSFORM t;
  t.kind = kind;
  // The prs form puts the origin at (1, 2, 3) and the matrix puts it at (5, 6, 7), so a single
  // position read tells which form was used.
  t.prs.Set(VECTOR4(1, 2, 3), VECTOR4(0.1f, 0.2f, 0.3f), VECTOR4(2, 2, 2));
  t.matrix.Translation(5, 6, 7);
  return t;
}

}  // namespace

TEST(Placement, NewTransformIsTheIdentityPlacement) {
  const TRANSFORM t;
  EXPECT_EQ(t.kind, TRANSFORM::KIND_POS_ROT_SCALE);
  VECTOR4 position, rotation, scale;
  t.GetPos(position);
  t.GetRot(rotation);
  t.GetScale(scale);
  EXPECT_TRUE(Vector4Near(position, VECTOR4(0, 0, 0, 1), 0.0f));
  EXPECT_TRUE(Vector4Near(rotation, VECTOR4(0, 0, 0, 1), 0.0f));
  EXPECT_TRUE(Vector4Near(scale, VECTOR4(1, 1, 1, 1), 0.0f));
  MATRIX m, inverse;
  // One entry is dirtied first, so the check proves GetMatrix overwrites the whole output and
  // keeps nothing of what was there.
  m.m[0][1] = 4.0f;
  t.GetMatrix(m);
  t.GetInverseMatrix(inverse);
  EXPECT_TRUE(MatrixNear(m, MATRIX(), 0.0f));
  EXPECT_TRUE(MatrixNear(inverse, MATRIX(), 0.0f));
  EXPECT_TRUE(MatrixNear(t.matrix, MATRIX(), 0.0f));
}

TEST(Placement, ReadsFollowTheKind) {
  struct Case {
    int32_t kind;
    VECTOR4 position;
    MATRIX matrix;
  };
  MATRIX composed;
  // Compose takes rotation, scale and then position, not Set's order of position, rotation and
  // scale, so these are the same numbers Marked stores.
  composed.Compose(VECTOR3(0.1f, 0.2f, 0.3f), VECTOR3(2, 2, 2), VECTOR3(1, 2, 3));
  MATRIX translation;
  translation.Translation(5, 6, 7);
  // The unknown kinds 7 and -1 read back the identity position and matrix, not either of the
  // stored forms.
  const Case cases[] = {
      {TRANSFORM::KIND_POS_ROT_SCALE, VECTOR4(1, 2, 3), composed},
      {TRANSFORM::KIND_MATRIX, VECTOR4(5, 6, 7, 1), translation},
      {7, VECTOR4(0, 0, 0, 1), MATRIX()},
      {-1, VECTOR4(0, 0, 0, 1), MATRIX()},
  };
  for (const Case& c : cases) {
    const TRANSFORM t = Marked(c.kind);
    VECTOR4 position;
    MATRIX m;
    t.GetPos(position);
    t.GetMatrix(m);
    EXPECT_TRUE(Vector4Near(position, c.position, 0.0f)) << "kind " << c.kind;
    EXPECT_TRUE(MatrixNear(m, c.matrix, 1e-6f)) << "kind " << c.kind;
  }

  // Angles and scale: the stored ones, fatal for a matrix, defaults otherwise.
  VECTOR4 rotation, scale;
  Marked(TRANSFORM::KIND_POS_ROT_SCALE).GetRot(rotation);
  Marked(TRANSFORM::KIND_POS_ROT_SCALE).GetScale(scale);
  EXPECT_TRUE(Vector4Near(rotation, VECTOR4(0.1f, 0.2f, 0.3f), 0.0f));
  EXPECT_TRUE(Vector4Near(scale, VECTOR4(2, 2, 2), 0.0f));
  Marked(7).GetRot(rotation);
  Marked(7).GetScale(scale);
  EXPECT_TRUE(Vector4Near(rotation, VECTOR4(0, 0, 0, 1), 0.0f));
  EXPECT_TRUE(Vector4Near(scale, VECTOR4(1, 1, 1, 1), 0.0f));
}

// The message is expected for each of these: reading angles or scale from a matrix kind, writing
// position or rotation to one, writing a matrix to a prs kind, and inverting a matrix that has no
// inverse.
TEST(Placement, MisusesOfAPlacementAreFatal) {
  TRANSFORM matrix_kind = Marked(TRANSFORM::KIND_MATRIX);
  TRANSFORM prs_kind = Marked(TRANSFORM::KIND_POS_ROT_SCALE);
  TRANSFORM singular = WithKind(TRANSFORM::KIND_MATRIX);
  // A zero y scale makes the matrix singular.
  singular.matrix.Scaling(1, 0, 1);
  VECTOR4 v;
  MATRIX m;
  struct Case {
    const char* message;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"Unable to GetRot", [&] { matrix_kind.GetRot(v); }},
      {"Unable to GetScale", [&] { matrix_kind.GetScale(v); }},
      {"Unable to SetPos", [&] { matrix_kind.SetPos(VECTOR4(1, 1, 1)); }},
      {"Unable to SetRot", [&] { matrix_kind.SetRot(VECTOR4(1, 1, 1)); }},
      {"Unable to SetMatrix", [&] { prs_kind.SetMatrix(MATRIX()); }},
      {"Inverse Matrix Error", [&] { singular.GetInverseMatrix(m); }},
  };
  for (const Case& c : cases) EXPECT_EQ(FatalMessage(c.call), std::string(c.message));
}

TEST(Placement, WritesFollowTheKind) {
  MATRIX new_matrix;
  new_matrix.Scaling(3, 4, 5);

  TRANSFORM prs = Marked(TRANSFORM::KIND_POS_ROT_SCALE);
  prs.SetPos(VECTOR4(7, 8, 9, 0.5f));
  prs.SetRot(VECTOR4(1, 1, 1));
  EXPECT_TRUE(Vector4Near(prs.prs.position, VECTOR4(7, 8, 9, 0.5f), 0.0f));  // w included
  EXPECT_TRUE(Vector4Near(prs.prs.rotation, VECTOR4(1, 1, 1), 0.0f));

  TRANSFORM matrix = Marked(TRANSFORM::KIND_MATRIX);
  matrix.SetMatrix(new_matrix);
  EXPECT_TRUE(MatrixNear(matrix.matrix, new_matrix, 0.0f));

  // Any other kind ignores every write.
  TRANSFORM other = Marked(7);
  const TRANSFORM before = other;
  other.SetPos(VECTOR4(9, 9, 9));
  other.SetRot(VECTOR4(9, 9, 9));
  other.SetMatrix(new_matrix);
  other.Set(VECTOR4(9, 9, 9), VECTOR4(9, 9, 9), VECTOR4(9, 9, 9));
  // A byte comparison of the whole object proves that none of the four writes touched the kind or
  // either form.
  EXPECT_EQ(std::memcmp(&other, &before, sizeof(TRANSFORM)), 0);
  // The outputs are preset to distinct values, so the checks below show that Split writes nothing
  // for an unknown kind.
  VECTOR4 p(4, 4, 4, 4), r(5, 5, 5, 5), s(6, 6, 6, 6);
  other.Split(p, r, s);
  EXPECT_TRUE(Vector4Near(p, VECTOR4(4, 4, 4, 4), 0.0f));
  EXPECT_TRUE(Vector4Near(r, VECTOR4(5, 5, 5, 5), 0.0f));
  EXPECT_TRUE(Vector4Near(s, VECTOR4(6, 6, 6, 6), 0.0f));

  // Changing the kind: store it first, then set the placement.
  TRANSFORM baked;
  // The kind must change before SetMatrix, because SetMatrix on a prs kind is fatal, as the misuse
  // test shows.
  baked.kind = TRANSFORM::KIND_MATRIX;
  baked.SetMatrix(new_matrix);
  MATRIX read;
  baked.GetMatrix(read);
  EXPECT_TRUE(MatrixNear(read, new_matrix, 0.0f));
}

// Copy always takes the kind but only the form that kind uses. The other form, and both forms for
// kind 7, keep the destination's earlier bytes.
TEST(Placement, CopyTakesTheKindAndOnlyItsValidPart) {
  for (int32_t kind : {TRANSFORM::KIND_POS_ROT_SCALE, TRANSFORM::KIND_MATRIX, 7}) {
    const TRANSFORM source = Marked(kind);
    TRANSFORM copy;
    // The destination is given values that no source holds, so a copied form can be told apart
    // from a kept one.
    copy.prs.position = VECTOR4(-1, -1, -1);
    copy.matrix.Scaling(-1, -1, -1);
    const TRANSFORM before = copy;
    copy.Copy(source);
    EXPECT_EQ(copy.kind, kind);
    const bool takes_prs = kind == TRANSFORM::KIND_POS_ROT_SCALE;
    const bool takes_matrix = kind == TRANSFORM::KIND_MATRIX;
    EXPECT_EQ(std::memcmp(&copy.prs, takes_prs ? &source.prs : &before.prs, sizeof(POS_ROT_SCALE)), 0)
        << "kind " << kind;
    EXPECT_EQ(std::memcmp(&copy.matrix, takes_matrix ? &source.matrix : &before.matrix, sizeof(MATRIX)), 0)
        << "kind " << kind;
  }
}

TEST(Placement, SetAndSplitAreInverseForBothKinds) {
  struct Case {
    VECTOR4 position, rotation, scale;
  };
  const Case cases[] = {
      {VECTOR4(1, 2, 3), VECTOR4(0, 0, 0), VECTOR4(2, 2, 2)},
      {VECTOR4(-4, 0.5f, 9), VECTOR4(0.7f, -2.1f, 1.3f), VECTOR4(1, 1, 1)},
      {VECTOR4(0, 0, 0), VECTOR4(-1.2f, 3.0f, -0.4f), VECTOR4(0.5f, 2, 1.5f)},
  };
  for (const Case& c : cases) {
    TRANSFORM prs;
    TRANSFORM matrix = WithKind(TRANSFORM::KIND_MATRIX);
    prs.Set(c.position, c.rotation, c.scale);
    matrix.Set(c.position, c.rotation, c.scale);

    // Both kinds set from the same values place things alike.
    MATRIX from_prs, from_matrix;
    prs.GetMatrix(from_prs);
    matrix.GetMatrix(from_matrix);
    // A tolerance of zero asks the two kinds for bit-identical matrices from the same inputs.
    EXPECT_TRUE(MatrixNear(from_matrix, from_prs, 0.0f));

    for (const TRANSFORM* t : {&prs, &matrix}) {
      VECTOR4 position, rotation, scale;
      t->Split(position, rotation, scale);
      EXPECT_TRUE(Vector4Near(position, c.position, 1e-6f)) << "kind " << t->kind;
      EXPECT_TRUE(Vector4Near(rotation, c.rotation, 2e-5f)) << "kind " << t->kind;
      EXPECT_TRUE(Vector4Near(scale, c.scale, 2e-5f)) << "kind " << t->kind;
    }
  }

  // By hand: no turn, scale 2, at (1, 2, 3).
  MATRIX expected;
  // Building the expected matrix from Scaling and then SetTranslation checks that the matrix
  // kind's Set gives exactly that matrix when there is no turn.
  expected.Scaling(2, 2, 2);
  expected.SetTranslation(VECTOR3(1, 2, 3));
  TRANSFORM matrix = WithKind(TRANSFORM::KIND_MATRIX);
  matrix.Set(VECTOR4(1, 2, 3), VECTOR4(0, 0, 0), VECTOR4(2, 2, 2));
  EXPECT_TRUE(MatrixNear(matrix.matrix, expected, 0.0f));
}

TEST(Placement, InverseMatrixUndoesThePlacement) {
  struct Case {
    VECTOR4 position, rotation, scale;
  };
  const Case cases[] = {
      {VECTOR4(1, 2, 3), VECTOR4(0.3f, -1.1f, 2.0f), VECTOR4(1, 1, 1)},
      {VECTOR4(-50, 10, 5), VECTOR4(3.0f, 0.2f, -0.9f), VECTOR4(1, 1, 1)},
      {VECTOR4(1, 2, 3), VECTOR4(0.3f, -1.1f, 2.0f), VECTOR4(2, 0.5f, 4)},
      {VECTOR4(7, -8, 9), VECTOR4(0, 0, 0), VECTOR4(3, 3, 3)},
  };
  for (const Case& c : cases) {
    for (int32_t kind : {TRANSFORM::KIND_POS_ROT_SCALE, TRANSFORM::KIND_MATRIX}) {
      TRANSFORM t = WithKind(kind);
      t.Set(c.position, c.rotation, c.scale);
      MATRIX m, inverse;
      t.GetMatrix(m);
      t.GetInverseMatrix(inverse);
      // The tolerance grows with the distance from the origin. For (-50, 10, 5) the length is
      // about 51.2, so the tolerance is about 5.2e-4.
      const float tolerance = 1e-5f * (1.0f + c.position.Length());
      // Both products are checked, so the inverse must undo the placement from either side.
      EXPECT_TRUE(MatrixNear(Times(m, inverse), MATRIX(), tolerance)) << "kind " << kind;
      EXPECT_TRUE(MatrixNear(Times(inverse, m), MATRIX(), tolerance)) << "kind " << kind;
    }
  }
}

TEST(Placement, PosRotScaleDefaultsAndCopies) {
  // On its own, POS_ROT_SCALE starts at the same identity values as a new placement. Copy and Get
  // carry all four components of each vector, w included.
  const POS_ROT_SCALE defaults;
  EXPECT_TRUE(Vector4Near(defaults.position, VECTOR4(0, 0, 0, 1), 0.0f));
  EXPECT_TRUE(Vector4Near(defaults.rotation, VECTOR4(0, 0, 0, 1), 0.0f));
  EXPECT_TRUE(Vector4Near(defaults.scale, VECTOR4(1, 1, 1, 1), 0.0f));

  POS_ROT_SCALE prs;
  prs.Set(VECTOR4(1, 2, 3, 4), VECTOR4(5, 6, 7, 8), VECTOR4(9, 10, 11, 12));
  POS_ROT_SCALE copy;
  copy.Copy(prs);
  VECTOR4 p, r, s;
  copy.Get(p, r, s);
  EXPECT_TRUE(Vector4Near(p, VECTOR4(1, 2, 3, 4), 0.0f));
  EXPECT_TRUE(Vector4Near(r, VECTOR4(5, 6, 7, 8), 0.0f));
  EXPECT_TRUE(Vector4Near(s, VECTOR4(9, 10, 11, 12), 0.0f));
}
