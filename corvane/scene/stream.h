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
#include <atomic>
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/mutex.h"
#include "corvane/foundation/thread.h"

class ENTITY;
class ENTITY_BANK;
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
  MUTEX buffer_lock;
  MUTEX bank_lock;
  STRUCT_ARRAY<ENTITY_BANK*> banks;
  MUTEX mesh_lock;
  STRUCT_ARRAY<int32_t> mesh_queue;
  MUTEX texture_lock;
  STRUCT_ARRAY<int32_t> texture_queue;
  std::atomic<int32_t> over_budget_loads{0};  // items loaded with nothing to evict

  STREAM();
  ~STREAM();
  STREAM(const STREAM&) = delete;
  STREAM& operator=(const STREAM&) = delete;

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

 private:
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

 public:
  // Off: AddBank does not start the thread (for stepping Update in tests).
  void EnableThread(bool enabled) { thread_enabled_ = enabled; }
};

extern STREAM Stream;

// A texture on the first video card counts as loaded when its Direct3D
// texture table holds a first texture.
bool TextureIsLoaded(const TEXTURE* texture);
