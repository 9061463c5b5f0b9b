// The scene's own rules: the track window, the cells a frustum covers at
// the grid's edges, and finding free instances by name.
#include "corvane/scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "corvane/foundation/memory.h"
#include "corvane/render/interface_space.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/marker.h"
#include "corvane/scene/entity_bank.h"
#include "tests/support/fatal.h"
#include "tests/support/file_system_sandbox.h"
#include "tools/file_writer/model_bank_writer.h"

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

// The frustum the grid is walked with reaches the far plane at the field of
// view's half-angle up and down (times the aspect across), wherever the
// camera stands and looks.
TEST(Scene, TheFrustumOpensAtHalfTheFieldOfView) {
  const std::pair<float, float> interface{InterfaceWidth, InterfaceHeight};
  InterfaceWidth = 640.0f;
  InterfaceHeight = 480.0f;
  struct Case {
    float fov, aspect, far_plane, heading;
  };
  for (const Case c : {Case{1.0471976f, 4.0f / 3.0f, 500.0f, 0.0f}, Case{0.8f, 2.0f, 120.0f, 1.5707964f},
                       Case{1.2f, 1.0f, 60.0f, -0.7f}}) {
    CAMERA camera;
    camera.field_of_view = c.fov;
    camera.aspect = c.aspect;
    camera.SetPos(VECTOR4(10.0f, 3.0f, 20.0f));
    camera.SetRot(VECTOR4(0.0f, c.heading, 0.0f));
    CAMERA_VIEW view;
    view.viewport = view.projection = RECT2D{0, 640, 0, 480};
    camera.Update(view);
    VECTOR4 points[5];
    SCENE::FrustumPoints(camera, c.far_plane, points);
    VECTOR3 right, up, at;
    camera.camera_matrix.GetRight(right);
    camera.camera_matrix.GetUp(up);
    camera.camera_matrix.GetAt(at);
    const VECTOR3 eye(10.0f, 3.0f, 20.0f);
    EXPECT_NEAR(points[4].x, eye.x, 1e-3f);
    EXPECT_NEAR(points[4].y, eye.y, 1e-3f);
    EXPECT_NEAR(points[4].z, eye.z, 1e-3f);
    const float t = std::tan(c.fov / 2.0f);
    const float across[4] = {-1, 1, 1, -1}, upward[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) {
      const VECTOR3 d(points[i].x - eye.x, points[i].y - eye.y, points[i].z - eye.z);
      auto dot = [&](const VECTOR3& v) { return d.x * v.x + d.y * v.y + d.z * v.z; };
      const float tolerance = 1e-4f * c.far_plane;
      EXPECT_NEAR(dot(at), c.far_plane, tolerance) << "fov " << c.fov << " corner " << i;
      EXPECT_NEAR(dot(up), upward[i] * t * c.far_plane, tolerance) << "fov " << c.fov << " corner " << i;
      EXPECT_NEAR(dot(right), across[i] * t * c.aspect * c.far_plane, tolerance) << "fov " << c.fov << " corner " << i;
    }
  }
  InterfaceWidth = interface.first;
  InterfaceHeight = interface.second;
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
    instance->SetEntity(entity, 0.0f);
    return instance;
  };
  {
    SCENE scene;
    scene.grid_instances[scene.grid_instances.Add(1)] = instance_of(first + 1);
    const int free = scene.free_instances.Add(3);
    scene.free_instances[free] = instance_of(first + 2);
    scene.free_instances[free + 2] = instance_of(first + 0);
    EXPECT_EQ(scene.FindInstance("start_point"), scene.free_instances[free + 2]);
    EXPECT_EQ(scene.FindInstance("GRIDPIECE"), nullptr);
    // Only 16 characters count: "start_point_numb" matches the first free one.
    EXPECT_EQ(scene.FindInstance("START_POINT_NUMBER_SEVEN"), scene.free_instances[free]);
    EXPECT_EQ(scene.FindInstance("NOTHING"), nullptr);
    EXPECT_EQ(FatalMessage([&] { scene.Init(); }), "SCENE::Init - No longer supported");
  }
  Entities.Reset();
}

namespace {

// A gridded bank: a root with a sky mesh-less marker, a shadow caster, a
// light; and two grid pieces used by several cells.
MODEL_BANK_WRITER GriddedBank() {
  MODEL_BANK_WRITER bank;
  bank.AddEntity("ROOT", 1).children = {1, 2, 3};
  bank.AddEntity("SKY", 1).flags = ENTITY_FLAG_SKY;
  bank.AddEntity("CASTER", 1).flags = ENTITY_FLAG_CASTS_SHADOW | ENTITY_FLAG_RECEIVES_SHADOWS;
  bank.AddEntity("LAMP", 2).SetU32(0x108, 1);
  bank.AddEntity("PIECE_A", 1);
  bank.AddEntity("PIECE_B", 1);
  bank.grid_width = 3;
  bank.grid_depth = 2;
  bank.grid_cell_size = VECTOR3(10, 10, 10);
  bank.grid_cells = {4, 4, 0, 5, 4, 5};
  return bank;
}

}  // namespace

TEST(Scene, AddInstanceMakesOneGridInstancePerCellEntityAndFreeInstancesFromTheRoot) {
  Entities.Reset();
  FILE_SYSTEM_SANDBOX sandbox;
  sandbox.folder.WriteFile("GRID.3DF", GriddedBank().Write().file);
  ENTITY_BANK bank;
  bank.Load("GRID.3DF", false);
  bank.Init();
  bank.Free();
  {
    SCENE scene;
    EXPECT_EQ(scene.AddInstance(&bank, false), 0);
    EXPECT_EQ(scene.bank, &bank);
    int grid = 0;
    for (int i = 0; i < scene.grid_instances.Count(); ++i) grid += scene.grid_instances[i] != nullptr;
    EXPECT_EQ(grid, 2);
    ASSERT_NE(scene.grid_instances[4], nullptr);
    EXPECT_EQ(scene.grid_instances[4]->levels[0]->entity, bank.first_entity + 4);
    ASSERT_EQ(scene.free_instances.Count(), 2);  // the light is left out
    INSTANCE* sky = scene.FindInstance("SKY");
    INSTANCE* caster = scene.FindInstance("CASTER");
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(caster, nullptr);
    EXPECT_EQ(sky->flags & 0x3F, 0x3Fu);
    EXPECT_TRUE(sky->flags & INSTANCE_PASS_LIGHTS);
    EXPECT_TRUE(caster->flags & INSTANCE_RECEIVES_SHADOWS);
    EXPECT_EQ(scene.FindInstance("PIECE_A"), nullptr);
    // With lights, the same bank adds three more; a second grid is fatal.
    MODEL_BANK_WRITER plain = GriddedBank();
    plain.grid_width = plain.grid_depth = 0;
    plain.grid_cells.clear();
    sandbox.folder.WriteFile("PLAIN.3DF", plain.Write().file);
    ENTITY_BANK other;
    other.Load("PLAIN.3DF", false);
    other.Init();
    EXPECT_EQ(scene.AddInstance(&other, true), 2);
    EXPECT_EQ(scene.free_instances.Count(), 5);
    EXPECT_EQ(FatalMessage([&] { scene.AddInstance(&bank, false); }),
              "SCENE::AddInstance() - Can only handle one meshed entity bank");
    scene.Clear();
    other.Release();
  }
  bank.Release();
  Entities.Reset();
}
