/*
 * Checks ReplayData's fixed-step table of frames. Create sizes the table from a step and a length,
 * Record puts a frame in the slot its time falls in, Clear empties it between runs, and Playback
 * blends the two slots around a time. Each test starts with its own Create; Frame fills only the
 * fields the checks read.
 */
#include "game/race/replay_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// rotation[3] is set to 1 so a recorded frame differs from the all-zero frame of an empty slot.
REPLAY_FRAME Frame(float x, float yaw = 0.0f, float animation = 0.0f) {
  REPLAY_FRAME f{};
  f.position[0] = x;
  f.rotation[3] = 1.0f;
  f.yaw = yaw;
  f.animation_time = animation;
  return f;
}

// 600 s at 1/15 s a slot gives 9000 slots, so a record at 601 s falls past the last slot.
TEST(Replay, TheGameTableHas9000FramesAndDropsTimesPastIt) {
  ReplayData replay;
  replay.Create(1.0f / 15.0f, 600.0f);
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

TEST(Replay, ClearLeavesNoFrameOfTheRunBefore) {
  ReplayData replay;
  replay.Create(1.0f / 15.0f, 10.0f);
  const int32_t size = replay.frame_count;
  for (int i = 0; i < 30; ++i) replay.Record(i / 15.0f, Frame(float(i + 1)));
  replay.Clear();
  EXPECT_EQ(replay.frame_count, size);
  EXPECT_EQ(replay.last_index, -1);
  EXPECT_EQ(replay.end_time, -1.0f);
  REPLAY_FRAME out;
  replay.Playback(out, 0.5f);
  EXPECT_EQ(out.position[0], 0.0f) << "nothing recorded since the clear";
  // A new run whose first record falls in a later slot fills the slots
  // before it with its own first frame, not the old run's.
  replay.Record(0.2f, Frame(100.0f));
  // 0.2 s at 1/15 s a slot is slot 3, so slots 0 to 2 take this frame too, while slot 20, past it,
  // stays all zero.
  EXPECT_EQ(replay.frames[0].position[0], 100.0f);
  EXPECT_EQ(replay.frames[20].position[0], 0.0f);
}

TEST(Replay, TheFirstFrameOfASlotStaysAndLongStepsFillTheGap) {
  ReplayData replay;
  replay.Create(1.0f / 15.0f, 10.0f);
  replay.Record(0.00f, Frame(0));
  replay.Record(0.03f, Frame(3));
  replay.Record(0.05f, Frame(5));
  replay.Record(0.07f, Frame(7));
  // 0.03 and 0.05 s fall in slot 0, below 1/15 s, and do not replace its first frame; 0.07 s is
  // the first record in slot 1.
  EXPECT_EQ(replay.frames[0].position[0], 0.0f);
  EXPECT_EQ(replay.frames[1].position[0], 7.0f);

  ReplayData quarter;
  quarter.Create(0.25f, 10.0f);
  quarter.Record(1.0f, Frame(1));
  quarter.Record(2.5f, Frame(2.5f));
  // At 0.25 s a slot, 1.0 s is slot 4 and 2.5 s is slot 10, and slots 5 to 9 between them take the
  // later frame.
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
  // A quarter of the way from slot 0 to slot 1 gives 0 + 10 × 0.25 = 2.5 and a yaw of 0.25, while
  // the animation time comes whole from the nearer slot.
  replay.Playback(out, 0.25f);
  EXPECT_FLOAT_EQ(out.position[0], 2.5f);
  EXPECT_FLOAT_EQ(out.yaw, 0.25f);
  EXPECT_EQ(out.animation_time, 10.0f);
  const float length = std::sqrt(out.rotation[1] * out.rotation[1] + out.rotation[3] * out.rotation[3]);
  EXPECT_NEAR(length, 1.0f, 1e-6);
  // A unit length and a ratio of 0.25 to 0.75 are what you get from the two rotations weighted
  // 0.75 and 0.25, then normalized.
  EXPECT_NEAR(out.rotation[1] / out.rotation[3], 0.25f / 0.75f, 1e-5);
  replay.Playback(out, 0.75f);
  EXPECT_EQ(out.animation_time, 20.0f) << "switches at the half-way point";
  // 7 s lies past slot 1, the last recorded, so it reads slot 1; -3 s reads slot 0.
  replay.Playback(out, 7.0f);
  EXPECT_EQ(out.position[0], 10.0f) << "beyond the last recorded slot";
  replay.Playback(out, -3.0f);
  EXPECT_EQ(out.position[0], 0.0f);
}

// q and -q are one turn: poses stored with opposite signs blend along the
// short way between them, not through the opposite turn.
TEST(Replay, PlaybackBlendsRotationsStoredWithOppositeSigns) {
  const float pi = 3.14159265f;
  struct CASE {
    float a_angle, b_angle, b_sign;  // turns about y; B stored as given or negated
  };
  // The second and third cases are the same turns with B's sign flipped, and the fourth runs past
  // pi, where the angle wraps.
  for (const CASE c : {CASE{0.0f, 0.5f, -1.0f}, CASE{0.8f, 1.3f, -1.0f}, CASE{0.8f, 1.3f, 1.0f},
                       CASE{3.0f, 3.4f, -1.0f}}) {
    ReplayData replay;
    replay.Create(1.0f, 10.0f);
    REPLAY_FRAME a = Frame(0), b = Frame(1);
    a.rotation[1] = std::sin(c.a_angle / 2);
    a.rotation[3] = std::cos(c.a_angle / 2);
    b.rotation[1] = c.b_sign * std::sin(c.b_angle / 2);
    b.rotation[3] = c.b_sign * std::cos(c.b_angle / 2);
    replay.Record(0.0f, a);
    replay.Record(1.0f, b);
    for (const float f : {0.25f, 0.5f, 0.75f}) {
      REPLAY_FRAME out;
      replay.Playback(out, f);
      // The blended turn lies between the two, whichever sign it is stored with.
      const float half = std::atan2(out.rotation[1], out.rotation[3]);
      // remainder brings both angles into the range -pi to pi, so 3.4 and its wrapped form, about
      // -2.88, compare equal.
      const float angle = std::remainder(2.0f * half, 2.0f * pi);
      const float expected = c.a_angle + (c.b_angle - c.a_angle) * f;
      EXPECT_NEAR(std::remainder(angle - expected, 2.0f * pi), 0.0f, 0.02f)
          << "from " << c.a_angle << " to " << c.b_angle << " (sign " << c.b_sign << ") at " << f;
    }
  }
}

}  // namespace
