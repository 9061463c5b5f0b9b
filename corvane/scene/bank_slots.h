#pragma once
// The slots a model bank's objects are built against: the first slot of each
// of its runs in the engine's tables, and whether the bank streams. The
// records store bank-relative indices; these turn them into table slots.
#include <cstdint>

struct BANK_SLOTS {
  int32_t first_entity = 0;
  int32_t entity_count = 0;
  int32_t first_material = 0;
  int32_t material_count = 0;
  int32_t first_texture = 0;
  int32_t first_vertex_buffer = 0;
  bool streaming = false;
};
