/*
 * Writes a small sound file for each name in GAME_SOUNDS::kFiles, loads the bank, sets up eight
 * channels and an effects volume of 0.5, then checks the bank's count, how a sound's volume is
 * scaled and when a sound is refused. SetUp's order matters: the files exist before Load reads
 * them.
 */
#include "game/game_sounds.h"

#include <gtest/gtest.h>

#include <string>

#include "corvane/audio/sound3d.h"
#include "game/career/game_save.h"
#include "tests/support/sound_files.h"
#include "tests/support/sound_test_fixture.h"

namespace {

class GameSoundsTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    for (const char* file : GAME_SOUNDS::kFiles) {
      std::string name(file);
      // Backslash separators in the listed names become slashes before the file is written.
      for (char& c : name) c = c == '\\' ? '/' : c;
      WriteFile(name, SdpFile(PcmFormat(), Bytes(400, 0)));
    }
    GameSounds.Load();
    // Eight channels, so the loop below fills them all well within its bound of 64.
    g_channel_controller.Init(8);
    SaveImage.effects_volume = 0.5f;
  }
  void TearDown() override {
    GameSounds.bank->Release();
    // Resets the effects volume and the rest of the save for the next test.
    SaveImage = GAME_SAVE();
    SoundTest::TearDown();
  }
};

TEST_F(GameSoundsTest, LoadsThe32SoundsOnce) {
  EXPECT_EQ(GameSounds.bank->Count(), GAME_SOUND_COUNT);
  // A second Load leaves the count unchanged rather than adding the sounds again.
  GameSounds.Load();
  EXPECT_EQ(GameSounds.bank->Count(), GAME_SOUND_COUNT);
}

TEST_F(GameSoundsTest, PlaysAtTheEffectsVolume) {
  const int32_t channel = GameSounds.Play(SOUND_JUMP, false, 0.6f);
  ASSERT_GE(channel, 0);
  // The asked volume 0.6 times the effects volume 0.5 gives 0.3.
  EXPECT_FLOAT_EQ(g_channel_controller.channels[channel].volume, 0.3f);
  SOUND3D* source = GameSounds.Play3D(SOUND_FLARE, true);
  ASSERT_NE(source, nullptr);
  EXPECT_FLOAT_EQ(source->maximum_distance, 100.0f);
  EXPECT_FLOAT_EQ(source->minimum_distance, 5.0f);
  g_channel_controller.RemoveSound3D(source);
}

TEST_F(GameSoundsTest, NothingStartsWithEffectsOffOrEveryChannelBusy) {
  SaveImage.effects_volume = 0.0f;
  EXPECT_EQ(GameSounds.Play(SOUND_JUMP, false, 1.0f), -1);
  EXPECT_EQ(GameSounds.Play3D(SOUND_JUMP, false), nullptr);
  SaveImage.effects_volume = 1.0f;
  int32_t started = 0;
  // The bound of 64 ends the loop even if a started sound frees no channel count.
  while (g_channel_controller.CountFree() > 0 && started < 64) {
    ASSERT_GE(GameSounds.Play(SOUND_WIND, true, 1.0f), 0);
    ++started;
  }
  EXPECT_EQ(GameSounds.Play(SOUND_JUMP, false, 1.0f), -1) << "no channel is stolen";
  EXPECT_EQ(GameSounds.Play3D(SOUND_JUMP, false), nullptr);
}

}  // namespace
