#include "platform/win32/message_box.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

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

std::string WrapMessageBoxText(const char* text, size_t columns) {
  if (columns == 0) columns = 1;
  std::string wrapped;
  size_t line = 0;  // characters on the current line
  for (const char* at = text ? text : ""; *at;) {
    if (*at == '\n') {
      wrapped += *at++;
      line = 0;
      continue;
    }
    if (*at == ' ') {
      ++at;
      if (line > 0 && line < columns) {
        wrapped += ' ';
        ++line;
      }
      continue;
    }
    size_t word = 0;
    while (at[word] && at[word] != ' ' && at[word] != '\n') ++word;
    if (line > 0 && line + word > columns) {
      // The word goes to a line of its own: no trailing space before the break.
      if (wrapped.back() == ' ') wrapped.pop_back();
      wrapped += '\n';
      line = 0;
    }
    // A word longer than a line (a long path) is cut into lines, after a
    // folder separator where one falls in the line.
    while (word > columns - line) {
      size_t piece = columns - line;
      for (size_t i = piece; i > 1; --i) {
        if (at[i - 1] == '\\' || at[i - 1] == '/') {
          piece = i;
          break;
        }
      }
      wrapped.append(at, piece);
      wrapped += '\n';
      at += piece;
      word -= piece;
      line = 0;
    }
    wrapped.append(at, word);
    at += word;
    line += word;
  }
  return wrapped;
}

void SetMessageBoxOverrideForTests(MessageBoxOverride handler) { g_override.store(handler); }

}  // namespace platform

int32_t MessageBox(HWND window, const char* text, const char* caption, UINT type) {
  (void)window;  // the box stands alone: the game's window may already be gone
  // SDL's box breaks lines only where the text does, and shows no more of a
  // line than its width: the text is wrapped to lines that fit.
  const std::string wrapped = platform::WrapMessageBoxText(text, platform::kMessageBoxColumns);
  if (platform::MessageBoxOverride handler = g_override.load()) return handler(wrapped.c_str(), caption ? caption : "");
  if (DriverShowsNothing()) return 0;
  const Uint32 flags = (type & MB_ICONERROR) != 0 ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  return SDL_ShowSimpleMessageBox(flags, caption ? caption : "", wrapped.c_str(), nullptr) == 0 ? IDOK : 0;
}
