#include "platform/win32/clock.h"

#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Starts one second in, so the counter never reads 0 (window code uses 0 as
// "not paused").
std::atomic<int64_t> g_virtual_counter{kCounterFrequency};
std::atomic<int64_t> g_virtual_frame_step{kVirtualFrameStep};
std::atomic<int64_t> g_readings{0};

bool EnvironmentAsksForVirtualClock() {
  const char* setting = std::getenv("CORVANE_CLOCK");
  return setting && std::strcmp(setting, "virtual") == 0;
}

std::atomic<bool>& VirtualClockSwitch() {
  static std::atomic<bool> enabled{EnvironmentAsksForVirtualClock()};
  return enabled;
}

// CLOCK_MONOTONIC itself, so that SleepUntilCounter sleeps on the same clock.
int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * kCounterFrequency + now.tv_nsec;
}

int64_t CurrentCounter() {
  g_readings.fetch_add(1, std::memory_order_relaxed);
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

void SleepUntilCounter(int64_t deadline) {
  if (VirtualClockEnabled()) {
    const int64_t now = g_virtual_counter.load();
    if (deadline > now) AdvanceVirtualClock(deadline - now);
    return;
  }
  // The counter is the monotonic clock in nanoseconds: an absolute sleep on
  // that clock ends at the deadline itself, whatever interrupts it.
  timespec until{};
  until.tv_sec = time_t(deadline / kCounterFrequency);
  until.tv_nsec = long(deadline % kCounterFrequency);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

int64_t CounterReadings() { return g_readings.load(); }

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
