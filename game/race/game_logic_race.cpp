#include "game/race/game_logic_race.h"

#include <cmath>
#include <cstdio>

#include "game/effects/hud_messages.h"
#include "game/menus/menu.h"
#include "game/title.h"

namespace {

constexpr int32_t kTimeLabel = 11;
constexpr int32_t kHudLayer = 13;
constexpr uint8_t kHudFlags = 1;
constexpr uint32_t kHudRgb = 0xC0C0FFu;
// The HUD and the race music fade out together over this long after the finish.
constexpr float kFadeSeconds = 2.0f;

}  // namespace

void FormatRaceTime(char* out, int size, float seconds) {
  const int minutes = int(std::floor(seconds * 0.016666668f));
  const int whole = int(std::floor(seconds)) % 60;
  const int hundredths = int(std::floor(seconds * 100.0f)) % 100;
  std::snprintf(out, size_t(size), ": %02d:%02d:%02d", minutes, whole, hundredths);
}

void GameLogicRace::DrawHud(VECTOR4) {
  if (time_since_finish >= kFadeSeconds) return;
  const float f = 1.0f - time_since_finish * 0.5f;
  const uint32_t colour = uint32_t(int32_t(f * 255.0f)) << 24 | kHudRgb;
  if (time_since_finish > 0.0f && menus) menus->SetMusicVolume(f);
  const TITLE_RECORD& title = CurrentTitle();
  const float scale = title.race_hud_scale;
  HudPrintStringId(font30, 24.0f, 32.0f, kTimeLabel, kHudLayer, kHudFlags, colour, scale, scale);
  char text[32];
  FormatRaceTime(text, sizeof text, result.time + result.penalty_time);
  HudPrint(HUD_PRINT{font30, title.race_time_x, 32.0f, text, kHudLayer, kHudFlags, colour, scale, scale});
}
