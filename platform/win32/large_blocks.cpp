#include "platform/win32/large_blocks.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CORVANE_OWN_ALLOCATOR 1
#endif
#endif

namespace platform {

namespace {

constexpr uintptr_t kLargePage = uintptr_t(2) << 20;

// The whole large pages inside [block, block + bytes); false when there are
// none or the system refuses the advice.
bool AdviseWholeLargePages(void* block, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (start + bytes) & ~(kLargePage - 1);
  if (!block || end <= first) return false;
  return madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE) == 0;
#else
  (void)block;
  (void)bytes;
  return false;
#endif
}

bool SetUpHeap(size_t reserve) {
#if defined(CORVANE_OWN_ALLOCATOR) || !defined(M_ARENA_MAX) || !defined(MADV_HUGEPAGE)
  (void)reserve;
  return false;
#else
  // One heap for every thread: a helper thread's blocks (a decoded part of a
  // bank, the collision tables) come from the advised memory too. Threads
  // made before this call keep the heaps they have.
  constexpr size_t kLargestHeapBlock = size_t(32) << 20;  // the allocator's own limit for this setting
  if (mallopt(M_ARENA_MAX, 1) == 0) return false;
  mallopt(M_MMAP_THRESHOLD, int(kLargestHeapBlock));
  // Freed memory is kept (with its advice) rather than given back at the top.
  mallopt(M_TRIM_THRESHOLD, int(size_t(1) << 30));
  // The heap is grown by the reserve in parts the allocator takes from the
  // heap, each advised, then freed into one free stretch that later blocks
  // are carved from. Nothing of it is touched here but the parts' headers.
  constexpr size_t kPart = kLargestHeapBlock - (size_t(2) << 20);
  bool advised = false;
  void* parts[64] = {};
  size_t count = 0;
  for (size_t taken = 0; taken < reserve && count < 64; taken += kPart) {
    parts[count] = std::malloc(kPart);
    if (!parts[count]) break;
    advised |= AdviseWholeLargePages(parts[count], kPart);
    ++count;
  }
  while (count > 0) std::free(parts[--count]);
  return advised;
#endif
}

}  // namespace

void AdviseLargeBlock(void* block, size_t bytes) { AdviseWholeLargePages(block, bytes); }

bool UseLargePagesForHeap(size_t reserve) {
  static std::once_flag once;
  static bool set_up = false;
  std::call_once(once, [reserve] { set_up = SetUpHeap(reserve); });
  return set_up;
}

void GiveBackFreeHeapPages() {
#if !defined(CORVANE_OWN_ALLOCATOR) && defined(M_ARENA_MAX)
  // A padding larger than any heap keeps the top (the advised reserve) in
  // place: only the free blocks below it give their whole pages back.
  constexpr size_t kKeepTheWholeTop = size_t(1) << 46;
  malloc_trim(kKeepTheWholeTop);
#endif
}

}  // namespace platform
