/*
 * Fades the mode HUD out over the two seconds after the finish, lowering the music with it, and
 * draws the time label and the running time. ModeHudFade gives the fade that ModeHudColour turns
 * into alpha, and its false return tells the caller to stop drawing.
 */
#include "game/mode_hud.h"

#include <cmath>
#include <cstdio>

#include "corvane/foundation/locale.h"
#include "corvane/render/font.h"
#include "game/game.h"
#include "game/game_logic.h"
#include "game/menus/menu.h"
#include "game/title.h"

namespace {
constexpr float kHudFadeTime = 2.0f;
constexpr uint32_t kHudRgb = 0x00C0C0FFu;
constexpr int32_t kTimeLabel = 11;
}  // namespace

bool ModeHudFade(GameLogic& logic, float& fade) {
  const float since_finish = logic.time_since_finish;
  if (since_finish >= kHudFadeTime) return false;
  // The fade falls linearly from 1 at the finish: 0.5 s later it is 0.75, and at 2 s the early
  // return takes over.
  fade = 1.0f - since_finish * 0.5f;
  // Music dims only once the finish has passed, not before it.
  if (since_finish > 0.0f && logic.game && logic.game->GetMenus()) logic.game->GetMenus()->SetMusicVolume(fade);
  return true;
}

uint32_t ModeHudColour(float fade) {
  // The fade becomes the top byte: 0.75 gives 191, which is 0xBF.
  return (static_cast<uint32_t>(static_cast<int32_t>(fade * 255.0f)) << 24) | kHudRgb;
}

void FormatRaceTime(char* out, size_t size, float t) {
  // Minutes through the single-precision 1/60, as the tables show them.
  const int32_t minutes = static_cast<int32_t>(std::floor(t * 0.016666668f));
  const int32_t seconds = static_cast<int32_t>(std::floor(t)) % 60;
  // For t = 83.456 this prints ": 01:23:45" (1 minute, 83 % 60 = 23 seconds, 8345 % 100 = 45
  // hundredths).
  const int32_t hundredths = static_cast<int32_t>(std::floor(t * 100.0f)) % 100;
  std::snprintf(out, size, ": %02d:%02d:%02d", minutes, seconds, hundredths);
}

void DrawModeHudTime(GameLogic& logic, uint32_t colour, float scale) {
  FONT* font = logic.font30;
  if (!font) return;
  const TITLE_RECORD& title = CurrentTitle();
  const VECTOR2 scales(scale, scale);
  font->PrintText(VECTOR2(24.0f, 32.0f), Locale().GetString(kTimeLabel), 13, 1, &colour, scales, 0.0f);
  char text[32];
  FormatRaceTime(text, sizeof text, logic.result.time + logic.result.penalty_time);
  font->PrintText(VECTOR2(title.race_time_x, 32.0f), text, 13, 1, &colour, scales, 0.0f);
}
