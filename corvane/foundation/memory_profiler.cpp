#include "corvane/foundation/memory_profiler.h"

#include <mutex>

#include "corvane/foundation/memory.h"

MEMORY_PROFILER& MemoryProfiler() {
  static MEMORY_PROFILER profiler;
  return profiler;
}

void MemoryProfilerPush(MEMORY_PROFILER&, const char*, ...) {}
void MemoryProfilerReport(MEMORY_PROFILER&) {}

// Scopes nested deeper than the saved-pool stack are not recorded, so the
// stack is never written past its end.
void MEMORY_POOL_SCOPE::Enter() {
  // Work on other threads (beside a load, the sound worker's reads) may
  // enter scopes of its own while the main thread is in one.
  std::lock_guard<std::recursive_timed_mutex> guard(MemoryLock());
  MEMORY_PROFILER& profiler = MemoryProfiler();
  if (profiler.depth >= MEMORY_PROFILER::kMaxDepth) return;
  profiler.saved_pools[profiler.depth++] = profiler.current_pool;
  saved_ = true;
}

MEMORY_POOL_SCOPE::~MEMORY_POOL_SCOPE() {
  if (!saved_) return;
  std::lock_guard<std::recursive_timed_mutex> guard(MemoryLock());
  MEMORY_PROFILER& profiler = MemoryProfiler();
  profiler.current_pool = profiler.saved_pools[--profiler.depth];
}
