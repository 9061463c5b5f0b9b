#include "game/world/mesh_cache_read.h"

#include <cstdio>

MESH_CACHE_READ::MESH_CACHE_READ(const char* level_name) {
  std::snprintf(level_name_, sizeof level_name_, "%s", level_name);
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s.msh", level_name);
  // Without a cache file, or a bank read whole, Take reads as a load always
  // did (the bank's faults told as they always were).
  if (!ReadLevelCacheFile(path, file_) || !ReadLevelBankQuietly(level_name, bank_)) {
    file_.clear();
    bank_.clear();
    return;
  }
  Start(0);
  started_ = true;
}

MESH_CACHE_READ::~MESH_CACHE_READ() { StopAndJoin(); }

void MESH_CACHE_READ::Run() {
  try {
    stamp_ = StampOfBytes(bank_.data(), bank_.size());
    std::vector<uint8_t> records;
    if (!OpenLevelCache(file_, kMeshCacheTag, stamp_, records)) return;
    MeshGeomBuilder builder;
    if (!builder.Decode(records, mesh_)) return;
    mesh_.BuildData();
    held_ = true;
  } catch (const char* message) {
    // The text lives in this thread's own buffer: it is copied before the
    // thread ends.
    std::snprintf(fault_, sizeof fault_, "%s", message ? message : "");
    failed_ = true;
  }
}

bool MESH_CACHE_READ::Take(MeshGeom& mesh, dSpaceID space) {
  mesh.Release();
  if (taken_) return false;
  taken_ = true;
  if (!started_) return MeshGeomBuilder().Load(mesh, space, level_name_);
  Join();
  if (failed_) ErrorAsItStands(fault_);
  RememberStampOfLevel(level_name_, stamp_);
  if (!held_) return false;
  mesh.TakeTablesOf(mesh_);
  mesh.AddGeom(space);
  return true;
}
