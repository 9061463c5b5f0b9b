#pragma once
// The marker entity (type 1): a named point with a placement and a matrix of
// its own, and no geometry. Markers are the bones of skinned meshes: a
// marker's node keeps the marker matrix x the node matrix as its skin matrix.
#include "corvane/foundation/matrix.h"
#include "corvane/scene/entity.h"

// Where the marker matrix lies in the entity record: four rows of three f32.
constexpr uint32_t MARKER_RECORD_MATRIX = 0x10C;

class MARKER_ENTITY : public ENTITY {
 public:
  MATRIX marker_matrix;  // fourth column always (0, 0, 0, 1)

  // From an entity record; null gives a marker at the origin.
  explicit MARKER_ENTITY(const BANK_RECORD* record);

  // Markers draw nothing; the hierarchy drawing still visits their children.
  void Render(INSTANCE* instance, int* node_index) override;
  void Release() override { ENTITY::Release(); }
};
