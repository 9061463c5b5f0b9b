#pragma once
// The snowboard title: its record and the hooks of its own code.
#include "game/game_title.h"

extern const GAME_TITLE PellorinTitle;
