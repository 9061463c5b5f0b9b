#pragma once
// The user-interface texts of a title's string table ("English.txf").
#include <string>
#include <vector>

#include "tools/datagen/title.h"

constexpr int kStringCount = 168;

// The credits' name entries, section after section, from this id on.
constexpr int kFirstCreditName = 152;

// Every id from 0 to kStringCount - 1; ids the game does not show are empty.
std::vector<std::string> StringTableTexts(TITLE title);
