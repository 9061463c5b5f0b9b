#include "corvane/scene/scene.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "corvane/foundation/error.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/prs.h"

namespace {

// A cell number truncated toward zero, kept inside int range first so that
// a far-away camera cannot overflow the conversion.
int32_t CellOf(float coordinate, float cell) {
  const float cells = cell != 0.0f ? coordinate / cell : 0.0f;
  if (!(cells > -1e9f)) return -1000000000;
  if (cells > 1e9f) return 1000000000;
  return int32_t(cells);
}

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return std::max(low, std::min(value, high)); }

}  // namespace

SCENE::~SCENE() { Clear(); }

void SCENE::Init() { Error("SCENE::Init - No longer supported"); }

void SCENE::Clear() {
  for (STRUCT_ARRAY<INSTANCE*>* table : {&grid_instances, &free_instances}) {
    for (int32_t i = 0; i < table->Count(); ++i) delete (*table)[i];
    table->Reset();
  }
  bank = nullptr;
}

INSTANCE* SCENE::FindInstance(const char* name) const {
  for (int32_t i = 0; i < free_instances.Count(); ++i) {
    INSTANCE* instance = free_instances[i];
    if (!instance) continue;
    const PRS* root = instance->Node(0);
    const ENTITY* entity = root ? EntityAt(root->entity) : nullptr;
    if (entity && strncasecmp(entity->name, name, 16) == 0) return instance;
  }
  return nullptr;
}

bool SCENE::PassesTrackWindow(float range_high, float range_low) const {
  if (track_position == -1.0f || range_low == -1.0f) return true;
  return track_position + window_behind <= range_high && track_position + window_ahead >= range_low;
}

SCENE_CELL_RANGE SCENE::CoveredCells(const VECTOR4 points[5], const VECTOR4& origin, const VECTOR4& cell_size,
                                     int32_t width, int32_t depth) {
  SCENE_CELL_RANGE range;
  if (width <= 0 || depth <= 0) return range;
  int32_t min_column = 0, max_column = 0, min_row = 0, max_row = 0;
  for (int i = 0; i < 5; ++i) {
    const int32_t column = CellOf(points[i].x - origin.x, cell_size.x);
    const int32_t row = CellOf(points[i].z - origin.z, cell_size.z);
    if (i == 0 || column < min_column) min_column = column;
    if (i == 0 || column > max_column) max_column = column;
    if (i == 0 || row < min_row) min_row = row;
    if (i == 0 || row > max_row) max_row = row;
  }
  range.column0 = Clamp(min_column, 0, width - 1);
  range.column1 = Clamp(max_column + 1, 0, width - 1);
  range.row0 = Clamp(min_row, 0, depth - 1);
  range.row1 = Clamp(max_row + 1, 0, depth - 1);
  return range;
}
