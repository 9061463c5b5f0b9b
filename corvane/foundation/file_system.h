#pragma once
// The engine's file access: an ordered list of search paths (folders and
// packed archives) and five open-handle slots. Reads find their file through
// the search paths; writes use the name as given (relative to the current
// folder). A failed disk operation goes to the file-error callback, or is
// fatal when none is in force.
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/file_handle.h"
#include "corvane/foundation/file_path.h"

using FileErrorCallback = void (*)();

class FILE_SYSTEM {
 public:
  static constexpr int kHandleSlots = 5;
  // Passes over the search paths before a file counts as missing.
  static constexpr int kSearchPasses = 10;

  ARRAY<FILE_PATH> paths;
  FILE_HANDLE* handles[kHandleSlots] = {};

  FILE_SYSTEM();
  ~FILE_SYSTEM();
  FILE_SYSTEM(const FILE_SYSTEM&) = delete;
  FILE_SYSTEM& operator=(const FILE_SYSTEM&) = delete;

  // A folder, or a ".ovk" archive with an optional folder inside it
  // ("data\pack.ovk\levels"); '/' and '\' both separate.
  void AddPath(const char* path);
  void RemovePath(const char* path);
  void ClearPaths();

  FILE_PATH* Find(const char* name, bool wait);
  bool Exists(const char* name);
  int32_t GetSize(const char* name);
  // The whole file into buffer (GetSize bytes), or into a new block from
  // Malloc that the caller frees when buffer is null.
  void* Load(const char* name, void* buffer);

  // A handle in a free slot, or null when the file cannot be opened for writing.
  FILE_HANDLE* Open(const char* name, int32_t mode);
  void Close(FILE_HANDLE* handle);
  void CloseAll();
  // Whether the handle is in one of the slots (still open).
  bool IsOpen(const FILE_HANDLE* handle);
  // Whether one of the five slots is empty, so an open can take it.
  bool HasFreeSlot();

 private:
  // The first empty slot, or -1; the caller holds the lock.
  int FreeSlot() const;

 public:

  // The program-wide callback (the game's file-error screen).
  void SetErrorCallback(FileErrorCallback callback);
  FileErrorCallback GetErrorCallback() const;
};

// The one global file system. It registers its CloseAll with Error when first used.
FILE_SYSTEM& FileSystem();

// Registers the global file system's CloseAll with Error again, after code
// (a test) that replaced the hook.
void InstallFileSystemErrorHook();

// The callback in force on the calling thread: its own override when one is
// set, else the program-wide callback.
FileErrorCallback CurrentFileErrorCallback();

// Replaces the file-error callback on the calling thread only while it lives;
// the sound worker silences errors of its streaming reads this way without
// hiding another thread's errors.
class FILE_ERROR_CALLBACK_OVERRIDE {
 public:
  explicit FILE_ERROR_CALLBACK_OVERRIDE(FileErrorCallback callback);
  ~FILE_ERROR_CALLBACK_OVERRIDE();
  FILE_ERROR_CALLBACK_OVERRIDE(const FILE_ERROR_CALLBACK_OVERRIDE&) = delete;
  FILE_ERROR_CALLBACK_OVERRIDE& operator=(const FILE_ERROR_CALLBACK_OVERRIDE&) = delete;

 private:
  FileErrorCallback previous_;
  bool had_previous_;
};
