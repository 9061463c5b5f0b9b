// Collision-mesh caches (.msh): a cache that is not sound is rebuilt, never
// trusted; a sound one becomes a physics mesh.
#include <ode/ode.h>

#include <cstring>

#include "game/mesh_geom.h"
#include "game/ode_hooks.h"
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
  // The stamp of a level without a model bank, as "fuzz" is.
  const Bytes stamp = BYTE_WRITER().Text("LVL1").U32(0).U32(0).Get();
  return {cache.Append(stamp).Get(), BYTE_WRITER().U32(0).U32(0).Append(stamp).Get()};
}

void FuzzInput(const uint8_t* data, size_t size) {
  OdeStartup();
  FuzzWriteFile("FUZZ.MSH", data, size);
  dSpaceID space = dHashSpaceCreate(nullptr);
  {
    MeshGeom mesh;
    MeshGeomBuilder builder;
    if (builder.Load(mesh, space, "fuzz")) {
      VECTOR4 hit, normal;
      mesh.RayCast(VECTOR4(0.2f, 5, 0.2f), VECTOR4(0.2f, -5, 0.2f), hit, normal);
    }
  }
  dSpaceDestroy(space);
}
