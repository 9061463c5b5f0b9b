#pragma once
// The effects' random generator: the 32-bit Mersenne Twister. Its one global
// instance is seeded with 4357 when it is built, so the fireworks draw the
// same sequence in every run.
#include <cstdint>

class MERSENNE_TWISTER {
 public:
  static constexpr int kWords = 624;

  explicit MERSENNE_TWISTER(uint32_t seed = 4357);
  void Seed(uint32_t seed);
  void Generate();
  uint32_t Next();

 private:
  uint32_t state_[kWords];
  int32_t next_ = 0;
  int32_t left_ = 0;
};

extern MERSENNE_TWISTER EffectsRandom;
