/*
 * Wraps a named counting semaphore: Wait blocks for a signal up to a time-out, and Signal adds one
 * to the count.
 */
#include "corvane/foundation/semaphore.h"

#include <cstdint>

#include "platform/win32/named_semaphore.h"

SEMAPHORE::SEMAPHORE() : handle(&platform::NamedSemaphore("Corvane Semaphore", 0, 0x7FFFFFFF)) {}

SEMAPHORE::~SEMAPHORE() { handle = nullptr; }

bool SEMAPHORE::Wait(float timeout_seconds) {
  // A time-out of 0.25 s becomes 250 ms.
  const int64_t milliseconds = timeout_seconds < 0.0f ? -1 : static_cast<int64_t>(timeout_seconds * 1000.0f);
  return handle->Wait(milliseconds);
}

void SEMAPHORE::Signal() { handle->Release(1); }
