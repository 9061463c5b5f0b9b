#pragma once
// What the slalom and token-dash HUDs share: they show until 2 s after the
// finish, fading out together with the music, and print the time with its
// penalties in the 30-pixel font on screen layer 13.
#include <cstddef>
#include <cstdint>

class GameLogic;

// The HUD's fade f (1 before the finish, down to 0 at 2 s after it); while
// the finish has passed the music is scaled to f as well. False once the
// HUD is gone.
bool ModeHudFade(GameLogic& logic, float& fade);
// Alpha trunc(f x 255) over the HUD's pale blue.
uint32_t ModeHudColour(float fade);
// The time label and the race time plus penalties at the title's place.
void DrawModeHudTime(GameLogic& logic, uint32_t colour, float scale);
