// The rider's update on a fixed step: forces and caps, steering, crashes,
// respawn requests and the friction flags, and a whole scripted run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

#include "game/game_action.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "tests/game/rider/player_fixture.h"

namespace {

// The rider at x = 100 on level snow (ground forward +x), moving along x at
// `speed`, riding and on the ground as the last frame's physics left it.
void RideAt(PLAYER_TEST_RIG& rig, float speed) {
  // Update reads the body's pose and velocity, so the place and speed are set before the ground
  // probe measures them; the probe's forward_speed is what the obstacle rows check against their
  // own speed.
  rig.Place(100.0f);
  rig.SetVelocity(speed, 0, 0);
  rig.player->ProbeGround(rig.logic->physics);
  // These flags are written directly, without a physics step, so the next Update sees a rider that
  // is riding and on the ground.
  PlayerContact.riding = 1;
  PlayerContact.on_ground = 1;
  // Emptying the accumulated force here means a check after one Update sees only the force that
  // Update added.
  rig.ClearForce();
}

// One row: the starting speed, the actions held, a hook run after RideAt that may override
// anything it set, and the total force expected on the body after a single Update.
struct FORCE_CASE {
  const char* name;
  float speed;
  std::vector<GAME_ACTION> held;
  void (*prepare)(PLAYER_TEST_RIG&);
  VECTOR3 force;
};

void Nothing(PLAYER_TEST_RIG&) {}

TEST(PlayerForces, PushBrakeJumpAndKickOnOneUpdate) {
  // The rows pin these numbers. A push gives 2560 below speed 11 but 160 at 12, and a push_factor
  // of 2 doubles that to 320. A brake gives -800 at 12, -12800 at 5 and nothing at 2. Push and
  // brake together add up to 160 - 800 = -640. The start kick and a pending kick after a crash
  // each give 16000.
  const FORCE_CASE cases[] = {
      {"push from rest", 0.0f, {ACTION_ACCELERATE}, Nothing, VECTOR3(2560, 0, 0)},
      {"push just below 11", 10.9f, {ACTION_ACCELERATE}, Nothing, VECTOR3(2560, 0, 0)},
      {"push at 12", 12.0f, {ACTION_ACCELERATE}, Nothing, VECTOR3(160, 0, 0)},
      {"pause between strokes", 0.0f, {ACTION_ACCELERATE}, [](PLAYER_TEST_RIG& r) { r.player->push_time = 0.09f; },
       VECTOR3(0, 0, 0)},
      {"push with the power-up", 12.0f, {ACTION_ACCELERATE}, [](PLAYER_TEST_RIG& r) { r.logic->push_factor = 2.0f; },
       VECTOR3(320, 0, 0)},
      {"brake at 12", 12.0f, {ACTION_DECELERATE}, Nothing, VECTOR3(-800, 0, 0)},
      {"brake at 5", 5.0f, {ACTION_DECELERATE}, Nothing, VECTOR3(-12800, 0, 0)},
      {"brake at 2 does nothing", 2.0f, {ACTION_DECELERATE}, Nothing, VECTOR3(0, 0, 0)},
      {"push and brake", 12.0f, {ACTION_ACCELERATE, ACTION_DECELERATE}, Nothing, VECTOR3(160 - 800, 0, 0)},
      {"start kick", 12.0f, {}, [](PLAYER_TEST_RIG& r) { r.logic->result.time = 0.1f; }, VECTOR3(16000, 0, 0)},
      {"kick after a crash", 12.0f, {}, [](PLAYER_TEST_RIG& r) { r.player->kick_pending = 1; },
       VECTOR3(16000, 0, 0)},
      {"short jump at 12", 12.0f, {},
       [](PLAYER_TEST_RIG& r) {
         // The jump key is not held in this row, so this update releases a charge just short of
         // 0.2 s. The leap comes out at 350 * 150, the same as the 0.28 s charge in the hold test.
         r.player->jump_charging = 1;
         r.player->jump_charge = 0.2f - kDt;
       },
       VECTOR3(0, 350 * 150, 0)},
      {"full jump at 12", 12.0f, {},
       [](PLAYER_TEST_RIG& r) {
         r.player->jump_charging = 1;
         r.player->jump_charge = 1.0f;
       },
       VECTOR3(0, 350 * 250, 0)},
      {"full jump at 5 carries forward", 5.0f, {},
       [](PLAYER_TEST_RIG& r) {
         // At speed 5 the full jump also carries 50 * 250 forward along x; at 12 it carries
         // nothing forward.
         r.player->jump_charging = 1;
         r.player->jump_charge = 1.0f;
       },
       VECTOR3(50 * 250, 350 * 250, 0)},
      {"no jump near the finish", 12.0f, {},
       [](PLAYER_TEST_RIG& r) {
         r.player->jump_charging = 1;
         r.player->jump_charge = 1.0f;
         // With the track parameter at 0.99, a fully charged release gives no force at all.
         r.logic->track_parameter = 0.99f;
       },
       VECTOR3(0, 0, 0)},
      {"no push in the countdown", 0.0f, {ACTION_ACCELERATE}, [](PLAYER_TEST_RIG& r) { r.logic->state = RACE_STATE_COUNTDOWN; },
       VECTOR3(0, 0, 0)},
      {"no push after the finish", 0.0f, {ACTION_ACCELERATE}, [](PLAYER_TEST_RIG& r) { r.logic->state = RACE_STATE_OVER; },
       VECTOR3(0, 0, 0)},
      {"no push in a crash", 0.0f, {ACTION_ACCELERATE}, [](PLAYER_TEST_RIG& r) { r.player->crash_time = 1.0f; },
       VECTOR3(0, 0, 0)},
      {"no push in the air", 0.0f, {ACTION_ACCELERATE},
       [](PLAYER_TEST_RIG& r) {
         r.player->airborne = 1;
         PlayerContact.on_ground = 0;
       },
       VECTOR3(0, 0, 0)},
  };
  // A fresh rig for each row keeps one row's velocity, timers and contact flags from leaking into
  // the next.
  for (const FORCE_CASE& c : cases) {
    PLAYER_TEST_RIG rig;
    RideAt(rig, c.speed);
    c.prepare(rig);
    for (GAME_ACTION action : c.held) rig.Hold(action, true);
    rig.player->Update(kDt);
    const VECTOR3 f = rig.Force();
    // The tolerance grows with the expected force. A zero row allows 1e-4, while the -12800 brake
    // allows about 1.28.
    const float tolerance = 1e-4f * (1.0f + std::fabs(c.force.x) + std::fabs(c.force.y));
    EXPECT_NEAR(f.x, c.force.x, tolerance) << c.name;
    EXPECT_NEAR(f.y, c.force.y, tolerance) << c.name;
    EXPECT_NEAR(f.z, c.force.z, tolerance) << c.name;
  }
}

TEST(PlayerForces, JumpChargesWhileHeldAndLeapsOnRelease) {
  PLAYER_TEST_RIG rig;
  RideAt(rig, 12.0f);
  rig.Hold(ACTION_JUMP, true);
  for (int i = 0; i < 8; ++i) rig.player->Update(kDt);
  EXPECT_TRUE(rig.player->jump_charging);
  // Eight held steps of 1/32 s leave the charge at 0.25 s, and no upward force is applied while
  // the key stays down.
  EXPECT_FLOAT_EQ(rig.player->jump_charge, 8 * kDt);
  EXPECT_EQ(rig.Force().y, 0.0f);
  rig.Hold(ACTION_JUMP, false);
  rig.player->Update(kDt);
  EXPECT_FALSE(rig.player->jump_charging);
  EXPECT_EQ(rig.player->jump_charge, 0.0f);
  EXPECT_TRUE(rig.player->airborne);
  EXPECT_NEAR(rig.Force().y, 350.0f * 150.0f, 1.0f);  // 0.28 s of charge is raised to the least jump
}

TEST(PlayerForces, SecondTitleJumpsHigherAndGripsBySport) {
  // SelectTitle changes a global title. This test ends by selecting KaltaroTitle, so the tests
  // after it run under that title again.
  SelectTitle(PellorinTitle);
  {
    PLAYER_TEST_RIG rig;
    RideAt(rig, 5.0f);
    rig.player->jump_charging = 1;
    rig.player->jump_charge = 1.0f;
    rig.logic->grip_factor = 2.0f;
    rig.player->Update(kDt);
    // A full jump at speed 5 under this title gives 70 * 250 forward and 385 * 250 up, against 50
    // and 350 under KaltaroTitle.
    EXPECT_NEAR(rig.Force().x, 70.0f * 250, 0.5f);
    EXPECT_NEAR(rig.Force().y, 385.0f * 250, 0.5f);
    EXPECT_FLOAT_EQ(PlayerContact.grip_scale, 2.0f);  // the ski sport keeps the race's grip
  }
  SelectTitle(KaltaroTitle);
  PLAYER_TEST_RIG rig;
  RideAt(rig, 5.0f);
  rig.logic->grip_factor = 2.0f;
  rig.player->Update(kDt);
  // Under KaltaroTitle the race's grip factor of 2 reaches the contact as 1.6, not 2.
  EXPECT_FLOAT_EQ(PlayerContact.grip_scale, 1.6f);
}

struct CAP_CASE {
  VECTOR3 velocity;
  uint8_t airborne;
  VECTOR3 capped;
};

// On the ground, (30, 0, 40) has length 50 and is scaled by 40 / 50 to (24, 0, 32). In the air the
// cap is 25. A rise of 12 halves to 6, but 7 is the floor. A rise of 5 loses a fifth and becomes
// 4. A fall of -5 is untouched.
TEST(PlayerCaps, SpeedAndRiseLimits) {
  const CAP_CASE cases[] = {
      {VECTOR3(30, 0, 40), 0, VECTOR3(24, 0, 32)},        // 50 on the ground to 40
      {VECTOR3(39, 0, 0), 0, VECTOR3(39, 0, 0)},          // under the cap
      {VECTOR3(0, 0, 30), 1, VECTOR3(0, 0, 25)},          // 30 in the air to 25
      {VECTOR3(0, 12, 0), 1, VECTOR3(0, 7, 0)},           // a rise of 12 halves, but not below 7
      {VECTOR3(0, 20, 0), 1, VECTOR3(0, 10, 0)},          // a rise of 20 halves
      {VECTOR3(3, 5, 0), 1, VECTOR3(3, 4, 0)},            // below 7 a rise loses a fifth
      {VECTOR3(3, -5, 0), 1, VECTOR3(3, -5, 0)},          // falling is left alone
  };
  for (const CAP_CASE& c : cases) {
    PLAYER_TEST_RIG rig;
    rig.Place(100.0f);
    rig.player->airborne = c.airborne;
    // These fixed values make velocity and the airborne flag the only things that differ between
    // rows.
    rig.player->time_off_ground = 1.0f;
    rig.player->ground_distance = 5.0f;
    rig.logic->state = RACE_STATE_COUNTDOWN;  // no forces of its own
    dBodySetAngularVel(rig.player->body, 10, -20, 30);
    rig.SetVelocity(c.velocity.x, c.velocity.y, c.velocity.z);
    rig.player->Update(kDt);
    const dReal* v = dBodyGetLinearVel(rig.player->body);
    EXPECT_NEAR(v[0], c.capped.x, 1e-4) << c.velocity.x << "," << c.velocity.y << "," << c.velocity.z;
    EXPECT_NEAR(v[1], c.capped.y, 1e-4) << c.velocity.x << "," << c.velocity.y << "," << c.velocity.z;
    EXPECT_NEAR(v[2], c.capped.z, 1e-4) << c.velocity.x << "," << c.velocity.y << "," << c.velocity.z;
    // The angular velocity of (10, -20, 30) ends at a tenth, (1, -2, 3), after one update in every
    // row.
    const dReal* w = dBodyGetAngularVel(rig.player->body);
    EXPECT_NEAR(w[0], 1.0, 1e-5);
    EXPECT_NEAR(w[1], -2.0, 1e-5);
    EXPECT_NEAR(w[2], 3.0, 1e-5);
  }
}

struct STEER_CASE {
  const char* name;
  std::vector<GAME_ACTION> held;
  uint8_t on_ground;
  float steer_before;
  float turn_before;
  float steer_after;
  float turn_after;
};

TEST(PlayerSteering, RatesBandAndDecay) {
  // r is one step of steering at π/2 radians a second: π/2 / 32 ≈ 0.049 rad per update.
  const float r = kDt * 1.5707964f;
  // The band's half-width at speed 12. The checks below show it is π/10 at rest or for negative
  // speed, and 0.4π from speed 15 upward.
  const float m = PLAYER::MaxSteerAngle(12.0f);
  // A step that starts inside the band is taken in full even when it ends past -m. Only an angle
  // already at -m holds, and turn_input holds with it. With no key, steer loses a third of kDt of
  // itself and turn loses kDt of itself.
  const STEER_CASE cases[] = {
      {"left", {ACTION_LEFT}, 1, 0.0f, 0.0f, -r, -r},
      {"right", {ACTION_RIGHT}, 1, 0.0f, 0.0f, r, r},
      {"both: left wins", {ACTION_LEFT, ACTION_RIGHT}, 1, 0.0f, 0.0f, -r, -r},
      {"in the air", {ACTION_RIGHT}, 0, 0.0f, 0.0f, 0.3f * r, 0.3f * r},
      {"at the band's edge", {ACTION_LEFT}, 1, -m, -0.5f, -m, -0.5f},
      {"just inside the edge", {ACTION_LEFT}, 1, -m + 0.001f, -0.5f, -m + 0.001f - r, -0.5f - r},
      {"no key: both decay", {}, 1, 0.3f, 0.6f, 0.3f - 0.3f * kDt / 3.0f, 0.6f - 0.6f * kDt},
  };
  for (const STEER_CASE& c : cases) {
    PLAYER_TEST_RIG rig;
    RideAt(rig, 12.0f);
    rig.player->Update(kDt);  // snaps the heading to the track
    rig.player->steer_angle = c.steer_before;
    rig.player->turn_input = c.turn_before;
    // The first update rewrote the contact flags, so they are set again for the row. forward_speed
    // is forced to 12 so that the band matches m.
    PlayerContact.riding = 1;
    PlayerContact.on_ground = c.on_ground;
    rig.player->forward_speed = 12.0f;
    for (GAME_ACTION action : c.held) rig.Hold(action, true);
    rig.player->Update(kDt);
    EXPECT_NEAR(rig.player->steer_angle, c.steer_after, 1e-5f) << c.name;
    EXPECT_NEAR(rig.player->turn_input, c.turn_after, 1e-5f) << c.name;
    // The yaw handed to the contact is always the steer angle on top of the track heading.
    EXPECT_NEAR(PlayerContact.yaw, rig.player->steer_angle + rig.player->track_heading, 1e-6f) << c.name;
  }
  EXPECT_FLOAT_EQ(PLAYER::MaxSteerAngle(0.0f), 0.314159274f);
  EXPECT_FLOAT_EQ(PLAYER::MaxSteerAngle(-4.0f), 0.314159274f);
  EXPECT_FLOAT_EQ(PLAYER::MaxSteerAngle(15.0f), 0.942477822f + 0.314159274f);
  EXPECT_FLOAT_EQ(PLAYER::MaxSteerAngle(90.0f), 0.942477822f + 0.314159274f);
}

TEST(PlayerSteering, HeadingFollowsTheTrackAheadAndAcross) {
  PLAYER_TEST_RIG rig;
  rig.Place(100.0f);
  rig.player->ProbeGround(rig.logic->physics);
  rig.player->Update(kDt);
  EXPECT_EQ(rig.player->track_heading, 0.0f);  // on the centre line: straight down the track

  // Halfway to the left border the aim lies halfway between the centre
  // ahead and the same place across the track ahead: turned toward -z.
  rig.Place(100.0f, 5.0f);
  rig.player->ProbeGround(rig.logic->physics);
  rig.player->Update(kDt);
  const float h = rig.player->track_heading;
  EXPECT_NEAR(h, 0.5421f, 5e-3f);
  // Set 0.5 away from the target h, the heading closes kDt of the remaining gap in one update,
  // about 0.0013 rad here.
  rig.player->track_heading = 0.5f;
  rig.player->Update(kDt);
  EXPECT_NEAR(rig.player->track_heading, 0.5f + (h - 0.5f) * kDt, 1e-5f);
}

TEST(PlayerCrash, ObstacleAtSpeedCrashesThenRespawnsWithAKick) {
  PLAYER_TEST_RIG rig;
  RideAt(rig, 12.0f);
  // Obstacle kind 2 at speed 12 crashes the rider. The crash clock starts at 2.5 s, and this same
  // update already counts one step off it.
  PlayerContact.obstacle_hit = 1;
  PlayerContact.obstacle_kind = 2;
  // The hit sound timer is set high so that its reset to 0 shows the crash played the hit.
  rig.player->hit_sound_time = 10.0f;
  rig.player->Update(kDt);
  EXPECT_FLOAT_EQ(rig.player->crash_time, 2.5f - kDt);
  EXPECT_TRUE(rig.player->crashed_on_ground);
  EXPECT_FALSE(rig.player->crashed_in_air);
  EXPECT_TRUE(PlayerContact.crashed);
  EXPECT_EQ(rig.player->hit_sound_time, 0.0f);
  EXPECT_EQ(rig.player->animation_state, ANIM_GROUND_CRASH);
  EXPECT_FALSE(rig.logic->reset_pending);

  // No steering, pushing or jumping while it runs.
  PlayerContact.obstacle_hit = 0;
  rig.Hold(ACTION_ACCELERATE, true);
  rig.Hold(ACTION_LEFT, true);
  // The count starts at 1 to include the update that began the crash.
  int updates = 1;
  // The cap of 200 stops the loop if the crash never ends.
  while (rig.player->crashed_on_ground && updates < 200) {
    // on_ground is kept at 1 so the rider stays in the ground crash for each step.
    PlayerContact.on_ground = 1;
    rig.ClearForce();
    rig.player->Update(kDt);
    ++updates;
    if (rig.player->crashed_on_ground) {
      EXPECT_EQ(rig.Force().x, 0.0f);
      EXPECT_EQ(rig.player->steer_angle, 0.0f);
    }
  }
  // 2.5 s at 32 updates a second is 80 updates, counting the crash update itself.
  EXPECT_EQ(updates, 80);  // 2.5 s of 1/32 s
  EXPECT_TRUE(rig.player->respawn_pending);
  EXPECT_TRUE(rig.player->kick_pending);
  EXPECT_FALSE(PlayerContact.crashed);
  // The respawn is asked for 30 units back along the track.
  EXPECT_TRUE(rig.logic->reset_pending);
  EXPECT_TRUE(rig.logic->fade_active);
  // 100 - 30 = 70: the crash respawn lies 30 units behind the place of the crash.
  EXPECT_NEAR(rig.logic->respawn_point.x, 70.0f, 0.5f);
}

TEST(PlayerCrash, SlowHitsAndHitsAfterTheFinishDoNotCrash) {
  {
    PLAYER_TEST_RIG rig;
    RideAt(rig, 0.1f);
    PlayerContact.obstacle_hit = 1;
    rig.player->Update(kDt);
    // A hit at speed 0.1 is below the crash speed, so the clock stays at or below zero.
    EXPECT_LE(rig.player->crash_time, 0.0f);
    EXPECT_FALSE(rig.player->crashed_on_ground);
  }
  // An obstacle after the finish does nothing either.
  PLAYER_TEST_RIG over;
  RideAt(over, 12.0f);
  over.logic->state = RACE_STATE_OVER;
  PlayerContact.obstacle_hit = 1;
  over.player->Update(kDt);
  EXPECT_FALSE(over.player->crashed_on_ground);
  // After the finish the contact reports finished and no longer riding, and an obstacle starts no
  // crash.
  EXPECT_TRUE(PlayerContact.finished);
  EXPECT_FALSE(PlayerContact.riding);
}

// An obstacle crashes the rider whenever it moves along the ground faster
// than a fifth of a unit a second, forwards or backwards, on the snow or in
// the air; at that speed or slower it does not.
struct HIT_CASE {
  const char* name;
  float speed;  // along the rider's heading; negative: backwards
  bool in_air;
  bool crashes;
};

// The threshold is strict on the magnitude: 0.25 crashes and 0.2 does not, in both directions.
// Airborne rows split the crash into crashed_in_air instead of crashed_on_ground.
TEST(PlayerCrash, ObstacleHitsCrashAboveAFifthOfAUnitASecondEitherWay) {
  const HIT_CASE cases[] = {
      {"top speed", 40.0f, false, true},
      {"racing", 12.0f, false, true},
      {"just above a fifth", 0.25f, false, true},
      {"a fifth", 0.2f, false, false},
      {"creeping", 0.1f, false, false},
      {"at rest", 0.0f, false, false},
      {"creeping backwards", -0.1f, false, false},
      {"a fifth backwards", -0.2f, false, false},
      {"just above a fifth backwards", -0.25f, false, true},
      {"sliding back after a jump", -3.0f, false, true},
      {"fast backwards", -12.0f, false, true},
      {"racing, in the air", 12.0f, true, true},
      {"backwards, in the air", -12.0f, true, true},
      {"creeping, in the air", 0.1f, true, false},
  };
  for (const HIT_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    PLAYER_TEST_RIG rig;
    RideAt(rig, c.speed);
    // This assert keeps each row honest: the speed it names is the speed Update compares.
    ASSERT_EQ(rig.player->forward_speed, c.speed) << "the ground probe measures the speed along the heading";
    if (c.in_air) {
      rig.player->airborne = 1;
      PlayerContact.on_ground = 0;
    }
    PlayerContact.obstacle_hit = 1;
    PlayerContact.obstacle_kind = 1;
    // The timer starts at 10 so both outcomes are visible. A crash resets it to 0, while an update
    // without a crash leaves it above 10.
    rig.player->hit_sound_time = 10.0f;
    rig.player->Update(kDt);
    if (c.crashes) {
      EXPECT_FLOAT_EQ(rig.player->crash_time, 2.5f - kDt);
      EXPECT_EQ(rig.player->crashed_in_air, c.in_air ? 1 : 0);
      EXPECT_EQ(rig.player->crashed_on_ground, c.in_air ? 0 : 1);
      EXPECT_TRUE(PlayerContact.crashed);
      EXPECT_EQ(rig.player->hit_sound_time, 0.0f) << "the hit is heard";
    } else {
      EXPECT_LE(rig.player->crash_time, 0.0f);
      EXPECT_FALSE(rig.player->crashed_on_ground);
      EXPECT_FALSE(rig.player->crashed_in_air);
      EXPECT_FALSE(PlayerContact.crashed);
      EXPECT_GT(rig.player->hit_sound_time, 10.0f) << "no hit is heard";
    }
  }
}

struct TUMBLE_CASE {
  const char* name;
  float down_y;
  float lateral_z;
  // The update on which crashed_on_ground first shows, counted from 1.
  int updates_to_crash;  // 0: none within 10
};

TEST(PlayerCrash, TippingOverOnTheGround) {
  // Down-y of -0.95 never tips. -0.6 needs a lean lasting past 0.1 s: three steps make 0.094 s, so
  // the fourth update tips. -0.4 tips at once.
  const TUMBLE_CASE cases[] = {
      {"upright", -0.95f, 0.0f, 0},
      {"leaning", -0.6f, 0.0f, 4},           // 0.1 s of lean at 1/32
      {"on its side", -0.4f, 0.0f, 1},
  };
  for (const TUMBLE_CASE& c : cases) {
    PLAYER_TEST_RIG rig;
    RideAt(rig, 12.0f);
    rig.Place(100.0f, c.lateral_z);
    rig.player->ProbeGround(rig.logic->physics);
    rig.player->air_ground_time = -1.0f;
    rig.player->crash_time = -3.0f;
    int crashed_at = 0;
    for (int i = 1; i <= 10 && !crashed_at; ++i) {
      PlayerContact.on_ground = 1;
      PlayerContact.riding = 1;
      // The down vector is rewritten before every update so each step sees the same tilt. The sqrt
      // keeps it at unit length: -0.6 gives z = 0.8.
      rig.player->smoothed_down = VECTOR4(0.0f, c.down_y, std::sqrt(1.0f - c.down_y * c.down_y));
      rig.player->Update(kDt);
      if (rig.player->crashed_on_ground) crashed_at = i;
    }
    EXPECT_EQ(crashed_at, c.updates_to_crash) << c.name;
  }
}

// The body never moves, so the stuck clock grows by kDt on each update after the first. It passes
// 1 s on update 34 (33 steps = 1.03 s), asks for a respawn 20 units back at x = 80, and restarts
// from 0.
TEST(PlayerRespawn, StuckPushingAsksForARespawn) {
  PLAYER_TEST_RIG rig;
  RideAt(rig, 0.0f);
  rig.Hold(ACTION_ACCELERATE, true);
  // Updates alone: the body never moves, so the track parameter stands.
  int updates = 0;
  while (!rig.logic->reset_pending && updates < 100) {
    PlayerContact.riding = 1;
    PlayerContact.on_ground = 1;
    rig.player->Update(kDt);
    ++updates;
  }
  EXPECT_EQ(updates, 34);  // stuck time above 1 s; the first update records the place
  EXPECT_NEAR(rig.logic->respawn_point.x, 80.0f, 0.5f);
  EXPECT_EQ(rig.player->stuck_time, 0.0f);
}

TEST(PlayerRespawn, FallingAsksAtMostEveryTwoSeconds) {
  PLAYER_TEST_RIG fall;
  RideAt(fall, 5.0f);
  fall.player->ground_distance = PLAYER::kNoGround;
  // With no ground below, the first update asks at once and starts a two-second cooldown.
  fall.player->Update(kDt);
  EXPECT_TRUE(fall.logic->reset_pending);
  EXPECT_FLOAT_EQ(fall.player->fall_cooldown, 2.0f - kDt);
  fall.logic->reset_pending = 0;
  for (int i = 0; i < 60; ++i) fall.player->Update(kDt);  // within the cooldown
  EXPECT_FALSE(fall.logic->reset_pending);
  // The cooldown reaches zero after 64 further steps, so the second ask comes on update 65, within
  // these ten.
  for (int i = 0; i < 10; ++i) fall.player->Update(kDt);
  EXPECT_TRUE(fall.logic->reset_pending);
}

// The race as the rider sees it, passing every read on to the rig's race but
// writing down each respawn the rider asks for instead of fading: the race's
// own flag cannot tell one ask from several.
class RESPAWN_LOG final : public RIDER_HOST {
 public:
  struct ASK {
    int update;
    float offset;
    // Offsets are compared exactly, which holds here because the expected ones are the same
    // constants the rider passes.
    bool operator==(const ASK& other) const { return update == other.update && offset == other.offset; }
    friend std::ostream& operator<<(std::ostream& out, const ASK& ask) {
      return out << "update " << ask.update << ": " << ask.offset;
    }
  };

  // Only a reference to the race is held, so the race must outlive this log.
  explicit RESPAWN_LOG(RIDER_HOST& race) : race_(race) {}

  PHYSICS_WORLD& GetPhysics() override { return race_.GetPhysics(); }
  dGeomID GetGroundGeom() const override { return race_.GetGroundGeom(); }
  const RACE_SETUP* GetRaceSetup() const override { return race_.GetRaceSetup(); }
  CONTROLLER_MAP* GetInput() override { return race_.GetInput(); }
  int32_t GetState() const override { return race_.GetState(); }
  float GetCountdownTime() const override { return race_.GetCountdownTime(); }
  const RACE_RESULT* GetResult() const override { return race_.GetResult(); }
  float GetTrackParameter() const override { return race_.GetTrackParameter(); }
  void QueryTrack(float t, TRACK_INFO& info) const override { race_.QueryTrack(t, info); }
  float TrackLength() const override { return race_.TrackLength(); }
  float GetGripFactor() const override { return race_.GetGripFactor(); }
  float GetPushFactor() const override { return race_.GetPushFactor(); }
  // The ask is recorded in place of calling the race, so the race's reset_pending must stay clear
  // (checked below).
  void Respawn(float offset) override { asks.push_back(ASK{update, offset}); }

  // Set by the test loop before each Update, so every ask is stamped with the update that made it.
  int update = 0;  // the update running, counted from 1
  std::vector<ASK> asks;

 private:
  RIDER_HOST& race_;
};

struct RESPAWN_CASE {
  const char* name;
  float speed;
  void (*prepare)(PLAYER_TEST_RIG&);
  void (*each_update)(PLAYER_TEST_RIG&);
  std::vector<RESPAWN_LOG::ASK> asks;  // within 100 updates
};

// Each cause of a respawn asks once, with its offset along the track, and
// asks again only when the cause comes back: stuck pushing after each
// further second in place, a fall after its two-second cooldown, a crash
// not at all once its clock has run out.
TEST(PlayerRespawn, EachCauseAsksOnceWithItsOffset) {
  // Stuck pushing asks every 33 updates (34, 67, 100) with -20. A fall asks on 1 and 65 with -20.
  // A crash asks once, on 80, with -30. These match the 80, 65 and 70 found by the tests above.
  const RESPAWN_CASE cases[] = {
      {"stuck pushing", 0.0f, [](PLAYER_TEST_RIG& r) { r.Hold(ACTION_ACCELERATE, true); },
       [](PLAYER_TEST_RIG&) {
         PlayerContact.riding = 1;
         PlayerContact.on_ground = 1;
       },
       {{34, -20.0f}, {67, -20.0f}, {100, -20.0f}}},
      {"falling", 5.0f, [](PLAYER_TEST_RIG& r) { r.player->ground_distance = PLAYER::kNoGround; },
       [](PLAYER_TEST_RIG&) {}, {{1, -20.0f}, {65, -20.0f}}},
      {"crash at speed", 12.0f,
       [](PLAYER_TEST_RIG&) {
         PlayerContact.obstacle_hit = 1;
         PlayerContact.obstacle_kind = 2;
       },
       [](PLAYER_TEST_RIG& r) {
         // The hit is cleared once the crash has begun; left set, it would start the crash again.
         if (r.player->crashed_on_ground) PlayerContact.obstacle_hit = 0;  // the hit of one frame
         PlayerContact.on_ground = 1;
       },
       {{80, -30.0f}}},
  };
  for (const RESPAWN_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    PLAYER_TEST_RIG rig;
    RideAt(rig, c.speed);
    RESPAWN_LOG log(*rig.logic);
    // The rider's host is swapped for the log before the hook runs, so asks made on the first
    // update are caught too.
    rig.player->race = &log;
    c.prepare(rig);
    for (log.update = 1; log.update <= 100; ++log.update) {
      c.each_update(rig);
      rig.player->Update(kDt);
    }
    EXPECT_EQ(log.asks, c.asks);
    EXPECT_FALSE(rig.logic->reset_pending) << "every ask went to the log";
    // The rider is pointed back at the rig's race before the loop ends. The log, declared after
    // the rig, is destroyed first, and the rider must not keep a pointer to it.
    rig.player->race = rig.logic.get();
  }
}

TEST(PlayerFlags, FrictionFlagsForTheNextSteps) {
  PLAYER_TEST_RIG rig;
  RideAt(rig, 8.0f);
  rig.player->Update(kDt);
  EXPECT_TRUE(PlayerContact.riding);
  EXPECT_FALSE(PlayerContact.finished);
  EXPECT_FALSE(PlayerContact.crashed);
  rig.logic->state = RACE_STATE_COUNTDOWN;
  rig.player->Update(kDt);
  // Once the race is back in the countdown, the contact reports not riding.
  EXPECT_FALSE(PlayerContact.riding);
}

// A scripted run down the slope: push off, steer both ways, jump, ride on.
std::vector<double> ScriptedRun(int frames) {
  PLAYER_TEST_RIG rig(0, 0.1f);
  rig.Place(10.0f);
  rig.logic->state = RACE_STATE_RACING;
  rig.logic->result.time = 0.0f;
  std::vector<double> trace;
  for (int frame = 0; frame < frames; ++frame) {
    // The script runs on elapsed time: push for the first 2 s, steer left for 2 to 3 s, right for
    // 3 to 4 s, and hold the jump for 4 to 4.5 s. After that the rider just rides on.
    const float t = frame * kDt;
    rig.Hold(ACTION_ACCELERATE, t < 2.0f);
    rig.Hold(ACTION_LEFT, t >= 2.0f && t < 3.0f);
    rig.Hold(ACTION_RIGHT, t >= 3.0f && t < 4.0f);
    rig.Hold(ACTION_JUMP, t >= 4.0f && t < 4.5f);
    // Frame runs the whole frame with the physics step, unlike the bare Update used by the tests
    // above.
    rig.Frame(kDt);
    const dReal* p = dBodyGetPosition(rig.player->body);
    const dReal* v = dBodyGetLinearVel(rig.player->body);
    const dReal* q = dBodyGetQuaternion(rig.player->body);
    // Each frame appends 12 values: position, velocity, the four quaternion parts, the steer angle
    // and the contact's yaw.
    trace.insert(trace.end(), {p[0], p[1], p[2], v[0], v[1], v[2], q[0], q[1], q[2], q[3]});
    trace.push_back(rig.player->steer_angle);
    trace.push_back(PlayerContact.yaw);
  }
  return trace;
}

TEST(PlayerRun, SameRunTwiceIsBitIdentical) {
  const std::vector<double> first = ScriptedRun(320);
  const std::vector<double> second = ScriptedRun(320);
  ASSERT_EQ(first.size(), second.size());
  // memcmp compares the bit patterns, so any difference in the last bit fails, and so does a 0
  // against a -0.
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
  // The rider went down the slope and stayed on the snow.
  const size_t last = first.size() - 12;
  EXPECT_GT(first[last + 0], 60.0);
  EXPECT_LT(std::fabs(first[last + 2]), 40.0);
}

}  // namespace

namespace {

struct SLIDE {
  VECTOR4 end;
  float largest_vertical_kick;
  int frames_off_ground;
};

// A slide down a steep slope from the start kick, 10 s at 25 frames a second.
SLIDE Slide(float cell) {
  PLAYER_TEST_RIG rig(0, 0.26f, cell);
  rig.Place(10.0f, 0.3f);
  rig.logic->result.time = 0.0f;
  SLIDE slide{VECTOR4(), 0.0f, 0};
  float previous_vy = 0.0f;
  // 250 frames of 0.04 s is 10 s of slide.
  for (int i = 0; i < 250; ++i) {
    rig.Frame(0.04f);
    VECTOR4 v;
    rig.player->GetVelocity(v);
    // The first 26 frames are skipped, so the start kick and the first landing are not counted.
    if (i > 25) {
      // The kick is the largest change in vertical speed from one frame to the next.
      slide.largest_vertical_kick = std::max(slide.largest_vertical_kick, std::fabs(v.y - previous_vy));
      slide.frames_off_ground += PlayerContact.on_ground ? 0 : 1;
    }
    previous_vy = v.y;
  }
  rig.player->GetPosition(slide.end);
  return slide;
}

TEST(PlayerRun, TriangleSeamsDoNotBumpASlidingRider) {
  const SLIDE smooth = Slide(0.0f);  // one quad
  EXPECT_GT(smooth.end.x, 200.0f);
  // The slopes split into cells of 3 and 1.3 must finish within 0.05 of the single quad. They must
  // never leave the ground, and their vertical speed may change by less than 0.1 per frame.
  for (float cell : {3.0f, 1.3f}) {
    const SLIDE seamed = Slide(cell);
    EXPECT_NEAR(seamed.end.x, smooth.end.x, 0.05f) << cell;
    EXPECT_NEAR(seamed.end.z, smooth.end.z, 0.05f) << cell;
    EXPECT_EQ(seamed.frames_off_ground, 0) << cell;
    EXPECT_LT(seamed.largest_vertical_kick, 0.1f) << cell;
  }
}

}  // namespace
