#pragma once
// Switches the performance counter to the virtual clock for one test, so
// time moves only when the test says so.
#include "platform/win32/clock.h"

class VirtualClockScope {
 public:
  VirtualClockScope() : was_enabled_(platform::VirtualClockEnabled()) { platform::SetVirtualClock(true); }
  ~VirtualClockScope() { platform::SetVirtualClock(was_enabled_); }
  VirtualClockScope(const VirtualClockScope&) = delete;
  VirtualClockScope& operator=(const VirtualClockScope&) = delete;

  static void AdvanceSeconds(double seconds) {
    platform::AdvanceVirtualClock(static_cast<int64_t>(seconds * platform::kCounterFrequency));
  }

 private:
  bool was_enabled_;
};
