/*
 * Holds the race logic's HUD drawing and the race-time text formatter.
 */
#include "game/game_logic_race.h"

#include <cstdio>

void GameLogicRace::DrawHud(VECTOR4) {}

void FormatRaceTime(char* out, int size, float seconds) { std::snprintf(out, size, ": %02d:%02d:%02d", 0, 0, 0); (void)seconds; }
