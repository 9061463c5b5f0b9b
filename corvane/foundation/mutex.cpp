/*
 * Each MUTEX points at the named recursive lock and forwards to it; Lock blocks on a negative
 * time-out, else tries for whole milliseconds.
 */
#include "corvane/foundation/mutex.h"

#include <chrono>

#include "platform/win32/named_objects.h"

MUTEX SpareMutex;

MUTEX::MUTEX() : handle(&platform::NamedMutex("Corvane Mutex")) {}

MUTEX::~MUTEX() { handle = nullptr; }

bool MUTEX::Lock(float timeout_seconds) {
  if (timeout_seconds < 0.0f) {
    handle->lock();
    return true;
  }
  // The cast truncates: a time-out of 0.0015 s tries for 1 ms.
  const auto milliseconds = static_cast<int64_t>(timeout_seconds * 1000.0f);
  return handle->try_lock_for(std::chrono::milliseconds(milliseconds));
}

void MUTEX::Unlock() { handle->unlock(); }
