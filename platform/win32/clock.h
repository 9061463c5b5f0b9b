#pragma once
// Stand-in for the high-resolution performance counter and the tick count.
//
// The counter normally follows the monotonic clock in nanoseconds. It can be
// switched to a virtual clock that moves only when told to: by a fixed step
// at each presented frame, or by tests. Frame pacing then never waits, and two
// runs fed the same input produce the same frames. The environment setting
// CORVANE_CLOCK=virtual, read once at start-up, selects it for a whole run.
#include <cstdint>

#include "platform/win32/windows_types.h"

BOOL QueryPerformanceFrequency(int64_t* frequency);
BOOL QueryPerformanceCounter(int64_t* counter);
// Milliseconds, from the same clock as the counter.
DWORD GetTickCount();

namespace platform {

constexpr int64_t kCounterFrequency = 1000000000;  // counts per second
// One frame at the games' paced rate of 25 frames per second.
constexpr int64_t kVirtualFrameStep = kCounterFrequency / 25;

bool VirtualClockEnabled();
// Switches between the monotonic and the virtual clock (tests; the start-up
// setting decides otherwise).
void SetVirtualClock(bool enabled);
void AdvanceVirtualClock(int64_t counts);

// The frame presentation calls this once per presented frame, before it
// paces the frame rate: the virtual clock moves on by one frame step, so the
// pacing finds its frame time already spent. Does nothing on the real clock.
void OnFramePresented();
// The step OnFramePresented moves the virtual clock by (kVirtualFrameStep
// unless changed); tests of frame pacing set 0 and move the clock themselves.
void SetVirtualFrameStep(int64_t counts);

// Waits until the counter reads at least `deadline`, sleeping (never
// spinning) with the monotonic clock's own resolution; returns at once when
// the deadline has passed. On the virtual clock it moves the clock there.
void SleepUntilCounter(int64_t deadline);
// Readings of the counter so far (QueryPerformanceCounter and GetTickCount):
// tests see from it whether a wait polls the clock or sleeps.
int64_t CounterReadings();

}  // namespace platform
