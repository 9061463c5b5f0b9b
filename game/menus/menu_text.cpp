/*
 * Every menu text goes through MenuPrint or MenuPrintWrapped, which hand it to the installed
 * capture before checking the font, so a test records each text even when no font is loaded. The
 * other functions look up string-table texts, put one argument into a text, and turn a transition
 * fade into an alpha byte.
 */
#include "game/menus/menu_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "corvane/foundation/locale.h"
#include "corvane/render/font.h"
#include "game/career/player_profile.h"

namespace {
// The string id of the first win title (no course won).
constexpr int32_t kFirstWinTitle = 119;
MENU_TEXT_CAPTURE text_capture = nullptr;
}  // namespace

void SetMenuTextCapture(MENU_TEXT_CAPTURE capture) { text_capture = capture; }

void MenuPrint(FONT* font, const VECTOR2& position, const char* text, int32_t layer, uint8_t flags,
               uint32_t colour, float scale, float angle) {
  if (!text) return;
  // Capture comes before the font check, so a missing font or one without sprites still reports
  // the text.
  if (text_capture) text_capture(text);
  if (!font || font->sprite_count <= 0) return;
  font->PrintText(position, text, layer, flags, &colour, VECTOR2(scale, scale), angle);
}

void MenuPrintWrapped(FONT* font, const RECT2D& rect, const char* text, int32_t layer, uint8_t flags,
                      uint32_t colour, float scale) {
  // Unlike MenuPrint, an empty text is neither captured nor drawn.
  if (!text || !*text) return;
  if (text_capture) text_capture(text);
  if (!font || font->sprite_count <= 0) return;
  font->PrintWrapped(rect, text, layer, flags, &colour, VECTOR2(scale, scale), 0.0f);
}

const char* MenuString(int32_t id) {
  const char* text = Locale().GetString(id);
  return text ? text : "";
}

uint32_t FadeAlpha(float fade) {
  // The negated test sends NaN as well as zero and negatives to 0; in range the value is
  // truncated, e.g. 0.5 gives uint32_t(127.5) = 127.
  if (!(fade > 0.0f)) return 0;
  if (fade >= 1.0f) return 255;
  return uint32_t(fade * 255.0f);
}

void FillTextArgument(const char* text, const char* argument, char* out, int32_t size) {
  if (size <= 0) return;
  std::string filled;
  // Only the first "%s" is replaced; the rest is appended unread, so "a %s b %s" with "X" becomes
  // "a X b %s".
  const char* at = text ? std::strstr(text, "%s") : nullptr;
  if (!text) {
    filled.clear();
  } else if (!at) {
    filled = text;
  } else {
    filled.assign(text, size_t(at - text));
    filled += argument ? argument : "";
    filled += at + 2;
  }
  // Printed through "%s" so the filled text is never read as a format; it is cut to size - 1
  // characters and always ends in a terminator.
  std::snprintf(out, size_t(size), "%s", filled.c_str());
}

// Wins are clamped to 0..kCourses, so the id stays among the kCourses + 1 titles that start at
// kFirstWinTitle.
const char* WinTitle(int32_t wins) { return MenuString(kFirstWinTitle + std::clamp(wins, 0, kCourses)); }
