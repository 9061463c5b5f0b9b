#include "platform/win32/video_system.h"

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace platform {
namespace {

constexpr int kAttempts = 3;
constexpr auto kPauseBetweenAttempts = std::chrono::milliseconds(200);

bool DriverAskedFor() {
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);  // the hint or the environment
  return asked && *asked;
}

// SDL's drivers that show nothing on any screen.
bool RunsUnseen() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

bool StartVideo() {
  // Started already (only counted then), or the driver is the user's choice.
  if (SDL_WasInit(SDL_INIT_VIDEO) || DriverAskedFor()) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kPauseBetweenAttempts);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) continue;
    if (!RunsUnseen()) return true;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SDL_SetError("No window system answered; SDL_VIDEODRIVER=offscreen runs without one");
  return false;
}

void StopVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

}  // namespace platform
