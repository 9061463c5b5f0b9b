#include "corvane/scene/prs.h"

#include "corvane/foundation/error.h"

void PRS::Copy(const PRS& other) {
  flags = other.flags;
  skin_matrix = other.skin_matrix;
  node_matrix = other.node_matrix;
  placement = other.placement;
  entity = other.entity;
  animation_a = other.animation_a;
  animation_b = other.animation_b;
  time_a = other.time_a;
  time_b = other.time_b;
  blend_duration = other.blend_duration;
  children.Copy(other.children);
}

void PRS::SetPos(const VECTOR4& position) {
  if (placement.kind == TRANSFORM::KIND_MATRIX) Error("Unable to SetPos");
  placement.prs.position = position;
  flags = (flags & ~PRS_MATRIX_GIVEN) | PRS_DIRTY;
}

void PRS::SetRot(const VECTOR4& rotation) {
  if (placement.kind == TRANSFORM::KIND_MATRIX) Error("Unable to SetRot");
  placement.prs.rotation = rotation;
  flags = (flags & ~PRS_MATRIX_GIVEN) | PRS_DIRTY;
}

void PRS::GetMatrix(MATRIX& out, bool without_translation) const {
  out = node_matrix;
  if (without_translation) out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0f;
}
