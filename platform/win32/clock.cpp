#include "platform/win32/clock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Starts one second in, so the counter never reads 0 (window code uses 0 as
// "not paused").
std::atomic<int64_t> g_virtual_counter{kCounterFrequency};
std::atomic<int64_t> g_virtual_frame_step{kVirtualFrameStep};

bool EnvironmentAsksForVirtualClock() {
  const char* setting = std::getenv("CORVANE_CLOCK");
  return setting && std::strcmp(setting, "virtual") == 0;
}

std::atomic<bool>& VirtualClockSwitch() {
  static std::atomic<bool> enabled{EnvironmentAsksForVirtualClock()};
  return enabled;
}

int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t CurrentCounter() {
  return VirtualClockEnabled() ? g_virtual_counter.load() : MonotonicNanoseconds();
}

}  // namespace

bool VirtualClockEnabled() { return VirtualClockSwitch().load(); }
void SetVirtualClock(bool enabled) { VirtualClockSwitch().store(enabled); }
void AdvanceVirtualClock(int64_t counts) { g_virtual_counter.fetch_add(counts); }

void OnFramePresented() {
  if (VirtualClockEnabled()) AdvanceVirtualClock(g_virtual_frame_step.load());
}

void SetVirtualFrameStep(int64_t counts) { g_virtual_frame_step.store(counts); }

}  // namespace platform

BOOL QueryPerformanceFrequency(int64_t* frequency) {
  *frequency = platform::kCounterFrequency;
  return TRUE;
}

BOOL QueryPerformanceCounter(int64_t* counter) {
  *counter = platform::CurrentCounter();
  return TRUE;
}

DWORD GetTickCount() {
  return static_cast<DWORD>(platform::CurrentCounter() / (platform::kCounterFrequency / 1000));
}
