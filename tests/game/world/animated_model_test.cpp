// Animated models: binding by name, the play modes as tables of times, the
// range helpers, far-past loops, and a model whose name was not found.
#include "game/world/animated_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance_shadow.h"
#include "corvane/scene/view.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "tests/support/file_system_sandbox.h"
#include "tools/file_writer/model_bank_writer.h"

namespace {

// A bank of markers: "SBDER" (one node), "Gate" (one node) and "sbder" with
// a child (two nodes), so that which one was bound shows in the node count.
class AnimatedModelTest : public ::testing::Test {
 protected:
  // Builds the bank in a sandboxed file: ROOT holds SBDER, Gate and sbder, and BOARD is sbder's
  // child, so the two same-named markers differ in node count.
  void SetUp() override {
    // Entities is a shared table; it is reset so each test builds its bank from an empty one.
    Entities.Reset();
    MODEL_BANK_WRITER writer;
    writer.AddEntity("ROOT", 1).children = {1, 2, 3};
    writer.AddEntity("SBDER", 1);
    writer.AddEntity("Gate", 1);
    writer.AddEntity("sbder", 1).children = {4};
    writer.AddEntity("BOARD", 1);
    sandbox_.folder.WriteFile("MODELS.3DF", writer.Write().file);
    bank_.Load("MODELS.3DF", false);
    bank_.Init();
    bank_.Free();
  }
  // Draw tests point CurrentView at a member view that dies with the fixture, and the binding test
  // switches titles, so both are put back.
  void TearDown() override {
    CurrentView = nullptr;
    SelectTitle(KaltaroTitle);
  }

  // A bound model playing the range with the mode.
  ANIMATED_MODEL& Playing(const ANIMATION_RANGE& range, uint32_t mode) {
    // Binding first also clears any earlier range and stops the model, so each call starts from a
    // fresh model.
    model_.Bind(bank_, "Gate");
    model_.Play(range, mode);
    return model_;
  }

  FILE_SYSTEM_SANDBOX sandbox_;
  ENTITY_BANK bank_;
  ANIMATED_MODEL model_;
};

TEST_F(AnimatedModelTest, BindTakesTheLastMatchAndTheTitleSaysWhetherCaseCounts) {
  SelectTitle(KaltaroTitle);
  // Under this title case is ignored: SBDER and sbder both match and the later entity, with two
  // nodes, is taken.
  model_.Bind(bank_, "SBDER");
  EXPECT_EQ(model_.instance.NodeCount(), 2);  // "sbder", the later of the two
  model_.Bind(bank_, "gate");
  EXPECT_EQ(model_.instance.NodeCount(), 1);
  EXPECT_TRUE(model_.IsBound());

  // Here case counts: only the one-node SBDER matches, and gate matches nothing, leaving the model
  // unbound.
  SelectTitle(PellorinTitle);
  model_.Bind(bank_, "SBDER");
  EXPECT_EQ(model_.instance.NodeCount(), 1);
  model_.Bind(bank_, "gate");
  EXPECT_FALSE(model_.IsBound());
}

TEST_F(AnimatedModelTest, BindClearsTheRangeAndStopsPlaying) {
  Playing({1.0f, 2.0f, 1.0f}, PLAY_LOOP);
  model_.Bind(bank_, "SBDER");
  EXPECT_EQ(model_.range_start, 0.0f);
  EXPECT_EQ(model_.range_end, 0.0f);
  EXPECT_FALSE(model_.IsPlaying());
  model_.Update(0.5f);
  EXPECT_EQ(model_.GetTime(), 0.0f);  // a bound model that is not played ignores updates
}

struct PLAY_CASE {
  const char* name;
  // Start, end and speed, as the double-speed case shows.
  ANIMATION_RANGE range;
  uint32_t mode;
  float first_time;  // set before the steps (negative: as Play left it)
  float step;
  std::vector<float> times;  // after each step
  bool playing_at_end;
};

TEST_F(AnimatedModelTest, PlayModesStepByStep) {
  // Worked: 1.9 + 0.35 = 2.25 passes the end by 0.25 and lands at 1.25; at speed 2 each 0.3 step
  // moves 0.6, so 1.8 goes to 2.4 and wraps to 0.4; backward, reaching 0 shows as 2.0; there and
  // back holds 1.0 at the end, then returns to 0 and stops.
  const PLAY_CASE cases[] = {
      {"loop from 1.9 wraps by the remainder", {1.0f, 2.0f, 1.0f}, PLAY_LOOP, 1.9f, 0.35f, {1.25f, 1.6f, 1.95f, 1.3f}, true},
      {"loop of an empty range stays at its start", {1.0f, 1.0f, 1.0f}, PLAY_LOOP, -1, 0.1f, {1.0f, 1.0f}, true},
      {"loop at double speed", {0.0f, 2.0f, 2.0f}, PLAY_LOOP, -1, 0.3f, {0.6f, 1.2f, 1.8f, 0.4f}, true},
      {"loop backward starts at the end", {0.0f, 2.0f, 1.0f}, PLAY_LOOP_BACKWARD, -1, 0.5f, {1.5f, 1.0f, 0.5f, 2.0f, 1.5f}, true},
      {"loop backward of an empty range stays at its end", {3.0f, 3.0f, 1.0f}, PLAY_LOOP_BACKWARD, -1, 0.1f, {3.0f}, true},
      {"once forward stops at the end", {0.0f, 1.0f, 1.0f}, PLAY_ONCE, -1, 0.4f, {0.4f, 0.8f, 1.0f, 1.0f}, false},
      {"once backward stops at the start", {0.0f, 1.0f, 1.0f}, PLAY_ONCE_BACKWARD, -1, 0.4f, {0.6f, 0.2f, 0.0f, 0.0f}, false},
      {"there and back", {0.0f, 1.0f, 1.0f}, PLAY_THERE_AND_BACK, -1, 0.4f, {0.4f, 0.8f, 1.0f, 0.6f, 0.2f, 0.0f, 0.0f}, false},
      {"held: the time is set from outside", {0.0f, 2000.0f, 1.0f}, PLAY_HELD, -1, 0.5f, {0.0f, 0.0f}, true},
  };
  for (const PLAY_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    ANIMATED_MODEL& model = Playing(c.range, c.mode);
    // Negative leaves the time where Play put it: the start, or the end for backward modes.
    if (c.first_time >= 0.0f) model.SetTime(c.first_time);
    for (size_t i = 0; i < c.times.size(); ++i) {
      model.Update(c.step);
      EXPECT_NEAR(model.GetTime(), c.times[i], 1e-5f) << "after step " << i + 1;
    }
    EXPECT_EQ(model.IsPlaying(), c.playing_at_end);
  }
}

// The two backward modes are kept as their forward mode plus the reverse flag, and Play starts
// them at the range end, 3.0, not the start.
TEST_F(AnimatedModelTest, ModesOneAndThreeAreStoredReversed) {
  const struct {
    uint32_t mode, stored;
    bool reverse;
    float time;
  } cases[] = {{PLAY_LOOP, PLAY_LOOP, false, 1.0f},
               {PLAY_LOOP_BACKWARD, PLAY_LOOP, true, 3.0f},
               {PLAY_ONCE, PLAY_ONCE, false, 1.0f},
               {PLAY_ONCE_BACKWARD, PLAY_ONCE, true, 3.0f},
               {PLAY_THERE_AND_BACK, PLAY_THERE_AND_BACK, false, 1.0f},
               {PLAY_HELD, PLAY_HELD, false, 1.0f}};
  for (const auto& c : cases) {
    ANIMATED_MODEL& model = Playing({1.0f, 3.0f, 1.0f}, c.mode);
    EXPECT_EQ(model.play_mode, c.stored) << c.mode;
    EXPECT_EQ(model.reverse != 0, c.reverse) << c.mode;
    EXPECT_EQ(model.GetTime(), c.time) << c.mode;
    EXPECT_TRUE(model.IsPlaying());
  }
}

TEST_F(AnimatedModelTest, PausedModelsDoNotMove) {
  ANIMATED_MODEL& model = Playing({0.0f, 1.0f, 1.0f}, PLAY_LOOP);
  // With paused set, Update leaves the time at 0 even though the model is playing.
  model.paused = 1;
  model.Update(0.5f);
  EXPECT_EQ(model.GetTime(), 0.0f);
}

TEST_F(AnimatedModelTest, PlayForwardAndBackwardStartOnlyAwayFromTheirEnd) {
  ANIMATED_MODEL& model = Playing({0.0f, 1.0f, 1.0f}, PLAY_ONCE);
  // Two units on a one-unit range clamp at 1.0 and stop play.
  model.Update(2.0f);
  ASSERT_FALSE(model.IsPlaying());
  model.PlayForward();  // already at the end
  EXPECT_FALSE(model.IsPlaying());
  model.PlayBackward();
  EXPECT_TRUE(model.IsPlaying());
  EXPECT_TRUE(model.reverse);
  // Backward from 1.0: 0.25 gives 0.75, then a further 1.0 clamps at 0 and stops.
  model.Update(0.25f);
  EXPECT_NEAR(model.GetTime(), 0.75f, 1e-6f);
  model.Update(1.0f);
  EXPECT_FALSE(model.IsPlaying());
  EXPECT_EQ(model.GetTime(), 0.0f);
  model.PlayBackward();  // already at the start
  EXPECT_FALSE(model.IsPlaying());
  model.PlayForward();
  EXPECT_TRUE(model.IsPlaying());
  // Restarting forward keeps the stored mode PLAY_ONCE; the direction is carried by the reverse
  // flag.
  EXPECT_EQ(model.play_mode, uint32_t(PLAY_ONCE));
}

TEST_F(AnimatedModelTest, RewindRestartsInThePlayingDirection) {
  ANIMATED_MODEL& model = Playing({1.0f, 2.0f, 1.0f}, PLAY_ONCE);
  model.Update(5.0f);
  // After play ends, Rewind goes back to the start of the playing direction, 1.0 forward and 2.0
  // backward, and plays again.
  model.Rewind();
  EXPECT_TRUE(model.IsPlaying());
  EXPECT_EQ(model.GetTime(), 1.0f);
  model.Play({1.0f, 2.0f, 1.0f}, PLAY_ONCE_BACKWARD);
  model.Update(5.0f);
  model.Rewind();
  EXPECT_EQ(model.GetTime(), 2.0f);
}

TEST_F(AnimatedModelTest, TimeAndFractionAreClampedToTheRange) {
  ANIMATED_MODEL& model = Playing({0.0f, 2.0f, 1.0f}, PLAY_HELD);
  const struct {
    bool fraction;
    float in, time, fraction_out;
  } cases[] = {{false, -1.0f, 0.0f, 0.0f}, {false, 0.5f, 0.5f, 0.25f}, {false, 9.0f, 2.0f, 1.0f},
               {true, 1.5f, 2.0f, 1.0f},   {true, -0.5f, 0.0f, 0.0f},  {true, 0.25f, 0.5f, 0.25f}};
  // SetTime clamps into 0..2 and the fraction is time over length, 0.5 giving 0.25; SetFraction
  // clamps into 0..1 and scales by length, 0.25 giving 0.5.
  for (const auto& c : cases) {
    if (c.fraction)
      model.SetFraction(c.in);
    else
      model.SetTime(c.in);
    EXPECT_EQ(model.GetTime(), c.time) << c.in;
    EXPECT_EQ(model.GetFraction(), c.fraction_out) << c.in;
  }
  model.Play({4.0f, 4.0f, 1.0f}, PLAY_HELD);
  EXPECT_EQ(model.GetFraction(), 0.0f);  // an empty range: no division by its length
}

TEST_F(AnimatedModelTest, LoopsFarPastTheirEndLandInsideTheRangeAtOnce) {
  // Stepping back a whole length at a time would never end here: at these
  // times one length is below the float's resolution.
  const struct {
    uint32_t mode;
    float step;
  } cases[] = {{PLAY_LOOP, 1.0e9f}, {PLAY_LOOP_BACKWARD, 1.0e9f}, {PLAY_LOOP, 3.0e38f}};
  for (const auto& c : cases) {
    ANIMATED_MODEL& model = Playing({1.0f, 2.0f, 1.0f}, c.mode);
    model.Update(c.step);
    EXPECT_GE(model.GetTime(), 1.0f) << c.step;
    EXPECT_LE(model.GetTime(), 2.0f) << c.step;
  }
  // 1.0 + 100000.25 = 100001.25 is exact in float, so the wrap must land exactly on 1.25.
  ANIMATED_MODEL& model = Playing({1.0f, 2.0f, 1.0f}, PLAY_LOOP);
  model.Update(100000.25f);
  EXPECT_EQ(model.GetTime(), 1.25f);
}

TEST_F(AnimatedModelTest, MatrixGoesToNodeZero) {
  model_.Bind(bank_, "Gate");
  MATRIX m;
  m.m[3][0] = 5.0f;
  m.m[3][1] = 6.0f;
  // SetMatrix stores the matrix and places node 0 with it, so its translation reads back from the
  // node.
  model_.SetMatrix(m);
  EXPECT_EQ(model_.world_matrix.m[3][0], 5.0f);
  MATRIX placed;
  model_.instance.GetNodeMatrix(placed, false, 0);
  EXPECT_EQ(placed.m[3][1], 6.0f);
}

// Drawing into a view without a camera files a bound model in the view's
// lists; a model whose name was not found files nothing, shadow included.
class AnimatedModelDrawTest : public AnimatedModelTest {
 protected:
  // Draws go to CurrentView, set here to the fixture's own view without a camera.
  void SetUp() override {
    AnimatedModelTest::SetUp();
    CurrentView = &view_;
  }
  // Counts entries in the three draw lists; shadows are filed apart and counted separately.
  int Filed() const { return view_.render_list.Count() + view_.sort_list.Count() + view_.trans_list.Count(); }
  VIEW view_;
};

TEST_F(AnimatedModelDrawTest, ABoundModelIsFiled) {
  model_.Bind(bank_, "Gate");
  model_.Draw();
  EXPECT_EQ(Filed(), 1);
}

TEST_F(AnimatedModelDrawTest, AModelWithoutAMatchDrawsNothing) {
  // No entity matches, so the model stays unbound and every later call must file nothing.
  model_.Bind(bank_, "NOSUCH");
  EXPECT_FALSE(model_.IsBound());
  model_.instance.shadow = new INSTANCE_SHADOW();  // the instance owns it
  model_.Play({0.0f, 1.0f, 1.0f}, PLAY_LOOP);
  model_.Update(0.5f);
  model_.UpdateShadow();
  model_.Draw();
  EXPECT_EQ(Filed(), 0);
  EXPECT_EQ(view_.shadow_list.Count(), 0);
}

TEST_F(AnimatedModelDrawTest, RebindingToAMissingNameDropsTheOldModel) {
  model_.Bind(bank_, "Gate");
  // The failed rebind unbinds the model instead of keeping Gate.
  model_.Bind(bank_, "NOSUCH");
  model_.Draw();
  EXPECT_EQ(Filed(), 0);
}

TEST_F(AnimatedModelDrawTest, AShadowIsFiledOnce) {
  model_.Bind(bank_, "Gate");
  model_.instance.shadow = new INSTANCE_SHADOW();
  model_.Draw();
  EXPECT_EQ(view_.shadow_list.Count(), 1);
  // Emptied so the second draw's shadow is counted alone.
  view_.shadow_list.Reset();
  model_.instance.flags |= INSTANCE_CASTS_SHADOW;  // the instance files it itself
  model_.Draw();
  // Still one: the model adds no second shadow beside the one the flagged instance files.
  EXPECT_EQ(view_.shadow_list.Count(), 1);
}

}  // namespace
