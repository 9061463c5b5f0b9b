// A career step of each program end to end, in-process, on the generated
// data with a scripted keyboard, the virtual clock and the recording fake
// device: fresh start, a new career, a race on the first course driven to
// the finish (accelerate held, steering toward the centre line), its result,
// score and table screens, back to the course menu, a slalom on the first
// course disqualified at the fifth fault, a token dash on the first course
// driven to the finish, then options → save and quit through the main menu.
// The first course's tables are set within the driver's reach, so that its
// finished runs take a row, a medal and the next course.
// The save file and the settings file are checked, and a second run in the
// same folder continues the saved career.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "corvane/foundation/error.h"
#include "corvane/foundation/matrix.h"
#include "corvane/foundation/save_system.h"
#include "corvane/render/video_card.h"
#include "kaltaro/kaltaro_title.h"
#include "tools/soak/centre_line_driver.h"
#include "game/game.h"
#include "game/race/game_logic.h"
#include "game/race/game_logic_slalom.h"
#include "game/career/game_save.h"
#include "game/menus/main_menus.h"
#include "game/menus/medal_menus.h"
#include "game/menus/menu.h"
#include "game/menus/menu_text.h"
#include "game/menus/pause_menus.h"
#include "game/menus/result_menus.h"
#include "game/menus/startup_menus.h"
#include "game/program_entry.h"
#include "game/title.h"
#include "pellorin/pellorin_title.h"
#include "platform/d3d8/fake_d3d8.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/fake_input.h"
#include "tests/support/menu_script.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/title_data_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCareerAccelerateKey = DIK_A;
// Three courses at 25 frames a second, each well under 400 s, and the menus.
constexpr int kCareerFrameBound = 25 * 1500;

std::set<std::string>* career_texts = nullptr;
void CaptureCareerText(const char* text) {
  if (career_texts) career_texts->insert(text);
}

void SteerCareerPlayer(GameLogic& logic, BYTE* keys) {
  SteerTowardCentreLine(logic, keys, DRIVER_KEYS{kCareerAccelerateKey, DIK_LEFT, DIK_RIGHT});
}

// Straight through the poles of the next five gates: the fifth fault
// disqualifies.
void MissFiveGates(GameLogicSlalom& slalom) {
  for (int i = 0; i < 5 && slalom.next_gate < slalom.gates.Count(); ++i) {
    const GameLogicSlalom::Gate& gate = slalom.gates[slalom.next_gate];
    slalom.player_position = gate.position;
    slalom.TestGate(gate);
    ++slalom.next_gate;
  }
}

// One menu step: once `ready`, press `key` (two frames held, two released).
// With `until`, the key is pressed again and again until `until` holds.
struct CAREER_STEP {
  std::function<bool(Game&)> ready;
  int key;
  std::function<bool(Game&)> until = nullptr;
};

// What one finished course left behind, taken in the frame its race ended.
struct COURSE_RUN {
  int32_t mode = -1;
  int32_t status = -1;
  float time = 0.0f;
  int32_t tokens = 0, bonus = 0, faults = 0;
  int32_t row = -2;
  std::string level;
};

// Drives the program: the menu steps between races, the player during a
// race, and the screens after each race (result, score, medal pages) back
// to the course menu.
class CAREER_DRIVER {
 public:
  CAREER_DRIVER(FakeInputBackend& input, int keyboard, std::vector<CAREER_STEP> steps)
      : input_(input), keyboard_(keyboard), steps_(std::move(steps)) {}

  void operator()(Game& game, int frame) {
    if (frame > kCareerFrameBound) {
      stall_report_ = Describe(game);
      throw stall_report_.c_str();
    }
    for (VIDEO_CARD* card : VideoCards) {
      if (card && card->device) d3d8::AsFakeDevice(card->device)->ClearCalls();
    }
    BYTE* keys = input_.device(keyboard_).keys;
    if (phase_ > 0) {
      if (--phase_ == 2) keys[held_] = 0;
      return;
    }
    if (GameLogic* logic = game.GetLogic()) {
      if (Race(game, *logic, keys)) return;
      AfterRace(game);
      return;
    }
    // No race loaded: the next race that ends is a new one, even when its
    // logic happens to be built where the last one lay.
    end_recorded_ = false;
    if (next_ >= steps_.size()) return;
    const CAREER_STEP& step = steps_[next_];
    if (step.until && step.until(game)) {
      ++next_;
      return;
    }
    if (!step.ready(game)) return;
    if (!step.until) ++next_;
    Press(step.key);
  }

  size_t StepsDone() const { return next_; }
  int RacesFinished() const { return int(runs.size()); }
  std::vector<COURSE_RUN> runs;
  std::set<std::string> screens;  // the post-race screens seen

 private:
  void Press(int key) {
    held_ = key;
    input_.device(keyboard_).keys[key] = 0x80;
    phase_ = 4;
  }

  // Where the script stood when it stalled: its step, the races run, the
  // menu on top and its transition, the race's state.
  std::string Describe(Game& game) const {
    std::string text = "career script stalled at step " + std::to_string(next_) + " of " +
                       std::to_string(steps_.size()) + " after " + std::to_string(runs.size()) + " races";
    if (MENU_CONTROLLER* menus = game.GetMenus()) {
      MENU* top = menus->Top();
      text += std::string(", top menu ") + (top ? typeid(*top).name() : "none") + ", transition " +
              std::to_string(int(menus->transition_kind)) + (menus->outgoing ? " with an outgoing menu" : "");
    }
    if (GameLogic* logic = game.GetLogic()) text += ", race state " + std::to_string(int(logic->GetState()));
    return text;
  }

  // True while the race runs (the player driven); false once it is over.
  bool Race(Game& game, GameLogic& logic, BYTE* keys) {
    if (logic.GetState() != RACE_STATE_OVER) {
      if (auto* slalom = dynamic_cast<GameLogicSlalom*>(&logic)) {
        if (!faulted_ && slalom->GetState() == RACE_STATE_RACING && slalom->result.time > 1.0f) {
          MissFiveGates(*slalom);
          faulted_ = true;
        }
        keys[kCareerAccelerateKey] = 0x80;
        return true;
      }
      SteerCareerPlayer(logic, keys);
      return true;
    }
    if (!end_recorded_) {
      // The race end ran in the frame that turned it over.
      end_recorded_ = true;
      std::memset(keys, 0, 256);
      COURSE_RUN run;
      run.mode = game.GetRaceSetup()->mode;
      run.status = game.GetRaceResult()->status;
      run.time = game.GetRaceResult()->time;
      run.tokens = game.GetRaceResult()->tokens;
      run.bonus = game.GetRaceResult()->bonus_points;
      run.faults = game.GetRaceResult()->faults;
      run.row = game.GetProfile()->last_row;
      run.level = game.LastLevelName();
      runs.push_back(run);
    }
    return false;
  }

  // Result (once counted up), score (once revealed), medal pages: Return.
  void AfterRace(Game& game) {
    if (RESULT_MENU* result = TopMenu<RESULT_MENU>(game)) {
      screens.insert("result");
      if (result->timer >= RESULT_MENU::kCountDone) Press(DIK_RETURN);
    } else if (SCORE_MENU* score = TopMenu<SCORE_MENU>(game)) {
      screens.insert("score");
      if (score->timer > score->RevealEnd() + 0.2f) Press(DIK_RETURN);
    } else if (MEDAL_MENU* medal = TopMenu<MEDAL_MENU>(game)) {
      screens.insert("medal");
      if (medal->time > 0.5f) Press(DIK_RETURN);
    }
  }

  FakeInputBackend& input_;
  int keyboard_;
  std::vector<CAREER_STEP> steps_;
  size_t next_ = 0;
  int phase_ = 0;
  int held_ = 0;
  bool faulted_ = false;
  bool end_recorded_ = false;  // the loaded race's end is in `runs`
  std::string stall_report_;
};

class FRONT_END_CAREER_TEST : public ::testing::TestWithParam<const GAME_TITLE*> {
 protected:
  void SetUp() override {
    data_.emplace(FRONT_END_DATA_ROOT, (GetParam() == &KaltaroTitle ? "kaltaro" : "pellorin"), "career_game_");
    folder_ = data_->path();
    FAKE_GRAPHICS::UseSmallWindowIn(folder_);
    SavePending = 0;
  }
  void TearDown() override {
    SetMenuTextCapture(nullptr);
    career_texts = nullptr;
    d3d8::SetDirect3DCreate8Override(nullptr);
    data_.reset();
    SelectTitle(KaltaroTitle);
  }

  // The save files the program wrote (the checksum and the record).
  std::vector<fs::path> SaveFiles() const {
    std::vector<fs::path> saves;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      if (entry.is_regular_file() && entry.file_size() == 4 + sizeof(GAME_SAVE)) saves.push_back(entry.path());
    }
    return saves;
  }

  std::optional<TITLE_DATA_FOLDER> data_;
  fs::path folder_;  // the data folder, current during the test
};

// The default tables are beyond a driver that only follows the centre line:
// the first course's race and token dash tables are set within its reach,
// so that its runs take row 0, win the course and open the next one.
void EaseFirstCourseTables(PLAYER_PROFILE& profile, int sport) {
  SCORE_ENTRY* race = profile.GetTable(sport, MODE_RACE, 0);
  SCORE_ENTRY* dash = profile.GetTable(sport, MODE_TOKEN_DASH, 0);
  for (int r = 0; r < kTableRows; ++r) {
    race[r].time = 900.0f + 10.0f * float(r);
    dash[r].score = 60 - 10 * r;
  }
}

// Picks an item of a list or pick menu by pressing `key` until it is selected.
template <typename T>
CAREER_STEP Pick(int32_t item, int key) {
  return CAREER_STEP{TopIs<T>, key, [item](Game& g) { return TopIs<T>(g) && TopMenu<T>(g)->selected == item; }};
}

TEST_P(FRONT_END_CAREER_TEST, RaceSlalomAndTokenDashSavedAndContinued) {
  const GAME_TITLE& title = *GetParam();
  const int s = title.sport;
  VirtualClockScope clock;
  FakeInputBackend input;
  const int keyboard = input.AddKeyboard();
  std::set<std::string> texts;
  career_texts = &texts;
  SetMenuTextCapture(CaptureCareerText);

  // The course menu with no race loaded, after `races` races.
  CAREER_DRIVER* driver = nullptr;
  auto at_courses_after = [&driver](int races) -> std::function<bool(Game&)> {
    return [&driver, races](Game& g) {
      return TopIs<LEVEL_MENU>(g) && !g.GetLogic() && driver->RacesFinished() == races;
    };
  };
  // The mode menu lists slalom, token dash, race.
  std::vector<CAREER_STEP> steps = {
      {TopIs<MAIN_MENU>, DIK_RETURN},  // new game
      {TopIs<NAME_MENU>, DIK_A},
      {TopIs<NAME_MENU>, DIK_B},
      {TopIs<NAME_MENU>, DIK_RETURN},
      {TopIs<CHARACTER_MENU>, DIK_RETURN},
      Pick<MODE_MENU>(2, DIK_RIGHT),
      {TopIs<MODE_MENU>, DIK_RETURN},
      {at_courses_after(0), DIK_RETURN},  // race, course 1
      {at_courses_after(1), DIK_ESCAPE},
      Pick<MODE_MENU>(0, DIK_LEFT),
      {TopIs<MODE_MENU>, DIK_RETURN},
      {at_courses_after(1), DIK_RETURN},  // slalom, course 1
      {at_courses_after(2), DIK_ESCAPE},
      Pick<MODE_MENU>(1, DIK_RIGHT),
      {TopIs<MODE_MENU>, DIK_RETURN},
      {at_courses_after(2), DIK_RETURN},  // token dash, course 1
      {at_courses_after(3), DIK_ESCAPE},
      {TopIs<MODE_MENU>, DIK_ESCAPE},
      Pick<MAIN_MENU>(MAIN_MENU::ITEM_OPTIONS, DIK_DOWN),
      {TopIs<MAIN_MENU>, DIK_RETURN},
      Pick<OPTIONS_MENU>(OPTIONS_MENU::ITEM_SAVE, DIK_DOWN),
      {TopIs<OPTIONS_MENU>, DIK_RETURN},
      Pick<MAIN_MENU>(MAIN_MENU::ITEM_QUIT, DIK_DOWN),
      {TopIs<MAIN_MENU>, DIK_RETURN},
  };
  CAREER_DRIVER run(input, keyboard, steps);
  driver = &run;
  PLAYER_PROFILE played;
  bool tables_eased = false;
  auto hook = [&](Game& game, int frame) {
    if (!tables_eased && TopIs<CHARACTER_MENU>(game)) {
      EaseFirstCourseTables(*game.GetProfile(), s);
      tables_eased = true;
    }
    run(game, frame);
    std::memcpy(static_cast<void*>(&played), game.GetProfile(), sizeof played);
  };
  const int result = RunProgram(title, std::ref(hook));
  ASSERT_EQ(result, 0) << LastExitText();
  EXPECT_EQ(run.StepsDone(), steps.size());

  // The three courses, in order, each from the first course's level file.
  ASSERT_EQ(run.runs.size(), 3u);
  const COURSE_RUN& race = run.runs[0];
  const COURSE_RUN& slalom = run.runs[1];
  const COURSE_RUN& dash = run.runs[2];
  EXPECT_EQ(race.mode, MODE_RACE);
  EXPECT_EQ(race.level, "levels\\level1sp");
  EXPECT_EQ(race.status, RACE_STATUS_FINISHED);
  EXPECT_GT(race.time, 20.0f);
  EXPECT_EQ(slalom.mode, MODE_SLALOM);
  EXPECT_EQ(slalom.level, "levels\\level1sl");
  EXPECT_EQ(slalom.status, RACE_STATUS_DISQUALIFIED) << "disqualified";
  EXPECT_EQ(slalom.faults, 5);
  EXPECT_EQ(slalom.row, -1) << "a disqualified run enters no table";
  EXPECT_EQ(dash.mode, MODE_TOKEN_DASH);
  EXPECT_EQ(dash.level, "levels\\level1to");
  EXPECT_EQ(dash.status, RACE_STATUS_FINISHED);
  EXPECT_EQ(race.row, 0);
  EXPECT_EQ(dash.row, 0);
  RecordProperty("race_time", std::to_string(race.time));
  RecordProperty("dash_score", 25 * dash.tokens + dash.bonus);

  // The screens after the races and the texts they drew.
  for (const char* screen : {"result", "score", "medal"}) EXPECT_TRUE(run.screens.count(screen)) << screen;
  for (const char* text : {"Results", "Results Table", "Place", "Name"}) EXPECT_TRUE(texts.count(text)) << text;
  // The score screen lists the career's name on the row a run took.
  EXPECT_TRUE(texts.count("AB"));
  RecordProperty("race_row", race.row);
  RecordProperty("dash_row", dash.row);

  // The save file: checksum, then the record, which holds the career as the
  // game had it when it quit.
  const std::vector<fs::path> saves = SaveFiles();
  ASSERT_EQ(saves.size(), 1u);
  const std::string bytes = ReadWrittenFile(saves[0]);
  uint32_t checksum = 0;
  std::memcpy(&checksum, bytes.data(), 4);
  EXPECT_EQ(checksum, SaveChecksum(bytes.data() + 4, sizeof(GAME_SAVE)));
  GAME_SAVE record;
  std::memcpy(static_cast<void*>(&record), bytes.data() + 4, sizeof record);
  EXPECT_EQ(record.version, GAME_SAVE::kVersion);
  EXPECT_STREQ(record.profile.name, "AB");
  EXPECT_EQ(record.profile.has_profile, 1);
  EXPECT_EQ(std::memcmp(&record.profile.tables, &played.tables, sizeof played.tables), 0);
  EXPECT_EQ(std::memcmp(&record.profile.progress, &played.progress, sizeof played.progress), 0);
  EXPECT_EQ(std::memcmp(&record.profile.won, &played.won, sizeof played.won), 0);
  // Each finished run took row 0 of its own table under the career's name,
  // the rows below moved down one; no slalom table carries the name.
  struct ROW_CASE {
    const COURSE_RUN* run;
    bool by_score;
  } rows[] = {{&race, false}, {&dash, true}};
  for (const ROW_CASE& c : rows) {
    const SCORE_ENTRY* table = record.profile.tables[s][c.run->mode][0];
    EXPECT_STREQ(table[0].name, "AB") << "mode " << c.run->mode;
    EXPECT_STRNE(table[1].name, "AB") << "mode " << c.run->mode;
    if (c.by_score) {
      EXPECT_EQ(table[0].score, 25 * c.run->tokens + c.run->bonus);
      EXPECT_EQ(table[1].score, 60);
    } else {
      EXPECT_EQ(table[0].time, c.run->time);
      EXPECT_EQ(table[1].time, 900.0f);
    }
    for (int course = 1; course < kCourses; ++course) {
      EXPECT_STRNE(record.profile.tables[s][c.run->mode][course][0].name, "AB") << "course " << course + 1;
    }
  }
  for (int m = 0; m < kModes; ++m) {
    for (int r = 0; r < kTableRows; ++r) EXPECT_STRNE(record.profile.tables[1 - s][m][0][r].name, "AB");
  }
  for (int r = 0; r < kTableRows; ++r) EXPECT_STRNE(record.profile.tables[s][MODE_SLALOM][0][r].name, "AB");
  // The won courses, and the next course opened in race and token dash only.
  struct PROGRESS_CASE {
    int32_t mode, won, progress;
  } progress[] = {{MODE_RACE, 1, 1}, {MODE_TOKEN_DASH, 1, 1}, {MODE_SLALOM, 0, 0}};
  for (const PROGRESS_CASE& c : progress) {
    EXPECT_EQ(record.profile.won[s][c.mode][0], c.won) << "mode " << c.mode;
    EXPECT_EQ(record.profile.won[s][c.mode][1], 0) << "mode " << c.mode;
    EXPECT_EQ(record.profile.progress[s][c.mode], c.progress) << "mode " << c.mode;
    EXPECT_EQ(record.profile.progress[1 - s][c.mode], 0) << "mode " << c.mode;
  }

  // The settings file, named after the program, keeps the video card section.
  const std::string settings = ReadWrittenFile(folder_ / FAKE_GRAPHICS::SettingsFileName());
  EXPECT_NE(settings.find("[Video Card (Adapter 0)]"), std::string::npos) << settings;
  EXPECT_NE(settings.find("Width=640"), std::string::npos) << settings;

  // A second run in the same folder: the career is back and continues from
  // the main menu's first item.
  PLAYER_PROFILE continued;
  bool continue_enabled = false, character_menu = false;
  auto restart = [&](Game& game, int frame) {
    if (frame > 2000) throw "the restart stalled";
    MAIN_MENU* main = TopMenu<MAIN_MENU>(game);
    if (!character_menu && main) {
      continue_enabled = main->IsItemEnabled(MAIN_MENU::ITEM_CONTINUE) && main->selected == MAIN_MENU::ITEM_CONTINUE;
      std::memcpy(static_cast<void*>(&continued), game.GetProfile(), sizeof continued);
      input.device(keyboard).keys[DIK_RETURN] = 0x80;
      return;
    }
    input.device(keyboard).keys[DIK_RETURN] = 0;
    if (TopIs<CHARACTER_MENU>(game)) {
      character_menu = true;
      Error("%s", "");
    }
  };
  ASSERT_EQ(RunProgram(title, std::ref(restart)), 0) << LastExitText();
  EXPECT_TRUE(continue_enabled);
  EXPECT_TRUE(character_menu) << "continue leads to the character menu";
  EXPECT_STREQ(continued.name, "AB");
  EXPECT_EQ(continued.has_profile, 1);
  EXPECT_EQ(std::memcmp(&continued.tables, &played.tables, sizeof played.tables), 0);
  EXPECT_EQ(std::memcmp(&continued.progress, &played.progress, sizeof played.progress), 0);
  EXPECT_EQ(std::memcmp(&continued.won, &played.won, sizeof played.won), 0);
}

// Under the sanitizers a career costs some ten times as much: there the first
// title's stands for both (the plain build runs both).
#if defined(__SANITIZE_ADDRESS__)
INSTANTIATE_TEST_SUITE_P(BothTitles, FRONT_END_CAREER_TEST, ::testing::Values(&KaltaroTitle),
                         [](const auto& info) { return std::string(info.param->name); });
#else
INSTANTIATE_TEST_SUITE_P(BothTitles, FRONT_END_CAREER_TEST, ::testing::Values(&KaltaroTitle, &PellorinTitle),
                         [](const auto& info) { return std::string(info.param->name); });
#endif

}  // namespace
