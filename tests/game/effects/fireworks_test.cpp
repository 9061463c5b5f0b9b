// The win screen's fireworks: launches drawn from the effects' generator,
// bursts, the 500-particle cap, the screen's sides, and a show that repeats
// exactly from the same seed.
#include "game/effects/fireworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "corvane/render/prim_buffer.h"
#include "game/effects/mersenne_twister.h"
#include "tests/game/effects/effects_fixture.h"

namespace {

class FireworksTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    EffectsRandom.Seed(4357);
    EffectsRandom.Generate();
    std::srand(7);
    fireworks_.Init();
  }
  void TearDown() override {
    fireworks_.Release();
    EffectsTest::TearDown();
  }
  // The live particles' bytes, in order.
  std::vector<uint8_t> Snapshot() const {
    std::vector<uint8_t> bytes;
    for (const FIREWORK_PARTICLE& p : fireworks_.particles) {
      if (!p.live) continue;
      const uint8_t* raw = reinterpret_cast<const uint8_t*>(&p);
      // Every field but the padding after the live byte.
      bytes.insert(bytes.end(), raw + offsetof(FIREWORK_PARTICLE, x), raw + sizeof(FIREWORK_PARTICLE));
    }
    return bytes;
  }
  FIREWORKS fireworks_;
};

TEST_F(FireworksTest, NothingMovesBeforeStart) {
  fireworks_.Update(0.2f);
  EXPECT_EQ(fireworks_.LiveCount(), 0);
  EXPECT_EQ(fireworks_.launch_time, 0.0f);
}

TEST_F(FireworksTest, TheFirstUpdateLaunchesTheDrawnNumberFromTheLaunchPoint) {
  // The same words as any 32-bit Mersenne Twister seeded with 4357: the
  // first sets the next launch time, the second the number of launches.
  std::mt19937 reference(4357);
  const double r1 = reference() / 4294967296.0;
  const double r2 = reference() / 4294967296.0;
  const int32_t launches = (5 + int32_t(15 * r2)) * 2 + 1;
  const double r_vx = reference() / 4294967296.0;

  fireworks_.Start();
  fireworks_.Update(0.2f);
  EXPECT_EQ(fireworks_.LiveCount(), launches);
  EXPECT_FLOAT_EQ(fireworks_.launch_time, float(0.3 + r1));
  const FIREWORK_PARTICLE& first = fireworks_.particles[0];
  const float vx = float((r_vx - 0.5) * 140.0);
  EXPECT_FLOAT_EQ(first.x, 160.0f + vx * 0.2f);
  for (int32_t i = 0; i < launches; ++i) {
    const FIREWORK_PARTICLE& p = fireworks_.particles[i];
    EXPECT_TRUE(p.type == FIREWORK_ROCKET || p.type == FIREWORK_CLUSTER) << i;
    if (p.type == FIREWORK_ROCKET) {
      EXPECT_GE(p.children, 30);
      EXPECT_LT(p.children, 100);
    } else {
      EXPECT_EQ(p.colour, 0xFFFFFFFFu);
      EXPECT_GE(p.children, 4);
      EXPECT_LT(p.children, 10);
    }
  }
}

TEST_F(FireworksTest, RocketsBurstIntoSparksAndClustersIntoRockets) {
  fireworks_.Emit(300, 200, 0, 0, 0xFF00FF00u, FIREWORK_ROCKET, 0.01f, 12);
  fireworks_.Emit(100, 100, 0, 0, 0xFFFFFFFFu, FIREWORK_CLUSTER, 0.01f, 5);
  fireworks_.Emit(50, 50, 0, 0, 0xFFFFFFFFu, FIREWORK_SPARK, 0.01f, 7);
  fireworks_.Start();
  fireworks_.launch_time = 100.0f;  // no launches in this test
  fireworks_.Update(0.02f);
  int sparks = 0, rockets = 0;
  for (const FIREWORK_PARTICLE& p : fireworks_.particles) {
    if (!p.live) continue;
    if (p.type == FIREWORK_SPARK) {
      ++sparks;
      EXPECT_EQ(p.colour, 0xFF00FF00u);
      EXPECT_EQ(p.children, 0);
      EXPECT_GE(p.life, 0.6f - 0.02f);
    } else {
      ++rockets;
      EXPECT_EQ(p.type, uint32_t(FIREWORK_ROCKET));
      EXPECT_GE(p.children, 20);
      EXPECT_LT(p.children, 70);
      EXPECT_NE(std::find(FIREWORKS::kRocketColours, FIREWORKS::kRocketColours + FIREWORKS::kColours, p.colour),
                FIREWORKS::kRocketColours + FIREWORKS::kColours);
    }
  }
  EXPECT_EQ(sparks, 12);
  EXPECT_EQ(rockets, 5);
}

TEST_F(FireworksTest, ARocketLeavingTheScreenSidewaysDiesWithoutBursting) {
  for (float vx : {-5000.0f, 5000.0f}) {
    fireworks_.Init();
    fireworks_.Emit(320, 240, vx, 0, 0xFFFFFFFFu, FIREWORK_ROCKET, 1.0f, 50);
    fireworks_.Start();
    fireworks_.launch_time = 100.0f;
    fireworks_.Update(0.1f);
    EXPECT_EQ(fireworks_.LiveCount(), 0) << vx;
  }
  // Below the screen it goes on falling.
  fireworks_.Init();
  fireworks_.Emit(320, 470, 0, 500, 0xFFFFFFFFu, FIREWORK_ROCKET, 1.0f, 50);
  fireworks_.Start();
  fireworks_.launch_time = 100.0f;
  fireworks_.Update(0.1f);
  EXPECT_EQ(fireworks_.LiveCount(), 1);
  EXPECT_GT(fireworks_.particles[0].y, 480.0f);
}

TEST_F(FireworksTest, WithAllParticlesLiveFurtherOnesAreDropped) {
  for (int i = 0; i < FIREWORKS::kParticles; ++i)
    fireworks_.Emit(float(i), 10, 0, 0, 0xFFFFFFFFu, FIREWORK_SPARK, 5.0f, 0);
  ASSERT_EQ(fireworks_.LiveCount(), 500);
  fireworks_.Emit(1, 1, 0, 0, 0xFF0000FFu, FIREWORK_SPARK, 5.0f, 0);
  EXPECT_EQ(fireworks_.LiveCount(), 500);
  for (const FIREWORK_PARTICLE& p : fireworks_.particles) EXPECT_EQ(p.colour, 0xFFFFFFFFu);
  // A rocket's burst with no room left makes nothing either.
  fireworks_.particles[0].type = FIREWORK_ROCKET;
  fireworks_.particles[0].children = 40;
  fireworks_.particles[0].life = 0.001f;
  fireworks_.Start();
  fireworks_.Update(0.01f);  // launches find no free particle
  EXPECT_EQ(fireworks_.LiveCount(), 499);
}

TEST_F(FireworksTest, TheShowStaysWithinItsRulesAndRepeatsExactly) {
  auto run = [this](std::vector<std::vector<uint8_t>>* frames) {
    EffectsRandom.Seed(4357);
    EffectsRandom.Generate();
    std::srand(7);
    fireworks_.Init();
    fireworks_.Start();
    fireworks_.Update(0.2f);
    int32_t most = 0;
    for (int frame = 0; frame < 750; ++frame) {  // 30 s at 25 frames a second
      fireworks_.Update(0.04f);
      const int32_t live = fireworks_.LiveCount();
      EXPECT_LE(live, FIREWORKS::kParticles);
      if (live > most) most = live;
      for (const FIREWORK_PARTICLE& p : fireworks_.particles) {
        if (!p.live) continue;
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 640.0f);
        EXPECT_GE(p.life, 0.0f);
      }
      frames->push_back(Snapshot());
    }
    return most;
  };
  std::vector<std::vector<uint8_t>> first, second;
  const int32_t most = run(&first);
  // The show runs into the cap (a rocket bursting at the cap drops its sparks
  // and then dies, so between updates the table may lack a particle or two).
  EXPECT_GE(most, FIREWORKS::kParticles - 5);
  run(&second);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "frame " << i;
}

TEST_F(FireworksTest, DrawingFadesEachParticleOverItsLastFifthOfASecond) {
  PRIM_BUFFER::Reset(nullptr);
  fireworks_.Emit(100, 100, 0, 0, 0xFF123456u, FIREWORK_SPARK, 1.0f, 0);
  fireworks_.Emit(200, 100, 0, 0, 0xFF123456u, FIREWORK_SPARK, 0.1f, 0);
  fireworks_.Draw();
  std::vector<uint32_t> colours;
  for (PRIM* prim = PrimBuffer.lists[1][PRIM_SCREEN_TEXTURED]; prim; prim = prim->next)
    colours.push_back(static_cast<const PRIM_SCREEN_UV_VERTEX*>(prim->vertices)[0].colour);
  ASSERT_EQ(colours.size(), 2u);
  std::sort(colours.begin(), colours.end());
  EXPECT_EQ(colours[0], 0x7F123456u);  // trunc(0.1 x 5 x 255) = 127
  EXPECT_EQ(colours[1], 0xFF123456u);
}

}  // namespace
