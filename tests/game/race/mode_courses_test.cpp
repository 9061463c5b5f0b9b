// The slalom and token-dash set-up on the first title's generated courses,
// loaded as the game loads them; the player is then moved along the track
// by the test (no physics) to check that the course can be run cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "corvane/foundation/controller_map.h"
#include "corvane/foundation/file_system.h"
#include "corvane/scene/entity_table.h"
#include "game/effects/hud_messages.h"
#include "game/race/game_logic_slalom.h"
#include "game/race/game_logic_token_dash.h"
#include "game/rider/player.h"
#include "game/title.h"
#include "game/world/animated_model.h"
#include "kaltaro/kaltaro_title.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"

namespace {

template <class LOGIC>
struct COURSE_RIG {
  // The caches the load writes go to the sandbox, never into the data set.
  FILE_SYSTEM_SANDBOX sandbox{false};
  FAKE_GRAPHICS graphics;
  CONTROLLER_MAP input;
  std::unique_ptr<LOGIC> logic;

  COURSE_RIG(const char* level, int32_t mode) {
    SelectTitle(KaltaroTitle);
    Entities.Reset();
    graphics.Start();
    HUD_MESSAGES::FreeAll();
    FileSystem().AddPath(".");
    FileSystem().AddPath(FRONT_END_DATA_ROOT "/kaltaro");
    input.inputs.Add()->actions.Add(14);
    input.snapshots.Add();
    logic = std::make_unique<LOGIC>(nullptr);
    logic->LoadLevel(nullptr, level, RACE_SETUP{mode, 0, 0, 0}, &input);
    logic->state = RACE_STATE_RACING;
  }
  ~COURSE_RIG() {
    HUD_MESSAGES::FreeAll();
    logic->FreeLevel();
    logic.reset();
  }

  // Puts the player `across` units left of the centre line at parameter t.
  void PlaceAcross(float t, float across) {
    TRACK_INFO info;
    logic->QueryTrack(t, info);
    logic->player_position = info.centre;
    logic->player_position.Add(VECTOR3(info.side) * across);
    logic->player_position.w = 1.0f;
    logic->track_parameter = t;
  }
};

class SLALOM_COURSES : public ::testing::TestWithParam<int> {};

TEST_P(SLALOM_COURSES, GatesAreSetAndTheCourseCanBeRunCleanOrDisqualified) {
  const std::string level = "levels\\level" + std::to_string(GetParam()) + "sl";
  COURSE_RIG<GameLogicSlalom> rig(level.c_str(), 2);
  GameLogicSlalom& slalom = *rig.logic;
  ASSERT_GE(slalom.gates.Count(), 5);
  int32_t blue = 0;
  for (int32_t i = 0; i < slalom.gates.Count(); ++i) {
    const GameLogicSlalom::Gate& gate = slalom.gates[i];
    if (i > 0) {
      EXPECT_GE(gate.track_parameter, slalom.gates[i - 1].track_parameter);
    }
    ASSERT_NE(gate.model, nullptr);
    EXPECT_TRUE(gate.model->IsBound()) << "gate " << i << " has its model";
    blue += gate.kind == 0;
  }
  EXPECT_GT(blue, 0);
  EXPECT_LT(blue, slalom.gates.Count()) << "both colours";

  // Every gate passed on its own side, as far from the pole as the track
  // allows: no fault.
  for (int32_t i = 0; i < slalom.gates.Count(); ++i) {
    const GameLogicSlalom::Gate& gate = slalom.gates[i];
    TRACK_INFO info;
    slalom.QueryTrack(gate.track_parameter, info);
    const VECTOR3 from_centre = gate.position - info.centre;
    const float gate_across = Dot(info.side, from_centre);
    rig.PlaceAcross(gate.track_parameter, gate_across + (gate.kind == 0 ? 2.0f : -2.0f));
    slalom.ModeUpdate(0.04f);
  }
  EXPECT_EQ(slalom.next_gate, slalom.gates.Count());
  EXPECT_EQ(slalom.total_faults, 0);
  EXPECT_EQ(slalom.state, RACE_STATE_RACING);
}

TEST_P(SLALOM_COURSES, StraightThroughThePolesIsDisqualified) {
  const std::string level = "levels\\level" + std::to_string(GetParam()) + "sl";
  COURSE_RIG<GameLogicSlalom> rig(level.c_str(), 2);
  GameLogicSlalom& slalom = *rig.logic;
  for (int32_t i = 0; i < slalom.gates.Count() && slalom.state == RACE_STATE_RACING; ++i) {
    slalom.player_position = slalom.gates[i].position;
    slalom.track_parameter = slalom.gates[i].track_parameter;
    slalom.ModeUpdate(0.04f);
  }
  EXPECT_EQ(slalom.next_gate, 5);
  EXPECT_EQ(slalom.result.status, RACE_STATUS_DISQUALIFIED);
  EXPECT_EQ(slalom.result.faults, 5);
  EXPECT_EQ(slalom.result.penalty_time, 12.0f);
}

// The gates stand across the centre line: a rider who keeps to the middle
// of the track, without steering round them, is out after five gates.
TEST_P(SLALOM_COURSES, AlongTheCentreLineIsDisqualified) {
  const std::string level = "levels\\level" + std::to_string(GetParam()) + "sl";
  COURSE_RIG<GameLogicSlalom> rig(level.c_str(), 2);
  GameLogicSlalom& slalom = *rig.logic;
  for (int32_t i = 0; i < slalom.gates.Count() && slalom.state == RACE_STATE_RACING; ++i) {
    rig.PlaceAcross(slalom.gates[i].track_parameter, 0.0f);
    slalom.ModeUpdate(0.04f);
  }
  EXPECT_EQ(slalom.next_gate, 5);
  EXPECT_EQ(slalom.result.status, RACE_STATUS_DISQUALIFIED);
  EXPECT_EQ(slalom.result.faults, 5);
}

INSTANTIATE_TEST_SUITE_P(Generated, SLALOM_COURSES, ::testing::Values(1, 2, 3));

class TOKEN_COURSES : public ::testing::TestWithParam<int> {};

TEST_P(TOKEN_COURSES, TokensAndPowerupsAreSetAndCanAllBeCollected) {
  const std::string level = "levels\\level" + std::to_string(GetParam()) + "to";
  COURSE_RIG<GameLogicTokenDash> rig(level.c_str(), 1);
  GameLogicTokenDash& dash = *rig.logic;
  ASSERT_GE(dash.token_lines.Count(), 1);
  ASSERT_EQ(dash.tokens.Count(), 5 * dash.token_lines.Count());
  bool kinds[5] = {};
  for (int32_t i = 0; i < dash.powerups.Count(); ++i) {
    ASSERT_NE(dash.powerups[i].model, nullptr);
    EXPECT_TRUE(dash.powerups[i].model->IsBound()) << "power-up " << i;
    kinds[dash.powerups[i].kind] = true;
  }
  EXPECT_TRUE(kinds[1] && kinds[2] && kinds[3] && kinds[4]) << "every kind of power-up";
  for (int32_t i = 0; i < dash.tokens.Count(); ++i) {
    ASSERT_NE(dash.tokens[i].model, nullptr);
    EXPECT_TRUE(dash.tokens[i].model->IsBound()) << "token " << i;
  }

  // Visit every token (the pick-up point is one unit above the player),
  // each line completed before the next.
  float timer = 0.0f;
  for (int32_t i = 0; i < dash.tokens.Count(); ++i) {
    dash.player_position = dash.tokens[i].position;
    dash.player_position.y -= 1.0f;
    timer += 0.04f;
    dash.second_timer = timer;
    dash.ModeUpdate(0.04f);
    HUD_MESSAGES::Update(0.04f);
  }
  EXPECT_EQ(dash.tokens_taken, dash.tokens.Count());
  for (int32_t n = 0; n < dash.token_lines.Count(); ++n) EXPECT_EQ(dash.token_lines[n].tokens_left, 0);
  // The boost turns the rider's boost trail on.
  for (int32_t i = 0; i < dash.powerups.Count(); ++i) {
    if (dash.powerups[i].kind != GameLogicTokenDash::kBoost) continue;
    dash.player_position = dash.powerups[i].position;
    dash.player_position.y -= 1.0f;
    dash.ModeUpdate(0.04f);
    ASSERT_NE(dash.player, nullptr);
    EXPECT_EQ(dash.player->boost_trail_on, 1);
    EXPECT_EQ(dash.push_factor, 2.0f);
    break;
  }
  // Then the finish: every token counts.
  for (int i = 0; i < 100; ++i) HUD_MESSAGES::Update(0.04f);
  dash.state = RACE_STATE_OVER;
  dash.ModeFinish();
  HUD_MESSAGES::Clear();
  EXPECT_EQ(dash.result.tokens, dash.tokens.Count());
  EXPECT_EQ(dash.result.bonus_points % 25, 0);
  EXPECT_GE(dash.result.bonus_points, 25 * dash.token_lines.Count());
  EXPECT_EQ(dash.player->boost_trail_on, 0) << "the boost ends at the finish";
}

INSTANTIATE_TEST_SUITE_P(Generated, TOKEN_COURSES, ::testing::Values(1, 2, 3));

}  // namespace
