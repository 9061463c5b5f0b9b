#include "corvane/foundation/thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "corvane/foundation/error.h"
#include "platform/win32/threads.h"

namespace {

constexpr DWORD kStartPollMs = 2;
constexpr DWORD kStopPollMs = 4;
constexpr int kStopPolls = 10;

// The first error handed over by a thread body; later ones are dropped,
// since the program ends at the first.
std::atomic<bool> g_thread_error_pending{false};
char g_thread_error[kErrorMessageSize];

std::mutex& ThreadErrorLock() {
  static std::mutex lock;
  return lock;
}

void HandErrorToMainThread(const char* message) {
  std::lock_guard<std::mutex> guard(ThreadErrorLock());
  if (g_thread_error_pending.load()) return;
  std::strncpy(g_thread_error, message ? message : "", sizeof(g_thread_error) - 1);
  g_thread_error[sizeof(g_thread_error) - 1] = '\0';
  g_thread_error_pending.store(true);
}

}  // namespace

bool ThreadErrorPending() { return g_thread_error_pending.load(); }

void RethrowThreadError() {
  if (!g_thread_error_pending.load()) return;
  char message[kErrorMessageSize];
  {
    std::lock_guard<std::mutex> guard(ThreadErrorLock());
    std::memcpy(message, g_thread_error, sizeof(message));
    g_thread_error_pending.store(false);
  }
  ErrorAsItStands(message);
}

THREAD::THREAD() = default;

THREAD::~THREAD() {
  // By now the derived part is gone: a body still running would use it, or
  // call Run through the base's table. Its class should have stopped it.
  if (running.load() && !finished.load()) {
    std::fprintf(stderr, "THREAD::~THREAD - Thread still running: its class must stop it in its own destructor\n");
    std::abort();
  }
  Join();
}

namespace {
// The THREAD whose body runs on this thread, if any.
thread_local const THREAD* t_current_thread = nullptr;
}  // namespace

bool THREAD::CallerAskedToStop() { return t_current_thread && t_current_thread->StopRequested(); }

void THREAD::Entry(void* self) {
  THREAD* thread = static_cast<THREAD*>(self);
  t_current_thread = thread;
  thread->running.store(1);
  try {
    thread->Run();
  } catch (const char* message) {
    HandErrorToMainThread(message);
  }
  thread->finished.store(1);
}

void THREAD::Start(int32_t priority) {
  if (running.load() && !finished.load()) Error("THREAD::Start - Already running");
  stop_requested.store(0);
  Join();
  running.store(0);
  finished.store(0);
  handle = platform::CreateThread(&THREAD::Entry, this);
  if (!handle) Error("THREAD::Start - Failed to start thread");
  if (priority >= -2 && priority <= 2) platform::SetThreadPriority(handle, priority);
  while (!running.load()) ::Sleep(kStartPollMs);
}

void THREAD::Stop(bool wait) {
  if (!running.load() || finished.load()) return;
  stop_requested.store(1);
  if (!wait) return;
  for (int poll = 0; poll < kStopPolls && running.load() && !finished.load(); ++poll) ::Sleep(kStopPollMs);
}

void THREAD::StopAndJoin() {
  Stop(false);
  Join();
}

void THREAD::Join() {
  platform::CloseThread(handle);
  handle = nullptr;
}

void THREAD::Sleep(float seconds) {
  const float milliseconds = seconds * 1000.0f;
  ::Sleep(milliseconds > 0.0f ? static_cast<DWORD>(milliseconds) : 0);
}
