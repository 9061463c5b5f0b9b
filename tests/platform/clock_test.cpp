/*
 * Checks both modes of the platform clock. The real QueryPerformanceCounter runs at 1000000000
 * counts a second. The virtual one, switched on by VirtualClockScope, ignores Sleep and advances
 * only through platform::OnFramePresented: 25 presented frames make exactly one counter second and
 * 1000 GetTickCount ticks.
 */
#include <gtest/gtest.h>

#include "platform/win32/clock.h"
#include "platform/win32/threads.h"
#include "tests/support/virtual_clock.h"

TEST(Clock, RealCounterIsMonotonicNanoseconds) {
  platform::SetVirtualClock(false);
  int64_t frequency = 0, first = 0, second = 0;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency, 1000000000);
  QueryPerformanceCounter(&first);
  Sleep(2);
  QueryPerformanceCounter(&second);
  // At 1000000000 counts a second, Sleep(2) must let at least 2000000 counts pass.
  EXPECT_GE(second - first, 2000000);
}

TEST(Clock, VirtualClockMovesOnlyByPresentedFramesAndTests) {
  VirtualClockScope clock;
  int64_t before = 0, after_sleep = 0, after_frames = 0;
  QueryPerformanceCounter(&before);
  EXPECT_NE(before, 0);
  const DWORD ticks_before = GetTickCount();
  Sleep(5);
  QueryPerformanceCounter(&after_sleep);
  EXPECT_EQ(after_sleep, before);

  for (int frame = 0; frame < 25; ++frame) platform::OnFramePresented();
  QueryPerformanceCounter(&after_frames);
  EXPECT_EQ(after_frames - before, platform::kCounterFrequency);
  EXPECT_EQ(GetTickCount() - ticks_before, 1000u);
}

TEST(Clock, PresentedFramesLeaveTheRealClockAlone) {
  platform::SetVirtualClock(false);
  int64_t virtual_before = 0, virtual_after = 0;
  {
    VirtualClockScope clock;
    QueryPerformanceCounter(&virtual_before);
  }
  // Presented while the virtual clock is off, so the virtual counter must not move.
  platform::OnFramePresented();
  {
    VirtualClockScope clock;
    QueryPerformanceCounter(&virtual_after);
  }
  EXPECT_EQ(virtual_after, virtual_before);
}
