#pragma once
// The memory profiler sits on the allocation path. Its hooks are empty: it
// records nothing, but loaders keep to the pool-scope protocol around their work.
#include <cstdint>

#include "corvane/foundation/cvstl.h"

struct MEMORY_PROFILER_POOL {
  int32_t id;
};

class MEMORY_PROFILER {
 public:
  static constexpr int kMaxDepth = 21;

  int32_t current_pool = 0;
  STRUCT_ARRAY<MEMORY_PROFILER_POOL> pools;
  int32_t depth = 0;
  int32_t saved_pools[kMaxDepth] = {};

  MEMORY_PROFILER() = default;
  ~MEMORY_PROFILER() { pools.Reset(); }

  void OnAlloc(void*, int32_t, const char*, const char*, uint32_t) {}
  void OnRealloc(uintptr_t /*old address*/, void*, int32_t, const char*, const char*, uint32_t) {}
  void OnFree(void*, const char*, const char*, uint32_t) {}
};

MEMORY_PROFILER& MemoryProfiler();

void MemoryProfilerPush(MEMORY_PROFILER& profiler, const char* format, ...) __attribute__((format(printf, 2, 3)));
void MemoryProfilerReport(MEMORY_PROFILER& profiler);

// Names the pool of the code in its scope: saves the current pool on entry
// and restores it on every way out.
class MEMORY_POOL_SCOPE {
 public:
  template <class... Args>
  explicit MEMORY_POOL_SCOPE(const char* format, Args... args) {
    Enter();
    // A name without arguments is taken as it stands, never as a format.
    if constexpr (sizeof...(Args) == 0)
      MemoryProfilerPush(MemoryProfiler(), "%s", format);
    else
      MemoryProfilerPush(MemoryProfiler(), format, args...);
  }
  ~MEMORY_POOL_SCOPE();
  MEMORY_POOL_SCOPE(const MEMORY_POOL_SCOPE&) = delete;
  MEMORY_POOL_SCOPE& operator=(const MEMORY_POOL_SCOPE&) = delete;

 private:
  void Enter();
  bool saved_ = false;
};
