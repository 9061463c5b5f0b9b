// Collision-mesh caches (.msh): a cache that is not sound is rebuilt, never
// trusted; a sound one becomes the physics mesh of the race's world, and a
// rider-like body rides over it for a few steps. The input is the cache's
// records: the target seals them for the level, as the game's writer does,
// so that the fuzzer works on the tables behind the seal (the input as a
// whole file, unsealed, is tried too).
#include <ode/ode.h>

#include <cstring>

#include "game/world/mesh_geom.h"
#include "game/world/ode_hooks.h"
#include "game/world/physics_world.h"
#include "game/world/player_contact.h"
#include "tools/datagen/course_bank.h"
#include "tools/fuzz/fuzz_target.h"

namespace {

// Triangles of a generated course kept in its seed: the cache stays inside
// the fuzzer's length limit.
constexpr size_t kCourseTriangles = 800;

Bytes CacheRecords(const std::vector<MESH_VERTEX>& vertices, const std::vector<MESH_TRIANGLE>& triangles) {
  return MeshCacheRecords(vertices.data(), int32_t(vertices.size()), triangles.data(), int32_t(triangles.size()));
}

// The collision mesh the game builds from the generator's first race course
// (its octree polygons and their surface kinds), cut to its first triangles.
Bytes GeneratedCourseCache() {
  const MODEL_BANK_WRITER course = CourseBank(TITLE::kKaltaro, 0, COURSE_MODE::kRace);
  MeshGeomBuilder builder;
  for (const BANK_ENTITY& entity : course.entities) {
    const BANK_TREE& tree = entity.tree;
    if (tree.polygons.empty()) continue;
    std::vector<MESH_SOURCE_POLYGON> polygons;
    for (const BANK_TREE_POLYGON& p : tree.polygons) {
      const char* material = p.material < course.materials.size() ? course.materials[p.material].name.c_str() : nullptr;
      polygons.push_back({p.vertices[0], p.vertices[1], p.vertices[2], material});
    }
    builder.AddPolygons(entity.name.c_str(), MATRIX(), tree.vertices.data(), int32_t(tree.vertices.size()),
                        polygons.data(), int32_t(polygons.size()));
  }
  std::vector<MESH_VERTEX> vertices;
  std::vector<MESH_TRIANGLE> triangles;
  std::vector<int32_t> renumbered(size_t(builder.vertex_count), -1);
  for (int32_t t = 0; t < builder.triangle_count && triangles.size() < kCourseTriangles; ++t) {
    MESH_TRIANGLE triangle = builder.triangles[t];
    for (int32_t* corner : {&triangle.a, &triangle.b, &triangle.c}) {
      int32_t& index = renumbered[size_t(*corner)];
      if (index == -1) {
        index = int32_t(vertices.size());
        vertices.push_back(builder.vertices[*corner]);
      }
      *corner = index;
    }
    triangles.push_back(triangle);
  }
  return CacheRecords(vertices, triangles);
}

}  // namespace

std::vector<Bytes> FuzzSeeds() {
  const std::vector<MESH_VERTEX> vertices = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
  MESH_TRIANGLE triangle{0, 1, 2, 5, {0, 0, 0}};
  return {CacheRecords(vertices, {triangle}), CacheRecords({}, {}), GeneratedCourseCache()};
}

namespace {

// A rider in small, as the race makes it: a 70 kg box body with a sphere in
// the ground space and a box in the obstacle space, dropped onto the mesh and
// run for a few steps of the race's physics world.
void RideOver(PHYSICS_WORLD& world, const MeshGeom& mesh) {
  // Above the middle of the first triangle, found by a ray as the game's
  // probes find the ground.
  VECTOR4 above(0, 0, 0, 1);
  if (mesh.triangle_count > 0) {
    const MESH_TRIANGLE& t = mesh.triangles[0];
    for (int32_t corner : {t.a, t.b, t.c}) {
      const MESH_VERTEX& v = mesh.vertices[corner];
      above = VECTOR4(above.x + v.x / 3, above.y + v.y / 3, above.z + v.z / 3, 1);
    }
  }
  VECTOR4 hit = above, normal;
  mesh.RayCast(VECTOR4(above.x, above.y + 5, above.z, 1), VECTOR4(above.x, above.y - 5, above.z, 1), hit, normal);
  dBodyID body = dBodyCreate(world.GetWorld());
  dMass mass;
  dMassSetBoxTotal(&mass, 70.0, 0.5, 1.6, 0.5);
  dBodySetMass(body, &mass);
  dBodySetPosition(body, hit.x, hit.y + 0.45, hit.z);
  dBodySetLinearVel(body, 3.0, 0.0, 1.0);
  dGeomID sphere = dCreateSphere(world.GetGroundSpace(), 0.5);
  dGeomSetBody(sphere, body);
  dGeomID box = dCreateBox(world.GetObstacleSpace(), 0.5, 1.6, 0.5);
  dGeomSetBody(box, body);
  PlayerContact = PLAYER_CONTACT_STATE();
  PlayerContact.riding = true;
  // A step that ends in the physics library's fatal error leaves the body
  // and its geoms to the world and its spaces, as in the race.
  for (int step = 0; step < 5; ++step) {
    PlayerContact.ClearContactFlags();
    world.Step(0.02f);
  }
  dGeomDestroy(sphere);
  dGeomDestroy(box);
  dBodyDestroy(body);
}

void LoadAndRide(const Bytes& file) {
  FuzzWriteFile("FUZZ.MSH", file.data(), file.size());
  PHYSICS_WORLD world;
  MeshGeom mesh;
  MeshGeomBuilder builder;
  if (!builder.Load(mesh, world.GetGroundSpace(), "fuzz")) return;
  // The race collides its obstacle box with a second geom on the same data.
  mesh.AddObstacleGeom(world.GetObstacleSpace());
  RideOver(world, mesh);
}

}  // namespace

void FuzzInput(const uint8_t* data, size_t size) {
  OdeStartup();
  const Bytes records(data, data + size);
  LoadAndRide(records);
  // "fuzz" has no model bank: its stamp is all zero.
  LoadAndRide(SealLevelCache(records, kMeshCacheTag, LEVEL_STAMP{}));
}
