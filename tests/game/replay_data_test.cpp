/*
 * Tests the replay table, where Create sets a slot interval and a duration, Record files frames
 * into slots by time, and Playback reads a blended frame back at any time. The Frame helper marks
 * each frame by its x position so the tests can trace which recorded frame lands in which slot.
 */
#include "game/replay_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Only x, yaw and animation time vary; the rotation is the identity quaternion with w in index 3,
// and every other field is zero.
REPLAY_FRAME Frame(float x, float yaw = 0.0f, float animation = 0.0f) {
  REPLAY_FRAME f{};
  f.position[0] = x;
  f.rotation[3] = 1.0f;
  f.yaw = yaw;
  f.animation_time = animation;
  return f;
}

TEST(Replay, TheGameTableHas9000FramesAndDropsTimesPastIt) {
  ReplayData replay;
  replay.Create(1.0f / 15.0f, 600.0f);
  // 600 s at 15 slots a second gives 600 × 15 = 9000 slots.
  EXPECT_EQ(replay.frame_count, 9000);
  replay.Record(601.0f, Frame(1));
  EXPECT_EQ(replay.last_index, -1);
  replay.Record(-0.5f, Frame(2));
  EXPECT_EQ(replay.last_index, -1) << "negative times are dropped";
  REPLAY_FRAME out;
  replay.Playback(out, 3.0f);
  EXPECT_EQ(out.position[0], 0.0f) << "nothing recorded: an all-zero frame";
  EXPECT_EQ(out.rotation[3], 0.0f);
}

TEST(Replay, TheFirstFrameOfASlotStaysAndLongStepsFillTheGap) {
  ReplayData replay;
  replay.Create(1.0f / 15.0f, 10.0f);
  replay.Record(0.00f, Frame(0));
  replay.Record(0.03f, Frame(3));
  replay.Record(0.05f, Frame(5));
  replay.Record(0.07f, Frame(7));
  EXPECT_EQ(replay.frames[0].position[0], 0.0f);
  // At 15 slots a second, times 0.03 and 0.05 share slot 0 with the first frame and do not replace
  // it, while 0.07 (0.07 × 15 = 1.05) lands in slot 1.
  EXPECT_EQ(replay.frames[1].position[0], 7.0f);

  ReplayData quarter;
  quarter.Create(0.25f, 10.0f);
  quarter.Record(1.0f, Frame(1));
  quarter.Record(2.5f, Frame(2.5f));
  // Times 1.0 and 2.5 fall in slots 4 and 10, and the long step fills slots 5 to 10 with the newer
  // frame.
  for (int slot = 5; slot <= 10; ++slot) EXPECT_EQ(quarter.frames[slot].position[0], 2.5f) << slot;
  EXPECT_EQ(quarter.frames[4].position[0], 1.0f);
  EXPECT_FLOAT_EQ(quarter.end_time, 2.5f);
}

TEST(Replay, PlaybackBlendsBetweenSlotsAndStopsAtTheLastRecorded) {
  ReplayData replay;
  replay.Create(1.0f, 10.0f);
  REPLAY_FRAME a = Frame(0, 0.0f, 10.0f), b = Frame(10, 1.0f, 20.0f);
  b.rotation[3] = 0.0f;
  b.rotation[1] = 1.0f;  // a quarter turn further
  replay.Record(0.0f, a);
  replay.Record(1.0f, b);
  REPLAY_FRAME out;
  replay.Playback(out, 0.25f);
  EXPECT_FLOAT_EQ(out.position[0], 2.5f);
  EXPECT_FLOAT_EQ(out.yaw, 0.25f);
  // Animation time is not blended; before the half-way point it keeps the earlier slot's value.
  EXPECT_EQ(out.animation_time, 10.0f);
  // A unit length with a y to w ratio of 0.25 / 0.75 means the rotations are blended linearly and
  // then normalised.
  const float length = std::sqrt(out.rotation[1] * out.rotation[1] + out.rotation[3] * out.rotation[3]);
  EXPECT_NEAR(length, 1.0f, 1e-6);
  EXPECT_NEAR(out.rotation[1] / out.rotation[3], 0.25f / 0.75f, 1e-5);
  replay.Playback(out, 0.75f);
  EXPECT_EQ(out.animation_time, 20.0f) << "switches at the half-way point";
  // Times past the last recorded slot hold that slot, and negative times read slot 0.
  replay.Playback(out, 7.0f);
  EXPECT_EQ(out.position[0], 10.0f) << "beyond the last recorded slot";
  replay.Playback(out, -3.0f);
  EXPECT_EQ(out.position[0], 0.0f);
}

}  // namespace
