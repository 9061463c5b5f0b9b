/*
 * Keeps two sets of instances: grid instances, one per distinct cell value of a gridded bank's
 * cell map, and free instances built from the children of a bank's root entity. AddInstance fills
 * both sets. Update and SetTime drive only the free instances, while UpdateTransforms walks both.
 * Render turns the current view's camera into five world points, maps them to a clamped cell
 * range, and asks Stream for each grid instance found there before rendering it. It then renders
 * every free instance through the same track window.
 */
#include "corvane/scene/scene.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <strings.h>

#include "corvane/foundation/error.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/prs.h"
#include "corvane/scene/stream.h"
#include "corvane/scene/view.h"

namespace {

// A cell number truncated toward zero, kept inside int range first so that
// a far-away camera cannot overflow the conversion.
int32_t CellOf(float coordinate, float cell) {
  // A zero cell size maps every coordinate to cell 0. Conversion truncates toward zero, so 25 / 10
  // gives cell 2 and -5 / 10 (-0.5) also gives cell 0, not -1. A NaN fails the comparison on the
  // next line and lands on the low bound.
  const float cells = cell != 0.0f ? coordinate / cell : 0.0f;
  if (!(cells > -1e9f)) return -1000000000;
  if (cells > 1e9f) return 1000000000;
  return int32_t(cells);
}

// Callers pass high = width - 1 or depth - 1, which is at least 0 by the time this runs, so low
// never exceeds high.
int32_t Clamp(int32_t value, int32_t low, int32_t high) { return std::max(low, std::min(value, high)); }

}  // namespace

// Instances are released through Clear, so a scene must not outlive its use of them.
SCENE::~SCENE() { Clear(); }

void SCENE::Init() { Error("SCENE::Init - No longer supported"); }

void SCENE::Clear() {
  grid_instances.Reset();
  free_instances.Reset();
  bank = nullptr;
}

INSTANCE* SCENE::FindInstance(const char* name) const {
  // Slots may be null, and an instance without levels has no root entity to compare, so both are
  // skipped. Only the first level's entity name is matched.
  for (int32_t i = 0; i < free_instances.Count(); ++i) {
    INSTANCE* instance = free_instances[i];
    if (!instance) continue;
    const ENTITY* entity = instance->levels.Count() > 0 ? EntityAt(instance->levels[0]->entity) : nullptr;
    if (entity && strncasecmp(entity->name, name, 16) == 0) return instance;
  }
  return nullptr;
}

bool SCENE::PassesTrackWindow(float range_high, float range_low) const {
  // A scene with no position set, or an instance whose low end is -1, is never filtered. Otherwise
  // the window [position + behind, position + ahead] must overlap [low, high]. For example,
  // position 100, behind -20 and ahead 50 give 80..150, so a range of 160..200 is rejected.
  if (track_position == -1.0f || range_low == -1.0f) return true;
  return track_position + window_behind <= range_high && track_position + window_ahead >= range_low;
}

SCENE_CELL_RANGE SCENE::CoveredCells(const VECTOR4 points[5], const VECTOR4& origin, const VECTOR4& cell_size,
                                     int32_t width, int32_t depth) {
  SCENE_CELL_RANGE range;
  // A grid with no columns or rows gets the default range, whose Empty() is true, so Render's
  // loops do not run.
  if (width <= 0 || depth <= 0) return range;
  int32_t min_column = 0, max_column = 0, min_row = 0, max_row = 0;
  for (int i = 0; i < 5; ++i) {
    const int32_t column = CellOf(points[i].x - origin.x, cell_size.x);
    const int32_t row = CellOf(points[i].z - origin.z, cell_size.z);
    // The first point seeds all four bounds, so they need no sentinel values.
    if (i == 0 || column < min_column) min_column = column;
    if (i == 0 || column > max_column) max_column = column;
    if (i == 0 || row < min_row) min_row = row;
    if (i == 0 || row > max_row) max_row = row;
  }
  range.column0 = Clamp(min_column, 0, width - 1);
  // The upper bounds reach one cell past the largest point. Points in columns 2..4 on a grid 6
  // wide scan columns 2..5; on a grid 5 wide they scan 2..4. Points entirely left of the grid
  // still clamp to column 0, so that column is scanned.
  range.column1 = Clamp(max_column + 1, 0, width - 1);
  range.row0 = Clamp(min_row, 0, depth - 1);
  range.row1 = Clamp(max_row + 1, 0, depth - 1);
  return range;
}

// The returned index is the free-instance count before anything is added; a null bank adds nothing
// and returns that count.
int SCENE::AddInstance(ENTITY_BANK* entity_bank, bool with_lights) {
  const int first_free = free_instances.Count();
  if (!entity_bank) return first_free;
  if (entity_bank->grid_width != 0 && entity_bank->grid_depth != 0) {
    if (grid_instances.Count() > 0) Error("SCENE::AddInstance() - Can only handle one meshed entity bank");
    bank = entity_bank;
    // One slot per bank entity, all null. Cell values at or past this count are skipped below, as
    // is 0, whose slot is never filled.
    if (entity_bank->entity_count > 0) grid_instances.Add(uint32_t(entity_bank->entity_count));
    for (int32_t row = 0; row < entity_bank->grid_depth; ++row) {
      for (int32_t column = 0; column < entity_bank->grid_width; ++column) {
        const uint16_t v = entity_bank->Cell(column, row);
        // A value that already has an instance is not made again, so every cell holding that value
        // shares one instance.
        if (v == 0 || v >= grid_instances.Count() || grid_instances[v]) continue;
        // Held until placed: a hierarchy that ends in the fatal error frees it.
        std::unique_ptr<INSTANCE> instance(TRACKED_NEW("SCENE::AddInstance") INSTANCE);
        // Cell values are relative to the bank, so the entity index is the bank's first entity
        // plus the value.
        instance->SetEntity(entity_bank->first_entity + v, 0.0f);
        grid_instances[v] = instance.release();
      }
    }
  }
  // The bank's first entity is the root. If it cannot be found, no free instances are added and
  // first_free is still returned.
  const ENTITY* root = EntityAt(entity_bank->first_entity);
  for (int32_t c = 0; root && c < root->child_count; ++c) {
    const ENTITY* child = EntityAt(root->children[c]);
    if (!child || (child->type == ENTITY_TYPE_LIGHT && !with_lights)) continue;
    std::unique_ptr<INSTANCE> held(TRACKED_NEW("SCENE::AddInstance") INSTANCE);
    held->SetEntity(root->children[c], 0.0f);
    INSTANCE* instance = held.release();
    // Add(1) grows the array by one slot and returns that slot's index, which the new instance
    // then fills.
    const int slot = free_instances.Add(1);
    free_instances[slot] = instance;
    instance->flags |= INSTANCE_PASS_LIGHTS;
    if (child->flags & ENTITY_FLAG_CASTS_SHADOW) instance->SetShadow(0.0f, 50.0f);
    if (child->flags & ENTITY_FLAG_RECEIVES_SHADOWS) instance->flags |= INSTANCE_RECEIVES_SHADOWS;
    if (child->flags & ENTITY_FLAG_SKY) instance->flags |= 0x3F;
  }
  return first_free;
}

void SCENE::UpdateTransforms() {
  for (int32_t i = 0; i < grid_instances.Count(); ++i) {
    if (grid_instances[i]) grid_instances[i]->UpdateTransforms();
  }
  for (int32_t i = 0; i < free_instances.Count(); ++i) {
    if (free_instances[i]) free_instances[i]->UpdateTransforms();
  }
}

// Grid instances are neither updated nor advanced here; only free instances move with time. Update
// runs before Advance for each instance.
void SCENE::Update(float time_step) {
  for (int32_t i = 0; i < free_instances.Count(); ++i) {
    if (!free_instances[i]) continue;
    free_instances[i]->Update();
    free_instances[i]->Advance(time_step, false);
  }
  time += time_step;
}

// Unlike Update, this sets an absolute time, so the scene's time matches the instances' again
// after a jump.
void SCENE::SetTime(float new_time) {
  for (int32_t i = 0; i < free_instances.Count(); ++i) {
    if (free_instances[i]) free_instances[i]->SetTime(new_time);
  }
  time = new_time;
}

void SCENE::FrustumPoints(const CAMERA& camera, float far_plane, VECTOR4 points[5]) {
  // At view-space depth f the half-height is tan(fov / 2) * f and the half-width is that times the
  // aspect. For a field of view of pi/2, aspect 2 and far plane 100, the corners are at x = ±200
  // and y = ±100.
  const float t = std::tan(camera.field_of_view * 0.5f);
  const float a = camera.aspect;
  const float f = far_plane;
  points[0] = VECTOR4(-t * a * f, -t * f, f, 1);
  points[1] = VECTOR4(t * a * f, -t * f, f, 1);
  points[2] = VECTOR4(t * a * f, t * f, f, 1);
  points[3] = VECTOR4(-t * a * f, t * f, f, 1);
  points[4] = VECTOR4(0, 0, 0, 1);
  MATRIX to_world;
  // Points are built in view space, so the inverse of the view matrix carries them into the world
  // space that the grid origin uses.
  camera.view_matrix.Inverse(to_world);
  for (int i = 0; i < 5; ++i) points[i].Transform(to_world);
}

void SCENE::Render() {
  VIEW* view = CurrentView;
  // Without a grid, a bank, a current view or its camera, only the grid pass is skipped; free
  // instances below are still rendered.
  if (grid_instances.Count() > 0 && bank && view && view->camera) {
    VECTOR4 points[5];
    FrustumPoints(*view->camera, view->far_plane, points);
    const SCENE_CELL_RANGE range =
        CoveredCells(points, bank->grid_origin, bank->grid_cell_size, bank->grid_width, bank->grid_depth);
    for (int32_t row = range.row0; row <= range.row1; ++row) {
      for (int32_t column = range.column0; column <= range.column1; ++column) {
        // Slot 0 and slots past the bank's entity count never hold an instance, so cells with
        // those values are passed over.
        const uint16_t v = bank->Cell(column, row);
        if (v >= grid_instances.Count() || !grid_instances[v]) continue;
        INSTANCE* instance = grid_instances[v];
        // Streaming is requested for every covered grid instance, including those the track window
        // then keeps from rendering.
        Stream.RequestInstance(instance);
        if (PassesTrackWindow(instance->track_high, instance->track_low)) instance->Render();
      }
    }
  }
  for (int32_t i = 0; i < free_instances.Count(); ++i) {
    INSTANCE* instance = free_instances[i];
    if (instance && PassesTrackWindow(instance->track_high, instance->track_low)) instance->Render();
  }
}
