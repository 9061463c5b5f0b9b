/*
 * Drives the SDL-backed application window through PumpMessages and through direct WndProc calls.
 * It checks window creation, the focus pause and its effect on timers, quitting, worker-thread
 * errors, the cursor and the message hook. The fixture keeps the global AppWindow, the quit flag,
 * the pause mark and the active state fresh for each test. Timing runs on the virtual clock the
 * fixture holds.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "corvane/foundation/error.h"
#include "corvane/foundation/thread.h"
#include "corvane/foundation/timer.h"
#include "corvane/foundation/window.h"
#include "platform/win32/activation.h"
#include "tests/support/fatal.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/virtual_clock.h"

namespace {

// SetUp and TearDown both clear AppQuit, AppPausedAt and the active state, so a test that ends
// paused or quitting does not reach the next one. TearDown also resets the display mode and the
// hook.
class AppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppQuit.store(0);
    AppPausedAt.store(0);
    platform::SetAppActive(true);
    AppWindow = new APP_WINDOW;
    PumpMessages();  // whatever SDL reports about the new window
  }
  void TearDown() override {
    delete AppWindow;
    AppWindow = nullptr;
    AppQuit.store(0);
    AppPausedAt.store(0);
    platform::SetAppActive(true);
    SetAppDisplayMode(0, 0, false);
    SetAppMessageHook(nullptr);
  }

  // Queues an SDL window event for the app window's id. The next PumpMessages on the main thread
  // handles it.
  static void PushWindowEvent(Uint8 kind) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(AppWindow->window->sdl_window);
    event.window.event = kind;
    SDL_PushEvent(&event);
  }

  // Calls the window procedure directly, with zero wParam and lParam, instead of going through the
  // SDL queue.
  static LRESULT Send(UINT message) { return APP_WINDOW::WndProc(AppWindow->window, message, 0, 0); }

  VirtualClockScope clock_;
};

}  // namespace

TEST_F(AppWindowTest, WindowIsMadeForOpenGlAndNotResizable) {
  ASSERT_NE(AppWindowHandle(), nullptr);
  SDL_Window* window = AppWindowHandle()->sdl_window;
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Kaltaro");
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE);

  SetAppDisplayMode(800, 600, false);
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
}

TEST(AppWindow, WithoutVideoTheWindowCannotBeMade) {
  SCOPED_ENVIRONMENT_VARIABLE driver("SDL_VIDEODRIVER", "no-such-driver");
  EXPECT_FATAL(APP_WINDOW window, "Unable to register class\n");
}

TEST_F(AppWindowTest, PumpReturnsAtOnceWhileActive) {
  const auto before = std::chrono::steady_clock::now();
  for (int frame = 0; frame < 10; ++frame) PumpMessages();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
}

// The timer sees 0.04 s focused and then 3 s unfocused. Its delta stays 0.04 because the pump adds
// the unfocused span to the paused offset.
TEST_F(AppWindowTest, ThreeSecondsWithoutFocusAreLeftOutOfTimers) {
  TIMER frame_timer;
  VirtualClockScope::AdvanceSeconds(0.04);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);

  // The pump blocks while unfocused; the focus comes back three seconds later.
  std::thread user([] {
    while (AppPausedAt.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(platform::IsAppActive());
    // The clock moves only after AppPausedAt is set, so all three seconds fall inside the pause.
    VirtualClockScope::AdvanceSeconds(3.0);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  });
  PumpMessages();
  user.join();

  EXPECT_TRUE(AppActive());
  EXPECT_EQ(AppPausedAt.load(), 0);
  EXPECT_NEAR(frame_timer.GetDelta(true), 0.04f, 1e-6);
}

// A repeated WM_KILLFOCUS does not restart the pause. Regaining focus therefore adds 1 + 2 = 3
// seconds of counter ticks.
TEST_F(AppWindowTest, SecondFocusLossCountsFromTheFirst) {
  const int64_t offset_before = TimerPausedOffset();
  Send(WM_KILLFOCUS);
  VirtualClockScope::AdvanceSeconds(1.0);
  Send(WM_KILLFOCUS);
  VirtualClockScope::AdvanceSeconds(2.0);
  Send(WM_SETFOCUS);
  EXPECT_EQ(TimerPausedOffset() - offset_before, 3 * platform::kCounterFrequency);
  Send(WM_SETFOCUS);  // a second regain adds nothing
  EXPECT_EQ(TimerPausedOffset() - offset_before, 3 * platform::kCounterFrequency);
}

// While created is 0, WM_KILLFOCUS neither deactivates the app nor marks a pause.
TEST_F(AppWindowTest, FocusMessagesActOnlyOnACreatedWindow) {
  AppWindow->created.store(0);
  Send(WM_KILLFOCUS);
  EXPECT_TRUE(AppActive());
  EXPECT_EQ(AppPausedAt.load(), 0);
  AppWindow->created.store(1);
}

TEST_F(AppWindowTest, ClosingTheWindowThrowsUserExited) {
  const struct {
    const char* name;
    void (*request)();
  } cases[] = {
      {"close button", [] { PushWindowEvent(SDL_WINDOWEVENT_CLOSE); }},
      {"quit request", [] {
         SDL_Event event{};
         event.type = SDL_QUIT;
         SDL_PushEvent(&event);
       }},
  };
  // Each case needs a new window because the previous case left AppQuit raised. The first pump
  // after the request raises USER EXITED and sets the flag.
  for (const auto& c : cases) {
    AppQuit.store(0);
    delete AppWindow;
    AppWindow = new APP_WINDOW;
    PumpMessages();
    c.request();
    EXPECT_FATAL(PumpMessages(), "USER EXITED") << c.name;
    EXPECT_EQ(AppQuit.load(), 1) << c.name;
    EXPECT_FATAL(PumpMessages(), "USER EXITED") << c.name;  // and every later frame
  }
}

// After WM_KILLFOCUS the pump blocks until focus returns. A close pushed from another thread 30 ms
// later ends the wait.
TEST_F(AppWindowTest, ClosingWhileUnfocusedEndsTheBlockedPump) {
  Send(WM_KILLFOCUS);
  std::thread user([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  });
  EXPECT_FATAL(PumpMessages(), "USER EXITED");
  user.join();
}

// On another thread the pump handles no events and returns while AppQuit is 0. Once WM_DESTROY
// raises the flag, that pump reports USER EXITED.
TEST_F(AppWindowTest, OtherThreadsOnlyCheckTheQuitFlag) {
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  std::string seen;
  std::thread loader([&] { seen = FatalMessage([] { PumpMessages(); }); });
  loader.join();
  EXPECT_EQ(seen, "<returned>");
  EXPECT_TRUE(AppActive());  // the event waits for the main thread

  Send(WM_DESTROY);
  std::thread late([&] { seen = FatalMessage([] { PumpMessages(); }); });
  late.join();
  EXPECT_EQ(seen, "USER EXITED");
}

// A worker's Error waits until the main thread pumps. It is raised there once, and the following
// pump returns normally.
TEST_F(AppWindowTest, ThreadErrorIsRaisedAtTheNextPump) {
  class FailingThread : public THREAD {
   public:
    void Run() override { Error("Loader failed"); }
  } thread;
  thread.Start(0);
  thread.Join();
  EXPECT_FATAL(PumpMessages(), "Loader failed");
  PumpMessages();
}

// WM_SETCURSOR returns 1 and hides the cursor in full screen. Windowed, it returns 0 and the
// cursor shows.
TEST_F(AppWindowTest, CursorIsHiddenOnlyInFullScreen) {
  SetAppDisplayMode(640, 480, true);
  EXPECT_EQ(Send(WM_SETCURSOR), 1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  SetAppDisplayMode(640, 480, false);
  EXPECT_EQ(Send(WM_SETCURSOR), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// A hook returning true makes WndProc return 0 without its own handling, so focus is not lost.
TEST_F(AppWindowTest, MessageHookHandlesFirst) {
  SetAppMessageHook([](UINT message, WPARAM, LPARAM) { return message == WM_KILLFOCUS; });
  EXPECT_EQ(Send(WM_KILLFOCUS), 0);
  EXPECT_TRUE(AppActive());
}
