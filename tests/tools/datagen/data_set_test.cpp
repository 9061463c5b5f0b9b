// The generated data set as a whole: every file the games ask for is there,
// and the generator writes the same bytes on every run.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/tools/datagen/generated_set.h"
#include "tools/datagen/data_set.h"
#include "tools/datagen/level_caches.h"
#include "tools/datagen/music.h"

namespace {

std::set<std::string> Files(const GENERATED_SET& set) { return {set.files.begin(), set.files.end()}; }

TEST(DataSetTest, EveryFileTheGamesLoadIsWrittenInLowerCase) {
  // The 35 paths both titles load under the same names.
  const std::vector<std::string> common = {
      "english.txf",           "fonts/font1.spr",        "fonts/font16.spr",        "fonts/font30.spr",
      "fonts/font60.spr",      "screens/loading.spr",    "screens/loading1.spr",    "screens/loading2.spr",
      "screens/loading3.spr",  "screens/loadanim.spr",   "screens/logo1.spr",       "screens/logo2.spr",
      "screens/menubkg.spr",   "screens/trophy.spr",     "screens/winscrn.spr",     "menus/buttons.spr",
      "menus/menus.spr",       "pickups/pickups.spr",    "part/flare1.spr",         "part/flare2.spr",
      "part/snow.spr",         "part/snowpart.spr",      "part/trail.spr",          "part/boost.spr",
      "part/boostsb.spr",      "part/firework.spr",      "audio/jingles/top3.sdp",  "audio/music/race.sdp",
      "audio/menu/move.sdp",   "audio/menu/select.sdp",  "audio/menu/back.sdp",     "audio/menu/error.sdp",
      "audio/menu/course.sdp", "audio/menu/record.sdp",  "audio/menu/rank.sdp",
  };
  for (TITLE title : {TITLE::kKaltaro, TITLE::kPellorin}) {
    const GENERATED_SET& set = GeneratedSet(title);
    const std::set<std::string> files = Files(set);
    for (const std::string& name : common) EXPECT_TRUE(files.count(name)) << name;
    // Characters 1 to 5: the portrait and rider names follow each title's own pattern, e.g.
    // "screens/skier_3.spr" and "ski/ski03.3df" in the first title.
    for (int c = 1; c <= 5; ++c) {
      const std::string portrait =
          title == TITLE::kKaltaro ? "screens/skier_" + std::to_string(c) + ".spr" : "screens/snowbrd" + std::to_string(c) + ".spr";
      EXPECT_TRUE(files.count(portrait)) << portrait;
      const std::string rider =
          title == TITLE::kKaltaro ? "ski/ski0" + std::to_string(c) + ".3df" : "snowbdr/sb0" + std::to_string(c) + ".3df";
      EXPECT_TRUE(files.count(rider)) << rider;
    }
    // Three courses times the suffixes for race, token and slalom modes give the 9 levels.
    for (int course = 1; course <= 3; ++course)
      for (const char* mode : {"sp", "to", "sl"}) {
        const std::string level = "levels/level" + std::to_string(course) + mode;
        EXPECT_TRUE(files.count(level + ".3df")) << level;
        // Its caches: the collision mesh, and in the first title the snow machines.
        EXPECT_TRUE(files.count(level + ".msh")) << level;
        // Only the first title writes snow-machine caches, so a .sno file in the second title is
        // an error.
        EXPECT_EQ(files.count(level + ".sno"), title == TITLE::kKaltaro ? 1u : 0u) << level;
      }
    for (const char* bank : {"slalom/blue.3df", "slalom/red.3df", "pickups/boost.3df", "pickups/grip.3df",
                             "pickups/magnet.3df", "pickups/pointsup.3df", "pickups/token.3df", "medals/gold.3df",
                             "medals/silver.3df", "medals/bronze.3df"})
      EXPECT_TRUE(files.count(bank)) << bank;
    // 32 sounds, 9 levels and their caches, 5 riders, 10 further model banks.
    const size_t caches = title == TITLE::kKaltaro ? 18 : 9;
    // Exact equality catches extra files as well as missing ones: 35 + 5 + 32 + 9 + 18 + 5 + 10 =
    // 114 files in the first title, and 105 in the second, which has only 9 caches.
    EXPECT_EQ(set.files.size(), common.size() + 5 + 32 + 9 + caches + 5 + 10);
    EXPECT_TRUE(files.count("audio/char/push_sb.sdp"));
    for (const std::string& name : set.files) {
      // The cast to unsigned char keeps isupper defined for bytes above 127; a backslash would
      // mean a Windows-style separator reached the name.
      EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](unsigned char c) { return std::isupper(c) || c == '\\'; })) << name;
    }
  }
}

// The caches as the generator's program writes them, in a process of its own:
// the game's run leaves the engine's globals as a program leaves them at its
// end, which the other tests of this process must not draw with.
void WriteLevelCachesInAChild(TITLE title, const std::string& folder) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The code stays 1 unless WriteLevelCaches returns normally; any exception is caught so the
    // child still reaches _exit.
    int code = 1;
    try {
      WriteLevelCaches(title, folder);
      code = 0;
    } catch (...) {
    }
    // _exit ends the copied process without running atexit handlers or static destructors, so the
    // test framework's state duplicated by fork is not torn down or flushed twice.
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Death by a signal fails too, and the raw wait status is printed for diagnosis.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the caches' run ended with " << status;
}

TEST(DataSetTest, ASecondRunWritesTheSameBytesAsTheBuildsRun) {
  const GENERATED_SET& first = GeneratedSet(TITLE::kKaltaro);
  TEMP_FOLDER again;
  DATA_SET_OPTIONS options;
  options.sound_font = DefaultSoundFont();
  std::vector<std::string> written = WriteDataSet(TITLE::kKaltaro, again.Path(), options);
  // Sorted to match FilesUnder's order, so the equality proves the returned list is exactly what
  // is on disk.
  std::sort(written.begin(), written.end());
  ASSERT_EQ(FilesUnder(again.Path()), written);
  WriteLevelCachesInAChild(TITLE::kKaltaro, again.Path());
  const std::vector<std::string> files = FilesUnder(again.Path());
  // 18 is the 9 levels times their .msh and .sno caches.
  EXPECT_EQ(files.size(), written.size() + 18) << "each level's two caches, nothing else";
  // The lists are equal before any contents are compared, so each name read below exists in both
  // folders.
  ASSERT_EQ(files, first.files);
  for (const std::string& name : files) {
    EXPECT_TRUE(ReadWholeFile(first.folder + "/" + name) == ReadWholeFile(again.Path() + "/" + name)) << name;
  }
}

// Texts and title-specific pictures must differ between the titles, while shared music, fonts and
// the menu background stay byte-identical.
TEST(DataSetTest, TheTitlesDifferInTextsAndCharacterPictures) {
  const GENERATED_SET& kaltaro = GeneratedSet(TITLE::kKaltaro);
  const GENERATED_SET& pellorin = GeneratedSet(TITLE::kPellorin);
  for (const char* name : {"english.txf", "menus/menus.spr", "screens/logo2.spr", "part/trail.spr"}) {
    EXPECT_FALSE(ReadWholeFile(kaltaro.folder + "/" + name) == ReadWholeFile(pellorin.folder + "/" + name)) << name;
  }
  for (const char* name : {"audio/music/race.sdp", "fonts/font30.spr", "screens/menubkg.spr"}) {
    EXPECT_TRUE(ReadWholeFile(kaltaro.folder + "/" + name) == ReadWholeFile(pellorin.folder + "/" + name)) << name;
  }
}

}  // namespace
