#pragma once
// Where the sounds are heard from. The listener matrix takes world points
// into listener space (x right, y up, z ahead).
#include <cstdint>

#include "corvane/foundation/matrix.h"
#include "corvane/foundation/placement.h"
#include "corvane/foundation/vector.h"

class LISTENER {
 public:
  enum Mode : uint32_t { kOwnPlacement = 0, kPositionAndAngles = 1, kExternalTransform = 2 };

  uint32_t mode = kOwnPlacement;
  const VECTOR4* position = nullptr;  // kPositionAndAngles
  const VECTOR4* rotation = nullptr;
  TRANSFORM placement;
  const TRANSFORM* external = nullptr;  // kExternalTransform
  MATRIX matrix;

  void SetTransform(const VECTOR4& new_position, const VECTOR4& new_rotation);
  void SetFromTransform(const TRANSFORM& source);
  void UpdateMatrix();
};
