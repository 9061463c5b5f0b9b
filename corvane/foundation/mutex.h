#pragma once
// Every MUTEX is the engine's one recursive lock, "Corvane Mutex", the same
// lock the memory manager takes (MemoryLock).
#include <mutex>

class MUTEX {
 public:
  MUTEX();
  ~MUTEX();
  MUTEX(const MUTEX&) = delete;
  MUTEX& operator=(const MUTEX&) = delete;

  // Negative time-out: wait for ever. True when the lock was taken.
  bool Lock(float timeout_seconds);
  void Unlock();

  std::recursive_timed_mutex* handle;
};

// The spare lock built with the memory lock; nothing takes it.
extern MUTEX SpareMutex;
