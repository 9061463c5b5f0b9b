// The rider's animation state machine, the countdown pose, the smoothed
// frame and model placement, and the trails and spray along a ride.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "corvane/scene/entity.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"

#include "game/game_action.h"
#include "tests/game/rider/player_fixture.h"

namespace {

// Where the model's current range stands before the state machine runs.
enum RANGE_AT { RUNNING, AT_START, AT_END };

void PutRange(PLAYER& p, int32_t entry, uint32_t mode, RANGE_AT at) {
  p.SetAnimation(entry, static_cast<int32_t>(mode));
  if (at == RUNNING) {
    p.model.SetTime((p.model.range_start + p.model.range_end) * 0.5f);
    p.model.playing = 1;
  } else {
    p.model.SetTime(at == AT_START ? p.model.range_start : p.model.range_end);
    p.model.playing = 0;
  }
}

struct MACHINE_CASE {
  const char* name;
  int32_t state, pending, request;
  int32_t entry;  // the range that stands before (skier entries)
  RANGE_AT at;
  int32_t state_after, pending_after, entry_after;
};

TEST(PlayerAnimation, StateMachineRequestsAndStates) {
  const MACHINE_CASE cases[] = {
      {"new rider, countdown", -1, -1, 0, 29, RUNNING, 0, -1, 28},
      {"countdown ignores requests", 0, -1, 1, 28, RUNNING, 0, -1, 28},
      {"ride to push leaves the ride", 1, -1, 2, 29, RUNNING, 8, 2, 29},
      {"ride range back at its start: transition", 1, -1, 2, 29, AT_START, 8, 2, 36},
      {"transition to push done", 8, 2, 2, 36, AT_END, 2, 2, 36},
      {"transition to push running", 8, 2, 2, 36, RUNNING, 8, 2, 36},
      {"air ignored in a transition", 8, 2, 4, 36, RUNNING, 8, 2, 36},
      {"crash in a transition redirects it", 8, 2, 6, 36, RUNNING, 6, 6, 36},
      {"ride to air", 1, -1, 4, 29, AT_START, 8, 4, 34},
      {"ride to air done", 8, 4, 4, 34, AT_END, 4, 4, 34},
      {"ride to finished", 1, -1, 5, 29, AT_START, 8, 5, 33},
      {"push to ride starts the push range backward", 2, -1, 1, 37, AT_START, 9, 1, 36},
      {"push to ride done", 9, 1, 1, 36, AT_START, 1, 1, 36},
      {"push to air", 2, -1, 4, 37, AT_START, 9, 4, 52},
      {"push to finished", 2, -1, 5, 37, AT_START, 9, 5, 50},
      {"landing: the air range runs on", 4, -1, 1, 34, RUNNING, 10, 1, 34},
      {"landing to ride", 4, -1, 1, 34, AT_END, 10, 1, 35},
      {"landing to push", 10, 2, 2, 34, AT_END, 10, 2, 53},
      {"landed to push", 10, 2, 2, 53, AT_END, 2, 2, 53},
      {"landed to ride", 10, 1, 1, 35, AT_END, 1, 1, 35},
      {"air in a landing is ignored", 10, 1, 4, 35, RUNNING, 10, 1, 35},
      {"ride to ground crash", 1, -1, 6, 29, RUNNING, 6, -1, 43},
      {"ground crash to air crash", 6, -1, 7, 43, RUNNING, 7, -1, 41},
      {"crash ends into ride", 6, -1, 1, 43, AT_END, 1, -1, 43},
      {"finished still playing", 5, -1, 5, 33, RUNNING, 5, -1, 33},
      {"finished and done: celebrate", 5, -1, 5, 33, AT_END, 11, -1, 44},
      {"celebrating falls back to finished and returns", 11, -1, 5, 44, AT_END, 11, -1, 44},
      {"no request keeps the state", 2, -1, -1, 37, RUNNING, 2, -1, 37},
  };
  PLAYER_TEST_RIG rig;
  PLAYER& p = *rig.player;
  rig.logic->state = RACE_STATE_OVER;  // the finished rows celebrate a completed run
  rig.logic->countdown_time = 1.0f;
  rig.logic->result.time = 0.0f;
  for (const MACHINE_CASE& c : cases) {
    p.animation_entry = -1;
    PutRange(p, c.entry, c.entry == 29 ? PLAY_LOOP : PLAY_ONCE, c.at);
    p.animation_state = c.state;
    p.pending_animation_state = c.pending;
    p.requested_animation_state = c.request;
    p.UpdateAnimationState();
    EXPECT_EQ(p.animation_state, c.state_after) << c.name;
    EXPECT_EQ(p.pending_animation_state, c.pending_after) << c.name;
    EXPECT_EQ(p.animation_entry, c.entry_after) << c.name;
    EXPECT_EQ(p.requested_animation_state, -1) << c.name;
  }
}

TEST(PlayerAnimation, DisqualifiedRunNeverCelebrates) {
  PLAYER_TEST_RIG rig;
  PLAYER& p = *rig.player;
  rig.logic->state = RACE_STATE_OVER;
  rig.logic->result.status = RACE_STATUS_DISQUALIFIED;
  PutRange(p, 33, PLAY_ONCE, AT_END);
  p.animation_state = ANIM_FINISHED;
  for (int i = 0; i < 5; ++i) {
    p.requested_animation_state = ANIM_FINISHED;
    p.UpdateAnimationState();
  }
  EXPECT_EQ(p.animation_state, ANIM_FINISHED);
  EXPECT_EQ(p.animation_entry, 33);
}

TEST(PlayerAnimation, SnowboarderUsesItsOwnEntries) {
  PLAYER_TEST_RIG rig(1);
  PLAYER& p = *rig.player;
  PutRange(p, 3, PLAY_HELD, AT_START);
  p.animation_state = ANIM_RIDE;
  p.requested_animation_state = ANIM_PUSH;
  p.UpdateAnimationState();
  EXPECT_EQ(p.animation_entry, 11);
  p.animation_state = ANIM_GROUND_CRASH;
  p.UpdateAnimationState();
  EXPECT_EQ(p.animation_entry, 16);
}

TEST(PlayerAnimation, CountdownPoseIsScrubbedByTheClock) {
  struct SCRUB {
    float countdown_time;
    float fraction;
    int32_t state;
  };
  const SCRUB cases[] = {
      {0.0f, 0.0f, ANIM_START}, {4.42f, 0.0f, ANIM_START}, {5.92f, 0.5f, ANIM_START},
      {7.42f, 1.0f, ANIM_START}, {7.99f, 1.0f, ANIM_START}, {8.0f, 1.0f, ANIM_RIDE},
  };
  PLAYER_TEST_RIG rig;
  PLAYER& p = *rig.player;
  rig.logic->result.time = 0.0f;
  for (const SCRUB& c : cases) {
    p.animation_state = ANIM_START;
    rig.logic->countdown_time = c.countdown_time;
    p.UpdateAnimationState();
    EXPECT_EQ(p.animation_entry, 28) << c.countdown_time;
    EXPECT_NEAR(p.model.GetFraction(), c.fraction, 1e-4f) << c.countdown_time;
    EXPECT_EQ(p.animation_state, c.state) << c.countdown_time;
  }
  // The race clock counts on after the start signal.
  p.animation_state = ANIM_START;
  rig.logic->countdown_time = 6.0f;
  rig.logic->result.time = 2.0f;
  p.UpdateAnimationState();
  EXPECT_EQ(p.animation_state, ANIM_RIDE);
}

TEST(PlayerAnimation, TransitionsPlayOutInTime) {
  PLAYER_TEST_RIG rig;
  PLAYER& p = *rig.player;
  rig.Place(100.0f);
  p.animation_state = ANIM_RIDE;
  // Ride to push: the straight ride is at its start, so the transition range
  // (40 frames at 2.5 times speed) plays at once and takes 0.53 s.
  int frames = 0;
  while (p.animation_state != ANIM_PUSH && frames < 100) {
    p.requested_animation_state = ANIM_PUSH;
    p.UpdateAnimationState();
    p.model.Update(kDt);
    ++frames;
  }
  // One update runs the ride range back to its start (it stands there), 18
  // play the transition's 0.53 s, and the next sees it done.
  EXPECT_EQ(frames, 20);
  // Back to the ride: the push range runs back, then the transition in reverse.
  frames = 0;
  p.SetAnimation(37, PLAY_HELD);
  while (p.animation_state != ANIM_RIDE && frames < 100) {
    p.requested_animation_state = ANIM_RIDE;
    p.UpdateAnimationState();
    p.model.Update(kDt);
    ++frames;
  }
  EXPECT_EQ(frames, 20);
}

TEST(PlayerPoses, TurnPoseFollowsTheTurnInputAndSpeed) {
  PLAYER_TEST_RIG rig;
  PLAYER& p = *rig.player;
  rig.Place(100.0f);
  p.ProbeGround(rig.logic->physics);
  p.animation_state = ANIM_RIDE;
  p.forward_speed = 20.0f;
  const float m = PLAYER::MaxSteerAngle(20.0f);
  p.turn_input = 0.5f * m;
  // Target 0.5 x (20 x 0.05) = 0.5, approached by at most dt a frame.
  for (int i = 0; i < 10; ++i) p.UpdateModelAndEffects(kDt, m);
  EXPECT_EQ(p.animation_entry, 30);
  EXPECT_NEAR(p.model.GetFraction(), 10 * kDt, 1e-4f);
  for (int i = 0; i < 20; ++i) p.UpdateModelAndEffects(kDt, m);
  EXPECT_NEAR(p.model.GetFraction(), 0.5f, 1e-4f);

  p.turn_input = -0.05f;
  p.UpdateModelAndEffects(kDt, m);
  EXPECT_EQ(p.animation_entry, 29);
  p.animation_state = ANIM_PUSH;
  p.UpdateModelAndEffects(kDt, m);
  EXPECT_EQ(p.animation_entry, 37);
  EXPECT_EQ(p.model.GetFraction(), 0.0f);
  p.turn_input = -0.5f;
  p.UpdateModelAndEffects(kDt, m);
  EXPECT_EQ(p.animation_entry, 46);
}

TEST(PlayerModel, StandsInTheSmoothedFrameOnTheBody) {
  PLAYER_TEST_RIG rig;
  PLAYER& p = *rig.player;
  rig.Place(100.0f);
  p.ProbeGround(rig.logic->physics);
  p.UpdateModelAndEffects(kDt, 1.0f);
  EXPECT_TRUE(p.frame_initialised);
  EXPECT_NEAR(p.smoothed_forward.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.smoothed_down.y, -1.0f, 1e-5f);
  const dReal* at = dBodyGetPosition(p.body);
  EXPECT_NEAR(p.model.world_matrix.m[3][1], at[1] + 0.005f, 1e-4f);  // the lift, turned
  EXPECT_EQ(p.model.world_matrix.m[3][0], p.model_position[0]);
  EXPECT_EQ(p.model.world_matrix.m[3][1], p.model_position[1]);
  const float q2 = p.model_rotation.x * p.model_rotation.x + p.model_rotation.y * p.model_rotation.y +
                   p.model_rotation.z * p.model_rotation.z + p.model_rotation.w * p.model_rotation.w;
  EXPECT_NEAR(q2, 1.0f, 1e-4f);

  // A ground crash holds the forward direction and follows the probe's
  // ground normal, not the tumbling body.
  p.crashed_on_ground = 1;
  p.ground_forward = VECTOR4(0, 0, 1);
  p.ground_normal = VECTOR4(0, -0.8f, 0.6f);
  dMatrix3 tumbled;
  dRFromAxisAndAngle(tumbled, 1, 0, 0, 2.0);
  dBodySetRotation(p.body, tumbled);
  for (int i = 0; i < 64; ++i) p.UpdateModelAndEffects(kDt, 1.0f);
  EXPECT_NEAR(p.smoothed_forward.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.smoothed_down.y, -0.8f, 1e-3f);
  EXPECT_NEAR(p.smoothed_down.z, 0.6f, 1e-3f);

  // Hidden (the replay has it): the model's matrix is left alone.
  const MATRIX before = p.model.world_matrix;
  p.model_hidden = 1;
  p.crashed_on_ground = 0;
  dBodySetPosition(p.body, 0, 50, 0);
  p.UpdateModelAndEffects(kDt, 1.0f);
  EXPECT_EQ(p.model.world_matrix.m[3][1], before.m[3][1]);
}

// The model as the engine places its nodes under the race's model matrix
// (which replaces the placement of the model's root): on level snow facing
// +x the rider stands upright on the body, head on top, and the skis or the
// board lie on the snow along the travel.
TEST(PlayerModel, FigureStandsUprightOnTheBodyAlongTheTravel) {
  for (int32_t sport : {0, 1}) {
    SCOPED_TRACE(sport == 0 ? "skier" : "snowboarder");
    PLAYER_TEST_RIG rig(sport);
    PLAYER& p = *rig.player;
    rig.Place(100.0f);
    p.ProbeGround(rig.logic->physics);
    p.UpdateModelAndEffects(kDt, 1.0f);
    INSTANCE& instance = p.model.GetInstance();
    instance.SetNodeMatrix(p.model.world_matrix, 0);
    instance.UpdateTransforms();
    auto node = [&](const char* name) -> const MATRIX* {
      for (int32_t i = 0; i < instance.NodeCount(); ++i) {
        const ENTITY* entity = EntityAt(instance.nodes[i]->entity);
        if (entity && std::string(entity->name) == name) return &instance.nodes[i]->node_matrix;
      }
      ADD_FAILURE() << "no node " << name;
      static const MATRIX none;
      return &none;
    };
    const dReal* body = dBodyGetPosition(p.body);
    const MATRIX& head = *node("HEAD");
    EXPECT_GT(head.m[3][1] - body[1], 0.9f);
    EXPECT_NEAR(head.m[3][2], body[2], 0.3f);
    EXPECT_NEAR(head.m[3][0], body[0], 0.5f);
    for (const char* plank : sport == 0 ? std::vector<const char*>{"SKIL", "SKIRHT"} : std::vector<const char*>{"BOARD"}) {
      SCOPED_TRACE(plank);
      const MATRIX& m = *node(plank);
      EXPECT_GT(m.m[0][0], 0.95f);               // its length along the travel
      EXPECT_GT(m.m[1][1], 0.95f);               // its top up
      EXPECT_NEAR(m.m[3][1], body[1], 0.25f);    // on the snow
      EXPECT_NEAR(m.m[3][2], body[2], 0.3f);
    }
  }
}

TEST(PlayerEffects, TrailsAndSprayFollowTheRide) {
  PLAYER_TEST_RIG rig;
  PLAYER& p = *rig.player;
  rig.Place(50.0f);
  p.boost_trail_on = 1;
  rig.SetVelocity(12, 0, 0);
  rig.Hold(ACTION_ACCELERATE, true);
  // Trail points are laid from the fourth frame running on the ground
  // above the spray speed, when the spray starts; before that, gaps.
  int started_at = -1;
  for (int i = 0; i < 40; ++i) {
    rig.Frame(kDt);
    if (i == 0) {
      EXPECT_FALSE(p.spray_on);  // marked on at construction until the first update
    }
    const bool laying = p.ground_frames > 3;
    EXPECT_EQ(p.trail.current_on, laying ? 1 : 0) << i;
    EXPECT_EQ(p.spray_on, laying ? 1 : 0) << i;
    if (laying && started_at < 0) started_at = i;
  }
  ASSERT_GE(started_at, 3);
  EXPECT_LT(started_at, 12);
  EXPECT_FALSE(p.spray.IsStopped());
  // The track trail lies 0.1 above the path just ridden, the boost trail 0.2.
  ASSERT_GT(p.trail.count, 3);
  ASSERT_GT(p.boost_trail.count, 3);
  VECTOR4 body;
  p.GetPosition(body);
  const TRAIL_POINT& newest = p.trail.points[p.trail.NewestIndex(0)];
  EXPECT_TRUE(newest.on);
  EXPECT_NEAR(newest.position.y, body.y + 0.1f, 0.05f);
  EXPECT_NEAR(newest.position.z, body.z, 0.05f);
  EXPECT_LT(body.x - newest.position.x, 1.5f);
  EXPECT_NEAR(p.boost_trail.points[p.boost_trail.NewestIndex(0)].position.y, body.y + 0.2f, 0.05f);
  for (int i = 1; i < p.trail.count; ++i) {
    EXPECT_LT(p.trail.points[p.trail.NewestIndex(i)].position.x, p.trail.points[p.trail.NewestIndex(i - 1)].position.x);
  }
  EXPECT_FLOAT_EQ(newest.width, 0.3f);

  // Carving widens the trail.
  rig.Hold(ACTION_ACCELERATE, false);
  rig.Hold(ACTION_RIGHT, true);
  for (int i = 0; i < 20; ++i) rig.Frame(kDt);
  EXPECT_GT(std::fabs(p.turn_input), 0.3f);
  EXPECT_GT(p.edge_time, 0.3f);
  EXPECT_FLOAT_EQ(p.trail.width, 0.42f);
  EXPECT_FLOAT_EQ(p.boost_trail.width, 0.392f);

  // Off the ground the spray stops and the trail leaves a gap.
  rig.Hold(ACTION_RIGHT, false);
  dBodySetPosition(p.body, body.x + 5.0f, 6.0f, 0.0f);
  rig.Frame(kDt);
  EXPECT_EQ(p.ground_frames, 0);
  EXPECT_FALSE(p.spray_on);
  EXPECT_TRUE(p.spray.IsStopped());
  EXPECT_FALSE(p.trail.current_on);

  // After the finish the trails stop growing.
  for (int i = 0; i < 40; ++i) rig.Frame(kDt);
  rig.logic->state = RACE_STATE_OVER;
  rig.Frame(kDt);
  const int32_t head = p.trail.head;
  for (int i = 0; i < 20; ++i) rig.Frame(kDt);
  EXPECT_EQ(p.trail.head, head);
  EXPECT_FALSE(p.spray_on);

  // A respawn empties both trails.
  p.StopEffects();
  EXPECT_EQ(p.trail.count, 0);
  EXPECT_EQ(p.boost_trail.count, 0);
}

}  // namespace

namespace {

TEST(PlayerAnimation, PlayingTheCurrentEntryAgainDoesNotRestartIt) {
  PLAYER_TEST_RIG rig;
  PLAYER& p = *rig.player;
  PutRange(p, 34, PLAY_ONCE, RUNNING);
  const float time = p.model.GetTime();
  p.SetAnimation(34, PLAY_LOOP);
  EXPECT_EQ(p.model.GetTime(), time);
  EXPECT_EQ(p.model.play_mode, static_cast<uint32_t>(PLAY_ONCE));
  p.SetAnimation(35, PLAY_ONCE);
  EXPECT_EQ(p.animation_entry, 35);
  EXPECT_FLOAT_EQ(p.model.GetTime(), 395.0f / 30.0f);
}

}  // namespace
