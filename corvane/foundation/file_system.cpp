#include "corvane/foundation/file_system.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/foundation/memory_profiler.h"
#include "corvane/foundation/packed_archive.h"

namespace {

// The program-wide callback; each thread may override it for itself.
std::atomic<FileErrorCallback> g_error_callback{nullptr};
thread_local FileErrorCallback t_override = nullptr;
thread_local bool t_has_override = false;

// Guards the handle slots, the search list and each search path's remembered
// file, which the main thread and the sound worker share.
using EngineLock = std::lock_guard<std::recursive_timed_mutex>;

FILE_SYSTEM* g_global_file_system = nullptr;

// A block from Malloc that is freed unless it is kept: a fatal error while
// it is filled unwinds without leaking it.
class BlockOwner {
 public:
  BlockOwner(void* block, const char* tag) : block_(block), tag_(tag) {}
  ~BlockOwner() { Free(block_, __FILE__, tag_, __LINE__); }
  BlockOwner(const BlockOwner&) = delete;
  BlockOwner& operator=(const BlockOwner&) = delete;
  void* Get() const { return block_; }
  void* Keep() {
    void* kept = block_;
    block_ = nullptr;
    return kept;
  }

 private:
  void* block_;
  const char* tag_;
};

// A disk file a search found, copied out of its path (whose remembered
// file another search may change) so it can be read without the lock.
struct DISK_FILE {
  char full_name[kPathSize] = {};
  int32_t size = -1;

  static DISK_FILE Of(const PATH_DISK* path) {
    DISK_FILE file;
    std::memcpy(file.full_name, path->full_name, sizeof(file.full_name));
    file.size = path->size;
    return file;
  }
  int32_t Read(void* buffer) const { return PATH_DISK::ReadWhole(full_name, size, buffer); }
};

void CloseAllGlobalFiles() {
  if (g_global_file_system) g_global_file_system->CloseAll();
}

bool IsSeparator(char c) { return c == '\\'; }

std::string WithBackslashes(const char* path) {
  std::string text(path);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

bool EqualsIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
    const char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

// Looks for a ".ovk" component in a path: the archive part (up to and with the
// ".ovk" component) and the folder after it. Each step moves to the parent
// folder and strictly shortens the text, so the search always ends.
bool FindArchive(const std::string& path, std::string& archive, std::string& prefix) {
  std::string current = path;
  while (!current.empty() && current != "\\") {
    char drive[kPathSize], folder[kPathSize], extension[kPathSize];
    SplitPath(current.c_str(), drive, folder, nullptr, extension);
    if (EqualsIgnoringCase(extension, ".ovk")) {
      archive = current;
      size_t start = current.size();
      while (start < path.size() && IsSeparator(path[start])) ++start;
      size_t end = path.size();
      while (end > start && IsSeparator(path[end - 1])) --end;
      prefix = path.substr(start, end - start);
      return true;
    }
    std::string parent = std::string(drive) + folder;
    while (!parent.empty() && IsSeparator(parent.back())) parent.pop_back();
    if (parent.size() >= current.size()) break;
    current = parent;
  }
  return false;
}

}  // namespace

FileErrorCallback CurrentFileErrorCallback() { return t_has_override ? t_override : g_error_callback.load(); }

FILE_ERROR_CALLBACK_OVERRIDE::FILE_ERROR_CALLBACK_OVERRIDE(FileErrorCallback callback)
    : previous_(t_override), had_previous_(t_has_override) {
  t_override = callback;
  t_has_override = true;
}

FILE_ERROR_CALLBACK_OVERRIDE::~FILE_ERROR_CALLBACK_OVERRIDE() {
  t_override = previous_;
  t_has_override = had_previous_;
}

FILE_SYSTEM& FileSystem() {
  static FILE_SYSTEM file_system;
  static const bool registered = [] {
    g_global_file_system = &file_system;
    InstallFileSystemErrorHook();
    return true;
  }();
  (void)registered;
  return file_system;
}

void InstallFileSystemErrorHook() { SetErrorCloseAllFilesHook(CloseAllGlobalFiles); }

FILE_SYSTEM::FILE_SYSTEM() { paths.SetName("FILE_SYSTEM::Path"); }

FILE_SYSTEM::~FILE_SYSTEM() {
  if (g_global_file_system == this) {
    SetErrorCloseAllFilesHook(nullptr);
    g_global_file_system = nullptr;
  }
  // Paths first: an archive path gives its handle back through Close.
  ClearPaths();
  for (FILE_HANDLE*& handle : handles) {
    delete handle;
    handle = nullptr;
  }
}

void FILE_SYSTEM::SetErrorCallback(FileErrorCallback callback) { g_error_callback.store(callback); }

FileErrorCallback FILE_SYSTEM::GetErrorCallback() const { return g_error_callback.load(); }

void FILE_SYSTEM::AddPath(const char* path) {
  EngineLock guard(MemoryLock());  // taken first: the profiler's pool stack is not locked itself
  MEMORY_POOL_SCOPE pool("FileSystem");
  if (std::strlen(path) > static_cast<size_t>(kPathSize - 1)) {
    Error("FILE_SYSTEM::AddPath - Path too long (%.64s...)", path);
  }
  std::string archive, prefix;
  FILE_PATH* added;
  if (FindArchive(WithBackslashes(path), archive, prefix)) {
    added = TRACKED_NEW("FILE_SYSTEM::AddPath") PATH_CVX(archive.c_str(), prefix.c_str());
  } else {
    added = TRACKED_NEW("FILE_SYSTEM::AddPath") PATH_DISK(path);
  }
  paths.AddItem(added);
}

void FILE_SYSTEM::RemovePath(const char* path) {
  EngineLock guard(MemoryLock());
  for (int32_t i = paths.Count() - 1; i >= 0; --i) {
    if (SamePathName(paths[i]->name, path)) paths.RemoveAt(static_cast<uint32_t>(i));
  }
}

void FILE_SYSTEM::ClearPaths() {
  EngineLock guard(MemoryLock());
  paths.Reset();
}

FILE_PATH* FILE_SYSTEM::Find(const char* name, bool /*wait*/) {
  // A waiting search makes the same bounded number of passes: a file that
  // never comes must end in the caller's not-found message, not a hang.
  EngineLock guard(MemoryLock());
  for (int pass = 0; pass < kSearchPasses; ++pass) {
    for (int32_t i = 0; i < paths.Count(); ++i) {
      if (paths[i]->Exists(name)) return paths[i];
    }
  }
  return nullptr;
}

bool FILE_SYSTEM::Exists(const char* name) { return Find(name, false) != nullptr; }

int32_t FILE_SYSTEM::GetSize(const char* name) {
  EngineLock guard(MemoryLock());
  FILE_PATH* path = Find(name, true);
  if (!path) Error("FILE_SYSTEM::GetSize - File %s not found\n", name);
  return path->GetSize();
}

void* FILE_SYSTEM::Load(const char* name, void* buffer) {
  DISK_FILE found;
  {
    EngineLock guard(MemoryLock());
    FILE_PATH* path = Find(name, true);
    if (!path) Error("FILE_SYSTEM::Load - File %s not found\n", name);
    const int32_t size = path->GetSize();
    if (!path->IsDisk()) {
      // An archive entry is read from the archive's one shared handle: the
      // lock stays held for that read.
      if (buffer) {
        if (path->Read(buffer) != size) Error("FILE_SYSTEM::Load - Unable to read file %s\n", name);
        return buffer;
      }
      BlockOwner block(Malloc(size, __FILE__, "FILE_SYSTEM::Load", __LINE__), "FILE_SYSTEM::Load");
      if (!block.Get()) Error("FILE_SYSTEM::Load - Unable to allocate memory for file %s", name);
      if (path->Read(block.Get()) != size) Error("FILE_SYSTEM::Load - Unable to read file %s\n", name);
      return block.Keep();
    }
    found = DISK_FILE::Of(static_cast<PATH_DISK*>(path));
  }
  // A disk file is read without the engine lock: memory and the sound queue
  // stay free for the other threads while the disk works.
  if (buffer) {
    if (found.Read(buffer) != found.size) Error("FILE_SYSTEM::Load - Unable to read file %s\n", name);
    return buffer;
  }
  BlockOwner block(Malloc(found.size, __FILE__, "FILE_SYSTEM::Load", __LINE__), "FILE_SYSTEM::Load");
  if (!block.Get()) Error("FILE_SYSTEM::Load - Unable to allocate memory for file %s", name);
  if (found.Read(block.Get()) != found.size) Error("FILE_SYSTEM::Load - Unable to read file %s\n", name);
  return block.Keep();
}

FILE_HANDLE* FILE_SYSTEM::Open(const char* name, int32_t mode) {
  DISK_FILE found;
  {
    EngineLock guard(MemoryLock());  // taken first: the profiler's pool stack is not locked itself
    MEMORY_POOL_SCOPE pool("FileSystem");
    const int slot = FreeSlot();
    if (slot < 0) Error("FILE_SYSTEM::Open - No free file handle for %s (%d open)", name, kHandleSlots);

    if (IsWriteMode(mode)) {
      FILE_HANDLE* handle;
      if (IsMemoryMode(mode)) {
        handle = TRACKED_NEW("FILE_SYSTEM::Open") FILE_HANDLE_MEM();
      } else {
        handle = TRACKED_NEW("FILE_SYSTEM::Open") FILE_HANDLE_DISK();
      }
      if (!handle->Open(name, mode)) {
        delete handle;
        return nullptr;
      }
      handles[slot] = handle;
      return handle;
    }

    FILE_PATH* path = Find(name, true);
    if (!path) Error("FILE_SYSTEM::Open - File %s not found", name);
    if (!path->IsDisk()) {
      // An archive entry is read whole now, from the archive's shared handle.
      const int32_t size = path->GetSize();
      BlockOwner block(Malloc(size, __FILE__, "FILE_SYSTEM::Open", __LINE__), "FILE_SYSTEM::Open");
      if (path->Read(block.Get()) != size) Error("FILE_SYSTEM::Open - Unable to read file %s", name);
      FILE_HANDLE_MEM* handle = TRACKED_NEW("FILE_SYSTEM::Open") FILE_HANDLE_MEM();
      handle->Adopt(static_cast<uint8_t*>(block.Keep()), size);
      handles[slot] = handle;
      return handle;
    }
    if (!IsMemoryMode(mode)) {
      FILE_HANDLE_DISK* handle = TRACKED_NEW("FILE_SYSTEM::Open") FILE_HANDLE_DISK();
      if (!handle->Open(static_cast<PATH_DISK*>(path)->full_name, mode)) {
        delete handle;
        return nullptr;
      }
      handles[slot] = handle;
      return handle;
    }
    found = DISK_FILE::Of(static_cast<PATH_DISK*>(path));
  }

  // A disk file asked for in memory is read whole without the engine lock,
  // then takes a slot.
  BlockOwner block(Malloc(found.size, __FILE__, "FILE_SYSTEM::Open", __LINE__), "FILE_SYSTEM::Open");
  if (found.Read(block.Get()) != found.size) Error("FILE_SYSTEM::Open - Unable to read file %s", name);
  EngineLock guard(MemoryLock());
  MEMORY_POOL_SCOPE pool("FileSystem");
  const int slot = FreeSlot();  // another thread may have taken the last one meanwhile
  if (slot < 0) Error("FILE_SYSTEM::Open - No free file handle for %s (%d open)", name, kHandleSlots);
  FILE_HANDLE_MEM* handle = TRACKED_NEW("FILE_SYSTEM::Open") FILE_HANDLE_MEM();
  handle->Adopt(static_cast<uint8_t*>(block.Keep()), found.size);
  handles[slot] = handle;
  return handle;
}

int FILE_SYSTEM::FreeSlot() const {
  for (int slot = 0; slot < kHandleSlots; ++slot) {
    if (!handles[slot]) return slot;
  }
  return -1;
}

void FILE_SYSTEM::Close(FILE_HANDLE* handle) {
  if (!handle) return;
  EngineLock guard(MemoryLock());
  for (FILE_HANDLE*& slot : handles) {
    if (slot != handle) continue;
    slot = nullptr;  // emptied first: a failing release may reach CloseAll through Error
    struct DeleteOnExit {
      FILE_HANDLE* handle;
      ~DeleteOnExit() { delete handle; }
    } owner{handle};
    handle->Release();
    return;
  }
}

void FILE_SYSTEM::CloseAll() {
  EngineLock guard(MemoryLock());
  for (FILE_HANDLE* handle : handles) {
    if (handle) Close(handle);
  }
}

bool FILE_SYSTEM::HasFreeSlot() {
  EngineLock guard(MemoryLock());
  return FreeSlot() >= 0;
}

bool FILE_SYSTEM::IsOpen(const FILE_HANDLE* handle) {
  if (!handle) return false;
  EngineLock guard(MemoryLock());
  for (const FILE_HANDLE* slot : handles) {
    if (slot == handle) return true;
  }
  return false;
}
