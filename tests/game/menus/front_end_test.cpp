// Each program's front end end to end, in-process, on the generated data,
// with a scripted keyboard and the virtual clock: fresh start, logos, new
// game, the name "AB", character, mode, a course that loads and counts down,
// pause and quit the race to the mode menu, back to the main menu, options
// (music down one step, save) and quit through the main menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/foundation/error.h"
#include "corvane/foundation/save_system.h"
#include "corvane/render/video_card.h"
#include "game/game.h"
#include "game/game_action.h"
#include "game/game_resources.h"
#include "game/race/game_logic.h"
#include "game/race/race_draw_states.h"
#include "game/career/game_save.h"
#include "game/menus/main_menus.h"
#include "game/menus/menu.h"
#include "game/menus/menu_text.h"
#include "game/menus/pause_menus.h"
#include "game/menus/startup_menus.h"
#include "game/program_entry.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "tests/support/back_buffer.h"
#include "tests/support/fake_input.h"
#include "tests/support/menu_script.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/title_data_folder.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string>* front_end_texts = nullptr;
void CaptureFrontEndText(const char* text) {
  if (front_end_texts) front_end_texts->insert(text);
}

// The race has loaded and its countdown has begun.
bool CountingDown(Game& game) {
  GameLogic* logic = game.GetLogic();
  return logic && logic->GetState() == RACE_STATE_COUNTDOWN && logic->countdown_count >= 1;
}

bool QuitQuestionShown(Game& game) {
  auto* pause = dynamic_cast<PAUSE_MENU*>(game.GetMenus()->Top());
  return TopIs<PAUSE_MENU>(game) && pause->question == PAUSE_MENU::QUESTION_QUIT;
}

class FRONT_END_TEST : public ::testing::TestWithParam<const GAME_TITLE*> {
 protected:
  void SetUp() override {
    data_.emplace(FRONT_END_DATA_ROOT, (GetParam() == &KaltaroTitle ? "kaltaro" : "pellorin"), "front_end_");
    folder_ = data_->path();
  }
  void TearDown() override {
    data_.reset();
    SelectTitle(KaltaroTitle);
  }
  std::optional<TITLE_DATA_FOLDER> data_;
  fs::path folder_;  // the data folder, current during the test
};

// The real start-up on the generated data, from launch to the main menu:
// after the last logo, the invisible boot and start menus fade to black,
// and every frame of that fade is black, not the last logo's frame as the
// back buffer still holds it, darkened.
TEST_P(FRONT_END_TEST, TheStartMenusFadeToBlackFromBlack) {
  VirtualClockScope clock;
  FakeInputBackend input;
  const int keyboard = input.AddKeyboard();
  FRONT_END_RUN run(input, keyboard, {});
  int fade_frames = 0;
  size_t lit_pixels = 0;
  run.observer = [&](Game& game) {
    if (TopIs<MAIN_MENU>(game)) Error("%s", "");  // the start-up is over: quit
    MENU_CONTROLLER& menus = *game.GetMenus();
    const bool fading = dynamic_cast<START_MENU*>(menus.Top()) && dynamic_cast<BOOT_MENU*>(menus.outgoing) &&
                        menus.transition_kind == TRANSITION_FADE_OUT;
    if (!fading) return;
    game.Draw();
    const BACK_BUFFER_PIXELS frame = ReadBackBuffer(VideoCards[0]->device);
    ASSERT_FALSE(frame.pixels.empty());
    ++fade_frames;
    lit_pixels += size_t(std::count_if(frame.pixels.begin(), frame.pixels.end(),
                                       [](uint32_t pixel) { return (pixel & 0xFFFFFFu) != 0; }));
  };
  const int result = RunProgram(*GetParam(), std::ref(run));
  EXPECT_EQ(result, 0) << LastExitText();
  EXPECT_GE(fade_frames, 10) << "the fade runs half a second at the menus' frame rate";
  EXPECT_EQ(lit_pixels, 0u) << "pixels not black in the fade";
}

// The real start-up: the start-up screens' frames do only what they show.
// The work for later (the race's draw states, the courses' loading
// pictures) waits for the main menu, and is done within its first second.
TEST_P(FRONT_END_TEST, WorkForLaterWaitsForTheMainMenu) {
  VirtualClockScope clock;
  FakeInputBackend input;
  const int keyboard = input.AddKeyboard();
  FRONT_END_RUN run(input, keyboard, {});
  auto pictures_held = [] {
    int held = 0;
    for (int32_t course = 0; course < GAME_RESOURCES::kCourses; ++course) {
      char file[32];
      GAME_RESOURCES::CoursePictureFile(course, file);
      held += GameResources.Holds(file) ? 1 : 0;
    }
    return held;
  };
  int start_up_frames = 0, menu_frames = 0, pictures_in_start_up = 0, pictures_after = 0;
  size_t states_in_start_up = 0, states_after = 0, states = 0;
  run.observer = [&](Game& game) {
    if (!TopIs<MAIN_MENU>(game)) {
      ++start_up_frames;
      pictures_in_start_up = std::max(pictures_in_start_up, pictures_held());
      states_in_start_up = game.RaceStatesPrepared();
      return;
    }
    pictures_after = pictures_held();
    states_after = game.RaceStatesPrepared();
    states = RaceDrawStates(*VideoCards[0]).size();
    if (++menu_frames == 25) Error("%s", "");  // a second of the main menu: quit
  };
  const int result = RunProgram(*GetParam(), std::ref(run));
  EXPECT_EQ(result, 0) << LastExitText();
  EXPECT_GT(start_up_frames, 100) << "the logos, their fades and the start screen";
  EXPECT_EQ(pictures_in_start_up, 0);
  EXPECT_EQ(states_in_start_up, 0u);
  EXPECT_EQ(pictures_after, GAME_RESOURCES::kCourses);
  EXPECT_GT(states, 0u);
  EXPECT_EQ(states_after, states) << "every one of the race's draw states asked for";
}

TEST_P(FRONT_END_TEST, NewCareerToCourseRequestOptionsSaveAndQuit) {
  const GAME_TITLE& title = *GetParam();
  VirtualClockScope clock;
  FakeInputBackend input;
  const int keyboard = input.AddKeyboard();
  std::set<std::string> texts;
  front_end_texts = &texts;
  SetMenuTextCapture(CaptureFrontEndText);

  std::string requested_level;
  float music_after_left = -1.0f;
  // The menus' picture of the screen's size: its target's slot in the
  // course menu, the most it held while the race counted down, and back in
  // the menus after the race.
  int32_t picture_before_race = -1, picture_in_race = -1, picture_after_race = -1;
  // The menus' own picture (its sprites): the most the race held before the
  // pause, what the pause menu held, and what the menus held after the race.
  int32_t picture_sprites_in_race = -1, picture_sprites_paused = -1, picture_sprites_after_race = -1;
  std::vector<FRONT_END_STEP> steps = {
      {TopIs<MAIN_MENU>, DIK_RETURN},  // new game: no profile yet, so it is selected
      {TopIs<NAME_MENU>, DIK_A},
      {TopIs<NAME_MENU>, DIK_B},
      {TopIs<NAME_MENU>, DIK_RETURN},
      {TopIs<CHARACTER_MENU>, DIK_RETURN},
      {TopIs<MODE_MENU>, DIK_RETURN},   // slalom
      {TopIs<LEVEL_MENU>, DIK_RETURN},  // course 1
      {CountingDown, DIK_ESCAPE},       // pause
      {[](Game& g) { return TopIs<PAUSE_MENU>(g) && g.GetLogic()->IsPaused(); }, DIK_DOWN},
      {TopIs<PAUSE_MENU>, DIK_DOWN},
      {TopIs<PAUSE_MENU>, DIK_RETURN},  // quit
      {QuitQuestionShown, DIK_LEFT},    // yes
      {QuitQuestionShown, DIK_RETURN},
      {[](Game& g) { return TopIs<MODE_MENU>(g) && !g.GetLogic(); }, DIK_ESCAPE},
      {[](Game& g) { return TopIs<MAIN_MENU>(g) && g.LastLevelName()[0] != 0; }, DIK_DOWN},
      {TopIs<MAIN_MENU>, DIK_DOWN},
      {TopIs<MAIN_MENU>, DIK_DOWN},
      {TopIs<MAIN_MENU>, DIK_RETURN},  // options
      {TopIs<OPTIONS_MENU>, DIK_LEFT},  // music volume one step down
      {TopIs<OPTIONS_MENU>, DIK_DOWN},
      {TopIs<OPTIONS_MENU>, DIK_DOWN},
      {TopIs<OPTIONS_MENU>, DIK_DOWN},
      {TopIs<OPTIONS_MENU>, DIK_RETURN},  // save
      {TopIs<MAIN_MENU>, DIK_DOWN},
      {TopIs<MAIN_MENU>, DIK_DOWN},
      {TopIs<MAIN_MENU>, DIK_DOWN},
      {TopIs<MAIN_MENU>, DIK_DOWN},
      {TopIs<MAIN_MENU>, DIK_RETURN},  // quit
  };
  FRONT_END_RUN run(input, keyboard, steps);
  run.observer = [&](Game& game) {
    const int32_t picture = game.GetMenus()->background_picture.TargetSlot();
    if (TopIs<LEVEL_MENU>(game)) picture_before_race = picture;
    if (CountingDown(game) && !game.GetLogic()->IsPaused()) picture_in_race = std::max(picture_in_race, picture);
    if (TopIs<MAIN_MENU>(game) && game.LastLevelName()[0]) picture_after_race = picture;
    const int32_t sprites = game.GetMenus()->background.sprite_count;
    if (CountingDown(game) && !game.GetLogic()->IsPaused() && picture_sprites_paused < 0)
      picture_sprites_in_race = std::max(picture_sprites_in_race, sprites);
    if (TopIs<PAUSE_MENU>(game) && game.GetLogic()->IsPaused()) picture_sprites_paused = sprites;
    if (TopIs<MAIN_MENU>(game) && game.LastLevelName()[0]) picture_sprites_after_race = sprites;
    if (game.LastLevelName()[0]) requested_level = game.LastLevelName();
    if (TopIs<OPTIONS_MENU>(game) && music_after_left < 0 && SaveImage.music_volume < 1.0f) {
      music_after_left = SaveImage.music_volume;
    }
  };
  const int result = RunProgram(title, std::ref(run));
  SetMenuTextCapture(nullptr);
  front_end_texts = nullptr;

  EXPECT_EQ(result, 0) << LastExitText();
  EXPECT_EQ(run.StepsDone(), steps.size());
  EXPECT_EQ(requested_level, "levels\\level1sl");
  EXPECT_NEAR(music_after_left, 0.9f, 1e-6f);
  EXPECT_GT(picture_before_race, 0);
  EXPECT_EQ(picture_in_race, -1) << "the race keeps no picture of the menus";
  EXPECT_GT(picture_after_race, 0);
  EXPECT_EQ(picture_sprites_in_race, 0) << "the menus' picture is given back for the race";
  EXPECT_EQ(picture_sprites_paused, 1) << "and read again for the pause menu, which shows it";
  EXPECT_EQ(picture_sprites_after_race, 1);

  // The texts the screens showed.
  for (const char* text : {"Enter Your Name", "A", "B", "LOCKED"}) EXPECT_TRUE(texts.count(text)) << text;
  EXPECT_GE(texts.size(), 20u);

  // The save file: checksum, then the record.
  std::vector<fs::path> saves;
  for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
    if (entry.is_regular_file() && entry.file_size() == 4 + sizeof(GAME_SAVE)) saves.push_back(entry.path());
  }
  ASSERT_EQ(saves.size(), 1u);
  const std::string bytes = ReadWrittenFile(saves[0]);
  uint32_t checksum = 0;
  std::memcpy(&checksum, bytes.data(), 4);
  EXPECT_EQ(checksum, SaveChecksum(bytes.data() + 4, sizeof(GAME_SAVE)));
  GAME_SAVE record;
  std::memcpy(static_cast<void*>(&record), bytes.data() + 4, sizeof record);
  EXPECT_EQ(record.version, 1);
  EXPECT_NEAR(record.music_volume, 0.9f, 1e-6f);
  EXPECT_EQ(record.effects_volume, 1.0f);
  EXPECT_STREQ(record.profile.name, "AB");
  EXPECT_EQ(record.profile.has_profile, 1);
  EXPECT_EQ(record.keys[ACTION_SELECT], 28);
  EXPECT_EQ(record.keys[ACTION_BACK], 1);
  EXPECT_EQ(record.profile.unlocked[title.sport][0], 1);
  EXPECT_EQ(record.profile.unlocked[title.sport][2], 0);

  // The settings file, named after the program, with its video card section.
  bool settings_found = false;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    if (entry.path().extension() == ".ini") {
      settings_found = ReadWrittenFile(entry.path()).find("[Video Card (Adapter 0)]") != std::string::npos;
    }
  }
  EXPECT_TRUE(settings_found);
}

INSTANTIATE_TEST_SUITE_P(BothTitles, FRONT_END_TEST, ::testing::Values(&KaltaroTitle, &PellorinTitle),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
