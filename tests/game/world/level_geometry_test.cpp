// Track lines and the collision mesh taken from a level scene built from a
// written model bank, as the level loader does.
#include <gtest/gtest.h>

#include <cstring>

#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/scene.h"
#include "game/world/mesh_geom.h"
#include "game/world/spline.h"
#include "tests/support/fatal.h"
#include "tests/support/file_system_sandbox.h"
#include "tools/file_writer/model_bank_writer.h"

namespace {

// A track line marker keyed at 0, 1 and 2 (and 1 again on another track).
BANK_ENTITY& AddPath(MODEL_BANK_WRITER& bank, const char* name) {
  // x is keyed at times 0, 1 and 2 with values 0, 10 and 20; z only at 1 and 2, both 5.
  BANK_ENTITY& path = bank.AddEntity(name, 1);
  BANK_TRACK x, z;
  x.kind = 0;
  x.keys = {{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 20.0f}};
  z.kind = 2;
  z.keys = {{1.0f, 5.0f}, {2.0f, 5.0f}};
  path.tracks = {x, z};
  return path;
}

// A mesh whose stored octree holds two triangles: one of snow, one of a
// thin-obstacle material.
BANK_ENTITY& AddGround(MODEL_BANK_WRITER& bank, const char* name, const VECTOR3& at) {
  // A 10 by 10 square at height 0, offset by the given position, split along its diagonal into the
  // two triangles; one leaf node lists both, and the entity's box matches the square.
  BANK_ENTITY& ground = bank.AddEntity(name, 0);
  ground.position = at;
  ground.tree.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  BANK_TREE_POLYGON snow, log;
  snow.vertices = {0, 2, 1};
  // Materials index the bank's material list, which the fixture fills with SNOW first and MATERIAL
  // #2 second.
  snow.material = 0;
  log.vertices = {0, 3, 2};
  log.material = 1;
  ground.tree.polygons = {snow, log};
  BANK_TREE_NODE leaf;
  leaf.polygons = {0, 1};
  leaf.min = VECTOR3(0, -1, 0);
  leaf.max = VECTOR3(10, 1, 10);
  ground.tree.nodes = {leaf};
  ground.SetBox(VECTOR3(0, 0, 0), VECTOR3(10, 0, 10));
  return ground;
}

// Builds a bank whose root holds the track line, a ground at x 100, a flare ground at the origin
// and a start marker; it is loaded into a scene whose transforms are updated before any test reads
// world positions.
struct LEVEL_FIXTURE : ::testing::Test {
  FILE_SYSTEM_SANDBOX sandbox;
  ENTITY_BANK bank;
  SCENE scene;
  dSpaceID space = dHashSpaceCreate(nullptr);

  LEVEL_FIXTURE() {
    Entities.Reset();
    MODEL_BANK_WRITER writer;
    writer.AddMaterial("SNOW");
    writer.AddMaterial("MATERIAL #2");
    writer.AddEntity("ROOT", 1).children = {1, 2, 3, 4};
    AddPath(writer, "TrackCentre");
    AddGround(writer, "HILL", VECTOR3(100, 0, 0));
    AddGround(writer, "FLARERED01", VECTOR3(0, 0, 0));
    writer.AddEntity("StartPoint", 1).position = VECTOR3(1, 2, 3);
    sandbox.folder.WriteFile("LEVEL.3DF", writer.Write().file);
    bank.Load("LEVEL.3DF", false);
    bank.Init();
    scene.AddInstance(&bank, false);
    scene.UpdateTransforms();
  }
  // The scene is cleared before the bank it was built from is released, and the shared table is
  // reset for the next test.
  ~LEVEL_FIXTURE() override {
    scene.Clear();
    bank.Release();
    Entities.Reset();
    dSpaceDestroy(space);
  }
};

TEST_F(LEVEL_FIXTURE, ExtractTakesNodeZeroAtEveryDistinctKeyTime) {
  Spline centre;
  centre.Extract(scene.FindInstance("TrackCentre"));
  // Three sections, one per distinct key time 0, 1, 2 across both tracks; z reads 5 at all three,
  // including time 0 before z's first key.
  ASSERT_EQ(centre.Count(), 3);
  const float xs[] = {0, 10, 20};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(centre.sections[i].position.x, xs[i]) << i;
    EXPECT_FLOAT_EQ(centre.sections[i].position.z, 5.0f) << i;
  }
  // Length 20 is the distance from x 0 to x 20 at constant z.
  EXPECT_FLOAT_EQ(centre.length, 20.0f);

  Spline start;
  start.Extract(scene.FindInstance("StartPoint"));
  ASSERT_EQ(start.Count(), 1) << "no keys: one point where the node stands";
  EXPECT_FLOAT_EQ(start.sections[0].position.y, 2.0f);

  Spline missing;
  missing.Extract(nullptr);
  EXPECT_EQ(missing.Count(), 0);
}

TEST_F(LEVEL_FIXTURE, TheSceneGivesPlacedTrianglesWithMaterialKindsAndSkipsFlares) {
  MeshGeomBuilder builder;
  builder.AddScene(&scene);
  // Only HILL's two triangles count; FLARERED01 has the same geometry but is skipped.
  ASSERT_EQ(builder.triangle_count, 2) << "the flare adds nothing";
  // Material 0 maps to the track surface and material 1 to the thin obstacle.
  EXPECT_EQ(builder.triangles[0].kind, SURFACE_TRACK);
  EXPECT_EQ(builder.triangles[1].kind, SURFACE_THIN_OBSTACLE);
  EXPECT_FLOAT_EQ(builder.vertices[1].x, 110.0f) << "placed by the instance's world matrix";
  MeshGeom mesh;
  builder.Save(mesh, space, "level");
  VECTOR4 hit, normal;
  // A vertical ray at x 105, z 5 crosses HILL's square, which spans x 100 to 110 once placed.
  EXPECT_TRUE(mesh.RayCast(VECTOR4(105, 5, 5), VECTOR4(105, -5, 5), hit, normal));

  EXPECT_FATAL(builder.AddEntity(nullptr, MATRIX().Identity()), "MeshGeomBuilder::AddEntity: NULL entity");
}

// No scene adds nothing, to an empty builder or to one that holds a scene.
TEST_F(LEVEL_FIXTURE, AddingNoSceneAddsNothing) {
  MeshGeomBuilder builder;
  builder.AddScene(nullptr);
  EXPECT_EQ(builder.triangle_count, 0);
  EXPECT_EQ(builder.vertex_count, 0);
  builder.AddScene(&scene);
  const int32_t triangles = builder.triangle_count, vertices = builder.vertex_count;
  ASSERT_GT(triangles, 0);
  const MESH_TRIANGLE first = builder.triangles[0];
  const MESH_VERTEX last = builder.vertices[vertices - 1];
  builder.AddScene(nullptr);
  EXPECT_EQ(builder.triangle_count, triangles);
  EXPECT_EQ(builder.vertex_count, vertices);
  // Byte comparisons show the stored first triangle and last vertex are untouched as well as the
  // counts.
  EXPECT_EQ(std::memcmp(&builder.triangles[0], &first, sizeof first), 0);
  EXPECT_EQ(std::memcmp(&builder.vertices[vertices - 1], &last, sizeof last), 0);
}

}  // namespace
