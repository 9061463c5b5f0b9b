/*
 * Checks TIMER against a virtual clock, so each delta is an exact sum of AdvanceSeconds calls.
 * Paused time given to AddTimerPausedOffset is taken out of every timer, including ones made
 * before the pause.
 */
#include <gtest/gtest.h>

#include "corvane/foundation/timer.h"
#include "tests/support/virtual_clock.h"

TEST(Timer, ZeroDeltaReadsAsTinyAndDeltasGrowUntilAdvanced) {
  VirtualClockScope clock;
  TIMER timer;
  // With no time elapsed, the delta reads as 1e-8 rather than 0.
  EXPECT_FLOAT_EQ(timer.GetDelta(true), 1e-8f);
  EXPECT_FLOAT_EQ(timer.last_delta, 1e-8f);

  VirtualClockScope::AdvanceSeconds(0.25);
  // With false the start point is not moved, so the next true call returns both quarters: 0.5.
  EXPECT_FLOAT_EQ(timer.GetDelta(false), 0.25f);
  VirtualClockScope::AdvanceSeconds(0.25);
  EXPECT_FLOAT_EQ(timer.GetDelta(true), 0.5f);
  EXPECT_FLOAT_EQ(timer.GetDelta(true), 1e-8f);
  EXPECT_DOUBLE_EQ(timer.GetTime(), 0.5);

  timer.Reset();
  EXPECT_EQ(timer.last_delta, 0.0f);
  EXPECT_DOUBLE_EQ(timer.GetTime(), 0.0);
}

TEST(Timer, PausedTimeIsLeftOutOfEveryTimer) {
  VirtualClockScope clock;
  TIMER older;
  VirtualClockScope::AdvanceSeconds(1.0);
  TIMER newer;
  VirtualClockScope::AdvanceSeconds(0.5);
  // Three seconds pass while the application is unfocused.
  VirtualClockScope::AdvanceSeconds(3.0);
  AddTimerPausedOffset(3 * platform::kCounterFrequency);
  VirtualClockScope::AdvanceSeconds(0.04);

  // older saw 1 + 0.5 + 3 + 0.04 seconds, less the 3 paused, giving 1.54. newer saw only 0.5 +
  // 0.04.
  EXPECT_NEAR(older.GetTime(), 1.54, 1e-9);
  EXPECT_NEAR(newer.GetDelta(true), 0.54f, 1e-6);
  EXPECT_NEAR(older.GetDelta(true), 1.54f, 1e-6);
}
