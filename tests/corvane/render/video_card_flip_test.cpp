// Frame presentation on the recording fake device, on the virtual clock:
// frame pacing, device loss and the time it takes, and the frame delta.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "corvane/foundation/thread.h"
#include "corvane/foundation/timer.h"
#include "corvane/foundation/window.h"
#include "corvane/render/video_card.h"
#include "platform/win32/clock.h"
#include "platform/win32/window.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/fatal.h"
#include "tests/support/virtual_clock.h"

namespace {

constexpr double kTolerance = 1e-4;  // seconds; the last flip time is a float

// Virtual time without the per-frame step: each test moves the clock itself.
class FlipTest : public ::testing::Test {
 protected:
  explicit FlipTest(std::vector<d3d8::AdapterConfig> adapters = {d3d8::FakeAdapter()}) : graphics_(adapters) {
    platform::SetVirtualFrameStep(0);
  }
  // A test that ends in the middle of the message pump (a quit while the
  // device is lost) leaves its messages queued: the next test's window starts
  // with an empty queue and no quit asked.
  ~FlipTest() override {
    platform::SetVirtualFrameStep(platform::kVirtualFrameStep);
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    AppQuit.store(0);
  }

  void Start(const std::string& settings) {
    graphics_.WriteSettings(settings);
    graphics_.Start();
  }
  VIDEO_CARD* StartCard(bool full_screen, float rate) {
    Start(FAKE_GRAPHICS::CardSection(0, std::string("Active=1\nFullScreen=") + (full_screen ? "1" : "0") + "\n"));
    VIDEO_CARD* card = VideoCards[0];
    card->settings->lock_window_frame_rate = rate;
    return card;
  }
  static double Now(VIDEO_CARD* card) { return card->timer.GetTime(); }
  static int64_t Counter() {
    int64_t counter = 0;
    QueryPerformanceCounter(&counter);
    return counter;
  }

  VirtualClockScope clock_;
  FAKE_GRAPHICS graphics_;
};

struct PacingCase {
  const char* name;
  bool full_screen;
  float rate;
  double frame_seconds;   // drawing time since the previous flip
  double return_seconds;  // when Flip returns, from the previous flip
};

void PrintTo(const PacingCase& c, std::ostream* out) { *out << c.name; }

class PacingTest : public FlipTest, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(PacingTest, HoldsTheFrameAsLongAsItsRateAsks) {
  const PacingCase& c = GetParam();
  VIDEO_CARD* card = StartCard(c.full_screen, c.rate);
  card->Flip();
  const double previous = LastFlipTime;
  VirtualClockScope::AdvanceSeconds(c.frame_seconds);
  card->Flip();
  EXPECT_NEAR(Now(card) - previous, c.return_seconds, kTolerance);
  EXPECT_NEAR(LastFlipTime - previous, c.return_seconds, kTolerance);
  EXPECT_NEAR(card->frame_units_before, c.frame_seconds * 60.0, 1e-2);
  // A windowed card measures its units before pacing, a full-screen card after.
  EXPECT_NEAR(card->frame_units, (c.full_screen ? c.return_seconds : c.frame_seconds) * 60.0, 1e-2);
  EXPECT_EQ(card->frame_units_paced, card->frame_units);
  EXPECT_NEAR(card->frame_delta, c.return_seconds, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(Cases, PacingTest,
                         ::testing::Values(PacingCase{"windowed_25_10ms", false, 25.0f, 0.010, 0.040},
                                           PacingCase{"windowed_25_50ms", false, 25.0f, 0.050, 0.050},
                                           PacingCase{"windowed_0_10ms", false, 0.0f, 0.010, 0.010},
                                           PacingCase{"full_25_10ms", true, 25.0f, 0.010, 0.040},
                                           // 1.2 sixtieths: longer than 0.9, never held.
                                           PacingCase{"full_25_20ms", true, 25.0f, 0.020, 0.020},
                                           PacingCase{"full_0_10ms", true, 0.0f, 0.010, 0.010},
                                           PacingCase{"full_0_5ms", true, 0.0f, 0.005, 0.005},
                                           // Held to 0.9 / 60 s, more than 1 / 100 s.
                                           PacingCase{"full_100_5ms", true, 100.0f, 0.005, 0.015}),
                         [](const ::testing::TestParamInfo<PacingCase>& info) { return std::string(info.param.name); });

// A thread that flips two frames 10 ms apart (the loading screen's), asked to
// stop first or not; `held` is how far apart the two flips came out.
class FLIPPING_THREAD : public THREAD {
 public:
  FLIPPING_THREAD(VIDEO_CARD* card, bool asked_to_stop) : card_(card), asked_to_stop_(asked_to_stop) {}
  ~FLIPPING_THREAD() override { StopAndJoin(); }
  void Run() override {
    if (asked_to_stop_) stop_requested.store(1);
    card_->Flip();
    const double previous = LastFlipTime;
    VirtualClockScope::AdvanceSeconds(0.010);
    card_->Flip();
    held = LastFlipTime - previous;
  }
  double held = -1.0;

 private:
  VIDEO_CARD* card_;
  bool asked_to_stop_;
};

// A thread asked to stop is not held to the frame rate: the thread joining
// it, to draw the next frame, would otherwise wait for the hold.
TEST_F(FlipTest, AThreadAskedToStopIsNotHeldToTheFrameRate) {
  VIDEO_CARD* card = StartCard(false, 25.0f);
  for (bool full_screen : {false, true}) {
    // The hold's rule follows the setting; the device stays as it is.
    card->settings->full_screen = full_screen;
    for (bool asked_to_stop : {false, true}) {
      SCOPED_TRACE(std::string(full_screen ? "full screen" : "windowed") + (asked_to_stop ? ", asked to stop" : ""));
      FLIPPING_THREAD thread(card, asked_to_stop);
      thread.Start(0);
      thread.Join();
      EXPECT_NEAR(thread.held, asked_to_stop ? 0.010 : 0.040, kTolerance);
    }
  }
  card->settings->full_screen = false;
  EXPECT_FALSE(THREAD::CallerAskedToStop()) << "the test's own thread is no THREAD's body";
}

TEST_F(FlipTest, EveryFlipPresentsOnceAndPumpsMessages) {
  VIDEO_CARD* card = StartCard(false, 0.0f);
  d3d8::FakeDevice* fake = FAKE_GRAPHICS::Fake(card);
  fake->ClearCalls();
  bool hook_ran = false;
  static bool* seen = nullptr;
  seen = &hook_ran;
  SetAppMessageHook([](UINT message, WPARAM, LPARAM) {
    if (message == WM_SETCURSOR) *seen = true;
    return false;
  });
  PostMessage(AppWindowHandle(), WM_SETCURSOR, 0, 0);
  card->Flip();
  SetAppMessageHook(nullptr);
  EXPECT_EQ(fake->CallTexts(), std::vector<std::string>{"Present()"});
  EXPECT_TRUE(hook_ran);
}

// On the real clock the pacing wait sleeps to the deadline, the last part
// under a millisecond too, rather than polling the clock until it is there.
TEST_F(FlipTest, PacingOnTheRealClockSleepsRatherThanPollsTheClock) {
  VIDEO_CARD* card = StartCard(false, 200.0f);  // 5 ms frames
  const float last_flip_before = LastFlipTime;
  // The card's timer and the last flip time start again on the real clock
  // (the fixture's scope puts the virtual clock back afterwards).
  platform::SetVirtualClock(false);
  card->timer.Reset();
  LastFlipTime = 0.0f;
  int64_t previous_start = Counter();
  card->Flip();
  for (int frame = 0; frame < 3; ++frame) {
    const int64_t readings = platform::CounterReadings();
    const int64_t start = Counter();
    card->Flip();
    // A frame is paced from the previous flip, which began before this
    // test's own steps between the two: on a busy machine those may take the
    // whole frame, and then this flip has nothing left to wait for.
    EXPECT_GE(Counter() - previous_start, platform::kCounterFrequency / 200 - platform::kCounterFrequency / 1000);
    // A handful of readings to measure the frame, one or two per sleep.
    EXPECT_LT(platform::CounterReadings() - readings, 40);
    previous_start = start;
  }
  // The other tests' frames are timed on the virtual clock.
  LastFlipTime = last_flip_before;
}

class TwoCardFlipTest : public FlipTest {
 protected:
  TwoCardFlipTest() : FlipTest({d3d8::FakeAdapter(), d3d8::FakeAdapter()}) {}
};

TEST_F(TwoCardFlipTest, TwoCardsShareTheLastFlipTime) {
  Start(FAKE_GRAPHICS::CardSection(0, "Active=1\nFullScreen=0\n") +
        FAKE_GRAPHICS::CardSection(1, "Active=1\nFullScreen=0\n"));
  VIDEO_CARD* first = VideoCards[0];
  VIDEO_CARD* second = VideoCards[1];
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  first->settings->lock_window_frame_rate = 0.0f;
  second->settings->lock_window_frame_rate = 25.0f;
  first->Flip();
  const double first_flip = LastFlipTime;
  VirtualClockScope::AdvanceSeconds(0.010);
  // The second card holds its frame to 1/25 s after the first card's flip.
  second->Flip();
  EXPECT_NEAR(LastFlipTime - first_flip, 0.040, kTolerance);
}

TEST_F(FlipTest, LostDeviceTimeStaysOutOfTheGameClock) {
  VIDEO_CARD* card = StartCard(true, 25.0f);
  d3d8::FakeDevice* fake = FAKE_GRAPHICS::Fake(card);
  card->Flip();
  TIMER game_clock;
  const int64_t wall_start = Counter();
  // 50 answers of "lost", 100 ms of waiting each: 5 s.
  fake->SimulateDeviceLoss(50);
  fake->ClearCalls();
  card->Flip();
  const double wall = double(Counter() - wall_start) / double(platform::kCounterFrequency);
  EXPECT_GE(wall, 5.0);
  EXPECT_LT(game_clock.GetTime(), wall - 5.0 + kTolerance);
  EXPECT_EQ(card->lost, 0);
  EXPECT_EQ(LostStartCounter, 0);
  EXPECT_EQ(fake->CountCalls("TestCooperativeLevel"), 51u);
  // Reset in the mode it had, then presented.
  EXPECT_EQ(fake->CallTexts("Reset"), std::vector<std::string>{"Reset(800x600, format 23, windowed 0)"});
  EXPECT_TRUE(card->settings->full_screen);
  EXPECT_EQ(fake->loss_state(), d3d8::LossState::kOperational);
  EXPECT_EQ(fake->CallTexts().back(), "Present()");
  // The frame after the loss is measured and paced without the lost time.
  EXPECT_LT(card->frame_delta, 0.2f);
  const double previous = LastFlipTime;
  VirtualClockScope::AdvanceSeconds(0.010);
  card->Flip();
  EXPECT_NEAR(LastFlipTime - previous, 0.040, kTolerance);
}

// Each pass that finds the device not ready waits 100 ms; only the frame
// pacing reads the clock every 10 ms.
TEST_F(FlipTest, EachPassWhileTheDeviceIsNotReadyWaitsATenthOfASecond) {
  VIDEO_CARD* card = StartCard(false, 0.0f);
  d3d8::FakeDevice* fake = FAKE_GRAPHICS::Fake(card);
  card->Flip();
  for (UINT passes : {1u, 3u}) {
    fake->SimulateDeviceLoss(passes);
    const int64_t start = Counter();
    card->Flip();  // finds the device lost, waits, resets
    EXPECT_EQ(Counter() - start, int64_t(passes) * platform::kCounterFrequency / 10) << passes;
    EXPECT_EQ(card->lost, 0);
  }
}

TEST_F(FlipTest, FocusLostDuringTheLossIsNotCountedTwice) {
  VIDEO_CARD* card = StartCard(true, 0.0f);
  d3d8::FakeDevice* fake = FAKE_GRAPHICS::Fake(card);
  card->Flip();
  TIMER game_clock;
  const int64_t wall_start = Counter();
  fake->SimulateDeviceLoss(0);
  // While the device is lost the window loses the focus for 5 s.
  constexpr UINT kPassFiveSeconds = 0x8001;
  SetAppMessageHook([](UINT message, WPARAM, LPARAM) {
    if (message != kPassFiveSeconds) return false;
    VirtualClockScope::AdvanceSeconds(5.0);
    return true;
  });
  PostMessage(AppWindowHandle(), WM_KILLFOCUS, 0, 0);
  PostMessage(AppWindowHandle(), kPassFiveSeconds, 0, 0);
  PostMessage(AppWindowHandle(), WM_SETFOCUS, 0, 0);
  card->Flip();
  SetAppMessageHook(nullptr);
  const double wall = double(Counter() - wall_start) / double(platform::kCounterFrequency);
  EXPECT_NEAR(wall, 5.0, kTolerance);
  EXPECT_NEAR(game_clock.GetTime(), 0.0, kTolerance);
  EXPECT_EQ(card->lost, 0);
}

TEST_F(FlipTest, ResetThatFindsTheDeviceLostAgainIsRetried) {
  VIDEO_CARD* card = StartCard(false, 0.0f);
  d3d8::FakeDevice* fake = FAKE_GRAPHICS::Fake(card);
  fake->SimulateDeviceLoss(0);
  fake->FailNextResets(1, D3DERR_DEVICELOST);
  fake->ClearCalls();
  card->Flip();
  EXPECT_EQ(card->lost, 0);
  EXPECT_EQ(fake->CountCalls("Reset"), 2u);
  EXPECT_FALSE(card->settings->full_screen);
  // After the good reset the card has its states and shader back.
  EXPECT_EQ(card->shaders.Count(), 1);
  EXPECT_NE(card->states.states().render[D3DRS_ZENABLE], STATE_UNKNOWN);
}

TEST_F(FlipTest, OtherFailuresAreFatal) {
  VIDEO_CARD* card = StartCard(false, 0.0f);
  d3d8::FakeDevice* fake = FAKE_GRAPHICS::Fake(card);
  // A reset that fails for another reason.
  fake->SimulateDeviceLoss(0);
  fake->FailNextResets(1, D3DERR_INVALIDCALL);
  std::string message = FatalMessage([&] { card->Flip(); });
  EXPECT_NE(message.find(") : D3DFAIL : D3DERR_INVALIDCALL"), std::string::npos) << message;
  // A present that fails for another reason (presenting inside a scene).
  card->lost = 0;
  FAKE_GRAPHICS::Fake(card)->FailNextResets(0, D3D_OK);
  ASSERT_TRUE(card->SetVideoMode());
  ASSERT_TRUE(card->SetVideoMode());
  card->device->BeginScene();
  message = FatalMessage([&] { card->Flip(); });
  EXPECT_NE(message.find("video_card_flip.cpp ("), std::string::npos) << message;
  EXPECT_NE(message.find(") : D3DFAIL : D3DERR_INVALIDCALL"), std::string::npos) << message;
  card->device->EndScene();
  LostStartCounter = 0;
}

TEST_F(FlipTest, QuitWhileLostEndsTheProgram) {
  VIDEO_CARD* card = StartCard(false, 0.0f);
  FAKE_GRAPHICS::Fake(card)->SimulateDeviceLoss(1000000);
  DefWindowProc(AppWindowHandle(), WM_CLOSE, 0, 0);
  EXPECT_FATAL(card->Flip(), "USER EXITED");
  AppQuit.store(0);
}

}  // namespace
