// Whole races, headless, in-process, on the generated data with the virtual
// clock and the recording fake device (whose log is emptied every frame): a driver holds accelerate and steers toward the centre line ahead
// (from the track query) on each race course of each title. The run must
// finish within a bound, the same run twice must be bit-identical, and the
// finish must reach the tables and the result screen as the game's race end
// says. A disqualified run enters nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "corvane/foundation/angles.h"
#include "corvane/foundation/matrix.h"
#include "tools/soak/centre_line_driver.h"
#include "game/game.h"
#include "game/game_logic.h"
#include "game/menus/menu.h"
#include "game/menus/result_menus.h"
#include "game/program_entry.h"
#include "game/title.h"
#include "pellorin/pellorin_title.h"
#include "platform/d3d8/fake_d3d8.h"
#include "corvane/render/video_card.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/fake_input.h"
#include "tests/support/virtual_clock.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLeftKey = 203, kRightKey = 205, kAccelerateKey = 30;
// A run that has not finished after this many frames (25 a second) fails.
constexpr int kFrameBound = 25 * 400;
constexpr const char* kDone = "RACE RUN DONE";

struct RUN_RESULT {
  int frames = 0;
  int32_t status = -1;
  float time = 0.0f;
  uint64_t path_hash = 1469598103934665603ull;  // of the player's position bits, frame by frame
  int32_t row = -2;
  SCORE_ENTRY entry{};
  bool result_menu = false;
  bool score_menu = false;
  float finish_parameter = 0.0f;
  std::string profile_name;
};

void HashFloat(uint64_t& hash, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (int b = 0; b < 4; ++b) {
    hash ^= (bits >> (8 * b)) & 0xFF;
    hash *= 1099511628211ull;
  }
}

void Steer(GameLogic& logic, BYTE* keys) {
  SteerTowardCentreLine(logic, keys, DRIVER_KEYS{kAccelerateKey, kLeftKey, kRightKey});
}

class RACE_RUN_TEST : public ::testing::TestWithParam<std::tuple<const TITLE_RECORD*, int>> {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    folder_ = fs::temp_directory_path() / ("race_run_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::copy(fs::path(FRONT_END_DATA_ROOT) / (Title() == &KaltaroTitle ? "kaltaro" : "pellorin"), folder_,
             fs::copy_options::recursive);
    fs::current_path(folder_);
    // A small window: clearing the fake device's frame is most of its work.
    std::ofstream(folder_ / FAKE_GRAPHICS::SettingsFileName())
        << FAKE_GRAPHICS::CardSection(0, "Active=1\nFullScreen=0\nWidth=640\nHeight=480\n");
    d3d8::SetDirect3DCreate8Override(
        [](UINT) -> IDirect3D8* { return d3d8::CreateFakeDirect3D8({d3d8::FakeAdapter()}); });
  }
  void TearDown() override {
    d3d8::SetDirect3DCreate8Override(nullptr);
    fs::current_path(previous_);
    fs::remove_all(folder_);
    SelectTitle(KaltaroTitle);
  }
  const TITLE_RECORD* Title() const { return std::get<0>(GetParam()); }
  int Course() const { return std::get<1>(GetParam()); }

  // One race from the level request to the frame after the finish;
  // `disqualify_at` ends the race with status 1 at that frame of racing.
  RUN_RESULT Run(int disqualify_at = -1) {
    VirtualClockScope clock;
    FakeInputBackend input;
    const int keyboard = input.AddKeyboard();
    RUN_RESULT out;
    const int course = Course();
    int racing_frames = 0;
    float over_since = -1.0f;
    auto hook = [&](Game& game, int frame) {
      out.frames = frame;
      for (VIDEO_CARD* card : VideoCards) {
        if (card && card->device) d3d8::AsFakeDevice(card->device)->ClearCalls();
      }
      if (frame == 0) {
        *game.GetRaceSetup() = RACE_SETUP{0, CurrentTitle().sport, 0, course};
        char name[32];
        std::snprintf(name, sizeof name, "levels\\level%dsp", course + 1);
        game.RequestLevel(name, course);
        return;
      }
      if (frame > kFrameBound) throw "race run over its bound";
      GameLogic* logic = game.GetLogic();
      if (!logic) return;
      BYTE* keys = input.device(keyboard).keys;
      if (logic->GetState() != RACE_STATE_OVER) {
        HashFloat(out.path_hash, logic->player_position.x);
        HashFloat(out.path_hash, logic->player_position.y);
        HashFloat(out.path_hash, logic->player_position.z);
        Steer(*logic, keys);
        if (logic->GetState() == RACE_STATE_RACING && ++racing_frames == disqualify_at) logic->EndRace(1);
        return;
      }
      // Over: the race end has run in the frame that turned it.
      if (over_since < 0.0f) {
        std::memset(keys, 0, 256);
        over_since = logic->time_since_finish;
        out.status = game.GetRaceResult()->status;
        out.time = game.GetRaceResult()->time;
        out.finish_parameter = logic->track_parameter;
        PLAYER_PROFILE* profile = game.GetProfile();
        out.row = profile->last_row;
        out.profile_name = profile->name;
        if (out.row >= 0) out.entry = profile->GetTable(CurrentTitle().sport, 0, course)[out.row];
        MENU* top = game.GetMenus()->Top();
        out.result_menu = dynamic_cast<RESULT_MENU*>(top) != nullptr;
        out.score_menu = dynamic_cast<SCORE_MENU*>(top) != nullptr;
        return;
      }
      if (logic->time_since_finish > 1.0f) throw kDone;
    };
    const int exit_code = RunProgram(*Title(), std::ref(hook));
    EXPECT_STREQ(LastExitText(), kDone);
    EXPECT_EQ(exit_code, 1);
    return out;
  }

  fs::path previous_, folder_;
};

TEST_P(RACE_RUN_TEST, TheDriverFinishesTheSameRunTwiceAndItEntersTheTable) {
  const RUN_RESULT first = Run();
  ASSERT_EQ(first.status, 3) << "frames " << first.frames;
  RecordProperty("race_time", std::to_string(first.time));
  RecordProperty("frames", first.frames);
  EXPECT_GE(first.finish_parameter, 0.99999f);
  EXPECT_GT(first.time, 20.0f);
  EXPECT_LT(first.time, 390.0f);
  EXPECT_TRUE(first.result_menu);
  // The run enters the table above the first row it beats.
  if (first.row >= 0) {
    EXPECT_EQ(first.entry.time, first.time);
    EXPECT_EQ(first.entry.score, 0);
    EXPECT_EQ(std::string(first.entry.name), first.profile_name);
  }

  const RUN_RESULT second = Run();
  EXPECT_EQ(second.frames, first.frames);
  EXPECT_EQ(std::memcmp(&second.time, &first.time, 4), 0);
  EXPECT_EQ(second.path_hash, first.path_hash);
  EXPECT_EQ(second.row, first.row);
}

// Under the sanitizers a run costs some ten times as much: there the first
// course of each title stands for the three (the plain build runs them all).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kCoursesRun = 1;
#else
constexpr int kCoursesRun = 3;
#endif

INSTANTIATE_TEST_SUITE_P(EveryRaceCourse, RACE_RUN_TEST,
                         ::testing::Combine(::testing::Values(&KaltaroTitle, &PellorinTitle),
                                            ::testing::Range(0, kCoursesRun)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)->name) + "_course" +
                                  std::to_string(std::get<1>(info.param) + 1);
                         });

class RACE_DISQUALIFIED_TEST : public RACE_RUN_TEST {};

TEST_P(RACE_DISQUALIFIED_TEST, ADisqualifiedRunEntersNothingAndShowsTheScores) {
  const RUN_RESULT run = Run(50);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.row, -1);
  EXPECT_TRUE(run.score_menu);
  // The hook sees the first racing frame before any race time is counted.
  EXPECT_NEAR(run.time, 49 / 25.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(FirstCourse, RACE_DISQUALIFIED_TEST,
                         ::testing::Values(std::make_tuple(&KaltaroTitle, 0)),
                         [](const auto&) { return std::string("Kaltaro"); });

}  // namespace

// A level whose model bank is not one: the load ends in the fatal error,
// which unwinds past the loading thread (stopped and joined on the way) and
// the half-built race to the program's exit.
TEST(RACE_LOAD_FAILURE, AFatalErrorDuringTheLoadStopsTheLoadingThreadAndEndsTheProgram) {
  const fs::path previous = fs::current_path();
  const fs::path folder = fs::temp_directory_path() / ("race_fail_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::copy(fs::path(FRONT_END_DATA_ROOT) / "kaltaro", folder, fs::copy_options::recursive);
  {
    std::ofstream broken(folder / "levels" / "level1sp.3df", std::ios::binary | std::ios::trunc);
    broken << "not a model bank, only some bytes of text that run on for a while";
  }
  fs::current_path(folder);
  d3d8::SetDirect3DCreate8Override(
      [](UINT) -> IDirect3D8* { return d3d8::CreateFakeDirect3D8({d3d8::FakeAdapter()}); });
  VirtualClockScope clock;
  FakeInputBackend input;
  input.AddKeyboard();
  bool started = false;
  const int exit_code = RunProgram(KaltaroTitle, [&](Game& game, int frame) {
    if (frame > 100) throw "the load did not fail";
    if (frame != 0) return;
    *game.GetRaceSetup() = RACE_SETUP{0, 0, 0, 0};
    game.RequestLevel("levels\\level1sp", 0);
    started = true;
  });
  d3d8::SetDirect3DCreate8Override(nullptr);
  fs::current_path(previous);
  fs::remove_all(folder);
  EXPECT_TRUE(started);
  EXPECT_EQ(exit_code, 1);
  EXPECT_NE(std::string(LastExitText()).find("level1sp"), std::string::npos) << LastExitText();
}
