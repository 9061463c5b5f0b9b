/*
 * Checks MERSENNE_TWISTER against std::mt19937 across several seeds for 2000 outputs each, and
 * checks that the global EffectsRandom's first output matches a reference generator seeded with
 * 4357.
 */
#include "game/mersenne_twister.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(MersenneTwister, MatchesTheStandardGenerator) {
  // Zero and the largest 32-bit value are included as edge seeds.
  for (uint32_t seed : {4357u, 5489u, 0u, 0xffffffffu}) {
    MERSENNE_TWISTER ours(seed);
    std::mt19937 reference(seed);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(ours.Next(), reference()) << "seed " << seed << " output " << i;
  }
}

TEST(MersenneTwister, TheGlobalGeneratorStartsFrom4357) {
  MERSENNE_TWISTER copy = EffectsRandom;
  std::mt19937 reference(4357);
  EXPECT_EQ(copy.Next(), reference());
}

}  // namespace
