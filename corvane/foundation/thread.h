#pragma once
// A thread whose body is the one virtual operation Run. The body polls
// StopRequested() and returns by itself; a thread is never killed.
#include <atomic>
#include <cstdint>

namespace platform {
struct ThreadHandle;
}

class THREAD {
 public:
  THREAD();
  // Stopping is the derived class's business: its destructor calls
  // StopAndJoin (or its own stop and Join), so the body never runs on a
  // half-destroyed object, and never reaches a pure virtual Run. A body still
  // running here is a programming error and ends the process with a message.
  virtual ~THREAD();
  THREAD(const THREAD&) = delete;
  THREAD& operator=(const THREAD&) = delete;

  virtual void Run() = 0;

  // Priority -2..2 (lowest .. highest); any other value keeps the default.
  // Returns once the body is about to run.
  void Start(int32_t priority);
  // Asks a running body to stop; with wait, gives it about 40 ms to finish.
  void Stop(bool wait);
  // Waits until the body has returned.
  void Join();
  // Asks the body to stop and waits until it has returned. Every derived
  // class calls this (or its own stop and Join) in its destructor.
  void StopAndJoin();
  bool StopRequested() const { return stop_requested.load() != 0; }
  // Whether the calling thread is the body of a THREAD asked to stop; false
  // on any other thread.
  static bool CallerAskedToStop();

  static void Sleep(float seconds);
  static void SystemStart() {}
  static void SystemStop() {}

  std::atomic<uint8_t> running{0};
  std::atomic<uint8_t> finished{0};
  std::atomic<uint8_t> stop_requested{0};
  platform::ThreadHandle* handle = nullptr;

 private:
  static void Entry(void* self);
};

// A fatal error raised inside a thread body is caught there and handed to
// the main thread: the next call of this on the main thread raises it again
// through Error. The message pump calls it once per frame.
void RethrowThreadError();
bool ThreadErrorPending();
