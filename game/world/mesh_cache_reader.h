#pragma once
// A level's collision-mesh cache, read, checked and made into the physics
// library's data on a thread of its own while the level's model bank loads
// beside it: the cache depends on nothing the bank makes.
#include <ode/ode.h>

#include "corvane/foundation/file_system.h"
#include "corvane/foundation/thread.h"
#include "game/world/mesh_geom.h"

class MESH_CACHE_READER : public THREAD {
 public:
  // Starts the reading of level_name + ".msh" (as MeshGeomBuilder::Read).
  explicit MESH_CACHE_READER(const char* level_name);
  // Waits for the reading; what was not handed over is freed.
  ~MESH_CACHE_READER() override;
  MESH_CACHE_READER(const MESH_CACHE_READER&) = delete;
  MESH_CACHE_READER& operator=(const MESH_CACHE_READER&) = delete;

  // Waits for the reading and raises here a fatal error it met. When the
  // cache held, the mesh (released first) takes its tables and data, gains
  // its geom in the space, and the result is true; otherwise the mesh is
  // released and the result false, and the caller builds the mesh itself.
  bool Finish(MeshGeom& mesh, dSpaceID space);

 private:
  void Run() override;

  char level_name_[kPathSize];
  MeshGeom read_;
  bool held_ = false;
};
