#pragma once
// The ski title's record.
#include "game/title.h"

extern const TITLE_RECORD KaltaroTitle;
