#include "corvane/scene/stream.h"

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/texture.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"

std::atomic<uint64_t> StreamUseCounter{0};
STREAM Stream;

uint64_t LastUse(const uint64_t& stamp) { return __atomic_load_n(&stamp, __ATOMIC_RELAXED); }

void Stamp(uint64_t& stamp) { __atomic_store_n(&stamp, StreamUseCounter.fetch_add(1), __ATOMIC_RELAXED); }

bool TextureIsLoaded(const TEXTURE* texture) { return texture && texture->textures && texture->textures[0]; }

namespace {

// Holds a MUTEX for a scope.
class LOCK {
 public:
  explicit LOCK(MUTEX& mutex) : mutex_(mutex) { mutex_.Lock(-1.0f); }
  ~LOCK() { mutex_.Unlock(); }
  LOCK(const LOCK&) = delete;
  LOCK& operator=(const LOCK&) = delete;

 private:
  MUTEX& mutex_;
};

TEXTURE* FirstCardTexture(int32_t slot) {
  VIDEO_CARD* card = VideoCards[0];
  if (!card || slot < 0 || slot >= card->textures.Count()) return nullptr;
  return card->textures[slot];
}

bool Queued(const STRUCT_ARRAY<int32_t>& queue, int32_t value) {
  for (int32_t i = 0; i < queue.Count(); ++i) {
    if (queue[i] == value) return true;
  }
  return false;
}

}  // namespace

STREAM::STREAM() = default;

STREAM::~STREAM() {
  Release();
  delete loader_;
  loader_ = nullptr;
}

bool STREAM::ThreadRunning() const { return loader_ && loader_->running.load() && !loader_->finished.load(); }

void STREAM::StopThread() {
  if (!loader_) return;
  loader_->Stop(false);
  loader_->Join();
  delete loader_;
  loader_ = nullptr;
}

void STREAM::AddBank(ENTITY_BANK* bank) {
  {
    LOCK lock(bank_lock);
    StreamUseCounter.store(0);
    {
      LOCK stamps(stamp_lock);
      for (uint64_t& stamp : frame_stamps) stamp = 0;
    }
    banks.Add(bank);
  }
  if (thread_enabled_ && !loader_) {
    loader_ = new LOADER(*this);
    loader_->Start(0);
  }
}

void STREAM::RemoveBank(ENTITY_BANK* bank) {
  int32_t found = -1;
  {
    LOCK lock(bank_lock);
    for (int32_t i = 0; i < banks.Count(); ++i) {
      if (banks[i] == bank) found = i;
    }
  }
  if (found < 0) return;
  StopThread();
  LOCK lock(bank_lock);
  banks.RemoveAt(uint32_t(found));
}

void STREAM::Release() {
  StopThread();
  {
    LOCK lock(bank_lock);
    banks.Reset();
  }
  {
    LOCK lock(mesh_lock);
    mesh_queue.Reset();
  }
  {
    LOCK lock(texture_lock);
    texture_queue.Reset();
  }
  LOCK lock(buffer_lock);
  ::Free(buffer, __FILE__, "STREAM::Release", __LINE__);
  buffer = nullptr;
  buffer_size = 0;
}

void STREAM::NewFrame() {
  LOCK lock(stamp_lock);
  for (int i = 3; i > 0; --i) frame_stamps[i] = frame_stamps[i - 1];
  frame_stamps[0] = StreamUseCounter.load();
}

void STREAM::RequestEntity(int32_t entity_index) {
  {
    LOCK lock(mesh_lock);
    if (!Queued(mesh_queue, entity_index)) mesh_queue.Add(entity_index);
  }
  if (ENTITY* entity = EntityAt(entity_index)) entity->RequestTextures();
}

void STREAM::RequestTexture(int32_t texture_slot) {
  LOCK lock(texture_lock);
  if (!Queued(texture_queue, texture_slot)) texture_queue.Add(texture_slot);
}

void STREAM::RequestInstance(INSTANCE* instance) {
  if (!instance) return;
  for (int32_t i = 0; i < instance->NodeCount(); ++i) {
    if (const PRS* node = instance->Node(i)) RequestEntity(node->entity);
  }
}

uint8_t* STREAM::LockBuffer(uint32_t bytes) {
  buffer_lock.Lock(-1.0f);
  if (bytes > buffer_size) {
    uint8_t* grown = static_cast<uint8_t*>(Realloc(buffer, int32_t(bytes), __FILE__, "STREAM::LockBuffer", __LINE__));
    if (!grown) {
      buffer_lock.Unlock();
      Error("STREAM::LockBuffer - Out of memory");
    }
    buffer = grown;
    buffer_size = bytes;
  }
  return buffer;
}

void STREAM::UnlockBuffer() { buffer_lock.Unlock(); }

bool STREAM::TakeMeshCandidate(int32_t* entity_index) {
  LOCK lock(mesh_lock);
  for (int32_t i = 0; i < mesh_queue.Count();) {
    ENTITY* entity = EntityAt(mesh_queue[i]);
    if (!entity || entity->IsLoaded()) {
      if (entity) Stamp(entity->last_use);
      mesh_queue.RemoveAt(uint32_t(i));
    } else {
      ++i;
    }
  }
  if (mesh_queue.Count() == 0) return false;
  *entity_index = mesh_queue[0];
  mesh_queue.RemoveAt(0);
  return true;
}

bool STREAM::TakeTextureCandidate(int32_t* texture_slot) {
  LOCK lock(texture_lock);
  for (int32_t i = 0; i < texture_queue.Count();) {
    TEXTURE* texture = FirstCardTexture(texture_queue[i]);
    if (!texture || TextureIsLoaded(texture)) {
      if (texture) Stamp(texture->last_use);
      texture_queue.RemoveAt(uint32_t(i));
    } else {
      ++i;
    }
  }
  if (texture_queue.Count() == 0) return false;
  *texture_slot = texture_queue[0];
  texture_queue.RemoveAt(0);
  return true;
}

// Evicts until the loaded bytes fit the budget. When nothing is old enough
// to go, the item is loaded over budget: waiting here would spin until the
// renderer moved on by two frames.
void STREAM::MakeRoom() {
  while (mesh_bytes.load() + texture_bytes.load() > budget) {
    if (!Unload()) {
      ++over_budget_loads;
      return;
    }
  }
}

bool STREAM::Update() {
  ENTITY_BANK* bank = nullptr;
  {
    LOCK lock(bank_lock);
    if (banks.Count() > 0) bank = banks[0];
  }
  if (!bank) {
    LOCK meshes(mesh_lock);
    mesh_queue.Reset();
    LOCK textures(texture_lock);
    texture_queue.Reset();
    return true;
  }
  int32_t entity_index = -1;
  int32_t texture_slot = -1;
  const bool has_mesh = TakeMeshCandidate(&entity_index);
  const bool has_texture = TakeTextureCandidate(&texture_slot);
  ENTITY* entity = has_mesh ? EntityAt(entity_index) : nullptr;
  TEXTURE* texture = has_texture ? FirstCardTexture(texture_slot) : nullptr;
  if (!entity && !texture) return true;
  const bool serve_mesh = entity && (!texture || LastUse(entity->last_use) < LastUse(texture->last_use));
  // The candidate not served goes back to the front of its queue.
  if (serve_mesh && texture) {
    LOCK lock(texture_lock);
    if (!Queued(texture_queue, texture_slot)) {
      texture_queue.Add(texture_slot);
      for (int32_t i = texture_queue.Count() - 1; i > 0; --i) texture_queue[i] = texture_queue[i - 1];
      texture_queue[0] = texture_slot;
    }
  } else if (!serve_mesh && entity) {
    LOCK lock(mesh_lock);
    if (!Queued(mesh_queue, entity_index)) {
      mesh_queue.Add(entity_index);
      for (int32_t i = mesh_queue.Count() - 1; i > 0; --i) mesh_queue[i] = mesh_queue[i - 1];
      mesh_queue[0] = entity_index;
    }
  }
  if (serve_mesh) {
    Stamp(entity->last_use);
    if (entity->IsLoaded()) return false;
    mesh_bytes += entity->memory_size;
    MakeRoom();
    entity->StreamIn(bank->file);
  } else {
    Stamp(texture->last_use);
    if (TextureIsLoaded(texture)) return false;
    texture_bytes += int32_t(texture->data_size);
    MakeRoom();
    texture->StreamIn(bank->file);
  }
  return false;
}

void STREAM::Run() {
  while (!loader_ || !loader_->StopRequested()) {
    if (Update()) {
      if (loader_ && loader_->StopRequested()) break;
      THREAD::Sleep(0.01f);
    }
  }
}

bool STREAM::Unload() {
  ENTITY_BANK* bank = nullptr;
  {
    LOCK lock(bank_lock);
    if (banks.Count() > 0) bank = banks[0];
  }
  if (!bank) return false;
  uint64_t two_frames_back;
  {
    LOCK lock(stamp_lock);
    two_frames_back = frame_stamps[2];
  }
  ENTITY* oldest_mesh = nullptr;
  for (int32_t i = 0; i < bank->entity_count; ++i) {
    ENTITY* entity = EntityAt(bank->first_entity + i);
    if (!entity || entity->type != 0 || !entity->IsLoaded()) continue;
    if (!oldest_mesh || LastUse(entity->last_use) < LastUse(oldest_mesh->last_use)) oldest_mesh = entity;
  }
  TEXTURE* oldest_texture = nullptr;
  for (int32_t i = 0; i < bank->texture_count; ++i) {
    TEXTURE* texture = FirstCardTexture(bank->first_texture + i);
    if (!TextureIsLoaded(texture)) continue;
    if (!oldest_texture || LastUse(texture->last_use) < LastUse(oldest_texture->last_use)) oldest_texture = texture;
  }
  if (oldest_mesh && LastUse(oldest_mesh->last_use) < two_frames_back &&
      (!oldest_texture || LastUse(oldest_mesh->last_use) < LastUse(oldest_texture->last_use))) {
    oldest_mesh->Unload();
    mesh_bytes -= oldest_mesh->memory_size;
    return true;
  }
  if (oldest_texture && LastUse(oldest_texture->last_use) < two_frames_back) {
    oldest_texture->Unload();
    texture_bytes -= int32_t(oldest_texture->data_size);
    return true;
  }
  return false;
}
