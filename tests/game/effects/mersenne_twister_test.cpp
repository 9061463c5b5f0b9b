#include "game/effects/mersenne_twister.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(MersenneTwister, MatchesTheStandardGenerator) {
  for (uint32_t seed : {4357u, 5489u, 0u, 0xffffffffu}) {
    MERSENNE_TWISTER ours(seed);
    std::mt19937 reference(seed);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(ours.Next(), reference()) << "seed " << seed << " output " << i;
  }
}

// The global generator as the program started, before any test drew from
// it: a global test environment copies it before the first test runs.
class EFFECTS_RANDOM_AT_START : public ::testing::Environment {
 public:
  void SetUp() override { at_start = EffectsRandom; }
  static MERSENNE_TWISTER at_start;
};
MERSENNE_TWISTER EFFECTS_RANDOM_AT_START::at_start(0);
::testing::Environment* const effects_random_at_start =
    ::testing::AddGlobalTestEnvironment(new EFFECTS_RANDOM_AT_START);

TEST(MersenneTwister, TheGlobalGeneratorStartsFrom4357) {
  MERSENNE_TWISTER copy = EFFECTS_RANDOM_AT_START::at_start;
  std::mt19937 reference(4357);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(copy.Next(), reference()) << "output " << i;
}

}  // namespace
