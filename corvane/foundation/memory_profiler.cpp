#include "corvane/foundation/memory_profiler.h"

MEMORY_PROFILER& MemoryProfiler() {
  static MEMORY_PROFILER profiler;
  return profiler;
}

void MemoryProfilerPush(MEMORY_PROFILER&, const char*, ...) {}
void MemoryProfilerReport(MEMORY_PROFILER&) {}

// Scopes nested deeper than the saved-pool stack are not recorded, so the
// stack is never written past its end.
void MEMORY_POOL_SCOPE::Enter() {
  MEMORY_PROFILER& profiler = MemoryProfiler();
  if (profiler.depth >= MEMORY_PROFILER::kMaxDepth) return;
  profiler.saved_pools[profiler.depth++] = profiler.current_pool;
  saved_ = true;
}

MEMORY_POOL_SCOPE::~MEMORY_POOL_SCOPE() {
  if (!saved_) return;
  MEMORY_PROFILER& profiler = MemoryProfiler();
  profiler.current_pool = profiler.saved_pools[--profiler.depth];
}
