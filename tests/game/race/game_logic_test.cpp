// The race logic's frame on a fixed step, without a level or a player: the
// countdown and its messages, the physics sub-steps, the fade, respawns on a
// course without a track line, and the race mode's HUD.
#include "game/race/game_logic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/effects/hud_messages.h"
#include "game/loading_thread.h"
#include "game/race/game_logic_race.h"
#include "game/world/mesh_geom.h"
#include "game/world/track_query.h"
#include "tests/support/file_system_sandbox.h"

namespace {

struct RACE_LOGIC_FIXTURE : ::testing::Test {
  GameLogicRace logic{nullptr};
  ~RACE_LOGIC_FIXTURE() override { HUD_MESSAGES::FreeAll(); }

  std::string NewestMessage() const {
    const HUD_MESSAGES::ITEM* item = HUD_MESSAGES::First();
    return item ? item->text : "";
  }
};

TEST_F(RACE_LOGIC_FIXTURE, CountdownOnAFixedStepOfAThirtySecondGoesAtFrame193) {
  const float dt = 1.0f / 32.0f;
  std::vector<std::pair<int, std::string>> shown;
  int racing_at = -1;
  for (int frame = 1; frame <= 200 && racing_at < 0; ++frame) {
    const int32_t count = logic.countdown_count;
    logic.Tick(dt);
    if (logic.countdown_count != count) shown.emplace_back(frame, NewestMessage());
    if (logic.GetState() == RACE_STATE_RACING) racing_at = frame;
  }
  EXPECT_EQ(racing_at, 193);
  // The first second counts at frame 33 (the timer must pass 1.0, not reach
  // it); "3" is the third count.
  const std::vector<std::pair<int, std::string>> expected = {{33, ""}, {65, ""}, {97, "3"}, {129, "2"},
                                                              {161, "1"}, {193, "GO!"}};
  ASSERT_EQ(shown.size(), expected.size());
  for (size_t i = 2; i < expected.size(); ++i) EXPECT_EQ(shown[i], expected[i]) << i;
  EXPECT_EQ(logic.second_timer, 0.0f);
  EXPECT_FLOAT_EQ(logic.countdown_time, 193.0f / 32.0f);
  // A new countdown message cuts the older ones short; "GO!" stays longer.
  const HUD_MESSAGES::ITEM* go = HUD_MESSAGES::First();
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->owner, GameLogic::kCountdownOwner);
  EXPECT_EQ(go->x, 320.0f);
  EXPECT_EQ(go->y, 240.0f);
  EXPECT_EQ(go->scale, 2.0f);
  EXPECT_EQ(go->colour, 0xFFFFFFFFu);
}

TEST_F(RACE_LOGIC_FIXTURE, RacingCountsTheTimeAndTheStateStepsOnItsValueAtTheStart) {
  logic.state = RACE_STATE_COUNTDOWN;
  logic.countdown_count = 5;
  logic.second_timer = 1.0f;
  logic.Tick(0.25f);
  // The frame that says "GO!" does not yet count race time.
  EXPECT_EQ(logic.GetState(), RACE_STATE_RACING);
  EXPECT_EQ(logic.GetResult()->time, 0.0f);
  logic.Tick(0.25f);
  logic.Tick(0.25f);
  EXPECT_EQ(logic.GetResult()->time, 0.5f);
  EXPECT_EQ(logic.second_timer, 0.5f);
  EXPECT_EQ(logic.GetResult()->status, RACE_STATUS_FINISHED);
}

// A free body in the race's world shows how the frame was cut into physics
// steps: each sub-step moves it by its velocity after the step.
double FallAfterOneFrame(GameLogic& logic, float dt) {
  dBodyID body = dBodyCreate(logic.physics.GetWorld());
  dBodySetPosition(body, 0, 0, 0);
  logic.Tick(dt);
  const double y = dBodyGetPosition(body)[1];
  dBodyDestroy(body);
  return y;
}

TEST_F(RACE_LOGIC_FIXTURE, ALongFrameRunsInSubStepsOfAtMostTwoHundredths) {
  const double g = -8.0;
  // 0.02 then 0.01: v = 0.02 g, y = 0.02 v; then v = 0.03 g, y += 0.01 v.
  const double two_steps = 0.02 * (0.02 * g) + 0.01 * (0.03 * g);
  EXPECT_NEAR(FallAfterOneFrame(logic, 0.03f), two_steps, 1e-6);
  EXPECT_NEAR(FallAfterOneFrame(logic, 0.02f), 0.02 * (0.02 * g), 1e-6);
  EXPECT_EQ(FallAfterOneFrame(logic, 0.0f), 0.0);
}

TEST_F(RACE_LOGIC_FIXTURE, PausedFramesRunNoPhysicsNorState) {
  logic.Pause();
  EXPECT_TRUE(logic.IsPaused());
  EXPECT_EQ(FallAfterOneFrame(logic, 0.04f), 0.0);
  for (int i = 0; i < 400; ++i) logic.Tick(0.04f);
  EXPECT_EQ(logic.GetState(), RACE_STATE_COUNTDOWN);
  EXPECT_EQ(logic.countdown_time, 0.0f);
  logic.ResumeSounds();
  EXPECT_FALSE(logic.IsPaused());
  logic.Tick(0.04f);
  EXPECT_EQ(logic.countdown_time, 0.04f);
}

TEST_F(RACE_LOGIC_FIXTURE, TheLevelFadesInOverASecond) {
  logic.fade = 0.0f;
  logic.fade_active = 0;
  for (int i = 0; i < 4; ++i) logic.Tick(0.25f);
  EXPECT_EQ(logic.fade, 1.0f);
  logic.Tick(0.25f);
  EXPECT_EQ(logic.fade, 1.0f) << "a finished fade-in stays";
}

TEST_F(RACE_LOGIC_FIXTURE, ARespawnWithoutATrackLineGoesToTheStartPoint) {
  // No centre line: the track has no length to divide by.
  ASSERT_EQ(logic.TrackLength(), 0.0f);
  logic.start_point = VECTOR4(3.0f, 4.0f, 5.0f, 1.0f);
  logic.track_parameter = 0.0f;
  logic.Respawn(-20.0f);
  EXPECT_EQ(logic.respawn_point.x, 3.0f);
  EXPECT_EQ(logic.respawn_point.y, 4.0f);
  EXPECT_EQ(logic.respawn_point.z, 5.0f);
  EXPECT_EQ(logic.fade_active, 1);
  EXPECT_EQ(logic.reset_pending, 1);
  // Black after 1/8 s, the reset then, black for another 1/8 s, then the picture.
  logic.Tick(0.0625f);
  EXPECT_EQ(logic.reset_pending, 1);
  logic.Tick(0.0625f);
  EXPECT_EQ(logic.reset_pending, 0);
  EXPECT_EQ(logic.fade_active, 1);
  logic.Tick(0.0625f);
  logic.Tick(0.0625f);
  EXPECT_EQ(logic.fade_active, 0);
  EXPECT_EQ(logic.fade, 1.0f);
  EXPECT_EQ(logic.camera_snap, 0);
}

// A track line of astronomical length: a 20-unit step back along it is
// too small to move a parameter near the middle. With a wall across the
// track there, every probe of the respawn search is blocked.
TEST_F(RACE_LOGIC_FIXTURE, ARespawnSearchWhoseStepCannotMoveEndsAtTheSpotItTested) {
  FILE_SYSTEM_SANDBOX sandbox;
  const float half = 2.0e9f;
  const VECTOR4 line[3] = {VECTOR4(-half, 0, 0), VECTOR4(0, 0, 0), VECTOR4(half, 0, 0)};
  logic.track.centre.ExtractPoints(line, 3);
  logic.track.centre.Smooth();
  ASSERT_GT(logic.TrackLength(), 1.0e9f);
  logic.start_parameter = 0.0f;
  logic.track_parameter = 0.5f;
  ASSERT_EQ(0.5f - 20.0f / logic.TrackLength(), 0.5f) << "the step does not move the parameter";
  TRACK_INFO spot;
  logic.QueryTrack(0.5f - 30.0f / logic.TrackLength(), spot);
  const VECTOR4 c = spot.centre;
  const VECTOR3 wall[] = {{c.x, c.y - 10, c.z - 10}, {c.x, c.y - 10, c.z + 10}, {c.x, c.y + 10, c.z + 10},
                          {c.x, c.y + 10, c.z - 10}};
  const MESH_SOURCE_POLYGON polygons[] = {{0, 1, 2, "FENCEGREEN"}, {0, 2, 3, "FENCEGREEN"}};
  MeshGeomBuilder builder;
  builder.AddPolygons("FENCE", MATRIX().Identity(), wall, 4, polygons, 2);
  builder.Save(logic.collision_mesh, logic.physics.GetGroundSpace(), "wall");
  VECTOR4 hit, normal;
  ASSERT_TRUE(logic.collision_mesh.RayCast(VECTOR4(c.x - 4, c.y + 1, c.z), VECTOR4(c.x + 4, c.y + 1, c.z), hit, normal))
      << "the spot is blocked";

  logic.Respawn(-30.0f);
  EXPECT_EQ(logic.fade_active, 1);
  EXPECT_EQ(logic.reset_pending, 1);
  EXPECT_EQ(logic.respawn_point.x, c.x);
  EXPECT_EQ(logic.respawn_point.z, c.z);
}

// The chase camera's place after the race's frames with the race paused (the
// rider stays put at the origin, the camera still moves): settled behind the
// rider heading 0, then `frames` frames after the rider turned to `yaw`.
// With a wall: a two-sided square of side 2 about `centre`, facing `facing`.
VECTOR4 CameraAfterTurn(float yaw, int frames, const VECTOR3* centre = nullptr, VECTOR3 facing = VECTOR3()) {
  FILE_SYSTEM_SANDBOX sandbox;  // the collision mesh writes its cache
  GameLogicRace logic(nullptr);
  if (centre) {
    facing.Normalize();
    VECTOR3 side = Cross(facing, VECTOR3(0, 1, 0));
    side.Normalize();
    const VECTOR3 up = Cross(side, facing);
    const VECTOR3 c = *centre;
    const VECTOR3 corners[] = {c - side - up, c + side - up, c + side + up, c - side + up};
    const MESH_SOURCE_POLYGON both_faces[] = {{0, 1, 2, "FENCEGREEN"}, {0, 2, 3, "FENCEGREEN"},
                                              {0, 2, 1, "FENCEGREEN"}, {0, 3, 2, "FENCEGREEN"}};
    MeshGeomBuilder builder;
    builder.AddPolygons("FENCE", MATRIX().Identity(), corners, 4, both_faces, 4);
    builder.Save(logic.collision_mesh, logic.physics.GetGroundSpace(), "wall");
  }
  logic.paused = 1;
  logic.player_position = VECTOR4(0, 0, 0, 1);
  logic.player_yaw = 0.0f;
  logic.camera_snap = 1;
  logic.Tick(0.04f);
  logic.Tick(0.04f);
  logic.player_yaw = yaw;
  for (int frame = 0; frame < frames; ++frame) logic.Tick(0.04f);
  HUD_MESSAGES::FreeAll();
  return logic.camera.placement.prs.position;
}

// The camera tests its sight line from one unit beyond the point it wants
// to stand at to the point it looks at, 1.5 above the rider. A wall on that
// line, between the two, at the camera's point or within the unit behind it,
// keeps the camera where it last saw the rider; a wall further behind, off
// the line or behind the rider lets it swing round.
struct SIGHT_CASE {
  const char* name;
  float beyond;  // how far past the camera's point the wall stands on the line (negative: nearer)
  float aside;   // how far off the line
  bool blocks;
};

TEST(CHASE_CAMERA_SIGHT, AWallOnTheSightLineOrJustBehindTheCameraHoldsItWhereItLastSawTheRider) {
  constexpr float kTurned = 1.2f;
  const VECTOR4 home = CameraAfterTurn(0.0f, 0);
  const VECTOR4 wanted = CameraAfterTurn(kTurned, 150);
  const VECTOR3 look(0.0f, 1.5f, 0.0f);
  VECTOR3 line = VECTOR3(wanted) - look;
  const float distance = line.Length();
  ASSERT_NEAR(distance, std::sqrt(5.0f * 5.0f + 1.2f * 1.2f), 1e-3f) << "5 behind, 2.7 up";
  line.Normalize();
  VECTOR3 off_line = Cross(line, VECTOR3(0, 1, 0));
  off_line.Normalize();

  const SIGHT_CASE cases[] = {
      {"halfway between", -distance / 2.0f, 0.0f, true},
      {"at the camera's point", 0.0f, 0.0f, true},
      {"half a unit behind the camera", 0.5f, 0.0f, true},
      {"nine tenths of a unit behind", 0.9f, 0.0f, true},
      {"a unit and a half behind", 1.5f, 0.0f, false},
      {"beside the camera", 0.0f, 1.5f, false},
      {"behind the rider", -distance - 1.0f, 0.0f, false},
  };
  for (const SIGHT_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const VECTOR3 centre = VECTOR3(wanted) + line * c.beyond + off_line * c.aside;
    const VECTOR4 camera = CameraAfterTurn(kTurned, 150, &centre, line);
    const VECTOR4& expected = c.blocks ? home : wanted;
    EXPECT_NEAR(camera.x, expected.x, 0.01f);
    EXPECT_NEAR(camera.y, expected.y, 0.01f);
    EXPECT_NEAR(camera.z, expected.z, 0.01f);
  }
}

TEST_F(RACE_LOGIC_FIXTURE, EndRaceSetsTheStatusAndTheStateForGood) {
  logic.state = RACE_STATE_RACING;
  logic.EndRace(RACE_STATUS_DISQUALIFIED);
  EXPECT_EQ(logic.GetState(), RACE_STATE_OVER);
  EXPECT_EQ(logic.GetResult()->status, RACE_STATUS_DISQUALIFIED);
  for (int i = 0; i < 10; ++i) logic.Tick(0.04f);
  EXPECT_EQ(logic.GetState(), RACE_STATE_OVER);
  EXPECT_NEAR(logic.time_since_finish, 0.4f, 1e-5f);
  EXPECT_NEAR(logic.after_finish_clock, -4.6f, 1e-5f);
}

TEST_F(RACE_LOGIC_FIXTURE, FlaresSortByTrackParameterWithAnExchangeSort) {
  const float parameters[] = {0.5f, 0.1f, 0.5f, 0.3f};
  for (int i = 0; i < 4; ++i) {
    GameLogic::flarePositions flare;
    flare.kind = i;  // marks the record
    flare.track_parameter = parameters[i];
    logic.flares.Add(flare);
  }
  logic.SortFlares(true);
  // Equal parameters are never swapped with each other directly, but an
  // exchange sort may still reorder them.
  const int ascending[] = {1, 3, 2, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(logic.flares[i].kind, ascending[i]) << i;
  logic.SortFlares(false);
  const int descending[] = {2, 0, 3, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(logic.flares[i].kind, descending[i]) << i;
}

// ---------------------------------------------------------------------------
// The race mode's HUD, against what it prints.

std::vector<HUD_PRINT> prints;
std::vector<std::string> print_texts;
void CaptureRacePrint(const HUD_PRINT& print) {
  prints.push_back(print);
  print_texts.emplace_back(print.text);
}

struct HUD_CAPTURE : RACE_LOGIC_FIXTURE {
  HUD_CAPTURE() {
    prints.clear();
    print_texts.clear();
    SetHudPrintCapture(CaptureRacePrint);
  }
  ~HUD_CAPTURE() override { SetHudPrintCapture(nullptr); }
};

TEST_F(HUD_CAPTURE, TheTimeShowsMinutesSecondsAndHundredths) {
  struct CASE {
    float seconds;
    const char* text;
  } cases[] = {
      {125.678f, ": 02:05:67"},
      {0.0f, ": 00:00:00"},
      {59.999f, ": 00:59:99"},
      {600.5f, ": 10:00:50"},
      // The last times before a whole minute are still in the minute before.
      {std::nextafter(60.0f, 0.0f), ": 00:59:99"},
      {std::nextafter(120.0f, 0.0f), ": 01:59:99"},
  };
  for (const CASE& c : cases) {
    print_texts.clear();
    logic.result.time = c.seconds;
    logic.DrawHud(VECTOR4(0, 0, 0, 1));
    ASSERT_EQ(print_texts.size(), 2u);
    EXPECT_EQ(print_texts[1], c.text) << c.seconds;
  }
}

TEST_F(HUD_CAPTURE, TheTimeIsTheRaceTimeWithThePenaltyAndFadesAfterTheFinish) {
  logic.result.time = 120.0f;
  logic.result.penalty_time = 5.678f;
  logic.DrawHud(VECTOR4(0, 0, 0, 1));
  ASSERT_EQ(prints.size(), 2u);
  EXPECT_EQ(print_texts[1], ": 02:05:67");
  for (const HUD_PRINT& print : prints) {
    EXPECT_EQ(print.y, 32.0f);
    EXPECT_EQ(print.layer, 13);
    EXPECT_EQ(print.flags, 1);
    EXPECT_EQ(print.colour, 0xFFC0C0FFu);
    EXPECT_EQ(print.scale_x, 0.7f);
    EXPECT_EQ(print.scale_y, 0.7f);
  }
  EXPECT_EQ(prints[0].x, 24.0f);
  EXPECT_EQ(prints[1].x, 96.0f);

  prints.clear();
  logic.time_since_finish = 1.0f;
  logic.DrawHud(VECTOR4(0, 0, 0, 1));
  ASSERT_EQ(prints.size(), 2u);
  EXPECT_EQ(prints[1].colour >> 24, 127u);

  prints.clear();
  logic.time_since_finish = 2.0f;
  logic.DrawHud(VECTOR4(0, 0, 0, 1));
  EXPECT_TRUE(prints.empty());
}

TEST_F(HUD_CAPTURE, MessagesDrawOnlyOnceTheirDelayIsOver) {
  HUD_MESSAGES::Add("STILL", 1.0f, 5, nullptr, 0xFF00FF00u, 100.0f, 50.0f);
  HUD_MESSAGES::AddMoving(HUD_MOVE().Text("LATER").From(0, 0).To(100, 100).Scales(1.0f, 3.0f)
                              .Delay(0.5f).MoveTime(1.0f).FinalTime(1.0f).Owner(6).Colour(0xFFFF0000u));
  HUD_MESSAGES::Draw();
  ASSERT_EQ(print_texts, std::vector<std::string>{"STILL"});
  EXPECT_EQ(prints[0].x, 100.0f);
  EXPECT_EQ(prints[0].y, 50.0f);
  EXPECT_EQ(prints[0].layer, 13);
  EXPECT_EQ(prints[0].flags, 21);
  EXPECT_EQ(prints[0].scale_x, 2.0f);
  EXPECT_EQ(prints[0].colour, 0xFF00FF00u);
  EXPECT_NE(prints[0].font, nullptr) << "no font given: the global font";
  HUD_MESSAGES::Update(0.5f);
  prints.clear();
  print_texts.clear();
  HUD_MESSAGES::Draw();
  EXPECT_EQ(print_texts, (std::vector<std::string>{"LATER", "STILL"}));
}

}  // namespace

namespace {

// The file-error screen stops the load's thread before it draws.
TEST(LOADING_THREAD_STOP, StopsTheRunningLoadsThreadOnlyUntilItFinishes) {
  LOADING_THREAD loading;
  loading.Launch();
  StopLoadingThread();
  EXPECT_FALSE(loading.started);
  EXPECT_EQ(loading.finished.load(), 1);
  StopLoadingThread();  // nothing runs any more: nothing to stop

  LOADING_THREAD finished_one;
  finished_one.Launch();
  finished_one.Finish();
  LOADING_THREAD later;
  later.Launch();
  StopLoadingThread();
  EXPECT_FALSE(later.started);
}

}  // namespace
