#pragma once
// Stand-in for named kernel semaphores. Names are process-local, like the
// named mutexes: two copies of a game never take each other's signals.
#include <cstdint>

namespace platform {

class CountingSemaphore {
 public:
  // Takes one count; waits at most timeout_ms (negative: for ever).
  // True when a count was taken.
  virtual bool Wait(int64_t timeout_ms) = 0;
  // Adds count; false, and nothing added, when that would pass the maximum.
  virtual bool Release(int32_t count) = 0;

 protected:
  ~CountingSemaphore() = default;
};

// The semaphore known by this name, created on first use with the given
// initial and maximum counts (later calls get the existing one unchanged).
// Never destroyed, so it may be used from global constructors and destructors.
CountingSemaphore& NamedSemaphore(const char* name, int32_t initial_count, int32_t maximum_count);

}  // namespace platform
