#pragma once
// Seconds measured with the performance counter. Every reading subtracts the
// paused offset, the total time the application spent without focus, so that
// time never shows in any timer.
#include <cstdint>

class TIMER {
 public:
  TIMER();
  ~TIMER() = default;

  void Reset();
  // Seconds since the start.
  double GetTime();
  // Seconds since the lap start; with advance, the lap start moves to now.
  // A delta of exactly 0 reads as 1e-8 so callers can divide by it.
  float GetDelta(bool advance);

  int64_t frequency;
  int64_t start;
  int64_t lap_start;
  float last_delta = 0.0f;

 private:
  int64_t Now() const;
};

// The paused offset, in counter units. It only grows: the window adds the
// time spent unfocused, the frame presentation the time the device was lost.
int64_t TimerPausedOffset();
void AddTimerPausedOffset(int64_t counts);
