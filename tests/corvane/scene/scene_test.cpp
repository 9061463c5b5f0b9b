// The scene's own rules: the track window, the cells a frustum covers at
// the grid's edges, and finding free instances by name.
#include "corvane/scene/scene.h"

#include <gtest/gtest.h>

#include "corvane/foundation/memory.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/marker.h"
#include "tests/support/fatal.h"

TEST(Scene, TrackWindow) {
  struct Case {
    float position, ahead, behind, high, low;
    bool passes;
  };
  for (const Case c : {
           Case{-1.0f, 0.2f, -0.1f, 0.6f, 0.55f, true},   // no window
           Case{0.3f, 0.2f, -0.1f, -1.0f, -1.0f, true},   // instance without a range
           Case{0.3f, 0.2f, -0.1f, 0.55f, 0.45f, true},   // 0.2 <= 0.55 and 0.5 >= 0.45
           Case{0.3f, 0.2f, -0.1f, 0.6f, 0.55f, false},   // starts past the window
           Case{0.3f, 0.2f, -0.1f, 0.15f, 0.1f, false},   // ends before it
           Case{0.3f, 0.2f, -0.1f, 0.25f, 0.1f, true},    // overlaps its back end
       }) {
    SCENE scene;
    scene.track_position = c.position;
    scene.window_ahead = c.ahead;
    scene.window_behind = c.behind;
    EXPECT_EQ(scene.PassesTrackWindow(c.high, c.low), c.passes) << c.high << " " << c.low;
  }
}

TEST(Scene, CoveredCellsAreClampedToTheGrid) {
  const VECTOR4 origin(-50, 0, -50, 1);
  const VECTOR4 cell(10, 10, 10, 1);
  struct Case {
    float x0, z0, x1, z1;  // the points span this rectangle
    int c0, c1, r0, r1;
  };
  for (const Case c : {
           Case{-45, -45, -25, -15, 0, 3, 0, 4},    // inside: smallest to largest plus one
           Case{-90, -95, -60, -70, 0, 0, 0, 0},    // all on the negative side: row and column 0
           Case{-200, -45, 500, -45, 0, 9, 0, 1},   // wider than the grid
           Case{600, 600, 900, 900, 9, 9, 9, 9},    // beyond the far side
           Case{-1e30f, 0, 1e30f, 0, 0, 9, 5, 6},   // far-away points do not overflow
       }) {
    const VECTOR4 points[5] = {VECTOR4(c.x0, 0, c.z0, 1), VECTOR4(c.x1, 0, c.z0, 1), VECTOR4(c.x1, 0, c.z1, 1),
                               VECTOR4(c.x0, 0, c.z1, 1), VECTOR4(c.x0, 0, c.z0, 1)};
    const SCENE_CELL_RANGE range = SCENE::CoveredCells(points, origin, cell, 10, 10);
    EXPECT_EQ(range.column0, c.c0) << c.x0;
    EXPECT_EQ(range.column1, c.c1) << c.x0;
    EXPECT_EQ(range.row0, c.r0) << c.x0;
    EXPECT_EQ(range.row1, c.r1) << c.x0;
  }
}

TEST(Scene, FindInstanceFindsFreeInstancesOnly) {
  Entities.Reset();
  const int first = Entities.Add(3);
  const char* names[3] = {"START_POINT", "GRIDPIECE", "start_point_number_two"};
  for (int i = 0; i < 3; ++i) {
    MARKER_ENTITY* marker = TRACKED_NEW("test") MARKER_ENTITY(nullptr);
    std::snprintf(marker->name, sizeof marker->name, "%s", names[i]);
    Entities[first + i] = marker;
  }
  auto instance_of = [](int entity) {
    INSTANCE* instance = TRACKED_NEW("test") INSTANCE;
    PRS* node = instance->nodes.AddItem(Entities[entity]->CreateNode());
    node->entity = entity;
    return instance;
  };
  {
    SCENE scene;
    scene.grid_instances.Add(instance_of(first + 1));
    const int free = 0;
    scene.free_instances.Add(instance_of(first + 2));
    scene.free_instances.Add(nullptr);
    scene.free_instances.Add(instance_of(first + 0));
    EXPECT_EQ(scene.FindInstance("start_point"), scene.free_instances[free + 2]);
    EXPECT_EQ(scene.FindInstance("GRIDPIECE"), nullptr);
    // Only 16 characters count: "start_point_numb" matches the first free one.
    EXPECT_EQ(scene.FindInstance("START_POINT_NUMBER_SEVEN"), scene.free_instances[free]);
    EXPECT_EQ(scene.FindInstance("NOTHING"), nullptr);
    EXPECT_EQ(FatalMessage([&] { scene.Init(); }), "SCENE::Init - No longer supported");
  }
  Entities.Reset();
}
