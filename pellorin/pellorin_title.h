#pragma once
// The snowboard title's record.
#include "game/title.h"

extern const TITLE_RECORD PellorinTitle;
