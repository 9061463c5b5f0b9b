#include "platform/win32/large_blocks.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void AdviseLargeBlock(void* block, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  // Only whole large pages inside the block are advised; the block's ends stay as they are.
  constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (start + bytes) & ~(kLargePage - 1);
  if (!block || end <= first) return;
  madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace platform
