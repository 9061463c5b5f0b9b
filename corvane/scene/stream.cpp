/*
 * The loader thread serves one streaming item per Update step. It takes requested entity indices
 * and texture slots from two queues, dropping any that are already loaded, and loads whichever
 * candidate has the older stamp. Before the read, it evicts least recently used items until the
 * loaded bytes fit the budget. The main thread adds requests, marks frame ends into frame_stamps
 * and adds or removes banks, whose views hold the entity and texture pointers the loader uses.
 * Whenever a queue lock and the bank lock are both held, the bank lock is taken first, and the
 * resident lock is held across each load and each eviction.
 */
#include "corvane/scene/stream.h"

#include <cstdio>

#include "corvane/foundation/error.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/texture.h"
#include "corvane/render/video_card.h"
#include "corvane/render/video_card_resources.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"

// AddBank resets the counter to zero and clears frame_stamps under the same locks, so frame marks
// and new stamps count from the same start.
std::atomic<uint64_t> StreamUseCounter{0};
STREAM Stream;

uint64_t LastUse(const uint64_t& stamp) { return __atomic_load_n(&stamp, __ATOMIC_RELAXED); }

// fetch_add returns the value before the increment, so consecutive calls write distinct, rising
// stamps; with the counter at 5, two calls write 5 and then 6.
void Stamp(uint64_t& stamp) { __atomic_store_n(&stamp, StreamUseCounter.fetch_add(1), __ATOMIC_RELAXED); }

bool TextureIsLoaded(const TEXTURE* texture) { return texture && texture->textures && texture->textures[0]; }

namespace {

using LOCK = MUTEX_HOLD;

// Every Add to a queue is guarded by this check, so each index appears at most once and a request
// repeated every frame does not grow the queue.
bool Queued(const STRUCT_ARRAY<int32_t>& queue, int32_t value) {
  for (int32_t i = 0; i < queue.Count(); ++i) {
    if (queue[i] == value) return true;
  }
  return false;
}

// Puts a candidate that was not served back at the front of its queue.
void Requeue(MUTEX& lock, STRUCT_ARRAY<int32_t>& queue, int32_t value) {
  // If a newer request already put the value back in the queue, it keeps that place.
  LOCK hold(lock);
  if (Queued(queue, value)) return;
  queue.Add(value);
  // Each element moves up one place, so the order of the rest is kept; [7, 9] with value 4 becomes
  // [7, 9, 4], then [7, 9, 9], then [7, 7, 9], and finally [4, 7, 9].
  for (int32_t i = queue.Count() - 1; i > 0; --i) queue[i] = queue[i - 1];
  queue[0] = value;
}

// The video card's frame end and the graphics shut-down reach the streamer
// through these (the card's layer lies below the scene's).
void NewFrameHook() { Stream.NewFrame(); }
void ReleaseHook() { Stream.Release(); }
// The comma expression registers both hooks during static initialisation; the bool exists only to
// run it.
const bool g_hooks_set = (SetStreamHooks(&NewFrameHook, &ReleaseHook), true);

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
  // Run checks StopRequested only between Update steps, so Join waits for a step in progress to
  // finish before the loader is deleted.
  loader_->Join();
  delete loader_;
  loader_ = nullptr;
}

// A thread that ended on an error (handed to the main thread) is replaced.
void STREAM::StartThread() {
  if (!thread_enabled_) return;
  // A finished loader is joined and deleted so a new one can be created below; a running one is
  // kept.
  if (loader_ && loader_->finished.load()) StopThread();
  if (loader_) return;
  loader_ = new LOADER(*this);
  loader_->Start(0);
}

STREAM::BANK_VIEW* STREAM::ViewOfEntity(int32_t entity_index, ENTITY** entity) {
  for (const std::unique_ptr<BANK_VIEW>& view : views_) {
    // The subtraction is done in 64 bits so that extreme indices cannot overflow; index 105 in a
    // view starting at 100 with 10 entities gives at = 5.
    const int64_t at = int64_t(entity_index) - view->first_entity;
    if (at >= 0 && at < int64_t(view->entities.size())) {
      *entity = view->entities[size_t(at)];
      // A null entity inside a view's range ends the search with no view.
      return *entity ? view.get() : nullptr;
    }
  }
  *entity = nullptr;
  return nullptr;
}

STREAM::BANK_VIEW* STREAM::ViewOfTexture(int32_t texture_slot, TEXTURE** texture) {
  for (const std::unique_ptr<BANK_VIEW>& view : views_) {
    const int64_t at = int64_t(texture_slot) - view->first_texture;
    if (at >= 0 && at < int64_t(view->textures.size())) {
      *texture = view->textures[size_t(at)];
      return *texture ? view.get() : nullptr;
    }
  }
  *texture = nullptr;
  return nullptr;
}

void STREAM::AddBank(ENTITY_BANK* bank) {
  {
    LOCK lock(bank_lock);
    StreamUseCounter.store(0);
    {
      LOCK stamps(stamp_lock);
      for (uint64_t& stamp : frame_stamps) stamp = 0;
    }
    std::unique_ptr<BANK_VIEW> view(new BANK_VIEW);
    view->bank = bank;
    view->file = bank->file;
    view->first_entity = bank->first_entity;
    // Element i stands for entity index first_entity + i, which ViewOfEntity relies on.
    for (int32_t i = 0; i < bank->entity_count; ++i) view->entities.push_back(EntityAt(bank->first_entity + i));
    view->first_texture = bank->first_texture;
    VIDEO_CARD* card = VideoCards[0];
    for (int32_t i = 0; i < bank->texture_count; ++i) {
      const int32_t slot = bank->first_texture + i;
      // With no card, or a slot outside the card's table, null is stored, and the lookups treat
      // that slot as not streamed.
      view->textures.push_back(card && slot >= 0 && slot < card->textures.Count() ? card->textures[slot] : nullptr);
    }
    views_.push_back(std::move(view));
    banks.Add(bank);
    active_.store(true);
  }
  StartThread();
}

void STREAM::RemoveBank(ENTITY_BANK* bank) {
  bool found = false;
  {
    LOCK lock(bank_lock);
    // This first pass only checks membership, so removing an unknown bank leaves the loader
    // running.
    for (int32_t i = 0; i < banks.Count(); ++i) found = found || banks[i] == bank;
  }
  if (!found) return;
  // The loader is stopped before any view is erased because Update keeps raw BANK_VIEW pointers
  // during a step.
  StopThread();
  {
    LOCK lock(bank_lock);
    for (int32_t i = 0; i < banks.Count(); ++i) {
      if (banks[i] == bank) banks.RemoveAt(uint32_t(i));
    }
    for (size_t i = 0; i < views_.size(); ++i) {
      if (views_[i]->bank == bank) views_.erase(views_.begin() + std::ptrdiff_t(i));
    }
    // Once the last view is gone, requests return early and Update empties both queues.
    active_.store(!views_.empty());
  }
  // The other banks are still served.
  if (active_.load()) StartThread();
}

void STREAM::Release() {
  StopThread();
  {
    LOCK lock(bank_lock);
    banks.Reset();
    views_.clear();
    active_.store(false);
  }
  {
    LOCK lock(mesh_lock);
    mesh_queue.Reset();
  }
  {
    LOCK lock(texture_lock);
    texture_queue.Reset();
  }
  // Taking buffer_lock waits for a caller between LockBuffer and UnlockBuffer before the buffer is
  // freed.
  std::lock_guard<std::mutex> lock(buffer_lock);
  ::Free(buffer, __FILE__, "STREAM::Release", __LINE__);
  buffer = nullptr;
  buffer_size = 0;
}

void STREAM::NewFrame() {
  LOCK lock(stamp_lock);
  // The four marks shift by one and the oldest is dropped; [30, 20, 10, 5] with the counter at 42
  // becomes [42, 30, 20, 10].
  for (int i = 3; i > 0; --i) frame_stamps[i] = frame_stamps[i - 1];
  frame_stamps[0] = StreamUseCounter.load();
}

// Only entities and textures of a streaming bank are queued: the scene asks
// for every grid cell it draws, streamed or not, every frame.
void STREAM::RequestEntity(int32_t entity_index) {
  if (!active_.load()) return;
  ENTITY* entity = nullptr;
  {
    LOCK lock(bank_lock);
    // Indices outside every streaming bank, or whose entity is null, are dropped here.
    if (!ViewOfEntity(entity_index, &entity)) return;
  }
  {
    LOCK lock(mesh_lock);
    if (!Queued(mesh_queue, entity_index)) mesh_queue.Add(entity_index);
  }
  // The entity's textures are requested after both locks are released.
  entity->RequestTextures();
}

void STREAM::RequestTexture(int32_t texture_slot) {
  if (!active_.load()) return;
  TEXTURE* texture = nullptr;
  {
    LOCK lock(bank_lock);
    if (!ViewOfTexture(texture_slot, &texture)) return;
  }
  LOCK lock(texture_lock);
  if (!Queued(texture_queue, texture_slot)) texture_queue.Add(texture_slot);
}

void STREAM::RequestInstance(INSTANCE* instance) {
  if (!instance || !active_.load()) return;
  for (int32_t i = 0; i < instance->NodeCount(); ++i) {
    // Null nodes are skipped; RequestEntity filters out entities that are not streamed.
    if (const PRS* node = instance->Node(i)) RequestEntity(node->entity);
  }
}

// On success this returns with buffer_lock still held, and the caller must call UnlockBuffer. The
// buffer only grows, so smaller requests reuse it. On failure the lock is released before the
// fatal error.
uint8_t* STREAM::LockBuffer(uint32_t bytes) {
  buffer_lock.lock();
  if (bytes > buffer_size) {
    uint8_t* grown = static_cast<uint8_t*>(Realloc(buffer, int32_t(bytes), __FILE__, "STREAM::LockBuffer", __LINE__));
    if (!grown) {
      buffer_lock.unlock();
      Error("STREAM::LockBuffer - Out of memory");
    }
    buffer = grown;
    buffer_size = bytes;
  }
  return buffer;
}

void STREAM::UnlockBuffer() { buffer_lock.unlock(); }

bool STREAM::TakeMeshCandidate(int32_t* entity_index) {
  LOCK banks_held(bank_lock);
  LOCK lock(mesh_lock);
  for (int32_t i = 0; i < mesh_queue.Count();) {
    ENTITY* entity = nullptr;
    // Each entry that is loaded or has no entity is removed, and a loaded one is stamped, so a
    // still-requested item counts as used. For [3, 8, 5] with 8 loaded, 3 is returned and [5]
    // remains.
    ViewOfEntity(mesh_queue[i], &entity);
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
  LOCK banks_held(bank_lock);
  LOCK lock(texture_lock);
  for (int32_t i = 0; i < texture_queue.Count();) {
    TEXTURE* texture = nullptr;
    // Same pruning as for meshes: the texture stamp is refreshed for loaded slots, and entries
    // that are loaded or missing are dropped.
    ViewOfTexture(texture_queue[i], &texture);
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
      // Each Unload frees one item; the loop stops as soon as the total fits.
      ++over_budget_loads;
      return;
    }
  }
}

bool STREAM::Update() {
  // With no streaming bank, pending requests are discarded and the step reports idle, so Run
  // sleeps.
  if (!active_.load()) {
    LOCK meshes(mesh_lock);
    mesh_queue.Reset();
    LOCK textures(texture_lock);
    texture_queue.Reset();
    return true;
  }
  int32_t entity_index = -1;
  int32_t texture_slot = -1;
  // Both takes remove their candidate; the one not served is put back at the front by Requeue.
  const bool has_mesh = TakeMeshCandidate(&entity_index);
  const bool has_texture = TakeTextureCandidate(&texture_slot);
  ENTITY* entity = nullptr;
  TEXTURE* texture = nullptr;
  BANK_VIEW* mesh_view = nullptr;
  BANK_VIEW* texture_view = nullptr;
  {
    LOCK banks_held(bank_lock);
    if (has_mesh) mesh_view = ViewOfEntity(entity_index, &entity);
    if (has_texture) texture_view = ViewOfTexture(texture_slot, &texture);
  }
  if (!mesh_view && !texture_view) return true;
  // The mesh wins when there is no texture or its stamp is strictly older, so ties go to the
  // texture; an entity stamped 12 against a texture stamped 15 serves the mesh and requeues the
  // texture slot.
  const bool serve_mesh = mesh_view && (!texture_view || LastUse(entity->last_use) < LastUse(texture->last_use));
  if (serve_mesh && texture_view) Requeue(texture_lock, texture_queue, texture_slot);
  if (!serve_mesh && mesh_view) Requeue(mesh_lock, mesh_queue, entity_index);
  BANK_VIEW& view = serve_mesh ? *mesh_view : *texture_view;
  // The chosen candidate was already removed, so once its bank's file is marked closed it is
  // dropped without a read.
  if (view.file_closed.load()) return false;
  // Held to the end of the step: the renderer draws nothing streamed.
  std::lock_guard<std::recursive_mutex> resident(resident_lock);
  auto loaded = [&] { return serve_mesh ? entity->IsLoaded() : TextureIsLoaded(texture); };
  // Stamping first makes the item the newest, so the evictions that follow pick older items.
  Stamp(serve_mesh ? entity->last_use : texture->last_use);
  // The item may have been loaded since it was queued; in that case no bytes are counted.
  if (loaded()) return false;
  std::atomic<int32_t>& loaded_bytes = serve_mesh ? mesh_bytes : texture_bytes;
  const int32_t size = serve_mesh ? entity->memory_size : int32_t(texture->data_size);
  // The size is counted before MakeRoom so the budget check includes the incoming item; with a
  // budget of 100, 90 loaded and 20 incoming, items are evicted until the total is at most 100 or
  // nothing is old enough to go.
  loaded_bytes += size;
  MakeRoom();
  try {
    if (serve_mesh) {
      entity->StreamIn(view.file);
    } else {
      // The read holds the engine's lock, the upload must not.
      TEXTURE::STREAMED_DATA data;
      bool read = false;
      {
        LOCK reading(file_lock);
        if (view.file && FileSystem().IsOpen(view.file)) {
          data = texture->ReadStreamed(view.file);
          read = true;
        }
      }
      // The upload runs after file_lock is released.
      if (read) texture->UploadStreamed(data);
    }
  } catch (const char* message) {
    // Nothing was loaded; the error names the bank's file.
    loaded_bytes -= size;
    char copy[kErrorMessageSize];
    // The message is copied into a fixed buffer, truncated to kErrorMessageSize, before Error
    // formats it.
    std::snprintf(copy, sizeof copy, "%s", message);
    Error("STREAM::Update(%s) - %s", view.bank->name, copy);
  }
  // A fatal error on the main thread closed the file before the read: the
  // bank is no longer served.
  if (!loaded()) {
    loaded_bytes -= size;
    if (view.file && !FileSystem().IsOpen(view.file)) view.file_closed.store(true);
  }
  // False means work was attempted, so Run starts the next step at once.
  return false;
}

void STREAM::Run() {
  while (!loader_ || !loader_->StopRequested()) {
    // Only an idle step sleeps, for 10 ms, and the stop flag is checked again first so a stop is
    // not delayed by the sleep.
    if (Update()) {
      if (loader_ && loader_->StopRequested()) break;
      THREAD::Sleep(0.01f);
    }
  }
}

bool STREAM::Unload() {
  uint64_t two_frames_back;
  {
    LOCK lock(stamp_lock);
    // A stamp below the third-newest frame mark was taken before that frame ended; with marks [50,
    // 40, 30, 20], an item stamped 29 may go and one stamped 30 may not. After AddBank clears the
    // marks, nothing qualifies until three NewFrame calls have passed.
    two_frames_back = frame_stamps[2];
  }
  // Held across the scan and the unload so the renderer cannot draw a mesh while it is being
  // evicted.
  std::lock_guard<std::recursive_mutex> resident(resident_lock);
  ENTITY* oldest_mesh = nullptr;
  TEXTURE* oldest_texture = nullptr;
  {
    LOCK banks_held(bank_lock);
    for (const std::unique_ptr<BANK_VIEW>& view : views_) {
      for (ENTITY* entity : view->entities) {
        // Only loaded entities of type 0 are candidates.
        if (!entity || entity->type != 0 || !entity->IsLoaded()) continue;
        if (!oldest_mesh || LastUse(entity->last_use) < LastUse(oldest_mesh->last_use)) oldest_mesh = entity;
      }
      for (TEXTURE* texture : view->textures) {
        if (!TextureIsLoaded(texture)) continue;
        if (!oldest_texture || LastUse(texture->last_use) < LastUse(oldest_texture->last_use)) oldest_texture = texture;
      }
    }
  }
  // Released outside the engine's lock: the device takes it while it holds its own.
  if (oldest_mesh && LastUse(oldest_mesh->last_use) < two_frames_back &&
      (!oldest_texture || LastUse(oldest_mesh->last_use) < LastUse(oldest_texture->last_use))) {
    // The mesh goes only when it is old enough and strictly older than the oldest texture;
    // otherwise the oldest texture is tried.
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
