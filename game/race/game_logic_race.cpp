/*
 * Draws the plain race's HUD: only the running time, in the mode HUD's faded colour.
 */
#include "game/race/game_logic_race.h"

#include "game/race/mode_hud.h"
#include "game/title.h"

void GameLogicRace::DrawHud(VECTOR4) {
  float fade;
  if (!ModeHudFade(*this, fade)) return;
  DrawModeHudTime(*this, ModeHudColour(fade), CurrentTitle().race_hud_scale);
}
