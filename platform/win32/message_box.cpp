#include "platform/win32/message_box.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<platform::MessageBoxOverride> g_override{nullptr};

// The video driver in force: the running one, else the one asked for (the
// hint or the environment), which the next start would take.
bool DriverShowsNothing() {
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  if (!driver) driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

namespace platform {

void SetMessageBoxOverrideForTests(MessageBoxOverride handler) { g_override.store(handler); }

}  // namespace platform

int32_t MessageBox(HWND window, const char* text, const char* caption, UINT type) {
  (void)window;  // the box stands alone: the game's window may already be gone
  if (platform::MessageBoxOverride handler = g_override.load()) return handler(text ? text : "", caption ? caption : "");
  if (DriverShowsNothing()) return 0;
  const Uint32 flags = (type & MB_ICONERROR) != 0 ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  return SDL_ShowSimpleMessageBox(flags, caption ? caption : "", text ? text : "", nullptr) == 0 ? IDOK : 0;
}
