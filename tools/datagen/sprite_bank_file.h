#pragma once
// The .spr image of a generated sprite bank.
#include <cstdint>
#include <vector>

#include "tools/datagen/sprite_bank_data.h"

std::vector<uint8_t> SpriteBankFile(const SPRITE_BANK_DATA& bank);
