#include "corvane/scene/marker.h"

MARKER_ENTITY::MARKER_ENTITY(const BANK_RECORD& record) : ENTITY(record) {
  type = ENTITY_TYPE_MARKER;
  marker_matrix.Identity();
  if (!record.IsNull()) record.Rows4x3(MARKER_RECORD_MATRIX, marker_matrix);
}

void MARKER_ENTITY::Render(INSTANCE* /*instance*/, int* /*node_index*/) {}
