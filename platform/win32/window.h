#pragma once
// Stand-in for the Win32 window and message services, on SDL2.
//
// One top-level window: an SDL window made for OpenGL drawing, not
// resizable. SDL's events are read on the main thread only and turned into
// window messages (focus, cursor, close); keyboard, mouse and joystick state
// is read by the input stand-in, not through messages.
#include <cstdint>

#include "platform/win32/windows_types.h"

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM w, LPARAM l);
struct HCURSOR__;
using HCURSOR = HCURSOR__*;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SETCURSOR = 0x0020;

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// The standard arrow; a null cursor hides it.
extern const HCURSOR IDC_ARROW_CURSOR;

namespace platform {

// Starts the video services the window needs; false when there are none
// (no display). Each success is paired with one DestroyAppWindow, or with
// UnregisterAppWindowClass when no window was made.
bool RegisterAppWindowClass();
void UnregisterAppWindowClass();
// Shows a window of this title whose messages go to procedure. Null, with
// nothing made, when SDL cannot make it.
HWND CreateAppWindow(const char* title, WNDPROC procedure);
// Destroys the window and gives back the video services.
void DestroyAppWindow(HWND window);
// Client size and full-screen state for the current display mode.
void SetAppWindowMode(HWND window, int32_t width, int32_t height, bool full_screen);

}  // namespace platform

BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove);
// Waits until a message is pending. Gives up after a short while, so callers
// looping on it can check their own state between waits.
BOOL WaitMessage();
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessage(const MSG* message);
BOOL PostMessage(HWND window, UINT message, WPARAM w, LPARAM l);
void PostQuitMessage(int32_t exit_code);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
HCURSOR SetCursor(HCURSOR cursor);
BOOL GetCursorPos(POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);
