// Token dash: token lines and power-ups laid out from the level's markers,
// collection, the magnet's pull, each power-up's effect and time, runs and
// line bonuses with their messages, and the run still open at the finish.
#include "game/race/game_logic_token_dash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "corvane/render/prim_buffer.h"
#include "game/game_sounds.h"
#include "game/world/animated_model.h"
#include "tests/game/race/mode_level.h"

namespace {

struct TOKEN_DASH : MODE_LEVEL_FIXTURE<GameLogicTokenDash> {
  // A token spline along the track; line 0 has no end marker (ten units
  // along the spline), line 1 runs across the track to its end marker.
  void LoadStandardLevel() {
    LoadLevel({{"TokenSpline", {0, 0, 0}, {{0, 0, 0}, {200, -20, 0}, {400, -40, 0}}},
               {"TOKEN00", {50, -5, 0}},
               {"TOKEN01", {100, -10, 0}},
               {"TOKENEND01", {100, -10, 20}},
               {"PICKUPMAGNET00", {150, 1, 0}},
               {"PICKUPBOOST01", {160, 1, 0}},
               {"PICKUPGRIP00", {170, 1, 0}},
               {"XPICKUPPOINTSUP", {180, 1, 0}}});
    logic.ModeInit(&logic.scene, &logic.collision_mesh);
  }

  // A level of one line of five tokens ten units apart along x from x0, and
  // no power-ups.
  void LoadOneLine(float x0) {
    LoadLevel({{"TokenSpline", {0, 0, 0}, {{0, 1, 0}, {400, 1, 0}}},
               {"TOKEN00", {x0, 1, 0}},
               {"TOKENEND00", {x0 + 50.0f, 1, 0}}});
    logic.ModeInit(&logic.scene, &logic.collision_mesh);
  }

  // The player stands so that the pick-up point (one unit up) is at p.
  void PickAt(const VECTOR4& p) { logic.player_position = VECTOR4(p.x, p.y - 1.0f, p.z, 1.0f); }

  // One update of the mode and the messages.
  void Step(float dt = 0.05f) {
    logic.second_timer += dt;
    logic.ModeUpdate(dt);
    HUD_MESSAGES::Update(dt);
  }
};

TEST_F(TOKEN_DASH, LinesTokensAndPowerupsComeFromTheScene) {
  LoadStandardLevel();
  ASSERT_EQ(logic.token_lines.Count(), 2);
  // Without an end marker the line runs ten units along the spline and
  // follows its fall.
  const GameLogicTokenDash::tokenLines& along = logic.token_lines[0];
  EXPECT_NEAR(along.end.x, 59.95f, 0.01f);
  EXPECT_NEAR(along.end.y, -5.0f - 0.99f, 0.01f);
  EXPECT_FLOAT_EQ(logic.token_lines[1].end.z, 20.0f);
  EXPECT_EQ(logic.token_lines[1].tokens_left, 5);

  ASSERT_EQ(logic.tokens.Count(), 10);
  for (int32_t k = 0; k < 5; ++k) {
    const GameLogicTokenDash::token& token = logic.tokens[5 + k];
    EXPECT_EQ(token.line, 1);
    EXPECT_TRUE(token.present);
    EXPECT_FLOAT_EQ(token.position.z, 4.0f * k) << "the end point itself gets no token";
    EXPECT_EQ(token.position.w, 1.0f);
    ASSERT_NE(token.model, nullptr);
    EXPECT_TRUE(token.model->GetInstance().flags & INSTANCE_NO_AMBIENT);
  }

  // Numbered markers in number order (boost, grip, magnet for each
  // number), then points-up objects by a part of their name.
  ASSERT_EQ(logic.powerups.Count(), 4);
  const int32_t kinds[] = {GameLogicTokenDash::kGrip, GameLogicTokenDash::kMagnet, GameLogicTokenDash::kBoost,
                           GameLogicTokenDash::kPointsUp};
  const float xs[] = {170, 150, 160, 180};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(logic.powerups[i].kind, kinds[i]) << i;
    EXPECT_FLOAT_EQ(logic.powerups[i].position.x, xs[i]) << i;
    EXPECT_TRUE(logic.powerups[i].present);
    EXPECT_NE(logic.powerups[i].model, nullptr);
  }
  EXPECT_EQ(logic.pickup_sprites.sprite_count, 5) << "four icons and the meter's bar";
}

TEST_F(TOKEN_DASH, ALevelWithoutMarkersHasNothingToCollect) {
  LoadLevel({{"StartPoint", {0, 0, 0}}});
  logic.ModeInit(&logic.scene, &logic.collision_mesh);
  EXPECT_EQ(logic.tokens.Count(), 0);
  EXPECT_EQ(logic.powerups.Count(), 0);
  Step();
  EXPECT_EQ(logic.tokens_taken, 0);
}

TEST_F(TOKEN_DASH, TokensAreTakenWithinThreeAndAHalfUnits) {
  LoadOneLine(100);
  const VECTOR4 token = logic.tokens[0].position;
  PickAt(VECTOR4(token.x - 3.6f, token.y, token.z));
  Step();
  EXPECT_TRUE(logic.tokens[0].present);
  PickAt(VECTOR4(token.x - 3.5f, token.y, token.z));
  Step();
  EXPECT_FALSE(logic.tokens[0].present);
  EXPECT_EQ(logic.tokens_taken, 1);
  EXPECT_EQ(logic.token_lines[0].tokens_left, 4);
  EXPECT_EQ(logic.time_since_token, 0.0f + 0.05f) << "reset by the token, then the step added";
}

struct PULL {
  float distance;
  float expected_move;  // per 0.1 s step
};

TEST_F(TOKEN_DASH, TheMagnetPullsTokensWithinTenAndAHalfUnits) {
  const PULL pulls[] = {{10.6f, 0.0f},                 // out of reach
                        {10.0f, 25.0f * 0.1f * 0.5f},  // the pull is capped at 12.5 units a second
                        {4.5f, 20.25f * 0.1f * 0.5f},  // the squared distance between the bounds
                        {3.8f, 15.0f * 0.1f * 0.5f}};  // and at least 7.5 units a second
  LoadOneLine(100);
  for (const PULL& pull : pulls) {
    SCOPED_TRACE(pull.distance);
    GameLogicTokenDash::token& token = logic.tokens[4];
    token.present = 1;
    token.position = VECTOR4(200, 1, 0, 1);
    PickAt(VECTOR4(200.0f - pull.distance, 1, 0));
    logic.current_kind = GameLogicTokenDash::kMagnet;
    logic.powerup_time_left = 5.0f;
    Step(0.1f);
    EXPECT_NEAR(token.position.x, 200.0f - pull.expected_move, 1e-4f);
  }
  // Pulled in, a token is taken once it comes within reach.
  EXPECT_FALSE(logic.tokens[4].present) << "3.8 - 0.75 is within 3.5";
}

TEST_F(TOKEN_DASH, EachPowerupHasItsEffectAndTime) {
  struct CASE {
    int32_t marker;  // index in the standard level's power-ups
    const char* message;
    float grip, push;
    float powerup_time;
  };
  const CASE cases[] = {{1, "MAGNET!", 1.0f, 1.0f, 9.0f},
                        {0, "GRIP!", 2.0f, 1.0f, 9.0f},
                        {2, "BOOST!", 1.0f, 2.0f, 9.0f}};
  LoadStandardLevel();
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.message);
    const GameLogicTokenDash::powerup& powerup = logic.powerups[c.marker];
    PickAt(VECTOR4(powerup.position.x, powerup.position.y, powerup.position.z + 2.5f));
    Step(0.1f);
    EXPECT_FALSE(powerup.present);
    EXPECT_EQ(logic.current_kind, powerup.kind);
    EXPECT_FLOAT_EQ(logic.powerup_time_left, c.powerup_time - 0.1f);
    EXPECT_EQ(logic.grip_factor, c.grip);
    EXPECT_EQ(logic.push_factor, c.push);
    EXPECT_EQ(CountMessages(c.message), 1);
    PickAt(VECTOR4(0, 1, 0));
    Step(8.85f);
    EXPECT_EQ(logic.current_kind, powerup.kind) << "still running just before 9 s";
    Step(0.1f);
    EXPECT_EQ(logic.current_kind, 0);
    Step(0.05f);
    EXPECT_EQ(logic.grip_factor, 1.0f);
    EXPECT_EQ(logic.push_factor, 1.0f);
  }
}

TEST_F(TOKEN_DASH, PointsUpGivesFiftyAtOnceAndEndsTheRunningEffect) {
  LoadStandardLevel();
  logic.current_kind = GameLogicTokenDash::kMagnet;
  logic.powerup_time_left = 5.0f;
  const GameLogicTokenDash::powerup& points_up = logic.powerups[3];
  ASSERT_EQ(points_up.kind, GameLogicTokenDash::kPointsUp);
  PickAt(points_up.position);
  Step(0.1f);
  EXPECT_EQ(logic.result.bonus_points, 50);
  EXPECT_EQ(logic.current_kind, GameLogicTokenDash::kPointsUp) << "the magnet stops pulling";
  EXPECT_FLOAT_EQ(logic.powerup_time_left, 4.9f) << "the magnet's time runs on";
  EXPECT_FLOAT_EQ(logic.points_up_time_left, 3.9f);
  EXPECT_EQ(CountMessages("POINTS UP!"), 1);
  Step(4.0f);
  EXPECT_EQ(logic.points_up_time_left, 0.0f);
  Step(1.0f);
  EXPECT_EQ(logic.current_kind, 0);
}

TEST_F(TOKEN_DASH, ACompletedLineGivesItsBonusAndClosesTheRun) {
  LoadOneLine(100);
  for (int32_t k = 0; k < 5; ++k) {
    PickAt(logic.tokens[k].position);
    Step(0.1f);
  }
  EXPECT_EQ(logic.token_lines[0].tokens_left, 0);
  EXPECT_EQ(CountMessages("X 5 BONUS!"), 4) << "a pulse of three and the flying one";
  EXPECT_EQ(logic.run_tokens, 0) << "the line's bonus closes the run at once";
  EXPECT_EQ(logic.result.tokens, 0);
  EXPECT_EQ(CountMessages("5 X TOKENS COLLECTED!"), 1);
  PickAt(VECTOR4(0, 1, 0));
  Step(0.25f);  // with the closing step's 0.1 s, 0.35 s since the run closed
  EXPECT_EQ(logic.result.tokens, 0);
  Step(0.1f);
  EXPECT_EQ(logic.result.tokens, 5) << "0.4 s after the run closed";
  EXPECT_EQ(logic.result.bonus_points, 0);
  Step(1.25f);
  EXPECT_EQ(logic.result.bonus_points, 0);
  Step(0.1f);
  EXPECT_EQ(logic.result.bonus_points, 25) << "as the flying bonus arrives, 1.75 s after the fifth token";
}

TEST_F(TOKEN_DASH, TokensCloseTogetherMakeOneRun) {
  LoadStandardLevel();
  for (int32_t k = 0; k < 3; ++k) {
    PickAt(logic.tokens[5 + k].position);
    Step(0.2f);
  }
  EXPECT_EQ(logic.run_tokens, 3);
  EXPECT_EQ(CountMessages("3 X TOKENS COLLECTED!"), 1);
  EXPECT_EQ(CountMessages("1 X TOKEN COLLECTED!"), 0) << "one message, its text replaced";
  PickAt(VECTOR4(0, 1, 0));
  for (int i = 0; i < 20 && logic.run_tokens; ++i) Step(0.05f);
  const float open_for = logic.second_timer - logic.last_token_time;
  EXPECT_GT(open_for, 0.5f) << "closed once 0.5 s have passed since the last token";
  EXPECT_LT(open_for, 0.56f);
  EXPECT_EQ(logic.run_tokens, 0);
  const float closed = logic.second_timer;
  while (logic.result.tokens == 0 && logic.second_timer < closed + 1.0f) Step(0.05f);
  EXPECT_EQ(logic.result.tokens, 3);
  EXPECT_NEAR(logic.second_timer - closed, 0.4f, 0.051f);
}

TEST_F(TOKEN_DASH, TheTenthFifteenthAndThirtiethTokensAreAnnounced) {
  LoadOneLine(100);
  struct CASE {
    int32_t taken_before;
    const char* burst;
  };
  for (const CASE& c : {CASE{9, "NICE!"}, CASE{14, "AWESOME!"}, CASE{29, "NICE!"}, CASE{10, ""}}) {
    SCOPED_TRACE(c.taken_before);
    HUD_MESSAGES::FreeAll();
    logic.tokens_taken = c.taken_before;
    logic.tokens[0].present = 1;
    PickAt(logic.tokens[0].position);
    Step();
    EXPECT_EQ(CountMessages(c.burst), *c.burst ? 6 : 0);
  }
}

TEST_F(TOKEN_DASH, TwentySecondsWithoutATokenBoo) {
  LoadOneLine(100);
  PickAt(VECTOR4(0, 1, 0));
  Step(19.95f);
  EXPECT_EQ(CountMessages("C'MON!"), 0);
  Step(0.1f);
  EXPECT_EQ(CountMessages("C'MON!"), 6);
  EXPECT_LT(logic.time_since_token, 0.1f);
}

TEST_F(TOKEN_DASH, ARunStillOpenAtTheFinishIsCredited) {
  LoadOneLine(100);
  PickAt(logic.tokens[0].position);
  Step();
  PickAt(logic.tokens[1].position);
  Step();
  ASSERT_EQ(logic.run_tokens, 2);
  // The race crosses the line: the mode's finish credits the run before
  // the messages are cleared and the result is taken.
  logic.state = RACE_STATE_OVER;
  logic.ModeFinish();
  EXPECT_EQ(logic.result.tokens, 2);
  EXPECT_EQ(logic.run_tokens, 0);
  HUD_MESSAGES::Clear();
  Run(2.0f);
  EXPECT_EQ(logic.result.tokens, 2) << "credited once";
  logic.ModeUpdate(0.05f);
  EXPECT_EQ(logic.result.tokens, 2);
}

TEST_F(TOKEN_DASH, TheFrameThatCrossesTheLineCreditsTheOpenRunBeforeTheResultIsTaken) {
  LoadOneLine(100);
  PickAt(logic.tokens[0].position);
  Step();
  PickAt(logic.tokens[1].position);
  Step();
  ASSERT_EQ(logic.run_tokens, 2);
  logic.state = RACE_STATE_RACING;
  PickAt(VECTOR4(kTrackLength, 1, 0));
  logic.Tick(0.05f);
  ASSERT_EQ(logic.GetState(), RACE_STATE_OVER);
  EXPECT_EQ(logic.GetResult()->tokens, 2) << "taken by the game at the end of this frame";
}

TEST_F(TOKEN_DASH, ARunWhoseMessageIsGoneIsStillCredited) {
  LoadOneLine(100);
  PickAt(logic.tokens[0].position);
  Step();
  ASSERT_NE(logic.run_message, kNoHudMessage);
  HUD_MESSAGES::FreeAll();  // the run's message goes, its handle now names nothing
  PickAt(VECTOR4(0, 1, 0));
  Step(1.0f);
  EXPECT_EQ(logic.result.tokens, 1);
}

std::vector<HUD_PRINT> g_dash_prints;
std::vector<std::string> g_dash_print_texts;
void CaptureDashPrint(const HUD_PRINT& print) {
  g_dash_prints.push_back(print);
  g_dash_print_texts.push_back(print.text);
}

TEST_F(TOKEN_DASH, TheHudShowsTokensPointsAndTime) {
  LoadOneLine(100);
  SetHudPrintCapture(CaptureDashPrint);
  g_dash_prints.clear();
  g_dash_print_texts.clear();
  logic.result.tokens = 7;
  logic.DrawHud(VECTOR4(0, 0, 0, 1));
  ASSERT_EQ(g_dash_prints.size(), 4u);
  EXPECT_EQ(g_dash_print_texts[0], "*** No valid locale loaded *** : 7");
  EXPECT_EQ(g_dash_prints[0].x, 336.0f);
  EXPECT_EQ(g_dash_prints[0].scale_x, 0.84f) << "the tokens changed";
  EXPECT_EQ(g_dash_print_texts[1], "*** No valid locale loaded *** : 0");
  EXPECT_EQ(g_dash_prints[1].x, 496.0f);
  EXPECT_EQ(g_dash_prints[1].scale_x, 0.7f);
  EXPECT_EQ(g_dash_prints[3].x, 96.0f);
  EXPECT_EQ(g_dash_print_texts[3], ": 00:00:00");
  EXPECT_EQ(logic.tokens_shown, 7);
  g_dash_prints.clear();
  logic.time_since_finish = 2.5f;
  logic.DrawHud(VECTOR4(0, 0, 0, 1));
  EXPECT_TRUE(g_dash_prints.empty());
  SetHudPrintCapture(nullptr);
}

// The alphas of the screen quads the HUD handed to the primitive buffer on
// its layer, in the order they were added.
std::vector<uint32_t> HudQuadAlphas() {
  std::vector<uint32_t> alphas;
  for (PRIM* prim = PrimBuffer.lists[13][PRIM_SCREEN_TEXTURED]; prim; prim = prim->next) {
    alphas.insert(alphas.begin(), static_cast<const PRIM_SCREEN_UV_VERTEX*>(prim->vertices)[0].colour >> 24);
  }
  return alphas;
}

TEST_F(TOKEN_DASH, TheMeterShowsThePowerupsTimeAndBlinksInItsLastSeconds) {
  LoadOneLine(100);
  struct CASE {
    int32_t kind;
    float time_left;
    std::vector<uint32_t> alphas;  // background, fill, icon
  };
  // The blink b = 1 - sin(frac(2 t) pi) runs below 4 s: at 3.25 s b = 0.
  const CASE cases[] = {{GameLogicTokenDash::kBoost, 5.0f, {64, 255, 255}},
                        {GameLogicTokenDash::kGrip, 3.25f, {0, 128, 0}},
                        {GameLogicTokenDash::kMagnet, 0.0f, {}},
                        {0, 5.0f, {}}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.time_left);
    PRIM_BUFFER::Reset(nullptr);
    logic.current_kind = c.kind;
    logic.powerup_time_left = c.time_left;
    logic.DrawHud(VECTOR4(0, 0, 0, 1));
    EXPECT_EQ(HudQuadAlphas(), c.alphas);
  }
  // The points-up icon alone, blinking below 2 s: full at 1.5 s, dark at 1.25 s.
  logic.powerup_time_left = 0.0f;
  for (const auto& [time_left, alpha] : {std::pair<float, uint32_t>{1.5f, 255}, {1.25f, 0}}) {
    PRIM_BUFFER::Reset(nullptr);
    logic.points_up_time_left = time_left;
    logic.DrawHud(VECTOR4(0, 0, 0, 1));
    EXPECT_EQ(HudQuadAlphas(), std::vector<uint32_t>{alpha}) << time_left;
  }
  PRIM_BUFFER::Reset(nullptr);
}

// A cheer is heard on half the draws, and then the crowd 20000 times in
// 32768 and the bells 5000: chances written for draws of 0 to 32767.
TEST(TOKEN_DASH_CHEER, TheCrowdAndTheBellsAreHeardAsOftenAsTheirChancesSay) {
  std::srand(5);
  constexpr int kCheers = 8000;
  int crowd = 0, bells = 0, silent = 0;
  for (int i = 0; i < kCheers; ++i) {
    const int32_t sound = CheerSound();
    crowd += sound == SOUND_CHEER;
    bells += sound == SOUND_BELLS;
    silent += sound == -1;
  }
  EXPECT_EQ(crowd + bells + silent, kCheers);
  EXPECT_NEAR(crowd / double(kCheers), 0.5 * 20000 / 32768, 0.025);
  EXPECT_NEAR(bells / double(kCheers), 0.5 * 5000 / 32768, 0.012);
}

}  // namespace
