#pragma once
// The engine's one top-level window and the per-frame message pump.
//
// Losing the focus freezes time: the time until the focus returns is added
// to the timers' paused offset, so no TIMER ever sees it. While unfocused the
// pump blocks the frame loop until a message arrives. Closing the window sets
// the quit flag, and the pump then ends the program by throwing "USER EXITED".
#include <atomic>
#include <cstdint>

#include "platform/win32/window.h"
#include "platform/win32/windows_types.h"

class APP_WINDOW {
 public:
  // Takes the module handle and creates the window.
  APP_WINDOW();
  // Destroys the window (graphics shut-down deletes the object).
  ~APP_WINDOW();
  APP_WINDOW(const APP_WINDOW&) = delete;
  APP_WINDOW& operator=(const APP_WINDOW&) = delete;

  HWND Create();
  static LRESULT WndProc(HWND window, UINT message, WPARAM w, LPARAM l);
  void Pause();
  void Resume();

  HWND window = nullptr;
  HINSTANCE module = nullptr;
  std::atomic<uint8_t> created{0};
};

// The window object, set by the graphics start-up; null before and after.
extern APP_WINDOW* AppWindow;
HWND AppWindowHandle();

// Shows a fatal error to the player in a message box with an OK button
// (caption: the program's title) and returns once it is closed; returns at
// once where no display can show it.
void ShowErrorBox(const char* text, const char* caption);

// The window title and class name, from the program's resources: the
// program sets them before the window is created.
void SetAppWindowStrings(const char* class_name, const char* title);

// Shared window state. Active starts true; quit is set when the window is
// destroyed and never cleared; paused-at holds the counter at the focus loss,
// 0 while focused.
bool AppActive();
extern std::atomic<uint8_t> AppQuit;
extern std::atomic<int64_t> AppPausedAt;

// The display mode of the current video card: its size and whether it runs
// full screen. The video card calls SetAppDisplayMode whenever it sets a mode;
// windowed, the window takes that client size. The cursor and the mouse read it.
struct APP_DISPLAY_MODE {
  int32_t width;
  int32_t height;
  bool full_screen;
};
void SetAppDisplayMode(int32_t width, int32_t height, bool full_screen);
APP_DISPLAY_MODE AppDisplayMode();

// Called first for every window message; true means handled. The game's
// hook (none by default) handles nothing.
using APP_MESSAGE_HOOK = bool (*)(UINT message, WPARAM w, LPARAM l);
void SetAppMessageHook(APP_MESSAGE_HOOK hook);
bool AppMessageHook(UINT message, WPARAM w, LPARAM l);

// Once per frame from the frame presentation. On the main thread it raises a
// fatal error handed over by another thread, dispatches every pending
// message and blocks while the application is inactive. On any other thread
// it only checks the quit flag.
void PumpMessages();
