/*
 * Each draw rotates the state left by 5 bits, xors it with a constant, and keeps the low 15 bits.
 */
#include "corvane/foundation/random.h"

#include "platform/win32/clock.h"

float RANDOM::Get() {
  state_ = ((state_ << 5) | (state_ >> 27)) ^ 0x8F3D96B3u;
  return static_cast<float>(state_ & 0x7FFFu) / 32768.0f;
}

uint32_t EngineRandomSeed() { return GetTickCount() + 0x1234567u; }

RANDOM EngineRandom(EngineRandomSeed());
