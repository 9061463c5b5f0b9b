/*
 * Keeps each listener's world-to-listener matrix up to date from one of three sources of
 * placement. Update3D calls UpdateMatrix for every listener each tick.
 */
#include "corvane/audio/listener.h"

void LISTENER::SetTransform(const VECTOR4& new_position, const VECTOR4& new_rotation) {
  mode = kOwnPlacement;
  VECTOR4 unit_scale;
  unit_scale.x = unit_scale.y = unit_scale.z = 1.0f;
  placement.kind = 0;
  placement.Set(new_position, new_rotation, unit_scale);
}

void LISTENER::SetFromTransform(const TRANSFORM& source) {
  mode = kOwnPlacement;
  placement.Copy(source);
}

void LISTENER::UpdateMatrix() {
  switch (mode) {
    case kOwnPlacement: placement.GetInverseMatrix(matrix); break;
    case kExternalTransform: external->GetInverseMatrix(matrix); break;
    // Negated angles and position undo the listener's placement; position and rotation must point
    // at live vectors while this mode is set.
    case kPositionAndAngles: {
      VECTOR4 angles, offset, unit;
      angles.x = -rotation->x;
      angles.y = -rotation->y;
      angles.z = -rotation->z;
      offset.x = -position->x;
      offset.y = -position->y;
      offset.z = -position->z;
      unit.x = unit.y = unit.z = 1.0f;
      matrix.ComposeYXZ(angles, unit, offset);
      break;
    }
    default: break;
  }
}
