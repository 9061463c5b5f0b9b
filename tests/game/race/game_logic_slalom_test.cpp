// Slalom: gates placed from the level's markers, the pass test on each
// side, faults with their flying penalties, and the disqualification.
#include "game/race/game_logic_slalom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/scene/instance.h"
#include "game/world/animated_model.h"
#include "tests/game/race/mode_level.h"
#include "tests/support/fatal.h"

namespace {

using SLALOM = MODE_LEVEL_FIXTURE<GameLogicSlalom>;

TEST_F(SLALOM, GatesComeFromTheSceneInTrackOrder) {
  // Numbers may have gaps; the blue markers are listed before the red ones
  // but the list is sorted along the track.
  LoadLevel({{"SLALOMR00", {100, 0, 0}},
             {"SLALOMR03", {40, 0, 3}},
             {"SLALOML01", {70, 0, -2}},
             {"SLALOML99", {300, 0, 1}},
             {"SLALOMX02", {90, 0, 0}}});
  logic.ModeInit(&logic.scene, &logic.collision_mesh);

  ASSERT_EQ(logic.gates.Count(), 4);
  const float xs[] = {40, 70, 100, 300};
  const int32_t kinds[] = {0, 1, 0, 1};
  for (int32_t i = 0; i < 4; ++i) {
    const GameLogicSlalom::Gate& gate = logic.gates[i];
    EXPECT_FLOAT_EQ(gate.position.x, xs[i]) << i;
    EXPECT_EQ(gate.position.w, 1.0f);
    EXPECT_EQ(gate.kind, kinds[i]) << i;
    EXPECT_NEAR(gate.track_parameter, SLALOM::At(xs[i]), 1e-5f) << i;
    ASSERT_NE(gate.model, nullptr);
    EXPECT_TRUE(gate.model->IsBound()) << "bound to the gate model of its colour";
    EXPECT_TRUE(gate.model->GetInstance().flags & INSTANCE_NO_AMBIENT);
    // Turned across the track: the gate's x axis follows the track's side.
    EXPECT_NEAR(gate.model->world_matrix.m[3][0], xs[i], 1e-4f);
  }
  EXPECT_EQ(logic.next_gate, 0);
  // The scene's markers are hidden; only the models are drawn.
  EXPECT_TRUE(logic.scene.FindInstance("SLALOMR00")->Node(0)->flags & PRS_HIDDEN);
  EXPECT_TRUE(logic.scene.FindInstance("SLALOML99")->Node(0)->flags & PRS_HIDDEN);
  EXPECT_FALSE(logic.scene.FindInstance("SLALOMX02")->Node(0)->flags & PRS_HIDDEN) << "not a gate";
}

TEST_F(SLALOM, ALevelWithoutGatesIsAPlainRace) {
  LoadLevel({{"StartPoint", {0, 0, 0}}});
  logic.ModeInit(&logic.scene, &logic.collision_mesh);
  EXPECT_EQ(logic.gates.Count(), 0);
  PlacePlayer(200, 0);
  logic.ModeUpdate(0.1f);
  EXPECT_EQ(logic.total_faults, 0);
  EXPECT_EQ(logic.state, RACE_STATE_RACING);
}

TEST_F(SLALOM, SortingIsAnExchangeSortEitherWay) {
  STRUCT_ARRAY<GameLogicSlalom::Gate> gates;
  for (float t : {0.5f, 0.1f, 0.9f, 0.3f}) gates.Add({0, VECTOR4(), t, nullptr});
  GameLogicSlalom::SortGates(gates, 1);
  EXPECT_EQ(gates[0].track_parameter, 0.1f);
  EXPECT_EQ(gates[3].track_parameter, 0.9f);
  GameLogicSlalom::SortGates(gates, 0);
  EXPECT_EQ(gates[0].track_parameter, 0.9f);
  EXPECT_EQ(gates[3].track_parameter, 0.1f);
}

// Where the player crosses one gate at x 100, z 0 (left is +z).
struct CROSSING {
  const char* marker;
  float player_z;
  bool passed;
};

TEST_F(SLALOM, PassAndMissOnEachSide) {
  const CROSSING cases[] = {
      {"SLALOMR00", 0.6f, true},    // blue: passed on its left
      {"SLALOMR00", 0.5f, false},   // exactly half a unit is a miss
      {"SLALOMR00", 0.0f, false},   // through the pole
      {"SLALOMR00", -3.0f, false},  // on the wrong side
      {"SLALOML00", -0.6f, true},   // red: passed on its right
      {"SLALOML00", -0.5f, false},
      {"SLALOML00", 3.0f, false},
  };
  for (const CROSSING& crossing : cases) {
    SCOPED_TRACE(std::string(crossing.marker) + " at z " + std::to_string(crossing.player_z));
    GameLogicSlalom slalom(nullptr);
    slalom.track.centre.ExtractPoints(std::vector<VECTOR4>{VECTOR4(0, 0, 0), VECTOR4(400, 0, 0)}.data(), 2);
    slalom.track.centre.Smooth();
    slalom.state = RACE_STATE_RACING;
    slalom.gates.Add({crossing.marker[6] == 'R' ? 0 : 1, VECTOR4(100, 0, 0, 1), At(100), nullptr});

    slalom.player_position = VECTOR4(99, 0, crossing.player_z, 1);
    slalom.track_parameter = At(99);
    slalom.ModeUpdate(0.05f);
    EXPECT_EQ(slalom.next_gate, 0) << "not reached yet";

    slalom.player_position = VECTOR4(100, 0, crossing.player_z, 1);
    slalom.track_parameter = At(100);
    slalom.ModeUpdate(0.05f);
    EXPECT_EQ(slalom.next_gate, 1);
    EXPECT_EQ(slalom.total_faults, crossing.passed ? 0 : 1);
    EXPECT_EQ(slalom.consecutive_passes, crossing.passed ? 1 : 0);
    EXPECT_EQ(slalom.consecutive_misses, crossing.passed ? 0 : 1);
    // A gate is tested once.
    slalom.ModeUpdate(0.05f);
    EXPECT_EQ(slalom.total_faults, crossing.passed ? 0 : 1);
    HUD_MESSAGES::FreeAll();
  }
}

TEST_F(SLALOM, AFaultAndItsPenaltyLandWithTheirFlyingTexts) {
  LoadLevel({{"SLALOMR00", {100, 0, 0}}});
  logic.ModeInit(&logic.scene, &logic.collision_mesh);
  PlacePlayer(100, -2);  // wrong side of a blue gate
  logic.ModeUpdate(0.05f);
  EXPECT_EQ(logic.total_faults, 1);
  EXPECT_EQ(CountMessages("FAILED GATE!"), 4) << "a pulse of three and the flying one";
  EXPECT_EQ(CountMessages("+3 SECONDS"), 4);
  Run(1.7f);
  EXPECT_EQ(logic.result.faults, 0) << "unchanged while the text flies";
  EXPECT_EQ(logic.result.penalty_time, 0.0f);
  Run(0.1f);
  EXPECT_EQ(logic.result.faults, 1);
  EXPECT_EQ(logic.result.penalty_time, 3.0f);
  EXPECT_EQ(logic.result.status, RACE_STATUS_FINISHED);
}

TEST_F(SLALOM, TwoGatesReachedTogetherAreTestedOnSuccessiveUpdates) {
  LoadLevel({{"SLALOMR00", {100, 0, 0}}, {"SLALOML01", {101, 0, 0}}});
  logic.ModeInit(&logic.scene, &logic.collision_mesh);
  PlacePlayer(102, 1);  // left of both: passes the blue one, misses the red one
  logic.ModeUpdate(0.05f);
  EXPECT_EQ(logic.next_gate, 1);
  EXPECT_EQ(logic.total_faults, 0);
  PlacePlayer(102, -1);  // now right of the red one
  logic.ModeUpdate(0.05f);
  EXPECT_EQ(logic.next_gate, 2);
  EXPECT_EQ(logic.total_faults, 0) << "each gate sees the position of its own update";
  EXPECT_EQ(logic.consecutive_passes, 2);
}

TEST_F(SLALOM, TheFifthFaultDisqualifies) {
  std::vector<LEVEL_MARKER> markers;
  for (int i = 0; i < 7; ++i) markers.push_back({"SLALOMR0" + std::to_string(i), {40.0f + 20.0f * i, 0, 0}});
  LoadLevel(markers);
  logic.ModeInit(&logic.scene, &logic.collision_mesh);
  for (int i = 0; i < 5; ++i) {
    PlacePlayer(40.0f + 20.0f * i, -2);
    logic.ModeUpdate(0.05f);
    if (i < 4) Run(0.5f);  // the earlier faults are still flying at the fifth
  }
  EXPECT_EQ(logic.total_faults, 5);
  EXPECT_EQ(logic.result.faults, 5) << "every pending fault lands at once, then the fifth";
  EXPECT_EQ(logic.result.penalty_time, 12.0f) << "four penalties: the fifth fault adds none";
  EXPECT_EQ(logic.result.status, RACE_STATUS_DISQUALIFIED);
  EXPECT_EQ(logic.state, RACE_STATE_OVER);
  EXPECT_EQ(CountMessages("DISQUALIFIED!"), 1);
  EXPECT_EQ(logic.next_gate, 5);
  EXPECT_EQ(logic.consecutive_misses, 1) << "the fourth miss booed and the count started again";
  // Nothing more lands afterwards.
  Run(5.0f);
  EXPECT_EQ(logic.result.faults, 5);
  EXPECT_EQ(logic.result.penalty_time, 12.0f);
}

TEST_F(SLALOM, TheFrameThatCrossesTheLineTestsNoMoreGates) {
  // Four gates missed in race frames, then a fifth just before the line.
  std::vector<LEVEL_MARKER> markers;
  for (int i = 0; i < 4; ++i) markers.push_back({"SLALOMR0" + std::to_string(i), {40.0f + 20.0f * i, 0, 0}});
  markers.push_back({"SLALOMR04", {kTrackLength - 0.1f, 0, 0}});
  LoadLevel(markers);
  logic.ModeInit(&logic.scene, &logic.collision_mesh);
  for (int i = 0; i < 4; ++i) {
    PlacePlayer(40.0f + 20.0f * i, -2);
    logic.Tick(0.05f);
  }
  ASSERT_EQ(logic.total_faults, 4);
  ASSERT_EQ(logic.GetState(), RACE_STATE_RACING);
  // One frame carries the player past the last gate and over the line, on
  // its wrong side: the race is over before that gate's turn comes.
  PlacePlayer(kTrackLength, -2);
  logic.Tick(0.05f);
  ASSERT_EQ(logic.GetState(), RACE_STATE_OVER);
  EXPECT_EQ(logic.GetResult()->status, RACE_STATUS_FINISHED) << "finished, not disqualified";
  EXPECT_EQ(logic.total_faults, 4);
  EXPECT_EQ(logic.next_gate, 4);
  EXPECT_EQ(CountMessages("DISQUALIFIED!"), 0);
  EXPECT_EQ(logic.GetResult()->faults, 4) << "the faults still flying land at the finish";
  logic.Tick(0.05f);
  EXPECT_EQ(logic.next_gate, 4);
}

TEST_F(SLALOM, FourInARowCheerOrBooAndStartCountingAgain) {
  std::vector<LEVEL_MARKER> markers;
  for (int i = 0; i < 8; ++i) markers.push_back({"SLALOMR0" + std::to_string(i), {40.0f + 20.0f * i, 0, 0}});
  LoadLevel(markers);
  logic.ModeInit(&logic.scene, &logic.collision_mesh);
  const int expected_passes[] = {1, 2, 3, 0, 1};
  for (int i = 0; i < 5; ++i) {
    PlacePlayer(40.0f + 20.0f * i, 2);
    logic.ModeUpdate(0.05f);
    EXPECT_EQ(logic.consecutive_passes, expected_passes[i]) << i;
  }
  const int expected_misses[] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    PlacePlayer(140.0f + 20.0f * i, -2);
    logic.ModeUpdate(0.05f);
    EXPECT_EQ(logic.consecutive_misses, expected_misses[i]) << i;
    EXPECT_EQ(logic.consecutive_passes, 0);
  }
}

TEST_F(SLALOM, ABlueBankWithoutAGateModelIsFatal) {
  // A bank of only its root: the gate model that sizes every gate is missing.
  MODEL_BANK_WRITER blue;
  blue.AddEntity("GATES", 1);
  sandbox.folder.WriteFile("slalom/BLUE.3DF", blue.Write().file);
  LoadLevel({{"SLALOMR00", {100, 0, 0}}});
  EXPECT_FATAL(logic.ModeInit(&logic.scene, &logic.collision_mesh),
               "GameLogicSlalom::ModeInit - slalom\\blue.3df holds no gate model (1 entities)");
  EXPECT_EQ(logic.gates.Count(), 0);
}

std::vector<HUD_PRINT> g_prints;
std::vector<std::string> g_print_texts;
void CapturePrint(const HUD_PRINT& print) {
  g_prints.push_back(print);
  g_print_texts.push_back(print.text);
}

TEST_F(SLALOM, TheHudShowsFaultsAndTimeFlashingAsTheyChangeAndFadesAfterTheFinish) {
  LoadLevel({{"SLALOMR00", {100, 0, 0}}});
  logic.ModeInit(&logic.scene, &logic.collision_mesh);
  SetHudPrintCapture(CapturePrint);
  g_prints.clear();
  g_print_texts.clear();
  logic.result.faults = 2;
  logic.result.time = 119.678f;
  logic.result.penalty_time = 6.0f;
  logic.DrawHud(VECTOR4(0, 0, 0, 1));
  ASSERT_EQ(g_prints.size(), 3u);
  EXPECT_EQ(g_print_texts[0], "*** No valid locale loaded *** : 2");
  EXPECT_EQ(g_prints[0].x, 346.0f);
  EXPECT_EQ(g_prints[0].flags, 5);
  EXPECT_EQ(g_prints[0].scale_x, 0.84f) << "flashing: the count changed";
  EXPECT_EQ(g_prints[0].colour, 0xFFC0C0FFu);
  EXPECT_EQ(g_prints[1].x, 24.0f);
  EXPECT_EQ(g_print_texts[2], ": 02:05:67") << "125.678 s with the penalties";
  EXPECT_EQ(g_prints[2].x, 96.0f);
  EXPECT_EQ(g_prints[2].flags, 1);
  EXPECT_EQ(g_prints[2].scale_x, 0.84f);

  // The flash lasts 0.15 s of racing.
  logic.ModeUpdate(0.1f);
  logic.ModeUpdate(0.1f);
  g_prints.clear();
  logic.time_since_finish = 1.0f;
  logic.DrawHud(VECTOR4(0, 0, 0, 1));
  ASSERT_EQ(g_prints.size(), 3u);
  EXPECT_EQ(g_prints[0].scale_x, 0.7f);
  EXPECT_EQ(g_prints[2].scale_x, 0.7f);
  EXPECT_EQ(g_prints[0].colour, 0x7FC0C0FFu) << "half faded a second after the finish";

  g_prints.clear();
  logic.time_since_finish = 2.0f;
  logic.DrawHud(VECTOR4(0, 0, 0, 1));
  EXPECT_TRUE(g_prints.empty()) << "gone 2 s after the finish";
  SetHudPrintCapture(nullptr);
}

}  // namespace
