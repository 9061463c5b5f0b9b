#pragma once
// The ski title's record.
#include "game/game_title.h"

extern const GAME_TITLE KaltaroTitle;
