/*
 * Checks the physics world's contact rules and its stepping. The contact surfaces and
 * ApplyObstacleBatch are pure functions, tested on tables of player states and triangle kinds. The
 * later tests build slope meshes, put bodies on them and call PHYSICS_WORLD::Step, reading results
 * from the global PlayerContact, which each run resets before its first step. Building a mesh
 * writes its cache into the current folder, so those tests hold a sandbox. The last tests make the
 * physics library fail inside a step and check that the failure ends in the engine's fatal error.
 */
#include "game/world/physics_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/world/mesh_geom.h"
#include "game/world/ode_hooks.h"
#include "tests/support/fatal.h"
#include "tests/support/file_system_sandbox.h"

namespace {

// One player state and the friction it must give. In the table mu2 is always 3.0 times the grip
// (0.8 gives 2.4, 0.5 gives 1.5), while mu depends on the flags alone.
struct GROUND_CASE {
  const char* name;
  uint8_t riding, finished, crashed;
  float grip;
  double mu, mu2;
};

// The rows fix the order of the flags: crashed (2.1) beats finished (2.5), which beats riding
// (0.01), and with none set mu is 5.0. The bounce and softness fields are the same for every
// state.
TEST(ContactRules, BodyGroundFrictionFollowsThePlayerState) {
  const GROUND_CASE cases[] = {
      {"standing", 0, 0, 0, 1.0f, 5.0, 3.0},
      {"riding", 1, 0, 0, 1.0f, 0.01, 3.0},
      {"riding with grip", 1, 0, 0, 0.8f, 0.01, 2.4},
      {"finished overrides riding", 1, 1, 0, 1.0f, 2.5, 3.0},
      {"crashed overrides all", 1, 1, 1, 1.0f, 2.1, 3.0},
      {"crashed only", 0, 0, 1, 0.5f, 2.1, 1.5},
  };
  for (const GROUND_CASE& c : cases) {
    PLAYER_CONTACT_STATE state;
    state.riding = c.riding;
    state.finished = c.finished;
    state.crashed = c.crashed;
    state.grip_scale = c.grip;
    const CONTACT_SURFACE s = BodyGroundContactSurface(state);
    EXPECT_DOUBLE_EQ(s.mu, c.mu) << c.name;
    EXPECT_NEAR(s.mu2, c.mu2, 1e-6) << c.name;
    // Body-ground contacts use the common mode checked below plus the dContactMu2 and
    // dContactFDir1 flags, so the second friction value is in force.
    EXPECT_EQ(s.mode, 0x3014 | dContactMu2 | dContactFDir1) << c.name;
    EXPECT_DOUBLE_EQ(s.bounce, 0.005) << c.name;
    EXPECT_DOUBLE_EQ(s.bounce_velocity, 0.3) << c.name;
    EXPECT_DOUBLE_EQ(s.soft_cfm, 0.00001) << c.name;
  }
  const CONTACT_SURFACE common = CommonContactSurface();
  EXPECT_EQ(common.mode, 0x3014);
  EXPECT_DOUBLE_EQ(common.mu, 0.05);
  EXPECT_DOUBLE_EQ(common.mu2, 10.0);
}

// One batch of contact kinds, which of them must become contact joints, and the obstacle_hit and
// obstacle_kind the batch must leave.
struct BATCH_CASE {
  const char* name;
  std::vector<uint8_t> kinds;
  std::vector<bool> joints;
  uint8_t hit;
  int32_t kind;
};

// Every batch starts from hit 1 and kind 7. In the rows, a batch of only track (5) and ramp (4)
// kinds clears the hit and keeps kind 7; any other kind sets the hit, and the kind left is that of
// the last contact that is neither track nor ramp, so rock, ground, ramp ends at 0. The track
// contact becomes a joint only after the tree.
TEST(ContactRules, ObstacleBatchJoinsTrackContactsOnlyAfterAnObstacle) {
  const BATCH_CASE cases[] = {
      {"track then tree", {5, 2}, {false, true}, 1, 2},
      {"tree then track", {2, 5}, {true, true}, 1, 2},
      {"plain ground only", {0, 0}, {false, false}, 1, 0},
      {"rock then ground then ramp", {1, 0, 4}, {true, false, false}, 1, 0},
      {"track only", {5, 4}, {false, false}, 0, 7},
      {"fence", {3}, {true}, 1, 3},
  };
  for (const BATCH_CASE& c : cases) {
    PLAYER_CONTACT_STATE state;
    state.obstacle_hit = 1;  // a hit from an earlier batch is cleared by one with contacts
    state.obstacle_kind = 7;
    // Zeroed, so only entries the batch sets can read true.
    bool joints[PHYSICS_WORLD::kMaxContacts] = {};
    ApplyObstacleBatch(c.kinds.data(), static_cast<int>(c.kinds.size()), state, joints);
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(joints[i], c.joints[i]) << c.name << " contact " << i;
    EXPECT_EQ(state.obstacle_hit, c.hit) << c.name;
    EXPECT_EQ(state.obstacle_kind, c.kind) << c.name;
  }
}

// With no contacts nothing is cleared, and null arrays are passed since the count is zero.
TEST(ContactRules, AnEmptyBatchKeepsTheHitFlag) {
  PLAYER_CONTACT_STATE state;
  state.obstacle_hit = 1;
  state.obstacle_kind = 2;
  ApplyObstacleBatch(nullptr, 0, state, nullptr);
  EXPECT_EQ(state.obstacle_hit, 1);
  EXPECT_EQ(state.obstacle_kind, 2);
}

// A plane of two triangles tilted by `degrees` about z: it falls toward +x.
void BuildSlope(MeshGeomBuilder& builder, float degrees, const char* material) {
  const float a = degrees * 3.14159265f / 180.0f;
  const float half = 200.0f;
  const float dx = std::cos(a) * half, dy = -std::sin(a) * half;
  const VECTOR3 vertices[] = {{-dx, -dy, -half}, {dx, dy, -half}, {dx, dy, half}, {-dx, -dy, half}};
  const MESH_SOURCE_POLYGON polygons[] = {{0, 2, 1, material}, {0, 3, 2, material}};
  MATRIX identity;
  identity.Identity();
  builder.AddPolygons("SLOPE", identity, vertices, 4, polygons, 2);
}

struct SLIDE_RESULT {
  double x, y, z, speed;
};

// A box body on a 20 degree slope of track triangles, facing down the
// slope, run for `seconds` in 0.02 s steps.
SLIDE_RESULT Slide(bool riding, bool crashed, float seconds) {
  PHYSICS_WORLD world;
  MeshGeom mesh;
  MeshGeomBuilder builder;
  BuildSlope(builder, 20.0f, "SNOW");
  builder.Save(mesh, world.GetGroundSpace(), "slope");  // cache written in the current folder
  dBodyID body = dBodyCreate(world.GetWorld());
  dMass mass;
  dMassSetBoxTotal(&mass, 70.0, 1.0, 1.0, 1.0);
  dBodySetMass(body, &mass);
  dBodySetPosition(body, 0, 0.6, 0);
  dMatrix3 rotation;
  dRFromAxisAndAngle(rotation, 0, 0, 1, -20.0 * 3.14159265358979 / 180.0);
  dBodySetRotation(body, rotation);
  dGeomID box = dCreateBox(world.GetGroundSpace(), 1.0, 1.0, 1.0);
  dGeomSetBody(box, body);

  PlayerContact = PLAYER_CONTACT_STATE();
  PlayerContact.riding = riding;
  PlayerContact.crashed = crashed;
  PlayerContact.yaw = 0.0f;  // heading +x, down the slope
  const int steps = static_cast<int>(seconds / 0.02f);
  for (int i = 0; i < steps; ++i) {
    PlayerContact.ClearContactFlags();
    world.Step(0.02f);
  }
  const dReal* p = dBodyGetPosition(body);
  const dReal* v = dBodyGetLinearVel(body);
  SLIDE_RESULT result{p[0], p[1], p[2], std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])};
  dGeomDestroy(box);
  dBodyDestroy(body);
  return result;
}

// Building a collision mesh writes its cache file into the current folder:
// the test's own temporary folder.
class PhysicsWorld : public ::testing::Test {
 protected:
  FILE_SYSTEM_SANDBOX sandbox_;
};

TEST_F(PhysicsWorld, RidingSlidesDownASlopeAndCrashedFrictionStops) {
  // The expected speed takes 8.0 for g: 8 × sin 20° × 3 s is about 8.2, with 0.5 of slack for the
  // small riding friction.
  const SLIDE_RESULT riding = Slide(true, false, 3.0f);
  // Almost without friction along its heading: v = g sin(20 degrees) t.
  EXPECT_NEAR(riding.speed, 8.0 * std::sin(20.0 * 3.14159265 / 180.0) * 3.0, 0.5);
  EXPECT_NEAR(riding.z, 0.0, 0.5) << "and does not drift across it";
  EXPECT_TRUE(PlayerContact.on_ground);

  const SLIDE_RESULT crashed = Slide(false, true, 3.0f);
  // A friction of 2.1 is far above tan 20°, about 0.36, so the box should not slide.
  EXPECT_LT(crashed.speed, 0.5) << "crashed friction (2.1) holds the box on a 20 degree slope";
  EXPECT_LT(std::fabs(crashed.x), 1.0);
}

// Each run builds a fresh world and mesh, so the same inputs must give the same bits in all four
// doubles.
TEST_F(PhysicsWorld, TheSameRunTwiceIsBitIdentical) {
  const SLIDE_RESULT a = Slide(true, false, 2.0f);
  const SLIDE_RESULT b = Slide(true, false, 2.0f);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

// Material JUMP gives ramp triangles; the sphere of radius 0.5 at height 0.45 sinks 0.05 into the
// plane at y 0, so the first step already has contacts.
TEST_F(PhysicsWorld, ARampContactSetsTheRampFlag) {
  PHYSICS_WORLD world;
  MeshGeom mesh;
  MeshGeomBuilder builder;
  BuildSlope(builder, 0.0f, "JUMP");
  builder.Save(mesh, world.GetGroundSpace(), "ramp");
  dBodyID body = dBodyCreate(world.GetWorld());
  dBodySetPosition(body, 0, 0.45, 0);
  dGeomID sphere = dCreateSphere(world.GetGroundSpace(), 0.5);
  dGeomSetBody(sphere, body);
  PlayerContact = PLAYER_CONTACT_STATE();
  world.Step(0.02f);
  EXPECT_TRUE(PlayerContact.ramp);
  EXPECT_TRUE(PlayerContact.on_ground);
  dGeomDestroy(sphere);
  dBodyDestroy(body);
}

TEST_F(PhysicsWorld, ObstacleSpaceFlagsAHitWithTheTriangleKind) {
  PHYSICS_WORLD world;
  MeshGeom mesh;
  MeshGeomBuilder builder;
  BuildSlope(builder, 0.0f, "BARK");
  builder.AddPolygons("PINE TREE01", MATRIX().Identity(), nullptr, 0, nullptr, 0);
  // One upright triangle in the plane z 0, from y -1 to 3. The box below spans y 0.5 to 1.5 and z
  // -0.2 to 0.8, so it meets the trunk but not the ground.
  const VECTOR3 trunk[] = {{-1, -1, 0}, {1, -1, 0}, {0, 3, 0}};
  const MESH_SOURCE_POLYGON polygon[] = {{0, 1, 2, "BARK"}};
  builder.AddPolygons("PINE TREE01", MATRIX().Identity(), trunk, 3, polygon, 1);
  // As a level is loaded: the mesh's geom in the ground space, and its
  // second geom on the same triangles in the obstacle space.
  builder.Save(mesh, world.GetGroundSpace(), "trees");
  ASSERT_NE(mesh.AddObstacleGeom(world.GetObstacleSpace()), nullptr);
  EXPECT_EQ(MeshGeom::FromGeom(mesh.obstacle_geom), &mesh);
  dGeomID box = dCreateBox(world.GetObstacleSpace(), 1.0, 1.0, 1.0);
  dGeomSetPosition(box, 0, 1.0, 0.3);  // clear of the ground, through the trunk
  PlayerContact = PLAYER_CONTACT_STATE();
  world.Step(0.02f);
  EXPECT_TRUE(PlayerContact.obstacle_hit);
  EXPECT_EQ(PlayerContact.obstacle_kind, SURFACE_THIN_OBSTACLE);
  dGeomDestroy(box);
}

// A geom class whose collision test makes the library report a failure, as
// its own checks do inside a step.
int failing_class = -1;
// Reports library error 7 through dDebug and returns no contacts.
int FailingCollide(dGeomID, dGeomID, int, dContactGeom*, int) {
  dDebug(7, "collider check failed");
  return 0;
}
dColliderFn* FailingCollider(int) { return FailingCollide; }
// Bounds of minus to plus infinity on every axis (even entries low, odd high) pair this geom with
// every other in the broad phase, so its collider runs in each step.
void InfiniteBounds(dGeomID, dReal aabb[6]) {
  for (int i = 0; i < 6; ++i) aabb[i] = i % 2 ? dInfinity : -dInfinity;
}

TEST_F(PhysicsWorld, ALibraryFailureInAStepIsFatalAndTheWorldStillShutsDownInOrder) {
  // Registered once and the id kept, since each dCreateGeomClass call adds another class.
  if (failing_class < 0) {
    dGeomClass geom_class{};
    geom_class.bytes = 0;
    geom_class.collider = FailingCollider;
    geom_class.aabb = InfiniteBounds;
    failing_class = dCreateGeomClass(&geom_class);
  }
  for (bool obstacle : {false, true}) {
    SCOPED_TRACE(obstacle ? "obstacle space" : "ground space");
    auto world = std::make_unique<PHYSICS_WORLD>();
    dSpaceID space = obstacle ? world->GetObstacleSpace() : world->GetGroundSpace();
    MeshGeom mesh;
    MeshGeomBuilder builder;
    BuildSlope(builder, 0.0f, "SNOW");
    builder.Save(mesh, world->GetGroundSpace(), "failing");
    mesh.AddObstacleGeom(world->GetObstacleSpace());
    dGeomID failing = dCreateGeom(failing_class);
    dSpaceAdd(space, failing);
    dGeomID box = dCreateBox(space, 1.0, 1.0, 1.0);
    // The message has the form every library error takes: "ODE Error", its number, then the text.
    EXPECT_FATAL(world->Step(0.02f), "ODE Error 7: collider check failed");
    // A space left locked by the failure would make each of these abort
    // the process inside the library.
    dGeomDestroy(box);
    dGeomDestroy(failing);
    // The mesh's geoms are released while the world and its spaces still exist; only then does the
    // world go.
    mesh.Release();
    world.reset();
  }
}

TEST(OdeHooks, LibraryErrorsEndInTheEngineFatalError) {
  EXPECT_TRUE(OdeStarted());
  // dDebug's printf-style arguments are formatted into the message before it reaches the fatal
  // error.
  const std::string message = FatalMessage([] { dDebug(42, "bad %s", "thing"); });
  EXPECT_EQ(message, "ODE Error 42: bad thing");
}

}  // namespace
