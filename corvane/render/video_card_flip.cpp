// The end of a frame on one card: present, wait out a lost device, pace the
// frame rate, pump the window messages, measure the frame.
#include <algorithm>
#include <cmath>

#include "corvane/foundation/thread.h"
#include "corvane/foundation/timer.h"
#include "corvane/foundation/window.h"
#include "corvane/render/d3d_failure.h"
#include "corvane/render/video_card.h"
#include "corvane/render/video_card_resources.h"
#include "platform/d3d8/device_threads.h"
#include "platform/win32/clock.h"
#include "platform/win32/threads.h"

namespace {

constexpr double kLostWaitSeconds = 0.1;
// A full-screen frame shorter than this many sixtieths of a second is held.
constexpr float kFullScreenMinimumUnits = 0.9f;
// The pacing wait reads the timer at least this often.
constexpr DWORD kLongestPacingSleepMs = 10;

// The paused offset when the pending loss began: time the window adds for
// being out of focus during the loss is not added a second time.
int64_t g_paused_offset_at_loss = 0;

int64_t CounterNow() {
  int64_t counter = 0;
  QueryPerformanceCounter(&counter);
  return counter;
}

// Lets exactly `seconds` pass: a real sleep, or on the virtual clock a step
// of that length (nothing else would move it). The callers choose the length:
// a lost device waits 100 ms per pass, the pacing at most 10 ms per reading.
void PassTime(double seconds) {
  if (platform::VirtualClockEnabled()) {
    platform::AdvanceVirtualClock(int64_t(std::ceil(seconds * double(platform::kCounterFrequency))));
    return;
  }
  Sleep(DWORD(seconds * 1000.0));
}

// Sleeps `seconds` to the counter's resolution: a wait shorter than a
// millisecond sleeps too, rather than returning at once and polling the clock.
void SleepFor(double seconds) {
  platform::SleepUntilCounter(CounterNow() + int64_t(std::ceil(seconds * double(platform::kCounterFrequency))));
}

void RecordLossStart() {
  if (LostStartCounter != 0) return;
  LostStartCounter = CounterNow();
  g_paused_offset_at_loss = TimerPausedOffset();
}

// Moves the time the device was lost into the paused offset, less what the
// window already added (or will add) for a focus loss in the same period.
// Every timer reading drops by that time, so the last flip time, taken while
// the device was lost, drops with them: otherwise the next frame would seem
// to have begun that long in the future and pacing would hold it that long.
void KeepLostTimeOutOfTheClock() {
  if (LostStartCounter == 0) return;
  const int64_t now = CounterNow();
  int64_t already_paused = TimerPausedOffset() - g_paused_offset_at_loss;
  const int64_t focus_lost_at = AppPausedAt.load();
  if (focus_lost_at != 0) already_paused += now - std::max(focus_lost_at, LostStartCounter);
  const int64_t lost_time = now - LostStartCounter - already_paused;
  if (lost_time > 0) {
    AddTimerPausedOffset(lost_time);
    LastFlipTime -= float(double(lost_time) / double(platform::kCounterFrequency));
  }
  LostStartCounter = 0;
}

}  // namespace

void VIDEO_CARD::Flip() {
  if (adapter == 0) StreamNewFrame();
  for (;;) {
    if (lost) RecoverLostDevice();
    if (!lost) PresentFrame();
    frame_units = float((timer.GetTime() - LastFlipTime) * 60.0);
    frame_units_paced = frame_units;
    PaceFrame();
    LastFlipTime = float(timer.GetTime());
    PumpMessages();
    if (!lost || AppQuit.load()) break;
  }
  frame_delta = timer.GetDelta(true);
}

void VIDEO_CARD::ShareDrawing(bool shared) {
  if (device) platform::d3d8::ShareDeviceBetweenThreads(device, shared);
}

// The device is reset in the mode it had: SetVideoMode toggles FullScreen
// back before it resets. A device that is not ready yet, or that reports
// itself lost again from the reset, stays lost for the next pass.
void VIDEO_CARD::RecoverLostDevice() {
  const HRESULT cooperation = device->TestCooperativeLevel();
  if (cooperation != D3DERR_DEVICENOTRESET && cooperation != D3D_OK) {
    PassTime(kLostWaitSeconds);
    return;
  }
  settings->full_screen = !settings->full_screen;
  if (!SetVideoMode()) {
    PassTime(kLostWaitSeconds);
    return;
  }
  lost = 0;
  KeepLostTimeOutOfTheClock();
}

void VIDEO_CARD::PresentFrame() {
  frame_units_before = float((timer.GetTime() - LastFlipTime) * 60.0);
  const HRESULT result = device->Present(nullptr, nullptr, nullptr, nullptr);
  if (result == D3DERR_DEVICELOST) {
    lost = 1;
    RecordLossStart();
    return;
  }
  D3D_CHECK(result);
  platform::OnFramePresented();
}

// A windowed card is held to 1 / rate per frame. A full-screen card is held
// only when its frame took less than 0.9 / 60 s, and then to at least 1 / rate
// and at least 0.9 / 60 s. A rate of 0 holds nothing. A thread asked to stop
// (the loading screen's, when the level is loaded) holds nothing either: the
// one waiting to join it, and to draw the next frame, would wait for the hold.
void VIDEO_CARD::PaceFrame() {
  const float rate = settings->lock_window_frame_rate;
  if (rate == 0.0f) return;
  const double frame_time = 1.0 / double(rate);
  auto elapsed = [this] { return timer.GetTime() - double(LastFlipTime); };
  auto wait_until = [&elapsed](double target) {
    for (double now = elapsed(); now < target && !THREAD::CallerAskedToStop(); now = elapsed()) {
      SleepFor(std::min(target - now, kLongestPacingSleepMs / 1000.0));
    }
  };
  if (!settings->full_screen) {
    wait_until(frame_time);
    return;
  }
  const double full_screen_minimum = double(kFullScreenMinimumUnits) / 60.0;
  while (frame_units < kFullScreenMinimumUnits && !THREAD::CallerAskedToStop()) {
    wait_until(std::max(frame_time, full_screen_minimum));
    frame_units = float(elapsed() * 60.0);
    frame_units_paced = frame_units;
  }
}
