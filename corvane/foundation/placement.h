#pragma once
// The placement of an entity, scene node, camera or listener: a position,
// rotation angles and a scale, or a whole matrix, with a kind that says which
// is valid. Reads convert where that is well defined; asking a matrix
// placement for its angles or scale, or setting its position or angles, is a
// programming error and fatal. A kind other than the two is tolerated and
// means "no placement": reads give defaults, writes do nothing.
#include <cstdint>
#include <type_traits>

#include "corvane/foundation/matrix.h"
#include "corvane/foundation/vector.h"

class POS_ROT_SCALE {
 public:
  VECTOR4 position;                           // (0, 0, 0, 1)
  VECTOR4 rotation;                           // Euler angles x, y, z; w 1
  VECTOR4 scale{1.0f, 1.0f, 1.0f, 1.0f};

  // Stores all three, w included.
  void Set(const VECTOR4& new_position, const VECTOR4& new_rotation, const VECTOR4& new_scale) {
    position = new_position;
    rotation = new_rotation;
    scale = new_scale;
  }
  void Get(VECTOR4& position_out, VECTOR4& rotation_out, VECTOR4& scale_out) const {
    position_out = position;
    rotation_out = rotation;
    scale_out = scale;
  }
  void Copy(const POS_ROT_SCALE& source) { *this = source; }

  // Scale, then the rotations about Z, X and Y, then the translation.
  void GetMatrix(MATRIX& out) const;
  // The inverse placement: translation by -position, rotations about Y, X
  // and Z by the negated angles, then the reciprocal scale.
  void GetInverseMatrix(MATRIX& out) const;
};

class TRANSFORM {
 public:
  static constexpr int32_t KIND_POS_ROT_SCALE = 0;
  static constexpr int32_t KIND_MATRIX = 1;

  int32_t kind = KIND_POS_ROT_SCALE;
  POS_ROT_SCALE prs;
  MATRIX matrix;

  void GetPos(VECTOR4& out) const;
  void GetRot(VECTOR4& out) const;
  void GetScale(VECTOR4& out) const;
  void GetMatrix(MATRIX& out) const;
  void GetInverseMatrix(MATRIX& out) const;

  // Sets the placement in the current kind's form.
  void Set(const VECTOR4& position, const VECTOR4& rotation, const VECTOR4& scale);
  // Reads the placement as position, angles and scale (a matrix placement
  // through MATRIX::Decompose, which writes nothing for a degenerate matrix).
  void Split(VECTOR4& position, VECTOR4& rotation, VECTOR4& scale) const;
  // Copies the kind and the part of the source that its kind makes valid.
  void Copy(const TRANSFORM& source);

  // To change the kind, store the new kind first, then set the placement.
  void SetPos(const VECTOR4& position);
  void SetRot(const VECTOR4& rotation);
  void SetMatrix(const MATRIX& new_matrix);
};

static_assert(sizeof(POS_ROT_SCALE) == 48 && std::is_trivially_copyable<POS_ROT_SCALE>::value,
              "POS_ROT_SCALE is position, rotation, scale");
static_assert(sizeof(TRANSFORM) == 4 + 48 + 64 && std::is_trivially_copyable<TRANSFORM>::value,
              "TRANSFORM is kind, POS_ROT_SCALE, MATRIX");
