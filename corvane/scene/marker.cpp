/*
 * Builds markers from entity records; starting at identity keeps the fourth column (0, 0, 0, 1)
 * under the rows read.
 */
#include "corvane/scene/marker.h"

#include "corvane/scene/bank_fields.h"

MARKER_ENTITY::MARKER_ENTITY(const BANK_RECORD* record) : ENTITY(record) {
  type = ENTITY_TYPE_MARKER;
  marker_matrix.Identity();
  if (record) ReadRows4x3(*record, MARKER_RECORD_MATRIX, marker_matrix);
}

void MARKER_ENTITY::Render(INSTANCE* /*instance*/, int* /*node_index*/) {}
