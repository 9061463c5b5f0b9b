#pragma once
// Every SEMAPHORE is the one counting semaphore "Corvane Semaphore"
// (initial count 0); the sound worker waits on it for queued requests.
namespace platform {
class CountingSemaphore;
}

class SEMAPHORE {
 public:
  SEMAPHORE();
  ~SEMAPHORE();
  SEMAPHORE(const SEMAPHORE&) = delete;
  SEMAPHORE& operator=(const SEMAPHORE&) = delete;

  // Negative time-out: wait for ever. True when signalled.
  bool Wait(float timeout_seconds);
  void Signal();

  platform::CountingSemaphore* handle;
};
