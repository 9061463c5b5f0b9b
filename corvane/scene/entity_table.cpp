#include "corvane/scene/entity_table.h"

SPARSE_ARRAY<ENTITY> Entities;

ENTITY* EntityAt(int index) {
  if (index < 0 || index >= Entities.Count()) return nullptr;
  return Entities[index];
}
