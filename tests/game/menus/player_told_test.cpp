// What the player is told, and what happens to the career, when the save
// file cannot be read or written, and the way back out of the name entry:
// the first program on its generated data, driven through its menus by a
// scripted keyboard.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/foundation/save_system.h"
#include "game/career/game_save.h"
#include "game/game.h"
#include "game/menus/main_menus.h"
#include "game/menus/pause_menus.h"
#include "game/menus/startup_menus.h"
#include "game/program_entry.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "tests/support/fake_input.h"
#include "tests/support/menu_script.h"
#include "tests/support/title_data_folder.h"
#include "tests/support/virtual_clock.h"

namespace fs = std::filesystem;

namespace {

MAIN_MENU* MainMenuAsking(Game& game, int32_t question) {
  MAIN_MENU* menu = TopMenu<MAIN_MENU>(game);
  return menu && menu->question == question ? menu : nullptr;
}

bool DamagedSaveQuestion(Game& game) { return MainMenuAsking(game, MAIN_MENU::QUESTION_DAMAGED_SAVE) != nullptr; }
bool MainMenuWithoutQuestion(Game& game) { return MainMenuAsking(game, MAIN_MENU::QUESTION_NONE) != nullptr; }

bool SaveFailedShown(Game& game) {
  OPTIONS_MENU* options = TopMenu<OPTIONS_MENU>(game);
  return options && options->save_failed;
}

// A save file of the first title holding a career under this name.
std::string CareerSaveBytes(const char* name) {
  GAME_SAVE record;
  record.SetFullVolume();
  record.profile.ResetToDefaults();
  std::snprintf(record.profile.name, sizeof record.profile.name, "%s", name);
  record.profile.has_profile = 1;
  const uint32_t checksum = SaveChecksum(&record, sizeof record);
  std::string bytes(4 + sizeof record, '\0');
  std::memcpy(bytes.data(), &checksum, 4);
  std::memcpy(bytes.data() + 4, &record, sizeof record);
  return bytes;
}

// The record of a save file that is whole (size and checksum), else false.
bool ReadSave(const fs::path& path, GAME_SAVE* record) {
  const std::string bytes = ReadWrittenFile(path);
  if (bytes.size() != 4 + sizeof(GAME_SAVE)) return false;
  uint32_t checksum = 0;
  std::memcpy(&checksum, bytes.data(), 4);
  std::memcpy(static_cast<void*>(record), bytes.data() + 4, sizeof(GAME_SAVE));
  return checksum == SaveChecksum(record, sizeof(GAME_SAVE));
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class PLAYER_TOLD_TEST : public ::testing::Test {
 protected:
  void SetUp() override {
    data_.emplace(FRONT_END_DATA_ROOT, "kaltaro", "player_told_");
    folder_ = data_->path();
    keyboard_ = input_.AddKeyboard();
  }
  void TearDown() override {
    data_.reset();
    SavePending = 0;
    SaveDamaged = 0;
    SelectTitle(KaltaroTitle);
  }
  fs::path SaveFile() const { return folder_ / "Saves" / "KALTARO"; }

  int Run(std::vector<FRONT_END_STEP> steps, std::function<void(Game&)> observer = nullptr) {
    // A key still held when the last run ended is let go.
    for (auto& key : input_.device(keyboard_).keys) key = 0;
    steps_total_ = steps.size();
    FRONT_END_RUN run(input_, keyboard_, std::move(steps));
    run.observer = std::move(observer);
    const int result = RunProgram(KaltaroTitle, std::ref(run));
    steps_done_ = run.StepsDone();
    return result;
  }

  VirtualClockScope clock_;
  FakeInputBackend input_;
  int keyboard_ = 0;
  std::optional<TITLE_DATA_FOLDER> data_;
  fs::path folder_;
  size_t steps_total_ = 0, steps_done_ = 0;
};

// A save file that cannot be read is not taken for no save: the main menu
// says so at once. No leaves the game with the file as it was; yes keeps it
// beside the save under a new name and goes on without a career, and the
// next save writes a new file next to it.
TEST_F(PLAYER_TOLD_TEST, ADamagedSaveIsReportedAndKeptUntilThePlayerChoosesANewCareer) {
  std::string damaged = CareerSaveBytes("OLD");
  damaged[200] ^= 0x10;  // the checksum no longer matches

  WriteBytes(SaveFile(), damaged);
  bool continue_enabled = true;
  EXPECT_EQ(Run({{DamagedSaveQuestion, DIK_RETURN}},  // "no" is chosen first
                [&](Game& game) {
                  if (MAIN_MENU* menu = MainMenuAsking(game, MAIN_MENU::QUESTION_DAMAGED_SAVE))
                    continue_enabled = menu->IsItemEnabled(MAIN_MENU::ITEM_CONTINUE);
                }),
            0)
      << LastExitText();
  EXPECT_EQ(steps_done_, steps_total_);
  EXPECT_FALSE(continue_enabled);
  EXPECT_TRUE(ReadWrittenFile(SaveFile()) == damaged) << "left as it was";
  EXPECT_FALSE(fs::exists(folder_ / "Saves" / "KALTARO.DAMAGED"));

  std::string name_after;
  EXPECT_EQ(Run({{DamagedSaveQuestion, DIK_LEFT},
                 {DamagedSaveQuestion, DIK_RETURN},  // yes
                 {MainMenuWithoutQuestion, DIK_DOWN},
                 {TopIs<MAIN_MENU>, DIK_DOWN},
                 {TopIs<MAIN_MENU>, DIK_RETURN},  // options
                 {TopIs<OPTIONS_MENU>, DIK_DOWN},
                 {TopIs<OPTIONS_MENU>, DIK_DOWN},
                 {TopIs<OPTIONS_MENU>, DIK_DOWN},
                 {TopIs<OPTIONS_MENU>, DIK_RETURN},  // save
                 {TopIs<MAIN_MENU>, DIK_UP},
                 {TopIs<MAIN_MENU>, DIK_DOWN},
                 {TopIs<MAIN_MENU>, DIK_DOWN},
                 {TopIs<MAIN_MENU>, DIK_DOWN},
                 {TopIs<MAIN_MENU>, DIK_RETURN}},  // quit
                [&](Game& game) { name_after = game.GetProfile()->name; }),
            0)
      << LastExitText();
  EXPECT_EQ(steps_done_, steps_total_);
  EXPECT_TRUE(ReadWrittenFile(folder_ / "Saves" / "KALTARO.DAMAGED") == damaged);
  EXPECT_EQ(SaveDamaged, 0);
  GAME_SAVE written;
  ASSERT_TRUE(ReadSave(SaveFile(), &written)) << "a new, whole save";
  EXPECT_EQ(written.profile.has_profile, 0);
  EXPECT_STRNE(name_after.c_str(), "OLD");
}

// Options > Save on a disk where the save cannot be written ("Saves" is a
// file here, so the folder cannot be made) says so and asks to try again;
// the retry after the disk was mended writes the save.
TEST_F(PLAYER_TOLD_TEST, AFailedSaveFromTheOptionsIsReportedAndCanBeTriedAgain) {
  WriteBytes(folder_ / "Saves", "not a folder");
  bool mended = false;
  EXPECT_EQ(Run({{TopIs<MAIN_MENU>, DIK_DOWN},
                 {TopIs<MAIN_MENU>, DIK_DOWN},
                 {TopIs<MAIN_MENU>, DIK_RETURN},  // options
                 {TopIs<OPTIONS_MENU>, DIK_DOWN},
                 {TopIs<OPTIONS_MENU>, DIK_DOWN},
                 {TopIs<OPTIONS_MENU>, DIK_DOWN},
                 {TopIs<OPTIONS_MENU>, DIK_RETURN},  // save: fails
                 {SaveFailedShown, DIK_RETURN},      // "no": the options stay
                 {[](Game& g) { return TopIs<OPTIONS_MENU>(g) && !SaveFailedShown(g); }, DIK_RETURN},  // fails again
                 {[&](Game& g) {
                    if (!SaveFailedShown(g)) return false;
                    fs::remove(folder_ / "Saves");  // the player makes room
                    mended = true;
                    return true;
                  },
                  DIK_LEFT},
                 {SaveFailedShown, DIK_RETURN},  // yes: saved, back to the main menu
                 {TopIs<MAIN_MENU>, DIK_DOWN},
                 {TopIs<MAIN_MENU>, DIK_DOWN},
                 {TopIs<MAIN_MENU>, DIK_DOWN},
                 {TopIs<MAIN_MENU>, DIK_RETURN}}),  // quit
            0)
      << LastExitText();
  EXPECT_EQ(steps_done_, steps_total_) << "stalled at this step";
  EXPECT_TRUE(mended);
  GAME_SAVE written;
  EXPECT_TRUE(ReadSave(SaveFile(), &written));
}

// Leaving a race whose run entered a table saves the career; when that
// fails the course menu is covered by the message, and no leaves the save
// pending for the next chance, while yes writes it.
TEST_F(PLAYER_TOLD_TEST, AFailedSaveAfterARaceIsReportedAndStaysPending) {
  struct CASE {
    const char* name;
    int key;  // the answer
    bool mend_first;
    uint8_t pending_after;
  };
  for (const CASE& c : {CASE{"no", DIK_RETURN, false, 1}, CASE{"yes", DIK_LEFT, true, 0}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder_ / "Saves");
    WriteBytes(folder_ / "Saves", "not a folder");
    bool left_race = false;
    uint8_t pending_after = 9;
    std::vector<FRONT_END_STEP> steps = {
        {[&](Game& g) {
           if (!TopIs<MAIN_MENU>(g)) return false;
           SavePending = 1;  // what the score menu leaves when a run entered a table
           g.QuitLevel();
           left_race = true;
           return true;
         },
         0},  // no key
        {[&](Game& g) {
           if (!TopIs<SAVE_FAILED_MENU>(g)) return false;
           if (c.mend_first) fs::remove(folder_ / "Saves");
           return true;
         },
         c.key}};
    if (c.key == DIK_LEFT) steps.push_back({TopIs<SAVE_FAILED_MENU>, DIK_RETURN});
    const int result = Run(steps, [&](Game& game) {
      if (TopIs<LEVEL_MENU>(game) && left_race && pending_after == 9) {
        pending_after = SavePending;
        throw "";  // quit
      }
    });
    EXPECT_EQ(result, 0) << LastExitText();
    EXPECT_TRUE(left_race);
    EXPECT_EQ(pending_after, c.pending_after);
    EXPECT_EQ(fs::is_regular_file(folder_ / "Saves" / "KALTARO"), c.mend_first);
  }
}

// Escape in the name entry deletes what was typed and then, on an empty
// name, goes back to the main menu with the old career as it was.
TEST_F(PLAYER_TOLD_TEST, EscapeOnAnEmptyNameLeavesTheNameEntryWithTheCareerUntouched) {
  const std::string saved = CareerSaveBytes("OLD");
  WriteBytes(SaveFile(), saved);
  std::string name_seen;
  int32_t has_profile_seen = -1;
  const auto new_career = std::vector<FRONT_END_STEP>{
      {MainMenuWithoutQuestion, DIK_DOWN},
      {TopIs<MAIN_MENU>, DIK_RETURN},  // new game
      {[](Game& g) { return MainMenuAsking(g, MAIN_MENU::QUESTION_NEW_CAREER) != nullptr; }, DIK_LEFT},
      {[](Game& g) { return MainMenuAsking(g, MAIN_MENU::QUESTION_NEW_CAREER) != nullptr; }, DIK_RETURN},  // yes
  };
  std::vector<FRONT_END_STEP> steps = new_career;
  steps.push_back({TopIs<NAME_MENU>, DIK_ESCAPE});  // nothing typed: back at once
  steps.insert(steps.end(), new_career.begin(), new_career.end());
  steps.push_back({TopIs<NAME_MENU>, DIK_B});
  steps.push_back({TopIs<NAME_MENU>, DIK_ESCAPE});  // deletes the B
  steps.push_back({[](Game& g) {
                     NAME_MENU* menu = TopMenu<NAME_MENU>(g);
                     return menu && menu->cursor == 0;
                   },
                   DIK_ESCAPE});  // back
  steps.push_back({[&](Game& g) {
                     if (!MainMenuWithoutQuestion(g)) return false;
                     name_seen = g.GetProfile()->name;
                     has_profile_seen = g.GetProfile()->has_profile;
                     return true;
                   },
                   DIK_UP});
  for (int i = 0; i < 4; ++i) steps.push_back({TopIs<MAIN_MENU>, DIK_DOWN});
  steps.push_back({TopIs<MAIN_MENU>, DIK_RETURN});  // quit
  EXPECT_EQ(Run(steps), 0) << LastExitText();
  EXPECT_EQ(steps_done_, steps_total_);
  EXPECT_EQ(name_seen, "OLD");
  EXPECT_EQ(has_profile_seen, 1);
  EXPECT_TRUE(ReadWrittenFile(SaveFile()) == saved);
}

}  // namespace
