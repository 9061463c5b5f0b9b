/*
 * ModeHudFade gives each frame's fade and reports when the HUD is done. ModeHudColour turns that
 * fade into the text's alpha, and DrawModeHudTime draws the label and the time with that colour.
 */
#include "game/race/mode_hud.h"

#include <cstdio>

#include "game/career/race_result.h"
#include "game/effects/hud_messages.h"
#include "game/menus/menu.h"
#include "game/race/game_logic.h"
#include "game/title.h"
#include "game/user_interface.h"

namespace {
constexpr float kHudFadeTime = 2.0f;
constexpr uint32_t kHudRgb = 0x00C0C0FFu;
constexpr int32_t kTimeLabel = 11;
}  // namespace

bool ModeHudFade(GameLogic& logic, float& fade) {
  const float since_finish = logic.time_since_finish;
  if (since_finish >= kHudFadeTime) return false;
  // Halving the elapsed time spreads the fade over the two seconds: at 0.5 s after the finish the
  // fade is 0.75.
  fade = 1.0f - since_finish * 0.5f;
  if (since_finish > 0.0f && logic.menus) logic.menus->SetMusicVolume(fade);
  return true;
}

uint32_t ModeHudColour(float fade) {
  // A fade of 0.75 puts alpha 191 in the top byte, over the fixed RGB bits.
  return (static_cast<uint32_t>(static_cast<int32_t>(fade * 255.0f)) << 24) | kHudRgb;
}

void DrawModeHudTime(GameLogic& logic, uint32_t colour, float scale) {
  const TITLE_RECORD& title = CurrentTitle();
  HudPrintStringId(logic.font30, 24.0f, 32.0f, kTimeLabel, UI_LAYER_HUD, 1, colour, scale, scale);
  char time[24];
  FormatRaceTime(logic.result.time + logic.result.penalty_time, time, sizeof time);
  char text[32];
  std::snprintf(text, sizeof text, ": %s", time);
  HudPrint(HUD_PRINT{logic.font30, title.race_time_x, 32.0f, text, UI_LAYER_HUD, 1, colour, scale, scale});
}
