// Collision-mesh caches (.msh): a cache that is not sound is rebuilt, never
// trusted; a sound one becomes the physics mesh of the race's world, and a
// rider-like body rides over it for a few steps.
#include <ode/ode.h>

#include <cstring>

#include "game/mesh_geom.h"
#include "game/ode_hooks.h"
#include "game/physics_world.h"
#include "game/player_contact.h"
#include "tools/fuzz/fuzz_target.h"

std::vector<Bytes> FuzzSeeds() {
  BYTE_WRITER cache;
  cache.U32(3);
  const float vertices[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  for (const auto& v : vertices) {
    for (float f : v) {
      uint32_t word;
      static_assert(sizeof word == sizeof f, "f32");
      std::memcpy(&word, &f, 4);
      cache.U32(word);
    }
    cache.U32(0);
  }
  cache.U32(1).U32(0).U32(1).U32(2).U32(5);
  return {cache.Get(), BYTE_WRITER().U32(0).U32(0).Get()};
}

namespace {

// A rider in small, as the race makes it: a 70 kg box body with a sphere in
// the ground space and a box in the obstacle space, dropped onto the mesh and
// run for a few steps of the race's physics world.
void RideOver(PHYSICS_WORLD& world, const MeshGeom& mesh) {
  VECTOR4 hit(0, 0, 0, 1), normal;
  mesh.RayCast(VECTOR4(0.2f, 5, 0.2f), VECTOR4(0.2f, -5, 0.2f), hit, normal);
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
  struct Remove {
    dGeomID sphere, box;
    dBodyID body;
    ~Remove() {
      dGeomDestroy(sphere);
      dGeomDestroy(box);
      dBodyDestroy(body);
    }
  } remove{sphere, box, body};
  for (int step = 0; step < 5; ++step) {
    PlayerContact.ClearContactFlags();
    world.Step(0.02f);
  }
}

}  // namespace

void FuzzInput(const uint8_t* data, size_t size) {
  OdeStartup();
  FuzzWriteFile("FUZZ.MSH", data, size);
  PHYSICS_WORLD world;
  MeshGeom mesh;
  MeshGeomBuilder builder;
  if (builder.Load(mesh, world.GetGroundSpace(), "fuzz")) RideOver(world, mesh);
}
