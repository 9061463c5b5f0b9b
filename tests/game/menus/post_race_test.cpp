// The screens after a race, run in-process on the generated data with a
// scripted keyboard and the virtual clock: result, score, medal, win screen
// with fireworks and credits after a race whose end the test sets up
// directly (the run entered as the game enters it), the tables browsed from
// the main menu, and the credits from the options menu. Checked: the texts
// drawn, the menus' state on the way and the save file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/foundation/error.h"
#include "corvane/render/video_card.h"
#include "corvane/foundation/save_system.h"
#include "game/game.h"
#include "game/career/game_save.h"
#include "game/game_action.h"
#include "game/menus/main_menus.h"
#include "game/menus/medal_menus.h"
#include "game/menus/menu.h"
#include "game/menus/menu_text.h"
#include "game/menus/pause_menus.h"
#include "game/menus/result_menus.h"
#include "game/program_entry.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "tests/support/back_buffer.h"
#include "tests/support/fake_input.h"
#include "tests/support/menu_script.h"
#include "tests/support/string_table_writer.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/title_data_folder.h"

namespace fs = std::filesystem;

namespace {

// ---- Texts and time formats

// Table texts take one text argument; whatever else they hold is text.
TEST(RESULT_TEXTS, TableTextsFillOneArgumentAndKeepEveryOtherPercent) {
  struct CASE {
    const char* text;
    const char* filled;
  } cases[] = {
      {"Race rank: %s", "Race rank: Expert"},
      {"%s", "Expert"},
      {"No argument", "No argument"},
      {"%s and %s", "Expert and %s"},
      {"%d%% %n %s %x", "%d%% %n Expert %x"},
      {"100%", "100%"},
      {"", ""},
  };
  for (const CASE& c : cases) {
    char out[64];
    FillTextArgument(c.text, "Expert", out, sizeof out);
    EXPECT_STREQ(out, c.filled) << c.text;
  }
  char small[8];
  FillTextArgument("Race rank: %s", "Expert", small, sizeof small);
  EXPECT_STREQ(small, "Race ra");
}

TEST(CREDITS_TABLE, SectionsOfEachTitle) {
  struct CASE {
    const GAME_TITLE* title;
    int entries;
  } cases[] = {{&KaltaroTitle, 27}, {&PellorinTitle, 25}};
  for (const CASE& c : cases) {
    SelectTitle(*c.title);
    CREDIT_ENTRY entries[CREDITS_MENU::kMaxEntries];
    const int count = CREDITS_MENU::BuildTable(entries, CREDITS_MENU::kMaxEntries);
    ASSERT_EQ(count, c.entries) << c.title->name;
    EXPECT_TRUE(entries[0].heading);
    EXPECT_STREQ(entries[0].text, "Executive Producer");
    EXPECT_FALSE(entries[count - 1].heading);
    EXPECT_STRNE(entries[count - 1].text, "") << "no blank line after the last section";
    int headings = 0, blanks = 0;
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(entries[i].colour, 0xFFFFFFFFu);
      headings += entries[i].heading;
      blanks += !entries[i].heading && entries[i].text[0] == 0 ? 1 : 0;
    }
    EXPECT_EQ(headings, 7);
    EXPECT_EQ(blanks, 6);
  }
  SelectTitle(KaltaroTitle);
}

TEST(CREDITS_TABLE, LinesFadeInAtTheBottomAndOutAtTheTop) {
  struct CASE {
    float y;
    int alpha;
  } cases[] = {{60, 0}, {74, 0}, {100, 103}, {138, 255}, {300, 255}, {359, 255}, {391, 127}, {423, 0}, {500, 0}};
  for (const CASE& c : cases) EXPECT_EQ(int(255.0f * CREDITS_MENU::BandAlpha(c.y)), c.alpha) << c.y;
}

// ---- Scripted runs

// The texts drawn, each with the frame it first appeared in.
std::map<std::string, int>* post_race_texts = nullptr;
int current_frame = 0;
void CapturePostRaceText(const char* text) {
  if (post_race_texts) post_race_texts->emplace(text, current_frame);
}

// One step of a script: once ready, either press a key (two frames held,
// two released) or act on the game directly.
struct STEP {
  std::function<bool(Game&)> ready;
  int key = 0;
  std::function<void(Game&)> act = nullptr;
};

class SCRIPT {
 public:
  SCRIPT(FakeInputBackend& input, int keyboard, std::vector<STEP> steps)
      : input_(input), keyboard_(keyboard), steps_(std::move(steps)) {}

  void operator()(Game& game, int frame) {
    current_frame = frame;
    if (frame > 30000) throw "post-race script stalled";
    if (observer) observer(game);
    auto& keys = input_.device(keyboard_).keys;
    if (phase_ > 0) {
      if (--phase_ == 2) keys[held_] = 0;
      return;
    }
    if (next_ >= steps_.size() || !steps_[next_].ready(game)) return;
    const STEP& step = steps_[next_++];
    if (step.act) {
      step.act(game);
      return;
    }
    held_ = step.key;
    keys[held_] = 0x80;
    phase_ = 4;
  }

  size_t StepsDone() const { return next_; }
  std::function<void(Game&)> observer;

 private:
  FakeInputBackend& input_;
  int keyboard_;
  std::vector<STEP> steps_;
  size_t next_ = 0;
  int phase_ = 0;
  int held_ = 0;
};

STEP Press(std::function<bool(Game&)> ready, int key) { return STEP{std::move(ready), key, nullptr}; }
STEP Act(std::function<bool(Game&)> ready, std::function<void(Game&)> act) {
  return STEP{std::move(ready), 0, std::move(act)};
}

[[noreturn]] void QuitProgram(Game&) { Error("%s", ""); }

std::function<bool(Game&)> page_is(int page) {
  return [page](Game& g) { return TopIs<MEDAL_MENU>(g) && TopMenu<MEDAL_MENU>(g)->page == page; };
}

// A career under the name "AB", as the name entry leaves it.
void StartCareer(Game& game) {
  PLAYER_PROFILE& profile = *game.GetProfile();
  std::strcpy(profile.name, "AB");
  profile.has_profile = 1;
}

// The end of a race as the game handles it: the run entered in its table,
// the career updated, and the result screen (finished) or the score screen
// (any other status) pushed over the race.
void FinishRace(Game& game, const RACE_SETUP& setup, const RACE_RESULT& result) {
  *game.GetRaceSetup() = setup;
  *game.GetRaceResult() = result;
  PLAYER_PROFILE& profile = *game.GetProfile();
  profile.last_row = -1;
  if (result.status == RACE_STATUS_FINISHED) {
    const float time = setup.mode == MODE_SLALOM ? result.time + result.penalty_time : result.time;
    const int32_t score = setup.mode == MODE_TOKEN_DASH ? 25 * result.tokens + result.bonus_points : 0;
    profile.EnterRun(setup, setup.mode == MODE_TOKEN_DASH ? 0.0f : time, score);
  }
  profile.RecordResult(setup);
  profile.UpdateWinCount(setup);
  MENU_CONTROLLER& menus = *game.GetMenus();
  MENU* first = result.status == RACE_STATUS_FINISHED ? static_cast<MENU*>(new RESULT_MENU)
                                                      : new SCORE_MENU(SCORE_AFTER_RACE);
  menus.Push(first, TRANSITION_MENU_CROSS_FADE);
  menus.transition_progress = 1.0f;
}

// The frame the game draws now, read back from the first card's back buffer
// (before it is presented): A8R8G8B8 pixels, row by row.
struct FRAME {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(float x, float y) const {  // in interface units
    const uint32_t px = uint32_t(x * float(width) / 640.0f), py = uint32_t(y * float(height) / 480.0f);
    return px < width && py < height ? pixels[size_t(py) * width + px] : 0;
  }
};

FRAME ReadBackFrame() {
  BACK_BUFFER_PIXELS read = ReadBackBuffer(VideoCards[0] ? VideoCards[0]->device : nullptr);
  FRAME frame{read.width, read.height, std::move(read.pixels)};
  for (uint32_t& pixel : frame.pixels) pixel |= 0xFF000000u;
  return frame;
}

FRAME DrawFrame(Game& game) {
  game.Draw();
  return ReadBackFrame();
}

// Pixels of the gold medal (bright, more red than blue) in the middle of the
// medal screen, below the place text.
int CountMedalPixels(const FRAME& frame) {
  int count = 0;
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      const float ux = float(x) * 640.0f / float(frame.width), uy = float(y) * 480.0f / float(frame.height);
      if (ux < 240 || ux > 400 || uy < 180 || uy > 400) continue;
      const uint32_t p = frame.pixels[size_t(y) * frame.width + x];
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      count += r + g + b > 400 && r > b + 40 ? 1 : 0;
    }
  }
  return count;
}

// Pixels that change when the live particles of the show are hidden.
int CountFireworkPixels(Game& game, FIREWORKS& fireworks) {
  const FRAME with = DrawFrame(game);
  uint8_t live[FIREWORKS::kParticles];
  for (int i = 0; i < FIREWORKS::kParticles; ++i) {
    live[i] = fireworks.particles[i].live;
    fireworks.particles[i].live = 0;
  }
  const FRAME without = DrawFrame(game);
  for (int i = 0; i < FIREWORKS::kParticles; ++i) fireworks.particles[i].live = live[i];
  if (with.pixels.size() != without.pixels.size()) return -1;
  int count = 0;
  for (size_t i = 0; i < with.pixels.size(); ++i) count += with.pixels[i] != without.pixels[i] ? 1 : 0;
  return count;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The string table of a data set, text by text.
std::vector<std::string> ReadStringTable(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  std::vector<std::string> texts;
  uint32_t count = 0;
  if (bytes.size() < 4) return texts;
  std::memcpy(&count, bytes.data(), 4);
  for (uint32_t id = 0; id < count && 8 + 4 * size_t(id) <= bytes.size(); ++id) {
    uint32_t offset = 0;
    std::memcpy(&offset, bytes.data() + 4 + 4 * id, 4);
    if (offset >= bytes.size()) break;
    texts.emplace_back(bytes.c_str() + offset);
  }
  return texts;
}

class POST_RACE_TEST : public ::testing::TestWithParam<const GAME_TITLE*> {
 protected:
  void SetUp() override {
    data_.emplace(FRONT_END_DATA_ROOT, (GetParam() == &KaltaroTitle ? "kaltaro" : "pellorin"), "post_race_");
    folder_ = data_->path();
    SavePending = 0;
    post_race_texts = &texts_;
    SetMenuTextCapture(CapturePostRaceText);
  }
  void TearDown() override {
    SetMenuTextCapture(nullptr);
    post_race_texts = nullptr;
    data_.reset();
    SelectTitle(KaltaroTitle);
  }

  // Runs the program with the script; true when it quit cleanly with every
  // step taken.
  void Run(std::vector<STEP> steps, std::function<void(Game&)> observer = nullptr) {
    VirtualClockScope clock;
    FakeInputBackend input;
    const int keyboard = input.AddKeyboard();
    const size_t count = steps.size();
    SCRIPT script(input, keyboard, std::move(steps));
    script.observer = std::move(observer);
    const int result = RunProgram(*GetParam(), std::ref(script));
    EXPECT_EQ(result, 0) << LastExitText();
    EXPECT_EQ(script.StepsDone(), count);
  }

  bool Drawn(const std::string& text) const { return texts_.count(text) != 0; }
  int FirstFrame(const std::string& text) const {
    auto at = texts_.find(text);
    return at == texts_.end() ? -1 : at->second;
  }

  // The saved record, when exactly one save file was written.
  bool ReadSave(GAME_SAVE* record) {
    std::vector<fs::path> saves;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      if (entry.is_regular_file() && entry.file_size() == 4 + sizeof(GAME_SAVE)) saves.push_back(entry.path());
    }
    if (saves.size() != 1) return false;
    const std::string bytes = ReadFile(saves[0]);
    uint32_t checksum = 0;
    std::memcpy(&checksum, bytes.data(), 4);
    EXPECT_EQ(checksum, SaveChecksum(bytes.data() + 4, sizeof(GAME_SAVE)));
    std::memcpy(static_cast<void*>(record), bytes.data() + 4, sizeof *record);
    return true;
  }

  std::map<std::string, int> texts_;
  std::optional<TITLE_DATA_FOLDER> data_;
  fs::path folder_;  // the data folder, current during the test
};

// The last course of token dash won with race and slalom already won
// throughout: result with the count-up, score, the medal's pages, the win
// screen with fireworks, the credits, and the career saved on leaving.
TEST_P(POST_RACE_TEST, ChampionshipRunToTheCredits) {
  const GAME_TITLE& title = *GetParam();
  const int s = title.sport;
  const RACE_SETUP setup{MODE_TOKEN_DASH, s, 1, 2};
  RACE_RESULT result;
  result.time = 95.0f;
  result.tokens = 12;
  result.bonus_points = 300;

  int win_frames = 0, medal_pixels = -1, firework_pixels = -1;
  int counting_from = -1, counted_at = -1, skip_from = -1, all_rows_at = -1, most_fireworks = 0;
  std::vector<int> medal_pages;
  auto arrive = [&](Game& game) {
    StartCareer(game);
    PLAYER_PROFILE& p = *game.GetProfile();
    p.best_wins[MODE_RACE] = p.best_wins[MODE_SLALOM] = 3;
    p.best_wins[MODE_TOKEN_DASH] = 2;
    for (int m = 0; m < kModes; ++m) {
      p.progress[s][m] = m == MODE_TOKEN_DASH ? 2 : 3;
      for (int c = 0; c < kCourses; ++c) p.won[s][m][c] = m != MODE_TOKEN_DASH || c < 2;
    }
    // A table the run of 600 points tops.
    SCORE_ENTRY* table = p.GetTable(s, MODE_TOKEN_DASH, 2);
    for (int r = 0; r < kTableRows; ++r) table[r].score = 500 - 75 * r;
    FinishRace(game, setup, result);
  };
  auto score_ready = [](Game& g) { return TopIs<SCORE_MENU>(g) && TopMenu<SCORE_MENU>(g)->timer > 0.5f; };
  std::vector<STEP> steps = {
      Act(TopIs<MAIN_MENU>, arrive),
      Press([](Game& g) { return TopIs<RESULT_MENU>(g) && TopMenu<RESULT_MENU>(g)->timer >= 300.0f; }, DIK_RETURN),
      Press(score_ready, title.score_skip_action == ACTION_RIGHT ? DIK_RIGHT : DIK_RETURN),  // cuts the reveal short
      Press([](Game& g) { return TopIs<SCORE_MENU>(g) && TopMenu<SCORE_MENU>(g)->timer > 2.5f; }, DIK_RETURN),
      Press([](Game& g) { return page_is(MEDAL_MENU::PAGE_MEDAL)(g) && TopMenu<MEDAL_MENU>(g)->time > 1.2f; },
            DIK_RETURN),
      Press(page_is(MEDAL_MENU::PAGE_RANK), DIK_RETURN),
      Press(page_is(MEDAL_MENU::PAGE_CHARACTER), DIK_RETURN),
      Press([&](Game&) { return win_frames > 25; }, DIK_RETURN),
      Press(TopIs<CREDITS_MENU>, DIK_RETURN),
      Act(TopIs<LEVEL_MENU>, QuitProgram),
  };
  Run(steps, [&](Game& game) {
    if (RESULT_MENU* menu = TopMenu<RESULT_MENU>(game)) {
      if (menu->revealed == 4 && counting_from < 0) counting_from = current_frame;
      if (menu->timer >= 300.0f && counted_at < 0) counted_at = current_frame;
    }
    if (SCORE_MENU* menu = TopMenu<SCORE_MENU>(game)) {
      if (menu->timer > 0.5f && skip_from < 0) skip_from = current_frame;
      if (menu->RowsShown() == 6 && all_rows_at < 0) all_rows_at = current_frame;
    }
    if (MEDAL_MENU* menu = TopMenu<MEDAL_MENU>(game)) {
      if (medal_pages.empty() || medal_pages.back() != menu->page) medal_pages.push_back(menu->page);
      // Half a second in, the medal has turned by 45 degrees.
      if (menu->time > 0.5f && medal_pixels < 0) medal_pixels = CountMedalPixels(DrawFrame(game));
    }
    if (WINSCREEN* menu = TopMenu<WINSCREEN>(game)) {
      if (++win_frames == 20) firework_pixels = CountFireworkPixels(game, menu->fireworks);
    }
    if (WINSCREEN* menu = TopMenu<WINSCREEN>(game)) most_fireworks = std::max(most_fireworks, menu->fireworks.LiveCount());
  });

  // The result screen: the figures, then the score counted up to 600
  // (bonus 40 and tokens 20 a second) within 7.5 s of the count's start.
  for (const char* text : {"Results", "Time: 01:35:00", "Tokens: 12", "Score Bonus: 300", "Score: 0", "Score: 600",
                           "Tokens: 0", "Score Bonus: 0"}) {
    EXPECT_TRUE(Drawn(text)) << text;
  }
  ASSERT_GE(counting_from, 0);
  ASSERT_GE(counted_at, counting_from);
  EXPECT_NEAR(counted_at - counting_from, (2.0f + 7.5f) * 25.0f, 3.0f);
  // The score screen: all six rows at once after the skip (a key press
  // takes a frame or two), the run on top.
  ASSERT_GE(skip_from, 0);
  EXPECT_LE(all_rows_at - skip_from, 3);
  for (const char* text : {"Results Table", "Place", "Name", "Score", "Rank", "1st", "6th", "AB", "600"}) {
    EXPECT_TRUE(Drawn(text)) << text;
  }
  // The medal: pages 0, 1 (the new rank) and 2 (the unlocked character);
  // the last course opens no course.
  EXPECT_EQ(medal_pages, (std::vector<int>{0, 1, 2}));
  const bool first = &title == &KaltaroTitle;
  for (const std::string& text : {std::string("Token Dash Results Table"), std::string("First Place!"),
                                 std::string("New Rank!"), std::string("Your rank is now Champion"),
                                 std::string("New Character!"),
                                 std::string(first ? "Dario joins the team" : "Ines joins the team")}) {
    EXPECT_TRUE(Drawn(text)) << text;
  }
  EXPECT_FALSE(Drawn("New Course!"));
  // The win screen and its fireworks, then the credits.
  for (const std::string& text : {std::string("Congratulations"),
                                 std::string(first ? "rules the slopes of Kaltaro!" : "rules the slopes of Pellorin!"),
                                 std::string("Credits"), std::string("Executive Producer"), std::string("Sound & Music"),
                                 std::string("The Corvane Engine Team"), std::string("ODE and zlib")}) {
    EXPECT_TRUE(Drawn(text)) << text;
  }
  EXPECT_GT(most_fireworks, 0);
  // As a person sees them: the turning medal, and the fireworks over the
  // win screen's pictures.
  EXPECT_GT(medal_pixels, 1500);
  EXPECT_GT(firework_pixels, 50);
  EXPECT_LT(FirstFrame("Congratulations"), FirstFrame("Executive Producer"));

  // Leaving saved the career: the row, the progress, the won course, the
  // unlocked character and the win counts.
  GAME_SAVE record;
  ASSERT_TRUE(ReadSave(&record));
  const PLAYER_PROFILE& p = record.profile;
  const SCORE_ENTRY& row = p.tables[s][MODE_TOKEN_DASH][2][0];
  EXPECT_STREQ(row.name, "AB");
  EXPECT_EQ(row.score, 600);
  EXPECT_EQ(row.wins, 3);
  EXPECT_EQ(p.tables[s][MODE_TOKEN_DASH][2][1].score, 500);
  EXPECT_EQ(p.last_row, 0);
  EXPECT_EQ(p.progress[s][MODE_TOKEN_DASH], 3);
  EXPECT_EQ(p.won[s][MODE_TOKEN_DASH][2], 1);
  EXPECT_EQ(p.unlocked[s][3], 1);
  EXPECT_EQ(p.new_character, 3);
  EXPECT_EQ(p.new_course, -1);
  EXPECT_EQ(p.best_wins[MODE_TOKEN_DASH], 3);
  EXPECT_EQ(p.wins_improved, 1);
  EXPECT_EQ(SavePending, 0);
}

// A race run that enters the table at the fifth row: the result line, a
// save on leaving, no medal.
TEST_P(POST_RACE_TEST, FifthPlaceSavesWithoutAMedal) {
  const int s = GetParam()->sport;
  const RACE_SETUP setup{MODE_RACE, s, 0, 0};
  RACE_RESULT result;
  result.time = 77.5f;
  bool medal_seen = false;
  std::vector<STEP> steps = {
      Act(TopIs<MAIN_MENU>, [&](Game& game) {
        StartCareer(game);
        FinishRace(game, setup, result);
      }),
      Press([](Game& g) { return TopIs<RESULT_MENU>(g) && TopMenu<RESULT_MENU>(g)->revealed == 2; }, DIK_RETURN),
      Press([](Game& g) { return TopIs<SCORE_MENU>(g) && TopMenu<SCORE_MENU>(g)->timer > 2.5f; }, DIK_RETURN),
      Act(TopIs<LEVEL_MENU>, QuitProgram),
  };
  Run(steps, [&](Game& game) { medal_seen = medal_seen || TopIs<MEDAL_MENU>(game); });

  EXPECT_TRUE(Drawn("Time: 01:17:50"));
  EXPECT_TRUE(Drawn("5th"));
  EXPECT_TRUE(Drawn("01:17:50"));
  EXPECT_FALSE(Drawn("Score: 0"));
  EXPECT_FALSE(medal_seen);
  GAME_SAVE record;
  ASSERT_TRUE(ReadSave(&record));
  const SCORE_ENTRY* table = record.profile.tables[s][MODE_RACE][0];
  EXPECT_STREQ(table[4].name, "AB");
  EXPECT_FLOAT_EQ(table[4].time, 77.5f);
  EXPECT_FLOAT_EQ(table[5].time, 80.0f);  // the old fifth row moved down
  EXPECT_EQ(record.profile.last_row, 4);
  EXPECT_EQ(record.profile.progress[s][MODE_RACE], 0);
  EXPECT_EQ(record.profile.new_course, -1);
}

// The screens after the finish go over the race's own view, drawn first in
// the same frame (the replay of the run): they tint it, they do not wipe it.
TEST_P(POST_RACE_TEST, TheResultScreenTintsTheRaceBehindIt) {
  const RACE_SETUP setup{MODE_RACE, GetParam()->sport, 0, 0};
  RACE_RESULT result;
  result.time = 77.5f;
  uint32_t under = 0;
  std::vector<STEP> steps = {
      Act(TopIs<MAIN_MENU>, [&](Game& game) {
        StartCareer(game);
        FinishRace(game, setup, result);
      }),
      Act([](Game& g) { return TopIs<RESULT_MENU>(g) && TopMenu<RESULT_MENU>(g)->revealed == 2; },
          [&](Game& game) {
            // The race's view stands in as a frame cleared to green.
            VideoCards[0]->device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00C000u, 1.0f, 0);
            game.GetMenus()->Draw(true);
            under = ReadBackFrame().At(600, 240);
            QuitProgram(game);
          }),
  };
  Run(steps);
  // 45 % of the green under 55 % of the grey tint (64, 64, 64).
  const int r = (under >> 16) & 255, g = (under >> 8) & 255, b = under & 255;
  EXPECT_NEAR(g, 121, 8) << std::hex << under;
  EXPECT_NEAR(r, 35, 8) << std::hex << under;
  EXPECT_NEAR(b, 35, 8) << std::hex << under;
}

// A disqualified slalom run: straight to the score screen, nothing entered,
// nothing saved; the slalom result screen's count-up is checked with a
// finished run after it.
TEST_P(POST_RACE_TEST, DisqualifiedRunLeavesWithoutSavingAndAFinishedOneCountsItsPenalty) {
  const int s = GetParam()->sport;
  const RACE_SETUP setup{MODE_SLALOM, s, 0, 1};
  RACE_RESULT disqualified;
  disqualified.status = RACE_STATUS_DISQUALIFIED;
  disqualified.time = 70.0f;
  disqualified.faults = 5;
  disqualified.penalty_time = 12.0f;
  RACE_RESULT finished;
  finished.time = 150.0f;
  finished.faults = 2;
  finished.penalty_time = 6.5f;
  bool result_seen = false;
  int last_row_after = 99;
  std::vector<STEP> steps = {
      Act(TopIs<MAIN_MENU>, [&](Game& game) {
        StartCareer(game);
        FinishRace(game, setup, disqualified);
      }),
      Press([](Game& g) { return TopIs<SCORE_MENU>(g) && TopMenu<SCORE_MENU>(g)->timer > 2.5f; }, DIK_RETURN),
      Act(TopIs<LEVEL_MENU>,
          [&](Game& game) {
            last_row_after = game.GetProfile()->last_row;
            EXPECT_EQ(SavePending, 0);
            FinishRace(game, setup, finished);
          }),
      Press([](Game& g) { return TopIs<RESULT_MENU>(g) && TopMenu<RESULT_MENU>(g)->timer >= 300.0f; }, DIK_RETURN),
      Press([](Game& g) { return TopIs<SCORE_MENU>(g) && TopMenu<SCORE_MENU>(g)->timer > 2.5f; }, DIK_RETURN),
      // First place: a new rank, character 4 and course 2.
      Press(page_is(MEDAL_MENU::PAGE_MEDAL), DIK_RETURN),
      Press(page_is(MEDAL_MENU::PAGE_RANK), DIK_RETURN),
      Press(page_is(MEDAL_MENU::PAGE_CHARACTER), DIK_RETURN),
      Press(page_is(MEDAL_MENU::PAGE_COURSE), DIK_RETURN),
      Act(TopIs<LEVEL_MENU>, QuitProgram),
  };
  GAME_SAVE before;
  Run(steps, [&](Game& game) {
    // Nothing may be saved before the finished run leaves.
    if (!result_seen && TopIs<RESULT_MENU>(game)) {
      result_seen = true;
      EXPECT_FALSE(ReadSave(&before));
    }
  });
  EXPECT_EQ(last_row_after, -1);
  EXPECT_TRUE(result_seen);
  for (const char* text : {"Fouls: 2", "Penalties: 00:06", "Penalties: 00:00", "Total: 02:30:00", "Total: 02:36:50",
                           "Slalom Results Table", "New Course!"}) {
    EXPECT_TRUE(Drawn(text)) << text;
  }
  GAME_SAVE record;
  ASSERT_TRUE(ReadSave(&record));
  const SCORE_ENTRY& row = record.profile.tables[s][MODE_SLALOM][1][0];
  EXPECT_STREQ(row.name, "AB");
  EXPECT_FLOAT_EQ(row.time, 156.5f);
  EXPECT_EQ(row.wins, 1);
  EXPECT_EQ(record.profile.progress[s][MODE_SLALOM], 2);
  EXPECT_EQ(record.profile.unlocked[s][4], 1);
}

// The tables from the main menu: the strip, each course's table by left and
// right (refused at both ends), back to the tables and the main menu. The
// string table's format texts carry stray "%" signs, printed as text.
TEST_P(POST_RACE_TEST, BrowsingTheTablesWithStrayPercentSigns) {
  fs::path table_file;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name == "english.txf") table_file = entry.path();
  }
  ASSERT_FALSE(table_file.empty());
  std::vector<std::string> strings = ReadStringTable(table_file);
  ASSERT_GT(strings.size(), 60u);
  strings[53] = "Slalom %d%n rank: %s %s";
  strings[57] = "%x %s to change course %s";
  const auto table = fixtures::BuildStringTable(strings);
  std::ofstream(table_file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));

  std::vector<int> courses;
  auto revealed = [](Game& g) { return TopIs<SCORE_MENU>(g) && TopMenu<SCORE_MENU>(g)->timer > 2.5f; };
  std::vector<STEP> steps = {
      Press(TopIs<MAIN_MENU>, DIK_DOWN),  // from new game (no career yet) to high scores
      Press(TopIs<MAIN_MENU>, DIK_RETURN),
      Press(TopIs<TABLES_MENU>, DIK_RETURN),  // slalom
      Press(revealed, DIK_LEFT),  // refused on the first course
      Press(revealed, DIK_RIGHT),
      Press(revealed, DIK_RIGHT),
      Press(revealed, DIK_RIGHT),  // refused on the last course
      Press(revealed, DIK_ESCAPE),
      // Every course of every mode won: the strip says so.
      Act(TopIs<TABLES_MENU>,
          [](Game& game) {
            for (int32_t& best : game.GetProfile()->best_wins) best = 3;
          }),
      Press([](Game& g) { return TopIs<TABLES_MENU>(g) && current_frame % 10 == 0; }, DIK_ESCAPE),
      Act(TopIs<MAIN_MENU>, QuitProgram),
  };
  Run(steps, [&](Game& game) {
    if (SCORE_MENU* menu = TopMenu<SCORE_MENU>(game)) {
      if (courses.empty() || courses.back() != menu->course) courses.push_back(menu->course);
    }
  });
  EXPECT_EQ(courses, (std::vector<int>{0, 1, 2}));
  const GAME_TITLE& title = *GetParam();
  const bool first = &title == &KaltaroTitle;
  for (const std::string& text :
       {std::string("Slalom %d%n rank: Rookie %s"), std::string("%x Right to change course %s"),
        std::string("%x Left or Right to change course %s"), std::string("%x Left to change course %s"),
        std::string(first ? "Pine Valley" : "Powder Park"), std::string(first ? "Summit Peak" : "Thunder Ridge"),
        std::string("Time"), std::string("Rank"), std::string("Rookie"), std::string("01:00:00"),
        std::string("03:20:00"), std::string("Every course won. Well done, champion!")}) {
    EXPECT_TRUE(Drawn(text)) << text;
  }
  GAME_SAVE record;
  EXPECT_FALSE(ReadSave(&record));
}

// The credits from the options menu end by themselves once the last line
// has scrolled past the top, and return to the options menu.
TEST_P(POST_RACE_TEST, CreditsFromTheOptionsEndByThemselves) {
  int credits_from = -1, options_again = -1;
  std::vector<STEP> steps = {
      Press(TopIs<MAIN_MENU>, DIK_DOWN),
      Press(TopIs<MAIN_MENU>, DIK_DOWN),
      Press(TopIs<MAIN_MENU>, DIK_RETURN),  // options (no career: continue is disabled)
      Press(TopIs<OPTIONS_MENU>, DIK_DOWN),
      Press(TopIs<OPTIONS_MENU>, DIK_DOWN),
      Press(TopIs<OPTIONS_MENU>, DIK_DOWN),
      Press(TopIs<OPTIONS_MENU>, DIK_DOWN),
      Press(TopIs<OPTIONS_MENU>, DIK_RETURN),
      Act(TopIs<CREDITS_MENU>, [&](Game&) { credits_from = current_frame; }),
      Act(TopIs<OPTIONS_MENU>, [&](Game& game) {
        options_again = current_frame;
        QuitProgram(game);
      }),
  };
  Run(steps);
  ASSERT_GE(credits_from, 0);
  // Every line went up past y 74 at 30 units a second: more than the
  // 349-unit start and the list's own height, well under a minute.
  const float seconds = float(options_again - credits_from) / 25.0f;
  EXPECT_GT(seconds, 349.0f / 30.0f + 10.0f);
  EXPECT_LT(seconds, 60.0f);
  for (const char* text : {"Executive Producer", "Original Game Design", "Production and Design", "Programming", "Art",
                           "Sound & Music", "QA", "The Corvane Engine Team", "SDL2 and Mesa OpenGL", "ODE and zlib",
                           "The DejaVu Fonts", "FluidSynth with TimGM6mb", "GoogleTest"}) {
    EXPECT_TRUE(Drawn(text)) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(BothTitles, POST_RACE_TEST, ::testing::Values(&KaltaroTitle, &PellorinTitle),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
