#pragma once
// The pictures of a title's data set, each drawn with cairo into a sprite
// bank: screens, menu pictures, buttons, pick-up icons and particle pictures.
#include <map>
#include <string>

#include "tools/datagen/sprite_bank_data.h"
#include "tools/datagen/title.h"

// Every picture bank of the title, by its path in the data folder (lower
// case, "/" separated; fonts are not among them).
std::map<std::string, SPRITE_BANK_DATA> PictureBanks(TITLE title, const std::string& png_folder = "");
