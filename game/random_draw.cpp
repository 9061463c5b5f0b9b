/*
 * Masks rand() to its low 15 bits and scales that draw into [0, 1).
 */
#include "game/random_draw.h"

#include <cstdlib>

int32_t RandomDraw() { return std::rand() & 0x7FFF; }

float RandomUnit() { return static_cast<float>(RandomDraw()) * (1.0f / 32768.0f); }
