// The rider's body, shapes, reset, obstacle box and ground probe.
#include <gtest/gtest.h>

#include <cmath>

#include "game/title.h"
#include "tests/game/rider/player_fixture.h"
#include "tests/support/maths_expect.h"

namespace {

// Counts the geoms a collision space holds, so the tests can see what the player adds to and
// removes from the ground and obstacle spaces.
int GeomCount(dSpaceID space) { return dSpaceGetNumGeoms(space); }

// Parameterised over the sport handed to the rig: 0 for skis and 1 for the board, as the entry
// numbers checked below tell apart.
class PlayerBody : public ::testing::TestWithParam<int32_t> {};

TEST_P(PlayerBody, CreationBuildsBodySpheresBoxAndModel) {
  const int32_t sport = GetParam();
  PLAYER_TEST_RIG rig(sport);
  PLAYER& p = *rig.player;

  dMass mass;
  dBodyGetMass(p.body, &mass);
  EXPECT_FLOAT_EQ(static_cast<float>(mass.mass), 400.0f);
  // A solid box 0.5 x 0.25 x 0.5: I = m (b^2 + c^2) / 12 about each axis.
  EXPECT_NEAR(mass.I[0], 400.0 * (0.25 * 0.25 + 0.5 * 0.5) / 12.0, 1e-6);
  // I[0] and I[5] are the x and y diagonal entries in ODE's rows of four: 400 × 0.3125 / 12 ≈
  // 10.42 and 400 × 0.5 / 12 ≈ 16.67.
  EXPECT_NEAR(mass.I[5], 400.0 * (0.5 * 0.5 + 0.5 * 0.5) / 12.0, 1e-6);

  // The four contact spheres sit at the corners of a 0.5 square, 0.25 up from the body's centre.
  const dReal offsets[4][3] = {{-0.25, 0.25, -0.25}, {0.25, 0.25, -0.25}, {-0.25, 0.25, 0.25}, {0.25, 0.25, 0.25}};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // Each sphere is wrapped in a geom transform that lives in the ground space and rides the body,
  // while the sphere itself is in no space and holds only the offset. Info 1 makes contacts report
  // the inner sphere, and cleanup 0 keeps the sphere when the transform is destroyed.
  for (int i = 0; i < 4; ++i) {
    dGeomID transform = p.sphere_transforms[i];
    EXPECT_EQ(dGeomGetSpace(transform), rig.logic->physics.GetGroundSpace());
    EXPECT_EQ(dGeomGetBody(transform), p.body);
    EXPECT_EQ(dGeomTransformGetGeom(transform), p.spheres[i]);
    EXPECT_EQ(dGeomTransformGetInfo(transform), 1);
    EXPECT_EQ(dGeomTransformGetCleanup(transform), 0);
    EXPECT_EQ(dGeomGetSpace(p.spheres[i]), nullptr);
    EXPECT_FLOAT_EQ(static_cast<float>(dGeomSphereGetRadius(p.spheres[i])), 0.25f);
    const dReal* at = dGeomGetPosition(p.spheres[i]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(at[k], offsets[i][k]) << i << "," << k;
  }
#pragma GCC diagnostic pop
  // The box is 0.8 × 1.4 × 0.8, lives in the obstacle space and has no body, so the physics never
  // moves it and SyncBox places it.
  dVector3 lengths;
  dGeomBoxGetLengths(p.obstacle_box, lengths);
  EXPECT_FLOAT_EQ(static_cast<float>(lengths[0]), 0.8f);
  EXPECT_FLOAT_EQ(static_cast<float>(lengths[1]), 1.4f);
  EXPECT_FLOAT_EQ(static_cast<float>(lengths[2]), 0.8f);
  EXPECT_EQ(dGeomGetSpace(p.obstacle_box), rig.logic->physics.GetObstacleSpace());
  EXPECT_EQ(dGeomGetBody(p.obstacle_box), nullptr);

  // A new rider stands on its sport's default entry with no animation state yet, and the spray
  // stays flagged on until the first update.
  EXPECT_EQ(p.animation_entry, sport == 1 ? 2 : 29);
  EXPECT_EQ(p.animation_state, -1);
  EXPECT_EQ(p.pending_animation_state, -1);
  EXPECT_EQ(p.requested_animation_state, -1);
  EXPECT_FLOAT_EQ(p.hit_sound_time, 100.0f);
  EXPECT_TRUE(p.spray_on);
  EXPECT_EQ(p.edge_sound, nullptr);
  EXPECT_EQ(p.surface_sound, nullptr);
}

// Runs each PlayerBody test once for sport 0 and once for sport 1.
INSTANTIATE_TEST_SUITE_P(BothSports, PlayerBody, ::testing::Values(0, 1));

// Deleting the player must take its four sphere transforms out of the ground space and its box out
// of the obstacle space, leaving only the course mesh. The rig's pointers are cleared so its
// destructor does not delete the player a second time.
TEST(PlayerBodyLife, DestroyingThePlayerEmptiesItsSpaces) {
  PLAYER_TEST_RIG rig;
  const dSpaceID ground = rig.logic->physics.GetGroundSpace();
  const dSpaceID obstacles = rig.logic->physics.GetObstacleSpace();
  EXPECT_EQ(GeomCount(ground), 5);  // the mesh and the four sphere transforms
  EXPECT_EQ(GeomCount(obstacles), 1);
  delete rig.player;
  rig.player = nullptr;
  rig.logic->player = nullptr;
  EXPECT_EQ(GeomCount(ground), 1);
  EXPECT_EQ(GeomCount(obstacles), 0);
  // A collision pass after the player is gone meets only the level.
  rig.logic->physics.Step(0.02f);
}

// One reset target: a position and the Euler angles handed to Reset.
struct RESET_CASE {
  VECTOR3 position;
  VECTOR3 angles;
};

TEST(PlayerReset, PlacesTheBodyAtRestAndRestartsTheRider) {
  const RESET_CASE cases[] = {
      {VECTOR3(10, 2, 0), VECTOR3(0, 0, 0)},
      {VECTOR3(-5, 40, 7.5f), VECTOR3(0, 1.2f, 0)},
      {VECTOR3(0, 0, 0), VECTOR3(0.3f, -0.7f, 1.1f)},
  };
  PLAYER_TEST_RIG rig;
  PLAYER& p = *rig.player;
  for (const RESET_CASE& c : cases) {
    // Every field the reset should clear is dirtied first, along with a few it must keep, so the
    // checks below can tell the two groups apart.
    rig.SetVelocity(3, 4, 5);
    dBodySetAngularVel(p.body, 1, 2, 3);
    p.respawn_pending = p.finish_sound_played = p.boost_trail_on = 1;
    p.stuck_time = p.fall_cooldown = p.stuck_parameter = p.crash_time = p.steer_angle = 1.5f;
    p.crashed_on_ground = p.crashed_in_air = 1;
    p.hit_sound_time = 9.0f;
    p.tumble_time = 0.05f;
    p.turn_input = 0.4f;
    p.air_ground_time = -3.0f;
    p.frame_initialised = 1;
    p.animation_state = ANIM_AIR;
    p.SetAnimation(7, PLAY_ONCE);

    p.Reset(c.position, c.angles);

    const dReal* at = dBodyGetPosition(p.body);
    EXPECT_FLOAT_EQ(static_cast<float>(at[0]), c.position.x);
    EXPECT_FLOAT_EQ(static_cast<float>(at[1]), c.position.y);
    EXPECT_FLOAT_EQ(static_cast<float>(at[2]), c.position.z);
    dMatrix3 expected;
    // The body's rotation equals ODE's Euler-angle matrix built from the negated angles, so Reset
    // turns by each angle in the opposite sense.
    dRFromEulerAngles(expected, -c.angles.x, -c.angles.y, -c.angles.z);
    const dReal* r = dBodyGetRotation(p.body);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(r[i], expected[i], 1e-9) << i;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(dBodyGetLinearVel(p.body)[i], 0.0);
      EXPECT_EQ(dBodyGetAngularVel(p.body)[i], 0.0);
    }
    EXPECT_FALSE(p.respawn_pending || p.finish_sound_played || p.boost_trail_on || p.crashed_on_ground ||
                 p.crashed_in_air || p.frame_initialised);
    EXPECT_EQ(p.stuck_time + p.fall_cooldown + p.stuck_parameter + p.crash_time + p.steer_angle, 0.0f);
    EXPECT_EQ(p.hit_sound_time, 0.0f);
    // Reset puts the rider straight into the ride state on entry 29, dropping the air state and
    // entry 7 set above.
    EXPECT_EQ(p.animation_state, ANIM_RIDE);
    EXPECT_EQ(p.animation_entry, 29);
    // What the reset leaves alone.
    EXPECT_EQ(p.tumble_time, 0.05f);
    EXPECT_EQ(p.turn_input, 0.4f);
    EXPECT_EQ(p.air_ground_time, -3.0f);
  }
}

// With model_hidden set, Reset leaves the entry alone and later SetAnimation calls are ignored
// too, so the hidden model keeps whatever pose it was given.
TEST(PlayerReset, HiddenModelKeepsItsAnimation) {
  PLAYER_TEST_RIG rig;
  PLAYER& p = *rig.player;
  p.SetAnimation(34, PLAY_ONCE);
  p.model_hidden = 1;
  p.Reset(VECTOR3(0, 0, 0), VECTOR3(0, 0, 0));
  EXPECT_EQ(p.animation_entry, 34);
  p.SetAnimation(12, PLAY_LOOP);
  EXPECT_EQ(p.animation_entry, 34);
}

// GetVelocity writes only x, y and z, so the caller's w of 7 survives, whereas GetPosition sets w
// to 1.
TEST(PlayerVelocity, LeavesTheOutVectorsWAlone) {
  PLAYER_TEST_RIG rig;
  rig.SetVelocity(1, -2, 3);
  VECTOR4 v(0, 0, 0, 7.0f);
  rig.player->GetVelocity(v);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, -2.0f);
  EXPECT_EQ(v.z, 3.0f);
  EXPECT_EQ(v.w, 7.0f);
  VECTOR4 p(0, 0, 0, 7.0f);
  rig.player->Reset(VECTOR3(4, 5, 6), VECTOR3(0, 0, 0));
  rig.player->GetPosition(p);
  EXPECT_EQ(p.w, 1.0f);
  EXPECT_EQ(p.y, 5.0f);
}

// The box is placed from the body's position and the smoothed frame, not from the body's own
// rotation.
TEST(PlayerBox, StandsOneUnitUpInTheSmoothedFrame) {
  PLAYER_TEST_RIG rig;
  PLAYER& p = *rig.player;
  p.Reset(VECTOR3(3, 4, 5), VECTOR3(0, 0, 0));

  // Before any update the frame is empty: the box stands upright.
  p.SyncBox();
  const dReal* r = dGeomGetRotation(p.obstacle_box);
  const dReal identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r[i], identity[i]) << i;
  EXPECT_TRUE(std::isfinite(dGeomGetPosition(p.obstacle_box)[1]));

  // Facing +z on a level floor: x along f, y along up, z along f x up.
  p.smoothed_forward = VECTOR4(0, 0, 1);
  p.smoothed_down = VECTOR4(0, -1, 0);
  p.SyncBox();
  const dReal* at = dGeomGetPosition(p.obstacle_box);
  EXPECT_FLOAT_EQ(static_cast<float>(at[0]), 3.0f);
  // The centre stands one unit above the body along up: 4 + 1 = 5.
  EXPECT_FLOAT_EQ(static_cast<float>(at[1]), 5.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(at[2]), 5.0f);
  r = dGeomGetRotation(p.obstacle_box);
  // Rows of four: column 0 is forward (0, 0, 1), column 1 is up (0, 1, 0), and column 2 is (0, 0,
  // 1) × (0, 1, 0) = (-1, 0, 0).
  const dReal turned[12] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(r[i], turned[i], 1e-6) << i;
}

TEST(PlayerProbe, MeasuresTheGroundBelowAlongTheYaw) {
  PLAYER_TEST_RIG rig(0, 0.0f);  // level snow at y = 0
  PLAYER& p = *rig.player;
  p.Reset(VECTOR3(20, 0.2f, 0), VECTOR3(0, 0, 0));
  rig.SetVelocity(3, 0, 4);
  PlayerContact.yaw = 0.0f;
  p.ProbeGround(rig.logic->physics);
  // The reported distance of 0.7 is 0.5 more than the body's 0.2 height over the snow.
  EXPECT_NEAR(p.ground_distance, 0.7f, 1e-5f);
  EXPECT_NEAR(p.ground_forward.x, 1.0f, 1e-6f);
  EXPECT_NEAR(p.ground_forward.y, 0.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(p.ground_normal.y), 1.0f, 1e-6f);
  // forward_speed is the velocity along ground_forward, so with a yaw of 0 (+x) it takes 3 from
  // (3, 0, 4).
  EXPECT_NEAR(p.forward_speed, 3.0f, 1e-5f);

  // Facing a quarter turn: forward is -z (the yaw turns x toward -z).
  PlayerContact.yaw = 1.5707964f;
  p.ProbeGround(rig.logic->physics);
  EXPECT_NEAR(p.ground_forward.z, -1.0f, 1e-6f);
  // Forward is now -z, so the z velocity of 4 counts as -4.
  EXPECT_NEAR(p.forward_speed, -4.0f, 1e-5f);
}

TEST(PlayerProbe, FallenThroughIsLiftedByTheSecondRay) {
  PLAYER_TEST_RIG rig(0, 0.0f);
  PLAYER& p = *rig.player;
  // The body starts 2 below level snow, as after falling through it, and the probe puts it back on
  // the surface at 0.
  p.Reset(VECTOR3(20, -2.0f, 0), VECTOR3(0, 0, 0));
  p.ProbeGround(rig.logic->physics);
  EXPECT_NEAR(dBodyGetPosition(p.body)[1], 0.0, 1e-6);
  EXPECT_NEAR(p.ground_distance, 8.0f, 1e-5f);  // from 10 above where the body was
}

TEST(PlayerProbe, NoGroundKeepsLastFramesValuesAndCountsAsFar) {
  PLAYER_TEST_RIG rig(0, 0.0f);
  PLAYER& p = *rig.player;
  p.Reset(VECTOR3(20, 0.2f, 0), VECTOR3(0, 0, 0));
  p.ProbeGround(rig.logic->physics);
  const VECTOR4 forward = p.ground_forward;
  p.Reset(VECTOR3(2000, 0.2f, 0), VECTOR3(0, 0, 0));  // beyond the snow
  rig.SetVelocity(9, 0, 0);
  p.ProbeGround(rig.logic->physics);
  // Past the snow's x extent of -50 to 450 nothing is hit, so the distance reads kNoGround and
  // ground_forward keeps its earlier value. forward_speed is zeroed despite the velocity of 9, and
  // the body is not moved.
  EXPECT_EQ(p.ground_distance, PLAYER::kNoGround);
  EXPECT_EQ(p.ground_forward.x, forward.x);
  EXPECT_NEAR(p.forward_speed, 0.0f, 1e-6f);
  EXPECT_EQ(dBodyGetPosition(p.body)[1], 0.2f);
}

}  // namespace

namespace {

// PlayerContact is shared and outlives a player, so constructing a new PLAYER must put yaw, the
// finished and crashed flags, and grip_scale back to their starting values.
TEST(PlayerBodyLife, ANewRiderStartsFromCleanSharedContactState) {
  PLAYER_TEST_RIG rig;
  // What a finished race leaves behind.
  PlayerContact.yaw = 2.0f;
  PlayerContact.riding = 0;
  PlayerContact.finished = 1;
  PlayerContact.crashed = 1;
  PlayerContact.grip_scale = 1.6f;
  delete rig.player;
  // logic->player is repointed to the new rider so that the rig's destructor deletes this one and
  // not the player already freed.
  rig.player = new PLAYER(rig.logic.get());
  rig.logic->player = rig.player;
  EXPECT_EQ(PlayerContact.yaw, 0.0f);
  EXPECT_EQ(PlayerContact.finished, 0);
  EXPECT_EQ(PlayerContact.crashed, 0);
  EXPECT_EQ(PlayerContact.grip_scale, 1.0f);
  EXPECT_EQ(rig.player->GetYaw(), 0.0f);
}

}  // namespace
