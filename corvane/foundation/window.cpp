/*
 * Creates the one application window, routes its messages, and keeps the state other threads read:
 * the display mode, the message hook, the quit flag and the paused-at counter. Losing focus
 * records the counter, and regaining it adds the time that passed to the timers' paused offset.
 * PumpMessages runs once per frame: it raises thread errors that were handed over, dispatches
 * pending messages, blocks while the application is inactive and throws once quit is set.
 */
#include "corvane/foundation/window.h"

#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/thread.h"
#include "corvane/foundation/timer.h"
#include "platform/win32/activation.h"
#include "platform/win32/clock.h"
#include "platform/win32/message_box.h"
#include "platform/win32/threads.h"

APP_WINDOW* AppWindow = nullptr;
std::atomic<uint8_t> AppQuit{0};
std::atomic<int64_t> AppPausedAt{0};

namespace {

constexpr int kStringLength = 100;
char g_class_name[kStringLength] = "Vorrel Technologies Ltd.";
char g_title[kStringLength] = "Kaltaro";

std::atomic<APP_MESSAGE_HOOK> g_message_hook{nullptr};

std::atomic<int32_t> g_display_width{0};
std::atomic<int32_t> g_display_height{0};
std::atomic<bool> g_display_full_screen{false};

// This is thrown as a const char*; inside a thread body, THREAD::Entry catches it and hands it to
// the main thread as an error.
const char* const kUserExited = "USER EXITED";

void CopyString(char* target, const char* source) {
  // Longer strings are cut to 99 characters, and a null source copies as empty.
  std::strncpy(target, source ? source : "", kStringLength - 1);
  target[kStringLength - 1] = '\0';
}

int64_t CounterNow() {
  int64_t counter = 0;
  QueryPerformanceCounter(&counter);
  return counter;
}

void ThrowIfQuit() {
  if (AppQuit.load()) throw kUserExited;
}

}  // namespace

HWND AppWindowHandle() { return AppWindow ? AppWindow->window : nullptr; }

void ShowErrorBox(const char* text, const char* caption) { MessageBox(nullptr, text, caption, MB_OK | MB_ICONERROR); }

void SetAppWindowStrings(const char* class_name, const char* title) {
  CopyString(g_class_name, class_name);
  CopyString(g_title, title);
}

bool AppActive() { return platform::IsAppActive(); }

void SetAppDisplayMode(int32_t width, int32_t height, bool full_screen) {
  g_display_width.store(width);
  g_display_height.store(height);
  g_display_full_screen.store(full_screen);
  if (HWND window = AppWindowHandle()) {
    platform::SetAppWindowMode(window, width, height, full_screen);
    // Makes WndProc check the cursor again under the new mode, which hides it at once when full
    // screen.
    PostMessage(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 0);
  }
}

APP_DISPLAY_MODE AppDisplayMode() {
  return APP_DISPLAY_MODE{g_display_width.load(), g_display_height.load(), g_display_full_screen.load()};
}

void SetAppMessageHook(APP_MESSAGE_HOOK hook) { g_message_hook.store(hook); }

bool AppMessageHook(UINT message, WPARAM w, LPARAM l) {
  APP_MESSAGE_HOOK hook = g_message_hook.load();
  return hook ? hook(message, w, l) : false;
}

APP_WINDOW::APP_WINDOW() {
  window = Create();
  created.store(1);
}

APP_WINDOW::~APP_WINDOW() {
  created.store(0);
  platform::DestroyAppWindow(window);
  window = nullptr;
}

HWND APP_WINDOW::Create() {
  // The class name has no counterpart on SDL: the title is all a window shows.
  if (!platform::RegisterAppWindowClass()) Error("Unable to register class\n");
  HWND handle = platform::CreateAppWindow(g_title, &APP_WINDOW::WndProc);
  if (!handle) {
    platform::UnregisterAppWindowClass();
    Error("Unable to create application window");
  }
  return handle;
}

LRESULT APP_WINDOW::WndProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // A hook that returns true skips every case below, including setting the quit flag on
  // WM_DESTROY.
  if (AppMessageHook(message, w, l)) return 0;
  switch (message) {
    case WM_SETCURSOR:
      if (AppDisplayMode().full_screen) {
        SetCursor(nullptr);
        return 1;
      }
      break;
    case WM_KILLFOCUS:
      if (AppWindow) AppWindow->Pause();
      return 0;
    case WM_SETFOCUS:
      if (AppWindow) AppWindow->Resume();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      AppQuit.store(1);
      return 0;
    default:
      break;
  }
  return DefWindowProc(window, message, w, l);
}

void APP_WINDOW::Pause() {
  if (!created.load()) return;
  platform::SetAppActive(false);
  int64_t not_paused = 0;
  // Records the counter only when AppPausedAt is 0, so a second focus loss keeps the first time.
  AppPausedAt.compare_exchange_strong(not_paused, CounterNow());
}

void APP_WINDOW::Resume() {
  if (!created.load()) return;
  platform::SetAppActive(true);
  const int64_t paused_at = AppPausedAt.exchange(0);
  // Paused at 1000 and resumed at 5000 adds 4000 counts; a resume with no recorded pause adds
  // nothing.
  if (paused_at != 0) AddTimerPausedOffset(CounterNow() - paused_at);
}

void PumpMessages() {
  // Only the main thread pumps the window's messages, so other threads just check the quit flag.
  if (!platform::IsMainThread()) {
    ThrowIfQuit();
    return;
  }
  RethrowThreadError();
  ThrowIfQuit();
  MSG message;
  for (;;) {
    if (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
      // While inactive, WM_QUIT is dispatched instead, and the quit check below throws.
      if (message.message == WM_QUIT && AppActive()) return;
      TranslateMessage(&message);
      DispatchMessage(&message);
    } else if (AppActive()) {
      return;
    } else {
      // Blocks until a message arrives, then checks again for an error another thread handed over.
      WaitMessage();
      RethrowThreadError();
    }
    ThrowIfQuit();
  }
}
