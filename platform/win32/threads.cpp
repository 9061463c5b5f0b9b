/*
 * Wraps std::thread in a heap-allocated ThreadHandle that also carries the entry, its parameter
 * and a requested priority. The new thread records its kernel id and then applies any priority
 * already asked for. SetThreadPriority applies the priority at once when the id is known, so a
 * priority set before or after the thread starts both take effect.
 */
#include "platform/win32/threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

namespace platform {

struct ThreadHandle {
  ThreadEntry entry;
  void* parameter;
  std::atomic<pid_t> kernel_id{0};
  std::atomic<int32_t> priority{0};
  std::atomic<bool> priority_set{false};
  std::thread thread;
};

namespace {

pid_t KernelThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

void ApplyPriority(ThreadHandle* handle) {
  const pid_t id = handle->kernel_id.load();
  if (id == 0 || !handle->priority_set.load()) return;
  // Priority 2 gives nice -10; priority -2 gives nice 10.
  const int nice_value = -5 * handle->priority.load();
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(id), nice_value);
}

void RunEntry(ThreadHandle* handle) {
  handle->kernel_id.store(KernelThreadId());
  ApplyPriority(handle);
  handle->entry(handle->parameter);
}

}  // namespace

ThreadHandle* CreateThread(ThreadEntry entry, void* parameter) {
  ThreadHandle* handle = new (std::nothrow) ThreadHandle;
  if (!handle) return nullptr;
  handle->entry = entry;
  handle->parameter = parameter;
  try {
    handle->thread = std::thread(RunEntry, handle);
  } catch (...) {
    delete handle;
    return nullptr;
  }
  return handle;
}

void SetThreadPriority(ThreadHandle* thread, int32_t priority) {
  if (!thread) return;
  thread->priority.store(priority);
  thread->priority_set.store(true);
  ApplyPriority(thread);
}

void CloseThread(ThreadHandle* thread) {
  if (!thread) return;
  if (thread->thread.joinable()) thread->thread.join();
  delete thread;
}

// On Linux the first thread's kernel id equals the process id.
bool IsMainThread() { return KernelThreadId() == ::getpid(); }

}  // namespace platform

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
