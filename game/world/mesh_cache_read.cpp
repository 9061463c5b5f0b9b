#include "game/world/mesh_cache_read.h"

#include <cstdio>

MESH_CACHE_READ::MESH_CACHE_READ(const char* level_name) {
  std::snprintf(level_name_, sizeof level_name_, "%s", level_name);
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s.msh", level_name);
  // Without a cache file Take reads as a load always did.
  if (!ReadLevelCacheFile(path, file_)) return;
  // The records are decoded and built on while the bank is read for the
  // seal's stamp: a cache the seal then refuses is let go.
  Start(0);
  started_ = true;
  try {
    bank_read_ = ReadLevelBankQuietly(level_name, bank_);
  } catch (...) {
    // No destructor runs after a throw from here: the thread is let go now.
    stamped_.store(true, std::memory_order_release);
    StopAndJoin();
    throw;
  }
}

MESH_CACHE_READ::~MESH_CACHE_READ() {
  // A read never taken: the thread checks no seal.
  if (!stamped_.load(std::memory_order_relaxed)) stamped_.store(true, std::memory_order_release);
  StopAndJoin();
}

void MESH_CACHE_READ::StampBank() {
  if (!started_ || stamped_.load(std::memory_order_relaxed)) return;
  if (bank_read_) stamp_ = StampOfBytes(bank_.data(), bank_.size());
  stamped_.store(true, std::memory_order_release);
}

void MESH_CACHE_READ::Run() {
  try {
    MeshGeomBuilder builder;
    const bool decoded = builder.Decode(file_.data(), file_.size() - kLevelCacheSealBytes, mesh_);
    if (decoded) mesh_.BuildData();
    while (!stamped_.load(std::memory_order_acquire)) THREAD::Sleep(0.001f);
    held_ = decoded && bank_read_ && stamp_.size != 0 && LevelCacheSealHolds(file_, kMeshCacheTag, stamp_);
    // Checked: the file's memory goes back.
    std::vector<uint8_t>().swap(file_);
    if (!held_) mesh_.Release();
  } catch (const char* message) {
    // The text lives in this thread's own buffer: it is copied before the
    // thread ends.
    std::snprintf(fault_, sizeof fault_, "%s", message ? message : "");
    failed_ = true;
  }
}

void MESH_CACHE_READ::ReleaseBank() {
  StampBank();
  bank_released_ = true;
  std::vector<uint8_t>().swap(bank_);
}

bool MESH_CACHE_READ::Take(MeshGeom& mesh, dSpaceID space) {
  mesh.Release();
  if (taken_) return false;
  taken_ = true;
  if (!started_) return MeshGeomBuilder().Load(mesh, space, level_name_);
  StampBank();
  Join();
  if (failed_) ErrorAsItStands(fault_);
  // Without the bank read whole, the cache is read as a load always did
  // (the bank's faults told as they always were).
  if (!bank_read_) return MeshGeomBuilder().Load(mesh, space, level_name_);
  RememberStampOfLevel(level_name_, stamp_);
  if (!held_) return false;
  mesh.TakeTablesOf(mesh_);
  mesh.AddGeom(space);
  return true;
}
