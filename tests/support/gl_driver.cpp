/*
 * Loads video and GL once, and the static keeps that first result.
 */
#include "tests/support/gl_driver.h"

#include <SDL2/SDL.h>

bool KeepOpenGLDriverLoaded() {
  static const bool loaded = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
  return loaded;
}
