#include "corvane/foundation/random.h"

#include <chrono>

float RANDOM::Get() {
  state_ = ((state_ << 5) | (state_ >> 27)) ^ 0x8F3D96B3u;
  return static_cast<float>(state_ & 0x7FFFu) / 32768.0f;
}

uint32_t EngineRandomSeed() {
  // The tick count: milliseconds of the monotonic clock, wrapping at 32 bits.
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
  return static_cast<uint32_t>(ticks) + 0x1234567u;
}

RANDOM EngineRandom(EngineRandomSeed());
