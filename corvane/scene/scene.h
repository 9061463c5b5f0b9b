#pragma once
// A scene holds the instances that one view draws: the pieces of one gridded
// model bank, placed by the bank's cell grid, and free instances made from
// the root entity's children of banks. It renders the grid cells that the
// view frustum covers and every free instance, each optionally filtered by a
// window along the race track.
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/vector.h"
#include "corvane/scene/instance.h"

class CAMERA;
class ENTITY_BANK;
class INSTANCE;

// The cells a frustum covers: columns column0..column1 and rows row0..row1,
// both inclusive.
struct SCENE_CELL_RANGE {
  int32_t column0 = 0, column1 = -1;
  int32_t row0 = 0, row1 = -1;
  bool Empty() const { return column1 < column0 || row1 < row0; }
};

class SCENE {
 public:
  float track_position = -1.0f;  // -1: no window
  float window_ahead = 0.0f;
  float window_behind = 0.0f;  // negative: behind the position
  SPARSE_ARRAY<INSTANCE> grid_instances;  // by bank-relative entity index; empty slots null
  SPARSE_ARRAY<INSTANCE> free_instances;
  float time = 0.0f;
  ENTITY_BANK* bank = nullptr;  // the gridded bank

  SCENE() = default;
  SCENE(const SCENE&) = delete;
  SCENE& operator=(const SCENE&) = delete;
  virtual ~SCENE();

  // Fatal: scenes are filled with AddInstance.
  virtual void Init();
  // Deletes every instance and forgets the bank.
  virtual void Clear();
  // Updates and advances every free instance; adds the step to the time.
  virtual void Update(float time_step);
  virtual void SetTime(float new_time);
  // Renders the grid cells under the current view's camera and every free
  // instance that passes the track window into the current view.
  virtual void Render();

  // Adds the bank's grid pieces (one instance per distinct cell entity) and
  // an instance for each child of its root entity (lights only when asked);
  // returns the free-instance index of the first one added. Fatal for a
  // second gridded bank.
  int AddInstance(ENTITY_BANK* entity_bank, bool with_lights);
  void UpdateTransforms();

  // The first free instance whose root entity has this name (at most 16
  // characters, case ignored); grid instances are never found.
  INSTANCE* FindInstance(const char* name) const;
  // Whether an instance with this track range is rendered.
  bool PassesTrackWindow(float range_high, float range_low) const;

  // The camera's frustum in world space as Render walks the grid with it:
  // the four corners of its far plane (far distance `far_plane`, the
  // vertical field of view's half-angle up and down, times the aspect
  // across), then the eye.
  static void FrustumPoints(const CAMERA& camera, float far_plane, VECTOR4 points[5]);

  // The cells of a width x depth grid (origin and cell size in world units)
  // that five world points of the frustum cover: from the smallest to the
  // largest column and row plus one, each clamped into the grid.
  static SCENE_CELL_RANGE CoveredCells(const VECTOR4 points[5], const VECTOR4& origin, const VECTOR4& cell_size,
                                       int32_t width, int32_t depth);
};
