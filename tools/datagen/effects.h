#pragma once
// The short sound effects, synthesised: the race's 32 sounds and the menu
// sounds (without the jingle and the music, which are played notes).
#include <string>
#include <vector>

#include "tools/datagen/pcm.h"

struct NAMED_SOUND {
  std::string path;  // lower case, "/" separated, from the data folder
  SIGNAL signal;
};

// The race's sounds in the game's sound-list order.
std::vector<NAMED_SOUND> GameEffects();
// move, select, back, error, course, record and rank.
std::vector<NAMED_SOUND> MenuEffects();
