/*
 * Checks how the global channel controller places SOUND3D sources on channels and sets their level
 * and pan. The fixture loads a one-sample bank and adds a listener at the origin. Source adds a
 * source for sample 0 and places it, and Update moves the virtual clock on by 20 ms before running
 * the controller. Sources that are heard are given channels numbered 24 and up, while those that
 * are not heard keep channel -1. One-shots that cannot be played are removed from sound3d_list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/sample_bank.h"
#include "tests/support/sound_files.h"
#include "tests/support/sound_test_fixture.h"
#include "tests/support/virtual_clock.h"

namespace {

VECTOR4 Point(float x, float y, float z) {
  VECTOR4 point;
  point.x = x;
  point.y = y;
  point.z = z;
  return point;
}

class Sound3DTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    StartWithSample("ENGINE.SDP", SdpFile(PcmFormat{}, Bytes(400, 0)));
    g_channel_controller.AddListener();  // at the origin, looking down +z
  }

  SOUND3D* Source(VECTOR4 where, bool loop = true) {
    SOUND3D* source = g_channel_controller.AddSound3D(&bank, 0, loop);
    source->SetPosition(where);
    return source;
  }

  // The clock moves on before the controller runs, so each update sees 20 ms of elapsed time.
  void Update() {
    VirtualClockScope::AdvanceSeconds(0.02);
    g_channel_controller.Update();
  }

  // This indexes by source->channel, so it is only valid once the source has been given a channel
  // and it is no longer -1.
  const CHANNEL& ChannelOf(const SOUND3D* source) { return g_channel_controller.channels[source->channel]; }
  FakeSoundBuffer* BufferOf(const SOUND3D* source) {
    return static_cast<FakeSoundBuffer*>(ChannelOf(source).voice->buffer);
  }

  VirtualClockScope clock;
};

}  // namespace

// Full volume at the listener, half at distance 10 and 0.1 at distance 14. At 15 the source is out
// of range and gets no channel.
TEST_F(Sound3DTest, VolumeFallsOffBetweenTheMinimumAndMaximumDistance) {
  struct Case {
    float z;
    float volume;
  };
  for (const Case& c : {Case{0.0f, 1.0f}, Case{10.0f, 0.5f}, Case{14.0f, 0.1f}}) {
    SOUND3D* source = Source(Point(0, 0, c.z));
    Update();
    ASSERT_GE(source->channel, 24) << c.z;
    EXPECT_NEAR(ChannelOf(source).volume, c.volume, 1e-5) << c.z;
    g_channel_controller.RemoveSound3D(source);
  }
  SOUND3D* far_away = Source(Point(0, 0, 15.0f));
  Update();
  EXPECT_EQ(far_away->channel, -1);
}

// A source 3 to the right pans fully right. A source straight ahead, or at the listener itself,
// stays centred.
TEST_F(Sound3DTest, PanFollowsTheSideAndIsCentredAtTheListener) {
  SOUND3D* right = Source(Point(3, 0, 0));
  SOUND3D* ahead = Source(Point(0, 0, 3));
  SOUND3D* here = Source(Point(0, 0, 0));
  Update();
  EXPECT_EQ(BufferOf(right)->pan, 10000);
  EXPECT_EQ(BufferOf(ahead)->pan, 0);
  EXPECT_EQ(BufferOf(here)->pan, 0);
}

// The eight looping sources take channels 24 to 31. The ninth source, a one-shot, finds no free
// channel and is removed.
TEST_F(Sound3DTest, ANinthOneShotWithNoFreeChannelIsDeletedUnplayed) {
  for (int i = 0; i < 8; ++i) Source(Point(0, 0, 1));
  Source(Point(0, 0, 1), false);
  Update();
  EXPECT_EQ(g_channel_controller.sound3d_list.count, 8);
  for (int i = 24; i < 32; ++i) EXPECT_TRUE(g_channel_controller.channels[i].playing);
}

TEST_F(Sound3DTest, AOneShotBeyondItsRangeIsDeletedByTheFirstUpdate) {
  Source(Point(0, 0, 100), false);
  Update();
  EXPECT_EQ(g_channel_controller.sound3d_list.count, 0);
}

// near_second is nearer the second listener, which faces the origin from x = 20, so the source is
// on that listener's left. The between source is a tie, and it goes to the first listener, which
// hears it on its right.
TEST_F(Sound3DTest, TheNearestListenerWinsAndTiesGoToTheFirst) {
  LISTENER* second = g_channel_controller.AddListener();
  second->SetTransform(Point(20, 0, 0), Point(0, 0, 0));
  SOUND3D* near_second = Source(Point(18, 0, 0));  // 2 from the second, 18 from the first
  SOUND3D* between = Source(Point(10, 0, 0));      // 10 from both
  Update();
  EXPECT_EQ(BufferOf(near_second)->pan, -10000);  // to the second listener's left
  EXPECT_EQ(BufferOf(between)->pan, 10000);       // the first listener hears it on its right
}

TEST_F(Sound3DTest, AnEndedSourceNeverAdoptsAnotherSourcesChannel) {
  SOUND3D* first = Source(Point(0, 0, 1), false);
  Update();
  const int channel = first->channel;
  // Its sound ends and the channel frees itself; a looping source takes it.
  BufferOf(first)->playing = false;
  // Twenty updates give the channel time to see that its buffer has stopped and free itself.
  for (int i = 0; i < 20; ++i) Update();
  SOUND3D* second = Source(Point(0, 0, 1));
  Update();
  EXPECT_EQ(second->channel, channel);
  EXPECT_EQ(g_channel_controller.sound3d_list.count, 1);
  EXPECT_EQ(g_channel_controller.sound3d_list[0], second);
}

// A looping source out of range keeps no channel but stays in the list. Once it is moved within
// range, the next update gives it a channel again.
TEST_F(Sound3DTest, ALoopingSourceWaitsOutOfRangeAndReturns) {
  SOUND3D* source = Source(Point(0, 0, 20));
  Update();
  EXPECT_EQ(source->channel, -1);
  EXPECT_EQ(g_channel_controller.sound3d_list.count, 1);
  source->SetPosition(Point(0, 0, 2));
  Update();
  EXPECT_GE(source->channel, 24);
}
