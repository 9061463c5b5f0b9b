#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "corvane/foundation/random.h"

// Expected values worked out from the rule: state = rotl(state, 5) XOR
// 0x8F3D96B3, value = (state AND 0x7FFF) / 32768. From seed 0:
//   state 0x8F3D96B3, low 15 bits 0x16B3 = 5811;
//   rotl(0x8F3D96B3, 5) = 0xE7B2D671, XOR 0x8F3D96B3 = 0x688F40C2: 0x40C2 = 16578;
//   rotl(0x688F40C2, 5) = 0x11E8184D, XOR = 0x9ED58EFE: 0x0EFE = 3838;
//   rotl(0x9ED58EFE, 5) = 0xDAB1DFD3, XOR = 0x558C4960: 0x4960 = 18784.
TEST(Random, GoldenSequences) {
  struct Case {
    uint32_t seed;
    uint32_t states[4];
    int steps[4];
  };
  const Case cases[] = {
      {0x00000000u, {0x8F3D96B3u, 0x688F40C2u, 0x9ED58EFEu, 0x558C4960u}, {5811, 16578, 3838, 18784}},
      {0x00000001u, {0x8F3D9693u, 0x688F44C2u, 0x9ED50EFEu, 0x559C4960u}, {5779, 17602, 3838, 18784}},
      {0x01234567u, {0xAB553A53u, 0xE59ADCC6u, 0x3C660E6Fu, 0x03FC5B54u}, {14931, 23750, 3695, 23380}},
      {0xFFFFFFFFu, {0x70C2694Cu, 0x9770BF3Du, 0x612A7101u, 0xAA73B69Fu}, {26956, 16189, 28929, 13983}},
  };
  for (const Case& c : cases) {
    RANDOM random(c.seed);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(random.Get(), c.steps[i] / 32768.0f) << "seed " << c.seed << " draw " << i;
      EXPECT_EQ(random.State(), c.states[i]) << "seed " << c.seed << " draw " << i;
    }
  }
}

TEST(Random, EqualSeedsGiveEqualSequencesOfSteps) {
  RANDOM a(0xDEADBEEFu), b(0xDEADBEEFu);
  for (int i = 0; i < 10000; ++i) {
    const float value = a.Get();
    ASSERT_EQ(value, b.Get());
    ASSERT_GE(value, 0.0f);
    ASSERT_LT(value, 1.0f);
    ASSERT_EQ(value * 32768.0f, static_cast<float>(static_cast<int>(value * 32768.0f)));
  }
  RANDOM reseeded(1);
  reseeded.Get();
  reseeded.Seed(0xDEADBEEFu);
  RANDOM fresh(0xDEADBEEFu);
  EXPECT_EQ(reseeded.Get(), fresh.Get());
}

TEST(Random, RangeScalesTheNextValue) {
  // From seed 0 the first value is 5811 / 32768.
  RANDOM random(0);
  EXPECT_FLOAT_EQ(random.Range(-2.0f, 6.0f), -2.0f + 8.0f * (5811 / 32768.0f));
  // A reversed range is not checked: it maps into (hi, lo].
  EXPECT_FLOAT_EQ(random.Range(1.0f, 0.0f), 1.0f - 16578 / 32768.0f);
}

TEST(Random, EngineSeedIsTheTickCountPlusAConstant) {
  // Two seeds taken moments apart differ by the milliseconds between them.
  const uint32_t first = EngineRandomSeed();
  const uint32_t second = EngineRandomSeed();
  EXPECT_LT(second - first, 1000u);
}
