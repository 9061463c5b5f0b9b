// Node objects: choosing, advancing, blending and sampling animations.
#include "corvane/scene/prs.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "corvane/foundation/angles.h"
#include "corvane/scene/keyframe_controller.h"
#include "tests/corvane/scene/scene_fixture.h"
#include "tests/support/maths_expect.h"

namespace {

// Builds a keyed scalar track. The after value chooses what happens past the last key: the matrix
// cases below show that 1 holds the last key and 2 loops.
BANK_TRACK Track(uint32_t kind, std::vector<BANK_KEY> keys, uint32_t after = 1) {
  BANK_TRACK track;
  track.kind = kind;
  track.keys = std::move(keys);
  track.after = after;
  return track;
}

// Builds a track from matrix keys only; its after value works as it does in Track.
BANK_TRACK MatrixTrack(std::vector<float> times, uint32_t after) {
  BANK_TRACK track;
  track.kind = 9;
  track.after = after;
  // Key k moves x by k.
  for (size_t k = 0; k < times.size(); ++k)
    track.matrix_keys.push_back({times[k], MATRIX().Translation(static_cast<float>(k), 0, 0)});
  return track;
}

// A node that records what a particle emitter would be told.
class EMITTER_NODE : public PRS {
 public:
  // Receives the interval that Advance derives from an emission track value.
  void SetSpawnInterval(float seconds) override { interval = seconds; }
  // Sums every step that Advance passes on, so a test can check that the full step reached the
  // emitter.
  void UpdateParticles(float dt, const MATRIX&) override { updated += dt; }
  float interval = -1.0f;
  float updated = 0.0f;
};

// An entity that records the light intensity its tracks set.
class INTENSITY_ENTITY : public MARKER_ENTITY {
 public:
  using MARKER_ENTITY::MARKER_ENTITY;
  void SetAnimatedIntensity(float value) override { intensity = value; }
  float intensity = -1.0f;
};

class PrsTest : public SceneTest {
 protected:
  // Builds the bank's entities as markers and a node for entity `node_entity`.
  int Load(MODEL_BANK_WRITER& writer) {
    // The bank stays alive for the whole test. Load returns the slot of the bank's first entity,
    // and tests address the others as first + k.
    bank_ = std::make_unique<WRITTEN_BANK>(writer.Write());
    return AddBankAsMarkers(*bank_);
  }

  std::unique_ptr<WRITTEN_BANK> bank_;
};

}  // namespace

TEST_F(PrsTest, NewNode) {
  PRS node;
  // A new node starts with flags 0x38, no serial, default matrices and no animations.
  EXPECT_EQ(node.flags, 0x38u);
  EXPECT_EQ(node.serial, -1);
  EXPECT_TRUE(MatrixNear(node.node_matrix, MATRIX(), 0));
  EXPECT_TRUE(MatrixNear(node.skin_matrix, MATRIX(), 0));
  EXPECT_EQ(node.animation_a, -1);
  EXPECT_EQ(node.animation_b, -1);
  EXPECT_EQ(node.GetAnimLength(), 0.0f);
  // Sampling entity -1 fails and reports false.
  EXPECT_FALSE(node.Sample(-1, 0.0f, &node.placement));
}

TEST_F(PrsTest, SetPosAndSetRotMarkTheNodeDirty) {
  PRS node;
  // Starting from PRS_MATRIX_GIVEN alone, SetPos and SetRot leave exactly PRS_DIRTY, so they clear
  // that bit as well as marking the node dirty.
  node.flags = PRS_MATRIX_GIVEN;
  node.SetPos(VECTOR4(1, 2, 3));
  EXPECT_EQ(node.flags, PRS_DIRTY);
  node.flags = PRS_MATRIX_GIVEN;
  node.SetRot(VECTOR4(0, 1, 0));
  EXPECT_EQ(node.flags, PRS_DIRTY);
  VECTOR4 position, rotation;
  node.GetPos(position);
  node.GetRot(rotation);
  EXPECT_TRUE(Vector4Near(position, VECTOR4(1, 2, 3), 0));
  EXPECT_TRUE(Vector4Near(rotation, VECTOR4(0, 1, 0), 0));
  // A placement of matrix kind has no position or rotation to set, so both calls are fatal.
  node.placement.kind = TRANSFORM::KIND_MATRIX;
  EXPECT_FATAL(node.SetPos(VECTOR4()), "Unable to SetPos");
  EXPECT_FATAL(node.SetRot(VECTOR4()), "Unable to SetRot");

  node.node_matrix.Translation(4, 5, 6);
  MATRIX out;
  // With true the result here is the default matrix despite the translation; with false it is
  // node_matrix itself.
  node.GetMatrix(out, true);
  EXPECT_TRUE(MatrixNear(out, MATRIX(), 0));
  node.GetMatrix(out, false);
  EXPECT_TRUE(MatrixNear(out, node.node_matrix, 0));
}

TEST_F(PrsTest, CopyTakesEverythingButTheSerial) {
  PRS source;
  source.serial = 7;
  source.flags = 0x12;
  source.entity = 3;
  source.animation_a = 4;
  source.animation_b = 5;
  source.time_a = 1.5f;
  source.time_b = 2.5f;
  source.blend_duration = 3.0f;
  source.node_matrix.Translation(1, 1, 1);
  source.children.Add(9);
  PRS copy;
  copy.Copy(source);
  // The copy keeps its own serial of -1 instead of the source's 7.
  EXPECT_EQ(copy.serial, -1);
  EXPECT_EQ(copy.flags, 0x12u);
  EXPECT_EQ(copy.entity, 3);
  EXPECT_EQ(copy.animation_b, 5);
  EXPECT_EQ(copy.time_b, 2.5f);
  EXPECT_EQ(copy.blend_duration, 3.0f);
  EXPECT_TRUE(MatrixNear(copy.node_matrix, source.node_matrix, 0));
  ASSERT_EQ(copy.children.Count(), 1);
  EXPECT_EQ(copy.children[0], 9);
}

TEST_F(PrsTest, ChoosingAnAnimationByName) {
  MODEL_BANK_WRITER writer;
  writer.AddEntity("Arm", 1).position = VECTOR3(1, 0, 0);  // the node's own entity
  writer.AddEntity("Run", 1).children = {2};               // an animation hierarchy
  BANK_ENTITY& arm = writer.AddEntity("ARM", 1);
  arm.position = VECTOR3(5, 0, 0);
  arm.tracks = {Track(0, {{0, 5}, {2, 9}})};
  writer.AddEntity("Jump", 1);  // one without an arm
  // Entities go in writer order: Arm at first, Run at first + 1, ARM at first + 2, Jump at first +
  // 3.
  const int first = Load(writer);

  PRS node;
  node.entity = first;
  // An argument of -1 animates the node's own entity, whose rest position has x = 1.
  node.SetAnimation(-1, 0.0f);
  EXPECT_EQ(node.animation_a, first);
  VECTOR4 position;
  node.GetPos(position);
  EXPECT_EQ(position.x, 1.0f);

  node.flags = PRS_ANIMATE;
  // Choosing Run gives Run's child ARM, which matches the node's entity name Arm apart from case.
  node.SetAnimation(first + 1, 0.0f);
  EXPECT_EQ(node.animation_a, first + 2);
  EXPECT_NE(node.flags & PRS_DIRTY, 0u);
  node.GetPos(position);
  EXPECT_EQ(position.x, 5.0f);
  EXPECT_EQ(node.GetAnimLength(), 2.0f);
  // One second into the 2 s track: 5 + (9 - 5) / 2 = 7.
  node.Advance(1.0f, false);
  node.GetPos(position);
  EXPECT_FLOAT_EQ(position.x, 7.0f);

  node.flags = PRS_ANIMATE;
  node.SetAnimation(first + 3, 0.0f);  // no entity of that name
  EXPECT_EQ(node.animation_a, -1);
  node.Advance(1.0f, false);
  node.GetPos(position);
  EXPECT_FLOAT_EQ(position.x, 7.0f);  // the placement is kept
  EXPECT_EQ(node.flags & PRS_DIRTY, 0u);
  EXPECT_EQ(node.GetAnimLength(), 0.0f);
}

// The track keeps z at 3, the value it already has, so Advance leaves the node clean until z is
// changed by hand.
TEST_F(PrsTest, AnEqualValueDoesNotDirtyTheNodeAndKindTwoIsZ) {
  MODEL_BANK_WRITER writer;
  BANK_ENTITY& e = writer.AddEntity("Node", 1);
  e.position = VECTOR3(1, 2, 3);
  e.tracks = {Track(2, {{0, 3}, {1, 3}})};
  const int first = Load(writer);
  PRS node;
  node.entity = first;
  node.SetAnimation(-1, 0.0f);
  node.flags = PRS_ANIMATE;
  node.Advance(0.5f, false);
  EXPECT_EQ(node.flags & PRS_DIRTY, 0u);
  node.placement.prs.position.z = 0.0f;
  node.Advance(0.1f, false);
  EXPECT_NE(node.flags & PRS_DIRTY, 0u);
  EXPECT_TRUE(Vector4Near(node.placement.prs.position, VECTOR4(1, 2, 3), 0));
}

// With no animate bit, Advance moves time only when forced; SetTime evaluates the tracks at once.
TEST_F(PrsTest, AdvanceNeedsTheAnimateBitOrForce) {
  MODEL_BANK_WRITER writer;
  writer.AddEntity("Node", 1).tracks = {Track(0, {{0, 0}, {10, 10}})};
  const int first = Load(writer);
  PRS node;
  node.entity = first;
  node.SetAnimation(-1, 0.0f);
  node.flags = 0;
  node.Advance(2.0f, false);
  EXPECT_EQ(node.time_a, 0.0f);
  node.Advance(2.0f, true);
  EXPECT_EQ(node.time_a, 2.0f);
  EXPECT_FLOAT_EQ(node.placement.prs.position.x, 2.0f);
  node.SetTime(5.0f);
  EXPECT_FLOAT_EQ(node.placement.prs.position.x, 5.0f);
  EXPECT_EQ(node.GetAnimTime(), 5.0f);
}

// A: rotation y 3.0, position x 0, scale 1; B: rotation y -3.0, position x 10, scale 3.
class BlendTest : public PrsTest {
 protected:
  void SetUp() override {
    PrsTest::SetUp();
    MODEL_BANK_WRITER writer;
    BANK_ENTITY& a = writer.AddEntity("Body", 1);
    a.rotation = VECTOR3(0, 3.0f, 0);
    a.tracks = {Track(1, {{0, 0}, {4, 4}})};
    BANK_ENTITY& b = writer.AddEntity("BODY", 1);
    b.position = VECTOR3(10, 0, 0);
    b.rotation = VECTOR3(0, -3.0f, 0);
    b.scale = VECTOR3(3, 3, 3);
    b.tracks = {Track(1, {{0, 8}, {4, 8}})};
    first_ = Load(writer);
    node_.entity = first_;
    node_.SetAnimation(-1, 0.0f);
    // The second call starts a blend to B that lasts 2 s.
    node_.SetAnimation(first_ + 1, 2.0f);
  }

  int first_ = 0;
  PRS node_;
};

TEST_F(BlendTest, HalfwayTakesTheShortWayRoundTheAngle) {
  EXPECT_EQ(node_.animation_a, first_);
  EXPECT_EQ(node_.animation_b, first_ + 1);
  node_.Advance(1.0f, false);
  EXPECT_EQ(node_.GetAnimTime(), 1.0f);
  const POS_ROT_SCALE& p = node_.placement.prs;
  // Halfway through the blend: x = (0 + 10) / 2 = 5 and scale = (1 + 3) / 2 = 2.
  EXPECT_FLOAT_EQ(p.position.x, 5.0f);
  EXPECT_FLOAT_EQ(p.position.y, 4.5f);  // (1 + 8) / 2
  EXPECT_FLOAT_EQ(p.scale.x, 2.0f);
  // From 3.0 to -3.0 the short way passes pi, not 0.
  EXPECT_NEAR(p.rotation.y, 3.0f + (kTwoPi - 6.0f) / 2, 1e-5f);
  // At t = 2 the blend ends: B becomes animation_a and keeps running at time 2.
  node_.Advance(1.0f, false);
  EXPECT_EQ(node_.blend_duration, 0.0f);
  EXPECT_EQ(node_.animation_a, first_ + 1);
  EXPECT_EQ(node_.time_a, 2.0f);
  EXPECT_FLOAT_EQ(node_.placement.prs.position.x, 10.0f);
}

// While hidden, both clocks still run, but the placement stays as it was, byte for byte.
TEST_F(BlendTest, AHiddenNodeKeepsTimeButNeitherEvaluatesNorSwitches) {
  node_.flags |= PRS_HIDDEN;
  const POS_ROT_SCALE before = node_.placement.prs;
  node_.Advance(1.5f, false);
  EXPECT_EQ(node_.time_a, 1.5f);
  EXPECT_EQ(node_.time_b, 1.5f);
  EXPECT_EQ(std::memcmp(&before, &node_.placement.prs, sizeof(before)), 0);
  // At 2.5 s the blend time has passed and is cleared, yet A stays selected.
  node_.Advance(1.0f, false);
  EXPECT_EQ(node_.blend_duration, 0.0f);
  EXPECT_EQ(node_.time_a, 2.5f);
  EXPECT_EQ(node_.animation_a, first_);  // no switch to B
  EXPECT_EQ(std::memcmp(&before, &node_.placement.prs, sizeof(before)), 0);
}

TEST_F(PrsTest, EmissionAndIntensityTracks) {
  MODEL_BANK_WRITER writer;
  // The first Smoke carries an emission track at 0 and an intensity track at 0.5; the second
  // carries an emission track at 4.
  writer.AddEntity("Smoke", 1).tracks = {Track(11, {{0, 0}, {1, 0}}), Track(10, {{0, 0.5f}, {1, 0.5f}})};
  writer.AddEntity("Smoke", 1).tracks = {Track(11, {{0, 4}, {1, 4}})};
  const WRITTEN_BANK bank(writer.Write());
  const int first = Entities.Add(2);
  for (int i = 0; i < 2; ++i) {
    const BANK_RECORD record = bank.Entity(i);
    Entities[first + i] = TRACKED_NEW("PrsTest") INTENSITY_ENTITY(&record);
  }
  // Marking the entity as a particle system makes Advance forward the step to UpdateParticles.
  Entities[first]->type = ENTITY_TYPE_PARTICLE_SYSTEM;
  EMITTER_NODE node;
  node.entity = first;
  node.SetAnimation(-1, 0.0f);
  node.Advance(0.25f, false);
  EXPECT_EQ(node.interval, FLT_MAX);  // value 0: no emission
  EXPECT_EQ(static_cast<INTENSITY_ENTITY*>(Entities[first])->intensity, 0.5f);
  EXPECT_EQ(node.updated, 0.25f);
  EXPECT_EQ(node.flags & PRS_DIRTY, PRS_DIRTY);  // from SetAnimation only
  node.flags &= ~PRS_DIRTY;
  node.Advance(0.25f, false);
  EXPECT_EQ(node.flags & PRS_DIRTY, 0u);  // neither kind counts as a change
  EXPECT_TRUE(node.Sample(-1, 0, &node.placement) == false);
  node.SetAnimation(first + 1, 0.0f);
  node.Advance(0.25f, false);
  // An emission value of 4 gives an interval of 1 / 4 = 0.25 s.
  EXPECT_FLOAT_EQ(node.interval, 0.25f);
}

TEST_F(PrsTest, MatrixTracks) {
  MODEL_BANK_WRITER writer;
  BANK_ENTITY& hold = writer.AddEntity("Hold", 1);
  hold.tracks = {MatrixTrack({0, 1, 2}, 1)};
  writer.AddEntity("Loop", 1).tracks = {MatrixTrack({0, 1, 2}, 2)};
  writer.AddEntity("AtZero", 1).tracks = {MatrixTrack({0, 0}, 2)};
  BANK_ENTITY& mixed = writer.AddEntity("Mixed", 1);
  mixed.tracks = {MatrixTrack({0, 1}, 1), Track(0, {{0, 6}, {1, 6}})};
  const int first = Load(writer);
  struct CASE {
    const char* what;
    int entity;
    float t;
    float expected_x;  // the chosen key's translation
  };
  // The chosen key is the last one whose time lies strictly before t. A looping track first wraps
  // t by the last key's time: 3.5 becomes 1.5, which picks key 1.
  const CASE cases[] = {
      {"hold after the end", first, 7.0f, 2},
      {"at the start", first, 0.0f, 0},
      {"up to key 1's time stays on key 0", first, 1.0f, 0},
      {"past key 1", first, 1.5f, 1},
      {"loop wraps by the last key's time", first + 1, 2.5f, 0},
      {"loop, second lap", first + 1, 3.5f, 1},
      {"a track ending at time 0 holds its last key", first + 2, 5.0f, 1},
  };
  for (const CASE& c : cases) {
    TRANSFORM out;
    out.kind = TRANSFORM::KIND_MATRIX;
    PRS node;
    EXPECT_TRUE(node.Sample(c.entity, c.t, &out)) << c.what;
    EXPECT_EQ(out.matrix.m[3][0], c.expected_x) << c.what;
    EXPECT_EQ(out.matrix.m[3][3], 1.0f) << c.what;
  }
  PRS node;
  TRANSFORM position_placement;
  // A default TRANSFORM is not of matrix kind, so a matrix track cannot be written into it.
  EXPECT_FATAL(node.Sample(first, 1.0f, &position_placement), "Unable to SetMatrix");
  // Among other tracks a matrix track is ignored.
  EXPECT_TRUE(node.Sample(first + 3, 0.5f, &position_placement));
  EXPECT_EQ(position_placement.prs.position.x, 6.0f);
}
