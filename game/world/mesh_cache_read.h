#pragma once
// A level's collision-mesh cache read beside the level's other loading. The
// cache file and the level's bank (for the seal's stamp) are read when it is
// made, on the loader's thread: file reads stay there (a fatal error closes
// every file at once). The records' decoding and checks, the physics
// library's tables over them (the longest part of a level's load) and the
// seal's check are made on a thread of its own, which starts on the records
// while the bank is still being read; the bank's stamp is made on the
// loader's thread (ReleaseBank, else Take), which then gives the bank's
// bytes back, and the thread gives the file's bytes back once the seal is
// checked; tables the seal refuses are let go. Take waits for the thread.
// Where either file cannot be read whole, Take reads the cache as
// MeshGeomBuilder::Load does.
#include <ode/ode.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "corvane/foundation/error.h"
#include "corvane/foundation/file_path.h"
#include "corvane/foundation/thread.h"
#include "game/world/level_cache.h"
#include "game/world/mesh_geom.h"

class MESH_CACHE_READ : private THREAD {
 public:
  explicit MESH_CACHE_READ(const char* level_name);
  ~MESH_CACHE_READ() override;
  MESH_CACHE_READ(const MESH_CACHE_READ&) = delete;
  MESH_CACHE_READ& operator=(const MESH_CACHE_READ&) = delete;

  // Waits for the thread. True and the mesh whole, its geom in the space,
  // when the cache holds for the level; false and the mesh released when it
  // is to be rebuilt (and on any call after the first). The level's stamp
  // goes to the open stamp scope. A fatal error of the thread is raised
  // here.
  bool Take(MeshGeom& mesh, dSpaceID space);

  // The level's bank as read for the stamp, whole, for the bank's own load
  // (one read of the file, not two); null when it was not read whole. The
  // bytes live as long as this object and are never changed.
  const std::vector<uint8_t>* BankBytes() const { return bank_read_ && !bank_released_ ? &bank_ : nullptr; }
  // Stamps the bank's bytes for the thread's check of the seal, then gives
  // them back, for a load that needs them no more; BankBytes is null after.
  void ReleaseBank();

 private:
  void Run() override;
  // Makes the stamp and hands it to the thread (once).
  void StampBank();

  char level_name_[kPathSize] = {};
  std::vector<uint8_t> file_, bank_;
  bool started_ = false, taken_ = false;
  // Whether the bank's bytes were read whole, and given back.
  bool bank_read_ = false;
  bool bank_released_ = false;
  // The bank's stamp, written on the loader's thread before stamped_ is
  // set; the thread reads both once it is. Set without a stamp when the
  // read is let go.
  LEVEL_STAMP stamp_;
  std::atomic<bool> stamped_{false};
  MeshGeom mesh_;
  bool held_ = false, failed_ = false;
  char fault_[kErrorMessageSize] = {};
};
