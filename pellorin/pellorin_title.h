#pragma once
// The snowboard title's record.
#include "game/game_title.h"

extern const GAME_TITLE PellorinTitle;
