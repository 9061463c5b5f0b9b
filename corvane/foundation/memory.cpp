/*
 * Implements tracked allocation over the C heap. Every path holds MemoryLock while it allocates or
 * frees, reports to the memory profiler, and adjusts the live block and byte counters that
 * TrackedMemory reads. Malloc, Calloc and Realloc turn failure into Error, while MallocRaw returns
 * null. The global new and delete operators route through these functions, labelling untracked
 * creation "?".
 */
#include "corvane/foundation/memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory_profiler.h"
#include "platform/win32/large_blocks.h"
#include "platform/win32/named_objects.h"

std::recursive_timed_mutex& MemoryLock() {
  // A function-local static, so the first caller creates the lock, whatever order global
  // construction runs in.
  static std::recursive_timed_mutex& lock = platform::NamedMutex("Corvane Mutex");
  return lock;
}

namespace {

// Only HeapAllocate consults this hook. Calloc and Realloc call the C heap directly.
std::atomic<HeapAllocateFunction> g_heap_allocate{nullptr};

// Live tracked blocks and their bytes as the heap sized them.
std::atomic<int64_t> g_live_blocks{0};
std::atomic<int64_t> g_live_bytes{0};

// sign is +1 on allocation and -1 on release. Bytes are counted by malloc_usable_size, so a 1-byte
// request may count as more. A null block changes nothing.
void CountBlock(void* block, int sign) {
  if (!block) return;
  g_live_blocks.fetch_add(sign, std::memory_order_relaxed);
  g_live_bytes.fetch_add(sign * static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
}

void* HeapAllocate(size_t bytes) {
  HeapAllocateFunction allocate = g_heap_allocate.load(std::memory_order_relaxed);
  return allocate ? allocate(bytes) : std::malloc(bytes);
}

// A negative size is a computed size gone wrong, often from a corrupt file:
// handing out a 1-byte block would turn it into an overrun later.
void CheckSize(int32_t size, const char* function) {
  if (size < 0) Error("%s, Bad size (%d)\n", function, size);
}

}  // namespace

void SetHeapAllocateForTests(HeapAllocateFunction allocate) { g_heap_allocate.store(allocate); }

TRACKED_MEMORY TrackedMemory() {
  return TRACKED_MEMORY{g_live_blocks.load(std::memory_order_relaxed), g_live_bytes.load(std::memory_order_relaxed)};
}

void* MallocRaw(int32_t size, const char* file, const char* tag, uint32_t line) {
  // A zero size, or a negative one reaching MallocRaw directly, is raised to 1 so the heap is
  // asked for a real block.
  if (size <= 0) size = 1;
  std::lock_guard<std::recursive_timed_mutex> guard(MemoryLock());
  void* block = HeapAllocate(static_cast<size_t>(size));
  // The profiler is told the requested size, while the counters use the heap's usable size.
  if (block) MemoryProfiler().OnAlloc(block, size, file, tag, line);
  CountBlock(block, 1);
  return block;
}

void* Malloc(int32_t size, const char* file, const char* tag, uint32_t line) {
  CheckSize(size, "Malloc");
  void* block = MallocRaw(size, file, tag, line);
  if (!block) Error("Malloc, Out of memory (%d)\n", size);
  return block;
}

void* MallocArray(int32_t size, const char* file, const char* tag, uint32_t line) {
  return Malloc(size, file, tag, line);
}

void* Calloc(int32_t count, int32_t size, const char* file, const char* tag, uint32_t line) {
  if (count < 0 || size < 0) Error("Calloc, Bad size (%d x %d)\n", count, size);
  // The 64-bit product cannot wrap before the check. 65536 x 65536 = 2^32 exceeds the 32-bit
  // maximum and is fatal, and a total of 0 still allocates 1 byte.
  const int64_t total = static_cast<int64_t>(count) * size;
  if (total > std::numeric_limits<int32_t>::max()) Error("Calloc, Size overflow (%d x %d)\n", count, size);
  void* block;
  {
    std::lock_guard<std::recursive_timed_mutex> guard(MemoryLock());
    block = std::calloc(static_cast<size_t>(total > 0 ? total : 1), 1);
    if (block) MemoryProfiler().OnAlloc(block, static_cast<int32_t>(total), file, tag, line);
    CountBlock(block, 1);
  }
  if (!block) Error("Calloc, Out of memory\n");
  return block;
}

void* Realloc(void* block, int32_t size, const char* file, const char* tag, uint32_t line) {
  CheckSize(size, "Realloc");
  // Realloc is never asked for 0 bytes, so it always returns a block or reports exhaustion.
  const int32_t bytes = size > 1 ? size : 1;
  void* moved;
  {
    std::lock_guard<std::recursive_timed_mutex> guard(MemoryLock());
    // The profiler is told the old address only: the old block is gone by then.
    const uintptr_t old_address = reinterpret_cast<uintptr_t>(block);
    // The old usable size is read before realloc, which may release the old block.
    const int64_t old_bytes = block ? static_cast<int64_t>(malloc_usable_size(block)) : 0;
    moved = std::realloc(block, static_cast<size_t>(bytes));
    if (moved) {
      // A block count is added only when block was null, since realloc then acts as malloc. Bytes
      // move by the difference in usable size. On failure the counters stay as they were, and
      // realloc leaves the original block in place.
      g_live_blocks.fetch_add(block ? 0 : 1, std::memory_order_relaxed);
      g_live_bytes.fetch_add(static_cast<int64_t>(malloc_usable_size(moved)) - old_bytes, std::memory_order_relaxed);
    }
    MemoryProfiler().OnRealloc(old_address, moved, bytes, file, tag, line);
  }
  if (!moved) Error("Realloc, Out of memory\n");
  return moved;
}

void Free(void* block, const char* file, const char* tag, uint32_t line) {
  // A null block is ignored, as free itself does.
  if (!block) return;
  std::lock_guard<std::recursive_timed_mutex> guard(MemoryLock());
  // The profiler and the counters run before free, because malloc_usable_size needs the block
  // still allocated.
  MemoryProfiler().OnFree(block, file, tag, line);
  CountBlock(block, -1);
  std::free(block);
}

void FreeOnUnwind(void* block) { Free(block, "?", "?", 0); }

// A level's load fills tens of megabytes of fresh memory: the heap is put
// on large pages first (a hint; memory behaves the same without it).
void MemoryInit() { platform::UseLargePagesForHeap(kLargePageHeapReserve); }
void MemoryShutdown() {}
void MemoryGiveBackFreePages() { platform::GiveBackFreeHeapPages(); }

// ---- Global allocation operators: plain creation is tracked as "?".

namespace {

// The standard forms must not throw our text for sizes that do not fit in
// the tracked layer's 32-bit size; they report bad_alloc as the language asks.
void* PlainNew(std::size_t size) {
  // A size past the 32-bit limit raises bad_alloc here, not an Error.
  if (size > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) throw std::bad_alloc();
  return Malloc(static_cast<int32_t>(size), "?", "?", 0);
}

void* TrackedNew(std::size_t size, const char* file, const char* tag, uint32_t line) {
  if (size > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
    // The tracked form treats the same oversize as fatal instead of raising bad_alloc.
    Error("%s, Object too large\n", tag);
  }
  return MallocArray(static_cast<int32_t>(size), file, tag, line);
}

}  // namespace

void* operator new(std::size_t size) { return PlainNew(size); }
void* operator new[](std::size_t size) { return PlainNew(size); }
// The nothrow form goes through MallocRaw, so both an oversize request and an exhausted heap give
// null rather than an Error.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (size > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  return MallocRaw(static_cast<int32_t>(size), "?", "?", 0);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { Free(block, "?", "?", 0); }
void operator delete[](void* block) noexcept { Free(block, "?", "?", 0); }
void operator delete(void* block, std::size_t) noexcept { Free(block, "?", "?", 0); }
void operator delete[](void* block, std::size_t) noexcept { Free(block, "?", "?", 0); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block, "?", "?", 0); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block, "?", "?", 0); }

void* operator new(std::size_t size, const char* file, const char* tag, uint32_t line) {
  return TrackedNew(size, file, tag, line);
}
void* operator new[](std::size_t size, const char* file, const char* tag, uint32_t line) {
  return TrackedNew(size, file, tag, line);
}
// The language calls these only when the constructor in a TRACKED_NEW expression throws.
void operator delete(void* block, const char*, const char*, uint32_t) noexcept { FreeOnUnwind(block); }
void operator delete[](void* block, const char*, const char*, uint32_t) noexcept { FreeOnUnwind(block); }
