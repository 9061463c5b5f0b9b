#pragma once
// Writes each level's caches of derived data beside its model bank: the
// collision mesh (".msh") and, in the first title, the snow machines
// (".sno"). A fresh data set then loads every course from its caches, as
// any later load does, instead of building them at the course's first load.
#include <string>

#include "tools/datagen/title.h"

// Loads every level of the title's data set in the folder with the game's
// own loader (headless, on the recording device), which builds each cache
// and seals it for the level file, as the game does when a cache is
// missing. Leaves nothing else behind. Throws on a failure.
void WriteLevelCaches(TITLE title, const std::string& folder);
