// Every picture the effects load is in both titles' generated data sets and
// loads as a sprite bank with the sprites the effects draw.
#include <gtest/gtest.h>

#include <string>

#include "corvane/render/sprite_bank.h"
#include "tests/game/effects/effects_fixture.h"

namespace {

class EffectPicturesTest : public EffectsTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    CopyEffectPictures(GetParam());
  }
};

TEST_P(EffectPicturesTest, EveryEffectPictureLoadsWithItsSprites) {
  const struct {
    const char* file;
    int32_t sprites;  // drawn by the effects
  } pictures[] = {
      {"part\\snowpart.spr", 1}, {"part\\snow.spr", 1},  {"part\\flare1.spr", 1},   {"part\\flare2.spr", 1},
      {"part\\trail.spr", 1},    {"part\\boost.spr", 1}, {"part\\boostsb.spr", 1}, {"part\\firework.spr", 3},
  };
  for (const auto& p : pictures) {
    SPRITE_BANK bank;
    bank.Load(p.file);
    bank.Init();
    bank.Free();
    EXPECT_GE(bank.sprite_count, p.sprites) << p.file;
    EXPECT_GE(bank.texture_count, 1) << p.file;
    bank.Release();
  }
}

INSTANTIATE_TEST_SUITE_P(BothTitles, EffectPicturesTest, ::testing::Values("kaltaro", "pellorin"));

}  // namespace
