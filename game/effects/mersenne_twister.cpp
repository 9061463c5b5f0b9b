/*
 * Holds the effects' global generator and runs it: Seed spreads one seed over all 624 state words,
 * Generate twists the whole block in one pass, and Next hands the words out one at a time after
 * tempering them. Next calls Generate again after every 624 draws.
 */
#include "game/effects/mersenne_twister.h"

MERSENNE_TWISTER EffectsRandom;

namespace {

constexpr int kShift = 397;
constexpr uint32_t kMatrixA = 0x9908b0dfu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;

}  // namespace

MERSENNE_TWISTER::MERSENNE_TWISTER(uint32_t seed) {
  Seed(seed);
  Generate();
}

void MERSENNE_TWISTER::Seed(uint32_t seed) {
  state_[0] = seed;
  for (int i = 1; i < kWords; ++i) {
    state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<uint32_t>(i);
  }
  // With left_ at 0, the next Next twists the freshly seeded block before it draws.
  left_ = 0;
}

void MERSENNE_TWISTER::Generate() {
  for (int i = 0; i < kWords; ++i) {
    const uint32_t y = (state_[i] & kUpperMask) | (state_[(i + 1) % kWords] & kLowerMask);
    state_[i] = state_[(i + kShift) % kWords] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  }
  next_ = 0;
  left_ = kWords;
}

uint32_t MERSENNE_TWISTER::Next() {
  // This is reached on the first draw after any Seed and after each run of 624 draws.
  if (left_ <= 0) Generate();
  uint32_t y = state_[next_++];
  --left_;
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}
