#pragma once
// Stand-in for the kernel's threads and sleeps, on POSIX threads.
#include <cstdint>

#include "platform/win32/windows_types.h"

namespace platform {

struct ThreadHandle;
using ThreadEntry = void (*)(void* parameter);

// Starts entry(parameter) on a new thread; null when the thread cannot be made.
ThreadHandle* CreateThread(ThreadEntry entry, void* parameter);

// Priority -2 (lowest) .. 2 (highest), applied as the thread's nice value.
// Best effort: an unprivileged process cannot raise it, and failures are ignored.
void SetThreadPriority(ThreadHandle* thread, int32_t priority);

// Waits until the entry function has returned, then frees the handle.
void CloseThread(ThreadHandle* thread);

// True on the process's first thread, the one that runs main().
bool IsMainThread();

}  // namespace platform

void Sleep(DWORD milliseconds);
