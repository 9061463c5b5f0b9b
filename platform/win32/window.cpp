#include "platform/win32/window.h"

#include <SDL.h>

#include <deque>
#include <mutex>

#include "platform/win32/threads.h"
#include "platform/win32/video_system.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

const HCURSOR IDC_ARROW_CURSOR = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(32512));

namespace {

constexpr int kMaxWindows = 4;
constexpr int kWaitSliceMs = 100;
// Placed off screen and tiny until the display mode sizes it.
constexpr int kInitialPosition = -100;
constexpr int kInitialSize = 64;

struct WindowRecord {
  HWND handle;
  WNDPROC procedure;
  uint32_t sdl_id;
  bool destroyed;
};

std::mutex g_lock;
WindowRecord g_windows[kMaxWindows];
std::deque<MSG> g_queue;
HCURSOR g_cursor = IDC_ARROW_CURSOR;

WindowRecord* FindWindow(HWND handle) {
  for (WindowRecord& record : g_windows) {
    if (record.handle && record.handle == handle) return &record;
  }
  return nullptr;
}

WindowRecord* FindWindowBySdlId(uint32_t sdl_id) {
  for (WindowRecord& record : g_windows) {
    if (record.handle && record.sdl_id == sdl_id) return &record;
  }
  return nullptr;
}

void Queue(HWND window, UINT message, WPARAM w, LPARAM l) { g_queue.push_back(MSG{window, message, w, l}); }

void QueueWindowEvent(const SDL_WindowEvent& event) {
  WindowRecord* record = FindWindowBySdlId(event.windowID);
  if (!record || record->destroyed) return;
  HWND window = record->handle;
  switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Queue(window, WM_SETFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MINIMIZED:
      Queue(window, WM_KILLFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      if (window->sdl_window && (SDL_GetWindowFlags(window->sdl_window) & SDL_WINDOW_INPUT_FOCUS)) {
        Queue(window, WM_SETFOCUS, 0, 0);
      }
      break;
    case SDL_WINDOWEVENT_ENTER:
      Queue(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 0);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Queue(window, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

void QueueSdlEvent(const SDL_Event& event) {
  if (event.type == SDL_WINDOWEVENT) {
    QueueWindowEvent(event.window);
  } else if (event.type == SDL_QUIT) {
    for (WindowRecord& record : g_windows) {
      if (record.handle && !record.destroyed) Queue(record.handle, WM_CLOSE, 0, 0);
    }
  }
}

// Moves SDL's events into the message queue until one message results.
// SDL's queue is served on the main thread only.
void FillQueueFromSdl() {
  if (!platform::IsMainThread() || !SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event event;
  while (g_queue.empty() && SDL_PollEvent(&event)) QueueSdlEvent(event);
}

}  // namespace

namespace platform {

bool RegisterAppWindowClass() { return StartVideo(); }
void UnregisterAppWindowClass() { StopVideo(); }

HWND CreateAppWindow(const char* title, WNDPROC procedure) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
#if defined(__SANITIZE_ADDRESS__)
  // Mesa's EGL driver, loaded for an OpenGL window, keeps one block per
  // window that nothing of ours can free; the leak checker ignores it.
  __lsan::ScopedDisabler ignore_driver_allocations;
#endif
  const Uint32 flags = SDL_WINDOW_SHOWN;
  // The drawing device draws straight into a window with the bits of its
  // own off-screen targets; any OpenGL window does, through a copy.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_Window* sdl_window = SDL_CreateWindow(title, kInitialPosition, kInitialPosition, kInitialSize, kInitialSize,
                                            flags | SDL_WINDOW_OPENGL);
  if (!sdl_window) {
    SDL_GL_ResetAttributes();
    sdl_window = SDL_CreateWindow(title, kInitialPosition, kInitialPosition, kInitialSize, kInitialSize,
                                  flags | SDL_WINDOW_OPENGL);
  }
  // A video driver without OpenGL (SDL's dummy driver) still gets a window;
  // the drawing device reports that it cannot draw into it.
  if (!sdl_window) {
    sdl_window = SDL_CreateWindow(title, kInitialPosition, kInitialPosition, kInitialSize, kInitialSize, flags);
  }
  if (!sdl_window) return nullptr;
  std::lock_guard<std::mutex> guard(g_lock);
  for (WindowRecord& record : g_windows) {
    if (!record.handle) {
      HWND handle = new HWND__;
      handle->sdl_window = sdl_window;
      record = {handle, procedure, SDL_GetWindowID(sdl_window), false};
      return handle;
    }
  }
  SDL_DestroyWindow(sdl_window);
  return nullptr;
}

void DestroyAppWindow(HWND window) {
  SDL_Window* sdl_window = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    WindowRecord* record = FindWindow(window);
    if (!record) return;
    sdl_window = window->sdl_window;
    *record = WindowRecord{};
    for (auto it = g_queue.begin(); it != g_queue.end();) {
      it = it->hwnd == window ? g_queue.erase(it) : it + 1;
    }
  }
  delete window;
  SDL_DestroyWindow(sdl_window);
  UnregisterAppWindowClass();
}

void SetAppWindowMode(HWND window, int32_t width, int32_t height, bool full_screen) {
  if (!window || !window->sdl_window) return;
  if (full_screen) {
    // The drawing device asks the desktop for full screen. A window manager
    // that honours it sizes the window itself; without one (a bare X server,
    // a kiosk session) nothing would: the window covers its display anyway.
    int display = SDL_GetWindowDisplayIndex(window->sdl_window);
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return;
    SDL_SetWindowPosition(window->sdl_window, bounds.x, bounds.y);
    SDL_SetWindowSize(window->sdl_window, bounds.w, bounds.h);
    return;
  }
  // A window gets the mode's client size, centred on its display.
  SDL_SetWindowSize(window->sdl_window, width, height);
  SDL_SetWindowPosition(window->sdl_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

}  // namespace platform

BOOL PeekMessage(MSG* message, HWND, UINT, UINT, UINT remove) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_queue.empty()) FillQueueFromSdl();
  if (g_queue.empty()) return FALSE;
  *message = g_queue.front();
  if (remove & PM_REMOVE) g_queue.pop_front();
  return TRUE;
}

BOOL WaitMessage() {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_queue.empty()) return TRUE;
  }
  if (platform::IsMainThread() && SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_WaitEventTimeout(nullptr, kWaitSliceMs);
  } else {
    Sleep(kWaitSliceMs / 10);
  }
  return TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* message) {
  WNDPROC procedure = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (WindowRecord* record = FindWindow(message->hwnd)) procedure = record->procedure;
  }
  return procedure ? procedure(message->hwnd, message->message, message->wParam, message->lParam) : 0;
}

BOOL PostMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  std::lock_guard<std::mutex> guard(g_lock);
  Queue(window, message, w, l);
  return TRUE;
}

void PostQuitMessage(int32_t exit_code) { PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exit_code), 0); }

LRESULT DefWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_SETCURSOR) {
    SetCursor(IDC_ARROW_CURSOR);
  } else if (message == WM_CLOSE) {
    // Closing destroys the window: it disappears and its procedure hears
    // WM_DESTROY. Its SDL window lives on until the graphics shut-down.
    WNDPROC procedure = nullptr;
    {
      std::lock_guard<std::mutex> guard(g_lock);
      WindowRecord* record = FindWindow(window);
      if (!record || record->destroyed) return 0;
      record->destroyed = true;
      procedure = record->procedure;
    }
    if (window->sdl_window) SDL_HideWindow(window->sdl_window);
    if (procedure) procedure(window, WM_DESTROY, 0, 0);
  }
  return 0;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = g_cursor;
  g_cursor = cursor;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(cursor ? SDL_ENABLE : SDL_DISABLE);
  return previous;
}

BOOL GetCursorPos(POINT* point) {
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  point->x = x;
  point->y = y;
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  if (!window || !window->sdl_window) return FALSE;
  int x = 0, y = 0;
  SDL_GetWindowPosition(window->sdl_window, &x, &y);
  point->x += x;
  point->y += y;
  return TRUE;
}
