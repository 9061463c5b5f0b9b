#include "game/world/mesh_cache_reader.h"

#include <cstdio>

#include "corvane/foundation/error.h"

MESH_CACHE_READER::MESH_CACHE_READER(const char* level_name) {
  std::snprintf(level_name_, sizeof level_name_, "%s", level_name ? level_name : "");
  Start(0);
}

MESH_CACHE_READER::~MESH_CACHE_READER() { StopAndJoin(); }

void MESH_CACHE_READER::Run() {
  // A fatal error names the level's bank, as the mesh built from it would.
  char bank[kPathSize + 8];
  std::snprintf(bank, sizeof bank, "%s.3df", level_name_);
  ERROR_FILE_SCOPE reading(bank);
  // The physics library's per-thread data, given back however the body ends.
  struct ODE_THREAD_DATA {
    ODE_THREAD_DATA() { dAllocateODEDataForThread(dAllocateMaskAll); }
    ~ODE_THREAD_DATA() { dCleanupODEAllDataForThread(); }
  } ode_data;
  MeshGeomBuilder builder;
  if (builder.Read(level_name_)) {
    builder.MoveTablesTo(read_);
    read_.BuildData();
    held_ = true;
  }
}

bool MESH_CACHE_READER::Finish(MeshGeom& mesh, dSpaceID space) {
  Join();
  RethrowThreadError();
  mesh.Release();
  if (!held_) return false;
  mesh.TakeOver(read_);
  mesh.AddGroundGeom(space);
  held_ = false;
  return true;
}
