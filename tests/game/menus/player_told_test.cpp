// What the player is told, and what happens to the career, when the save
// file cannot be read or written, and the way back out of the name entry:
// the first program on its generated data, driven through its menus by a
// scripted keyboard.
#include <gtest/gtest.h>
#include <sys/fsuid.h>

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

// File permissions as an ordinary player meets them, also when the tests run
// as root (who may write into a read-only folder): while this lives, the
// file accesses of this thread, where the program runs, are checked for the
// user "nobody".
class AS_ORDINARY_USER {
 public:
  static constexpr int kNobody = 65534;
  AS_ORDINARY_USER() : previous_(setfsuid(kNobody)) {}
  ~AS_ORDINARY_USER() { setfsuid(previous_); }
  AS_ORDINARY_USER(const AS_ORDINARY_USER&) = delete;
  AS_ORDINARY_USER& operator=(const AS_ORDINARY_USER&) = delete;
  // False when the permissions cannot apply (root who may not change it).
  static bool Checked() { return setfsuid(-1) != 0; }

 private:
  int previous_;
};

void SetMode(const fs::path& path, fs::perms mode) {
  std::error_code error;
  fs::permissions(path, mode, error);
  ASSERT_FALSE(error) << path << ": " << error.message();
}

// One way the damaged save cannot be set aside, and what lets it be kept.
struct SET_ASIDE_CASE {
  const char* name;
  std::function<void(const fs::path& saves)> block;    // before the player says yes
  std::function<void(const fs::path& saves)> unblock;  // after the first yes
  const char* kept_as;
  bool as_ordinary_user;  // the answers are given as an ordinary user
};

// The player says yes to the damaged-save question while the file cannot be
// renamed beside the save: the question stays (the game goes on without a
// career only once the old one is kept), the file stays as it was, and
// nothing can be saved over it meanwhile. Once the way is clear, yes keeps
// it, and the next save writes a new file beside it. (Which names are free
// is the save system's own test.)
TEST_F(PLAYER_TOLD_TEST, ADamagedSaveThatCannotBeSetAsideKeepsTheQuestionAndTheFileUntilItIsKept) {
  const SET_ASIDE_CASE cases[] = {
      {"read-only save folder",
       [](const fs::path& saves) { SetMode(saves, fs::perms::owner_read | fs::perms::owner_exec |
                                                      fs::perms::group_read | fs::perms::group_exec |
                                                      fs::perms::others_read | fs::perms::others_exec); },
       [](const fs::path& saves) { SetMode(saves, fs::perms::all); }, "KALTARO.DAMAGED", true},
      {"every name beside it taken",
       [](const fs::path& saves) {
         WriteBytes(saves / "KALTARO.DAMAGED", "taken");
         for (int copy = 2; copy <= 99; ++copy) WriteBytes(saves / ("KALTARO.DAMAGED" + std::to_string(copy)), "taken");
       },
       [](const fs::path& saves) { fs::remove(saves / "KALTARO.DAMAGED57"); }, "KALTARO.DAMAGED57", false},
  };
  std::string damaged = CareerSaveBytes("OLD");
  damaged[300] ^= 0x01;  // the checksum no longer matches
  for (const SET_ASIDE_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path saves = folder_ / "Saves";
    if (fs::exists(saves)) SetMode(saves, fs::perms::all);
    fs::remove_all(saves);
    WriteBytes(SaveFile(), damaged);
    c.block(saves);

    std::optional<AS_ORDINARY_USER> user;
    bool permissions_checked = true, asked_after_failure = false, career_after_failure = true;
    bool name_entry_seen = false;
    std::string save_after_failure = "unread";
    auto still_asking = [&](Game& game) {
      if (!DamagedSaveQuestion(game)) return false;
      asked_after_failure = SaveDamaged == 1;
      career_after_failure = game.GetProfile()->has_profile != 0;
      save_after_failure = ReadWrittenFile(SaveFile());
      user.reset();
      c.unblock(saves);
      return true;
    };
    std::vector<FRONT_END_STEP> steps = {
        {DamagedSaveQuestion, DIK_LEFT},
        {[&](Game& game) {
           if (!DamagedSaveQuestion(game)) return false;
           if (c.as_ordinary_user) {
             user.emplace();
             permissions_checked = AS_ORDINARY_USER::Checked();
           }
           return true;
         },
         DIK_RETURN},  // yes
    };
    // A key that would move on in the menu, and yes again once the way is clear.
    steps.push_back({DamagedSaveQuestion, DIK_DOWN});
    steps.push_back({still_asking, DIK_RETURN});
    // On without a career: the next save, as Options > Save writes it, and out.
    bool saved = false;
    steps.push_back({[&](Game& game) -> bool {
                       if (!MainMenuWithoutQuestion(game)) return false;
                       saved = game.SaveCareer();
                       throw "";  // quit
                     },
                     0});
    const int result = Run(steps, [&](Game& game) { name_entry_seen = name_entry_seen || TopIs<NAME_MENU>(game); });
    user.reset();
    SetMode(saves, fs::perms::all);
    EXPECT_EQ(result, 0) << LastExitText();
    EXPECT_EQ(steps_done_, steps_total_ - 1) << "stalled at this step (the last one leaves)";
    ASSERT_TRUE(permissions_checked) << "the program's file accesses are still root's";
    EXPECT_TRUE(saved);
    EXPECT_TRUE(asked_after_failure) << "still asking after the failed yes";
    EXPECT_FALSE(career_after_failure);
    EXPECT_TRUE(save_after_failure == damaged) << "left as it was";
    EXPECT_FALSE(name_entry_seen);
    EXPECT_EQ(SaveDamaged, 0);
    EXPECT_TRUE(ReadWrittenFile(saves / c.kept_as) == damaged) << "kept as " << c.kept_as;
    GAME_SAVE written;
    ASSERT_TRUE(ReadSave(SaveFile(), &written)) << "a new, whole save";
    EXPECT_EQ(written.profile.has_profile, 0);
  }
}

// A save file the player may not read (its permissions) is a save that
// cannot be read, not no save: the main menu asks, and yes keeps it beside
// the save before anything is saved.
TEST_F(PLAYER_TOLD_TEST, ASaveFileThatCannotBeOpenedIsReportedAndKept) {
  const std::string saved = CareerSaveBytes("OLD");
  WriteBytes(SaveFile(), saved);
  SetMode(SaveFile(), fs::perms::none);
  std::optional<AS_ORDINARY_USER> user;
  bool permissions_checked = false, asked = false;
  std::vector<FRONT_END_STEP> steps = {
      {[&](Game& game) {
         if (!TopIs<MAIN_MENU>(game)) return false;
         asked = DamagedSaveQuestion(game);
         user.reset();  // the program started as an ordinary user
         return true;
       },
       DIK_LEFT},
      {DamagedSaveQuestion, DIK_RETURN},  // yes
      {[](Game& game) {
         if (MainMenuWithoutQuestion(game)) throw "";  // quit
         return false;
       },
       0}};
  const int result = Run(steps, [&](Game&) {
    if (!user && !permissions_checked) {
      user.emplace();
      permissions_checked = AS_ORDINARY_USER::Checked();
    }
  });
  user.reset();
  ASSERT_TRUE(permissions_checked) << "the program's file accesses are still root's";
  EXPECT_EQ(result, 0) << LastExitText();
  EXPECT_TRUE(asked) << "taken for no save";
  EXPECT_EQ(steps_done_, steps_total_ - 1) << "stalled before the main menu came back (the last step leaves)";
  SetMode(folder_ / "Saves" / "KALTARO.DAMAGED", fs::perms::owner_read);
  EXPECT_TRUE(ReadWrittenFile(folder_ / "Saves" / "KALTARO.DAMAGED") == saved);
  EXPECT_FALSE(fs::exists(SaveFile()));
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
