/*
 * Tests the channel controller through a sound bank holding one 0.1 s sample, played on a fake
 * DirectSound device that logs its calls, with time driven by a virtual clock. Each test plays
 * through the bank, advances the clock with Update to age channels, and then inspects the
 * controller's channel table and the fake buffer behind a channel's voice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/sample_bank.h"
#include "tests/support/fatal.h"
#include "tests/support/sound_files.h"
#include "tests/support/sound_test_fixture.h"
#include "tests/support/virtual_clock.h"

namespace {

class ChannelTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    StartWithSample("SHORT.SDP", SdpFile(PcmFormat{}, Bytes(4410, 0)));  // 0.1 s of 16-bit mono at 22050 Hz
  }

  // One frame of the controller after the given time.
  void Update(double seconds) {
    // Update reads the elapsed time from the clock, so moving the clock first sets that frame's
    // delta.
    VirtualClockScope::AdvanceSeconds(seconds);
    g_channel_controller.Update();
  }

  FakeSoundBuffer* BufferOfChannel(int channel) {
    // Assumes the channel has a voice and that its buffer came from the fake device.
    IDirectSoundBuffer* buffer = g_channel_controller.channels[channel].voice->buffer;
    return static_cast<FakeSoundBuffer*>(buffer);
  }

  VirtualClockScope clock;
};

}  // namespace

// Twenty-four plays use up every free channel, so a play at equal priority gets -1 while a
// priority-1 play takes over channel 0. A second priority-1 play cannot displace its equal, so it
// lands on channel 1.
TEST_F(ChannelTest, FullTwoDGroupRefusesEqualPriorityAndYieldsToHigher) {
  for (int i = 0; i < 24; ++i) ASSERT_EQ(bank.Play(0, false, 0), i);
  EXPECT_EQ(g_channel_controller.CountFree(), 0);
  EXPECT_EQ(bank.Play(0, false, 0), -1);
  EXPECT_EQ(bank.Play(0, false, 1), 0);
  EXPECT_EQ(g_channel_controller.channels[0].priority, 1);
  EXPECT_EQ(bank.Play(0, false, 1), 1);  // channel 0 now has priority 1
}

TEST_F(ChannelTest, ASampleInUseIsPlayedFromAnOwnedCopy) {
  SAMPLE* sample = bank.Get(0);
  // The first play uses the bank's sample itself; the second, made while that sample is in use,
  // gets a copy owned by channel 1.
  EXPECT_EQ(bank.Play(0, false, 0), 0);
  EXPECT_EQ(bank.Play(0, false, 0), 1);
  EXPECT_EQ(g_channel_controller.channels[0].voice, sample);
  EXPECT_FALSE(g_channel_controller.channels[0].owns_voice);
  EXPECT_TRUE(g_channel_controller.channels[1].owns_voice);
  FakeSoundBuffer* copy_buffer = BufferOfChannel(1);
  EXPECT_EQ(copy_buffer->bytes, device.buffers[0]->bytes);  // shares the data

  // Stopping the copy releases only its buffer; the sample stays in use until the channel playing
  // it directly stops.
  g_channel_controller.Stop(1);
  EXPECT_TRUE(copy_buffer->released);
  EXPECT_TRUE(g_channel_controller.channels[0].playing);
  EXPECT_TRUE(sample->in_use);
  g_channel_controller.Stop(0);
  EXPECT_FALSE(sample->in_use);
}

TEST_F(ChannelTest, LevelsAreSetBeforeTheVoiceStarts) {
  // Cleared so that only this Play's device calls are searched.
  device.log.clear();
  bank.Play(0, false, 0);
  const auto play = std::find(device.log.begin(), device.log.end(), "Play once 0");
  ASSERT_NE(play, device.log.end());
  for (const char* call : {"SetPan 0 0", "SetVolume -10000 0", "SetFrequency 22050 0"}) {
    const auto at = std::find(device.log.begin(), device.log.end(), call);
    EXPECT_LT(at, play) << call;
  }
}

TEST_F(ChannelTest, AnEndedOneShotKeepsItsChannelForAQuarterSecond) {
  const int channel = bank.Play(0, false, 0);
  BufferOfChannel(channel)->playing = false;  // the 0.1 s sound has ended
  // Four 0.06 s frames age the channel to 0.24 s, under a quarter second; one more 0.02 s frame
  // makes it 0.26 s and frees the channel.
  for (int frame = 0; frame < 4; ++frame) Update(0.06);
  EXPECT_TRUE(g_channel_controller.channels[channel].playing);  // 0.24 s old
  Update(0.02);
  EXPECT_FALSE(g_channel_controller.channels[channel].playing);
}

TEST_F(ChannelTest, AHitchAgesChannelsByAFifteenthOfASecondOnly) {
  const int channel = bank.Play(0, true, 0);
  // The 0.5 s frame is cut to 1/15 s before it ages the channel.
  Update(0.5);
  EXPECT_FLOAT_EQ(g_channel_controller.last_delta, 1.0f / 15.0f);
  EXPECT_FLOAT_EQ(g_channel_controller.channels[channel].age, 1.0f / 15.0f);
}

TEST_F(ChannelTest, VolumeIsClampedAndReappliedAfterAGlobalChange) {
  const int channel = bank.Play(0, true, 0);
  g_channel_controller.SetVolume(channel, 2.0f);
  EXPECT_FLOAT_EQ(g_channel_controller.channels[channel].volume, 1.0f);
  EXPECT_EQ(BufferOfChannel(channel)->volume, 0);
  // Setting master_volume alone changes nothing until the next Update sees volume_changed,
  // reapplies the level as -1000 for 0.5, and clears the flag.
  g_channel_controller.master_volume = 0.5f;
  g_channel_controller.volume_changed = true;
  Update(0.01);
  EXPECT_EQ(BufferOfChannel(channel)->volume, -1000);
  EXPECT_FALSE(g_channel_controller.volume_changed);
}

TEST_F(ChannelTest, PauseAndResumeKeepTheChannel) {
  const int channel = bank.Play(0, false, 0);
  g_channel_controller.Pause(channel);
  EXPECT_FALSE(BufferOfChannel(channel)->playing);
  // Five 0.06 s frames make 0.3 s, past the quarter second that frees an ended one-shot.
  Update(0.06);
  Update(0.06);
  Update(0.06);
  Update(0.06);
  Update(0.06);
  EXPECT_TRUE(g_channel_controller.channels[channel].playing);  // paused counts as playing
  g_channel_controller.Resume(channel);
  EXPECT_TRUE(BufferOfChannel(channel)->playing);
}

TEST_F(ChannelTest, InitRefusesMoreThanAllChannelsAsThreeD) {
  EXPECT_FATAL(g_channel_controller.Init(33), "CHANNEL_CONTROLLER::Init, Too many 3D channels requested");
}

TEST_F(ChannelTest, PlayingAPlayingChannelIsFatal) {
  bank.Play(0, false, 0);
  EXPECT_FATAL(g_channel_controller.channels[0].Play(bank.Get(0), false, 0),
               "CHANNEL::Play, Channel already playing");
}
