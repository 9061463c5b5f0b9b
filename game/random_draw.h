#pragma once
// The game's draws from the C library's generator, in the 0 to 32767 range
// its chances and timings are written for (this library's own rand() reaches
// 2^31 - 1). Every draw of the game goes through here, so that each sees the
// same range; the sequence is the C library's, seeded where a race starts.
#include <cstdint>

// A whole draw from 0 to 32767.
int32_t RandomDraw();
// A draw scaled to [0, 1): RandomDraw() / 32768.
float RandomUnit();
