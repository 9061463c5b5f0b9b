/*
 * Each TRANSFORM method branches on kind and forwards to POS_ROT_SCALE or to the MATRIX;
 * POS_ROT_SCALE builds its own matrix and that matrix's inverse without a general matrix
 * inversion.
 */
#include "corvane/foundation/placement.h"

#include "corvane/foundation/error.h"

void POS_ROT_SCALE::GetMatrix(MATRIX& out) const { out.Compose(rotation, scale, position); }

void POS_ROT_SCALE::GetInverseMatrix(MATRIX& out) const {
  const VECTOR3 reciprocal_scale(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z);
  out.ComposeYXZ(-rotation, reciprocal_scale, -position);
  // ComposeYXZ leaves the translation row unscaled; scaling it too makes
  // this the true inverse of GetMatrix for any non-zero scale (for the unit
  // scale of every present caller the two agree).
  const float factors[3] = {reciprocal_scale.x, reciprocal_scale.y, reciprocal_scale.z};
  // Example: scale 2, position (4, 0, 0), no rotation: GetMatrix maps x to 2x + 4; this loop takes
  // the translation row from -4 to -2, so the inverse maps x to x / 2 - 2, which undoes it.
  for (int column = 0; column < 3; ++column)
    if (factors[column] != 0.0f) out.m[3][column] *= factors[column];
}

// A matrix placement's position is its translation row.
void TRANSFORM::GetPos(VECTOR4& out) const {
  if (kind == KIND_POS_ROT_SCALE)
    out = prs.position;
  else if (kind == KIND_MATRIX)
    out = VECTOR4(matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]);
  else
    out = VECTOR4();
}

void TRANSFORM::GetRot(VECTOR4& out) const {
  if (kind == KIND_POS_ROT_SCALE)
    out = prs.rotation;
  else if (kind == KIND_MATRIX)
    Error("Unable to GetRot");
  else
    out = VECTOR4();
}

// With no placement the scale reads as all ones, w included, which matches the identity that
// GetMatrix gives.
void TRANSFORM::GetScale(VECTOR4& out) const {
  if (kind == KIND_POS_ROT_SCALE)
    out = prs.scale;
  else if (kind == KIND_MATRIX)
    Error("Unable to GetScale");
  else
    out = VECTOR4(1.0f, 1.0f, 1.0f, 1.0f);
}

void TRANSFORM::GetMatrix(MATRIX& out) const {
  if (kind == KIND_POS_ROT_SCALE)
    prs.GetMatrix(out);
  else if (kind == KIND_MATRIX)
    out = matrix;
  else
    out.Identity();
}

// Only the matrix kind pays for a general inverse.
void TRANSFORM::GetInverseMatrix(MATRIX& out) const {
  if (kind == KIND_POS_ROT_SCALE)
    prs.GetInverseMatrix(out);
  else if (kind == KIND_MATRIX)
    matrix.Inverse(out);
  else
    out.Identity();
}

// The kind stays as it was: a matrix placement is recomposed from the three parts, and any other
// kind ignores them.
void TRANSFORM::Set(const VECTOR4& position, const VECTOR4& rotation, const VECTOR4& scale) {
  if (kind == KIND_POS_ROT_SCALE)
    prs.Set(position, rotation, scale);
  else if (kind == KIND_MATRIX)
    matrix.Compose(rotation, scale, position);
}

void TRANSFORM::Split(VECTOR4& position, VECTOR4& rotation, VECTOR4& scale) const {
  if (kind == KIND_POS_ROT_SCALE)
    prs.Get(position, rotation, scale);
  else if (kind == KIND_MATRIX)
    matrix.Decompose(scale, rotation, position);
}

// The part that the source's kind does not make valid keeps this object's old values.
void TRANSFORM::Copy(const TRANSFORM& source) {
  kind = source.kind;
  if (kind == KIND_POS_ROT_SCALE)
    prs.Copy(source.prs);
  else if (kind == KIND_MATRIX)
    matrix = source.matrix;
}

void TRANSFORM::SetPos(const VECTOR4& position) {
  if (kind == KIND_POS_ROT_SCALE)
    prs.position = position;
  else if (kind == KIND_MATRIX)
    Error("Unable to SetPos");
}

void TRANSFORM::SetRot(const VECTOR4& rotation) {
  if (kind == KIND_POS_ROT_SCALE)
    prs.rotation = rotation;
  else if (kind == KIND_MATRIX)
    Error("Unable to SetRot");
}

void TRANSFORM::SetMatrix(const MATRIX& new_matrix) {
  if (kind == KIND_POS_ROT_SCALE)
    Error("Unable to SetMatrix");
  else if (kind == KIND_MATRIX)
    matrix = new_matrix;
}
