#pragma once
// Tracked allocation. Every call names its caller (source file, tag, line);
// one process-wide recursive lock serialises the heap, and exhaustion is fatal.
#include <cstddef>
#include <cstdint>
#include <mutex>

void* Malloc(int32_t size, const char* file, const char* tag, uint32_t line);
void* MallocArray(int32_t size, const char* file, const char* tag, uint32_t line);
// Null when the heap is exhausted; the two above build on it.
void* MallocRaw(int32_t size, const char* file, const char* tag, uint32_t line);
void* Calloc(int32_t count, int32_t size, const char* file, const char* tag, uint32_t line);
void* Realloc(void* block, int32_t size, const char* file, const char* tag, uint32_t line);
void Free(void* block, const char* file, const char* tag, uint32_t line);
// The release paired with a tracked creation whose constructor threw.
void FreeOnUnwind(void* block);

// Tests replace the C heap's malloc to reach the exhaustion paths; null restores it.
using HeapAllocateFunction = void* (*)(size_t);
void SetHeapAllocateForTests(HeapAllocateFunction allocate);

// What the tracked allocator has handed out and not yet had back: blocks,
// and their bytes as the heap sized them (for soak runs and leak checks).
struct TRACKED_MEMORY {
  int64_t blocks;
  int64_t bytes;
};
TRACKED_MEMORY TrackedMemory();

// The process heap's reserve on large pages, set up by MemoryInit: more than
// a race's whole working set.
constexpr size_t kLargePageHeapReserve = size_t(256) << 20;
void MemoryInit();
void MemoryShutdown();
// The heap keeps what is freed for the next load: after a load, the pages of
// the blocks it freed go back to the system (see GiveBackFreeHeapPages).
void MemoryGiveBackFreePages();

// The engine's one recursive lock ("Corvane Mutex"). It exists before any
// global constructor runs and is never destroyed.
std::recursive_timed_mutex& MemoryLock();

// Tracked creation: TRACKED_NEW("Game::StartLevel") T(args) records the
// creating function with this file and line.
void* operator new(std::size_t size, const char* file, const char* tag, uint32_t line);
void* operator new[](std::size_t size, const char* file, const char* tag, uint32_t line);
void operator delete(void* block, const char* file, const char* tag, uint32_t line) noexcept;
void operator delete[](void* block, const char* file, const char* tag, uint32_t line) noexcept;

#define TRACKED_NEW(tag) new (__FILE__, tag, __LINE__)
