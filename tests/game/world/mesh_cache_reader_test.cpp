// The collision-mesh cache read on a thread beside the level's load: the
// same mesh as the cache loaded in place, or nothing where that refuses it.
// Run under the thread checker too (test_threads in build-tsan).
#include "game/world/mesh_cache_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/world/level_cache.h"
#include "tests/support/byte_writer.h"
#include "tests/support/file_system_sandbox.h"

namespace {

struct MESH_CACHE_READER_TEST : ::testing::Test {
  FILE_SYSTEM_SANDBOX sandbox;
  dSpaceID space = dHashSpaceCreate(nullptr);
  ~MESH_CACHE_READER_TEST() override { dSpaceDestroy(space); }

  // A unit quad at height 2 moved by +10 in x, saved as the level's cache.
  void SaveQuad(const char* level) {
    const VECTOR3 vertices[] = {{0, 2, 0}, {1, 2, 0}, {1, 2, 1}, {0, 2, 1}};
    const MESH_SOURCE_POLYGON polygons[] = {{0, 2, 1, "SNOW"}, {0, 3, 2, "MATERIAL #3"}};
    MATRIX world;
    world.Translation(10, 0, 0);
    MeshGeomBuilder builder;
    builder.AddPolygons("PISTE", world, vertices, 4, polygons, 2);
    MeshGeom saved;
    builder.Save(saved, space, level);
  }
};

TEST_F(MESH_CACHE_READER_TEST, GivesTheMeshTheCacheLoadsInPlace) {
  sandbox.folder.WriteFile("LEVEL.3DF", Bytes{1, 2, 3});
  LEVEL_STAMP_SCOPE stamp_once("level");
  SaveQuad("level");
  MeshGeom in_place;
  MeshGeomBuilder builder;
  ASSERT_TRUE(builder.Load(in_place, space, "level"));

  MeshGeom beside;
  MESH_CACHE_READER reader("level");
  ASSERT_TRUE(reader.Finish(beside, space));
  ASSERT_EQ(beside.vertex_count, in_place.vertex_count);
  ASSERT_EQ(beside.triangle_count, in_place.triangle_count);
  EXPECT_EQ(std::memcmp(beside.vertices, in_place.vertices, sizeof(MESH_VERTEX) * 4), 0);
  EXPECT_EQ(std::memcmp(beside.triangles, in_place.triangles, sizeof(MESH_TRIANGLE) * 2), 0);
  ASSERT_NE(beside.geom, nullptr);
  EXPECT_EQ(dGeomGetSpace(beside.geom), space);
  EXPECT_EQ(MeshGeom::FromGeom(beside.geom), &beside) << "the geom names the mesh it was handed to";
  EXPECT_EQ(beside.KindOf(0), SURFACE_TRACK);
  VECTOR4 hit, normal;
  ASSERT_TRUE(beside.RayCast(VECTOR4(10.5f, 5, 0.5f), VECTOR4(10.5f, -5, 0.5f), hit, normal));
  EXPECT_NEAR(hit.y, 2.0f, 1e-4);
  EXPECT_NE(beside.AddObstacleGeom(space), nullptr);
}

TEST_F(MESH_CACHE_READER_TEST, WhatLoadRefusesItRefusesAndTheMeshIsLeftEmpty) {
  sandbox.folder.WriteFile("LEVEL.3DF", Bytes{1, 2, 3});
  SaveQuad("level");
  Bytes damaged = sandbox.folder.ReadFile("LEVEL.MSH");
  damaged[4 + 16 + 4] ^= 0x40;
  sandbox.folder.WriteFile("DAMAGED.3DF", Bytes{1, 2, 3});
  sandbox.folder.WriteFile("DAMAGED.MSH", damaged);
  sandbox.folder.WriteFile("OTHER.3DF", Bytes{1, 2, 3, 4});
  sandbox.folder.WriteFile("OTHER.MSH", sandbox.folder.ReadFile("LEVEL.MSH"));
  for (const char* level : {"missing", "damaged", "other"}) {
    MeshGeom mesh;
    SaveQuad("stale");  // the mesh given holds a level already
    MeshGeomBuilder stale;
    ASSERT_TRUE(stale.Load(mesh, space, "stale"));
    MESH_CACHE_READER reader(level);
    EXPECT_FALSE(reader.Finish(mesh, space)) << level;
    EXPECT_EQ(mesh.geom, nullptr) << level;
    EXPECT_EQ(mesh.vertex_count, 0) << level;
    EXPECT_EQ(dSpaceGetNumGeoms(space), 0) << level;
  }
}

TEST_F(MESH_CACHE_READER_TEST, AReaderLeftUnfinishedGivesEverythingBack) {
  sandbox.folder.WriteFile("LEVEL.3DF", Bytes{1, 2, 3});
  SaveQuad("level");
  { MESH_CACHE_READER unused("level"); }
  // Nothing of it is in the space, and the leak checker finds nothing.
  EXPECT_EQ(dSpaceGetNumGeoms(space), 0);
}

}  // namespace
