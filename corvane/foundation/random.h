#pragma once
// The engine's random generator: one 32-bit state, rotated and scrambled per
// draw, giving one of 32768 evenly spaced values in [0, 1). The sequence
// depends only on the seed.
#include <cstdint>

class RANDOM {
 public:
  explicit RANDOM(uint32_t seed = 0) : state_(seed) {}

  void Seed(uint32_t seed) { state_ = seed; }
  uint32_t State() const { return state_; }

  // The next value in [0, 1), a multiple of 1 / 32768.
  float Get();
  // lo + (hi - lo) x Get().
  float Range(float lo, float hi) { return lo + (hi - lo) * Get(); }

 private:
  uint32_t state_;
};

// The seed of the engine's generator: the tick count plus 0x1234567.
uint32_t EngineRandomSeed();

// The engine's generator, seeded when the program starts. It has no lock:
// only the main thread draws from it.
extern RANDOM EngineRandom;
