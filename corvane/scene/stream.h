#pragma once
// Model-bank streaming: the geometry of meshes and the pictures of textures
// of a streaming bank are loaded on demand by a loader thread, and the least
// recently used ones are evicted to stay within a memory budget. A streaming
// bank keeps its file open and creates its meshes and textures empty; the
// scene requests what lies under the camera every frame.
//
// Every entity and texture that is used receives the use counter's value
// (its stamp); the counter's values at the last four frame ends tell what
// was used in the last two frames, which is never evicted. When the budget
// is exceeded and nothing is old enough to evict, the item is loaded over
// budget rather than waiting.
//
// The loader never reads the engine's global tables, which the main thread
// may grow (and so move) at any time: when a bank is added, once its
// entities and textures exist, the streamer keeps its own list of them.
// Every MUTEX is the engine's one recursive lock, which the device's code
// takes too (every allocation does): the loader holds it only for short
// steps that call no device, among them its reads of a bank's file, which
// the file system's closing waits for (a fatal error on the main thread
// closes every file). Two locks of the streamer's own are held across
// device calls: the resident lock, by the renderer while it draws a
// streamed mesh and by the loader while it fills or evicts a mesh or a
// texture; and the read buffer's lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/mutex.h"
#include "corvane/foundation/thread.h"

class ENTITY;
class ENTITY_BANK;
class FILE_HANDLE;
class INSTANCE;
class TEXTURE;

// The use counter, shared with the loader thread.
extern std::atomic<uint64_t> StreamUseCounter;

// Last-use stamps of entities and textures are read and written from both
// threads.
uint64_t LastUse(const uint64_t& stamp);
void Stamp(uint64_t& stamp);

class STREAM {
 public:
  static constexpr int32_t kBudget = 0x500000;

  uint32_t buffer_size = 0;
  uint8_t* buffer = nullptr;  // the shared read buffer
  std::atomic<int32_t> mesh_bytes{0};
  std::atomic<int32_t> texture_bytes{0};
  int32_t budget = kBudget;
  MUTEX stamp_lock;
  uint64_t frame_stamps[4] = {0, 0, 0, 0};  // newest first
  std::mutex buffer_lock;
  MUTEX bank_lock;
  STRUCT_ARRAY<ENTITY_BANK*> banks;
  MUTEX mesh_lock;
  STRUCT_ARRAY<int32_t> mesh_queue;
  MUTEX texture_lock;
  STRUCT_ARRAY<int32_t> texture_queue;
  std::atomic<int32_t> over_budget_loads{0};  // items loaded with nothing to evict
  std::recursive_mutex resident_lock;  // what is drawn against what the loader fills or evicts
  MUTEX file_lock;  // held for each read of a bank's file: the file system's own lock

  STREAM();
  ~STREAM();
  STREAM(const STREAM&) = delete;
  STREAM& operator=(const STREAM&) = delete;

  // Called once the bank's entities and textures exist (at the end of
  // ENTITY_BANK::Init): the loader serves only what exists. Starts the
  // loader thread, again when it ended on an error.
  void AddBank(ENTITY_BANK* bank);
  void RemoveBank(ENTITY_BANK* bank);
  void Release();
  void NewFrame();
  void RequestEntity(int32_t entity_index);
  void RequestTexture(int32_t texture_slot);
  void RequestInstance(INSTANCE* instance);
  uint8_t* LockBuffer(uint32_t bytes);
  void UnlockBuffer();
  // One loader step; true when there was nothing to do.
  bool Update();
  void Run();
  // Evicts the least recently used item of the first bank that was not
  // used in the last two frames; false when there is none.
  bool Unload();

  // Starts the loader thread (AddBank does); tests step Update themselves.
  bool ThreadRunning() const;
  // Whether a streaming bank is being served.
  bool Active() const { return active_.load(); }

 private:
  // What the loader knows of one bank, taken on the main thread when the
  // bank is added: its file and its entities and first-card textures.
  struct BANK_VIEW {
    ENTITY_BANK* bank = nullptr;
    FILE_HANDLE* file = nullptr;
    std::atomic<bool> file_closed{false};  // by a fatal error: nothing more is read
    int32_t first_entity = 0;
    std::vector<ENTITY*> entities;
    int32_t first_texture = 0;
    std::vector<TEXTURE*> textures;
  };
  // The bank holding an entity index or texture slot, with the item; the
  // caller holds the bank lock.
  BANK_VIEW* ViewOfEntity(int32_t entity_index, ENTITY** entity);
  BANK_VIEW* ViewOfTexture(int32_t texture_slot, TEXTURE** texture);
  void StartThread();

  class LOADER : public THREAD {
   public:
    explicit LOADER(STREAM& owner) : stream(owner) {}
    ~LOADER() override { Join(); }
    void Run() override { stream.Run(); }
    STREAM& stream;
  };

  bool TakeMeshCandidate(int32_t* entity_index);
  bool TakeTextureCandidate(int32_t* texture_slot);
  void MakeRoom();
  void StopThread();

  LOADER* loader_ = nullptr;
  bool thread_enabled_ = true;
  // One per bank, under the bank lock. A view stays where it is until its
  // bank is removed, which stops the loader first.
  std::vector<std::unique_ptr<BANK_VIEW>> views_;
  std::atomic<bool> active_{false};

 public:
  // Off: AddBank does not start the thread (for stepping Update in tests).
  void EnableThread(bool enabled) { thread_enabled_ = enabled; }
};

extern STREAM Stream;

// Holds a MUTEX for a scope.
class MUTEX_HOLD {
 public:
  explicit MUTEX_HOLD(MUTEX& mutex) : mutex_(mutex) { mutex_.Lock(-1.0f); }
  ~MUTEX_HOLD() { mutex_.Unlock(); }
  MUTEX_HOLD(const MUTEX_HOLD&) = delete;
  MUTEX_HOLD& operator=(const MUTEX_HOLD&) = delete;

 private:
  MUTEX& mutex_;
};

// A texture on the first video card counts as loaded when its Direct3D
// texture table holds a first texture.
bool TextureIsLoaded(const TEXTURE* texture);
