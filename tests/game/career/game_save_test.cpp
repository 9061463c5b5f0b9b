/*
 * Checks GAME_SAVE: its defaults and stored byte layout, a byte-exact save and reload, how Load
 * tells a missing file from a damaged one, how KeepDamaged renames damaged files, and how Load
 * repairs out-of-range fields. The tests that touch disk run in a sandboxed folder with the save
 * system set up by SAVE_FIXTURE. Raw bytes are written through the save system or straight to
 * Saves/KALTARO to plant files GAME_SAVE::Save would never write.
 */
#include "game/career/game_save.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <functional>
#include <limits>

#include "corvane/foundation/save_system.h"
#include "game/game_action.h"
#include "tests/support/file_system_sandbox.h"

namespace {

struct SAVE_FIXTURE : ::testing::Test {
  FILE_SYSTEM_SANDBOX sandbox;
  // With these names the save lands at Saves/KALTARO and kept damaged files are reported as
  // "Kaltaro.damaged…", as the later tests read them.
  SAVE_FIXTURE() { SaveSystem().Init("Kaltaro", "Kaltaro", "Kal", "taro"); }
};

TEST(GameSave, DefaultsAndLayout) {
  GAME_SAVE save;
  EXPECT_EQ(save.version, 1);
  EXPECT_EQ(save.music_volume, 0.0f);
  const int32_t keys[kGameActions] = {0, 0, 0, 0, 203, 205, 200, 208, 28, 1, 1, 30, 44, 42};
  const int32_t pads[kGameActions] = {0, 1, 2, 3, 0, 1, 2, 3, 2, 0, 9, 2, 3, 1};
  for (int i = 0; i < kGameActions; ++i) {
    EXPECT_EQ(save.keys[i], keys[i]) << i;
    EXPECT_EQ(save.joystick[i], pads[i]) << i;
  }
  // Byte offsets as stored.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&save);
  int32_t left_key;
  // The keys array starts at byte 3216, so the action-4 key sits at 3216 + 4 × 4 = 3232.
  std::memcpy(&left_key, bytes + 3216 + 4 * 4, 4);
  EXPECT_EQ(left_key, 203);
  // Eleven bytes compares the ten-character default name and its terminator, stored from byte 12.
  EXPECT_EQ(std::memcmp(bytes + 12, "New Player", 11), 0);
}

TEST_F(SAVE_FIXTURE, SavedAndReloadedRecordIsEqual) {
  GAME_SAVE saved;
  saved.profile.ResetToDefaults();
  std::strcpy(saved.profile.name, "AB");
  saved.profile.has_profile = 1;
  saved.profile.progress[0][1] = 2;
  saved.music_volume = 0.75f;
  saved.keys[ACTION_ACCELERATE] = 57;
  ASSERT_EQ(saved.Save(), 0u);
  GAME_SAVE loaded;
  ASSERT_EQ(loaded.Load(), 0u);
  // The whole record is compared, so every field must come back exactly as saved.
  EXPECT_EQ(std::memcmp(&loaded, &saved, sizeof saved), 0);
}

void WriteRaw(const GAME_SAVE& record) {
  // Stores a record's bytes under the save name without GAME_SAVE::Save, so Load meets values
  // GAME_SAVE never wrote; a failed ASSERT here only leaves this helper.
  ASSERT_EQ(SaveSystem().Save(SaveSystem().save_name, &record, sizeof record, true), kSaveDone);
}

std::vector<uint8_t> SaveFileBytes(const char* name = "Saves/KALTARO") {
  // A missing file leaves the stream failed, so the result is an empty vector.
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteSaveFileBytes(const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories("Saves");
  std::ofstream out("Saves/KALTARO", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Without a save file there is nothing to load; a save file that cannot be
// read is told apart from that, and is left on the disk as it was.
TEST_F(SAVE_FIXTURE, MissingAndDamagedSaveFilesAreToldApart) {
  GAME_SAVE image;
  EXPECT_EQ(image.Load(), GAME_SAVE::kNothingLoaded);

  GAME_SAVE good;
  good.music_volume = 0.5f;
  ASSERT_EQ(good.Save(), 0u);
  const std::vector<uint8_t> good_bytes = SaveFileBytes();
  // The save system stores four bytes beyond the record itself.
  ASSERT_EQ(good_bytes.size(), 4 + sizeof(GAME_SAVE));

  GAME_SAVE other_version;
  other_version.version = 2;
  // Zero-filled and one byte larger than a record, so only its length is wrong.
  uint8_t longer[sizeof(GAME_SAVE) + 1] = {};
  const struct {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
  } cases[] = {
      {"wrong version",
       [&] {
         WriteRaw(other_version);
         return SaveFileBytes();
       }},
      {"one byte longer",
       [&] {
         EXPECT_EQ(SaveSystem().Save(SaveSystem().save_name, longer, sizeof longer, true), kSaveDone);
         return SaveFileBytes();
       }},
      {"cut in half", [&] { return std::vector<uint8_t>(good_bytes.begin(), good_bytes.begin() + 1666); }},
      {"empty", [] { return std::vector<uint8_t>(); }},
      {"a flipped byte", [&] {
         std::vector<uint8_t> bytes = good_bytes;
         // One bit of byte 100 is flipped; the length stays right.
         bytes[100] ^= 0x40;
         return bytes;
       }},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> damaged = c.bytes();
    WriteSaveFileBytes(damaged);
    // Every kind of damage is reported the same way, and the image keeps its default volume, 0,
    // rather than any value read from the bad file.
    EXPECT_EQ(image.Load(), GAME_SAVE::kDamaged) << c.name;
    EXPECT_EQ(image.music_volume, 0.0f) << c.name;
    // Load leaves the damaged file on disk byte for byte.
    EXPECT_EQ(SaveFileBytes(), damaged) << c.name;
  }
}

// A damaged save is renamed beside the save, never over an earlier one, and
// the next save writes a new file next to it.
TEST_F(SAVE_FIXTURE, DamagedSaveFilesAreKeptBesideTheSave) {
  char kept[64];
  // With no save file KeepDamaged still returns true and gives an empty name.
  EXPECT_TRUE(GAME_SAVE::KeepDamaged(kept, sizeof kept)) << "nothing to keep is not a failure";
  EXPECT_STREQ(kept, "");

  WriteSaveFileBytes({1, 2, 3});
  ASSERT_TRUE(GAME_SAVE::KeepDamaged(kept, sizeof kept));
  EXPECT_STREQ(kept, "Kaltaro.damaged");
  WriteSaveFileBytes({4, 5});
  ASSERT_TRUE(GAME_SAVE::KeepDamaged(kept, sizeof kept));
  // The second damaged file gets suffix 2 instead of overwriting the first; on disk both names are
  // upper case.
  EXPECT_STREQ(kept, "Kaltaro.damaged2");
  EXPECT_FALSE(std::filesystem::exists("Saves/KALTARO"));

  GAME_SAVE fresh;
  ASSERT_EQ(fresh.Save(), 0u);
  EXPECT_EQ(SaveFileBytes("Saves/KALTARO.DAMAGED"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(SaveFileBytes("Saves/KALTARO.DAMAGED2"), (std::vector<uint8_t>{4, 5}));
  GAME_SAVE loaded;
  // The new save is written beside the kept files and loads normally.
  EXPECT_EQ(loaded.Load(), GAME_SAVE::kLoaded);
}

TEST_F(SAVE_FIXTURE, HostileRecordsAreMadeSafe) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    std::function<void(GAME_SAVE&)> spoil;
    std::function<void(const GAME_SAVE&)> check;
  } cases[] = {
      {"unterminated name with a hash and control bytes",
       [](GAME_SAVE& s) {
         // The name is filled with no terminator; '#', a control byte and a byte above 127 each
         // come back as '_', and the name is cut to twelve characters.
         std::memset(s.profile.name, 'A', sizeof s.profile.name);
         s.profile.name[2] = '#';
         s.profile.name[3] = '\x01';
         s.profile.name[4] = '\xe9';
       },
       [](const GAME_SAVE& s) { EXPECT_STREQ(s.profile.name, "AA___AAAAAAA"); }},
      {"table names",
       [](GAME_SAVE& s) { std::memset(s.profile.tables[1][2][2][5].name, '#', 16); },
       [](const GAME_SAVE& s) { EXPECT_STREQ(s.profile.tables[1][2][2][5].name, "_______________"); }},
      {"volumes",
       [nan](GAME_SAVE& s) {
         s.music_volume = nan;
         // Worked: NaN music falls to 0, and 7.0 effects volume is clamped to 1.0.
         s.effects_volume = 7.0f;
       },
       [](const GAME_SAVE& s) {
         EXPECT_EQ(s.music_volume, 0.0f);
         EXPECT_EQ(s.effects_volume, 1.0f);
       }},
      {"career numbers",
       [nan](GAME_SAVE& s) {
         s.profile.progress[0][0] = 99;
         s.profile.progress[1][2] = -5;
         s.profile.won[0][1][2] = 7;
         s.profile.unlocked[1][4] = -1;
         s.profile.best_wins[1] = 1000;
         s.profile.last_row = 6;
         s.profile.new_course = 3;
         s.profile.new_character = 9;
         s.profile.has_profile = 0xff;
         s.profile.tables[0][0][0][0].wins = -3;
         // Each value is outside its range: 99 progress becomes 3 and -5 becomes 0; 7 and -1 flags
         // both become 1; best wins 1000 becomes 3; last row 6 becomes 5; new course 3 becomes 2;
         // new character 9 becomes 4; negative wins and a NaN time become 0.
         s.profile.tables[0][0][0][1].time = nan;
       },
       [](const GAME_SAVE& s) {
         EXPECT_EQ(s.profile.progress[0][0], 3);
         EXPECT_EQ(s.profile.progress[1][2], 0);
         EXPECT_EQ(s.profile.won[0][1][2], 1);
         EXPECT_EQ(s.profile.unlocked[1][4], 1);
         EXPECT_EQ(s.profile.best_wins[1], 3);
         EXPECT_EQ(s.profile.last_row, 5);
         EXPECT_EQ(s.profile.new_course, 2);
         EXPECT_EQ(s.profile.new_character, 4);
         EXPECT_EQ(s.profile.has_profile, 1);
         EXPECT_EQ(s.profile.tables[0][0][0][0].wins, 0);
         EXPECT_EQ(s.profile.tables[0][0][0][1].time, 0.0f);
       }},
      {"bindings",
       [](GAME_SAVE& s) {
         s.keys[ACTION_LEFT] = 256;
         s.keys[ACTION_SELECT] = -1;
         s.keys[ACTION_ACCELERATE] = 57;
         s.joystick[ACTION_RIGHT] = 12;
         s.joystick[ACTION_BACK] = 32;
         // Key codes 256 and -1 and joystick indices 12 and 32 are rejected and their defaults put
         // back; key 57 and joystick index 31 are accepted and kept.
         s.joystick[ACTION_PAUSE] = 31;
       },
       [](const GAME_SAVE& s) {
         EXPECT_EQ(s.keys[ACTION_LEFT], 203);
         EXPECT_EQ(s.keys[ACTION_SELECT], 28);
         EXPECT_EQ(s.keys[ACTION_ACCELERATE], 57) << "a valid rebinding stays";
         EXPECT_EQ(s.joystick[ACTION_RIGHT], 1);
         EXPECT_EQ(s.joystick[ACTION_BACK], 0);
         EXPECT_EQ(s.joystick[ACTION_PAUSE], 31);
       }},
      {"in-range keys for actions the redefine menu cannot rebind on the keyboard",
       [](GAME_SAVE& s) {
         s.keys[ACTION_STICK_0] = 57;
         s.keys[ACTION_LEFT] = 30;
         s.keys[ACTION_SELECT] = 1;  // select and back on one key
         s.keys[ACTION_PAUSE] = 0;
         s.keys[ACTION_DECELERATE] = 0;
         // Any key written for actions 0 to 10 is replaced by its default, even one in range,
         // while later actions keep theirs, including 0 for no key.
         s.keys[ACTION_JUMP] = 57;
       },
       [](const GAME_SAVE& s) {
         const int32_t defaults[11] = {0, 0, 0, 0, 203, 205, 200, 208, 28, 1, 1};
         for (int i = 0; i < 11; ++i) EXPECT_EQ(s.keys[i], defaults[i]) << "action " << i;
         EXPECT_EQ(s.keys[ACTION_DECELERATE], 0) << "a rebindable action may hold no key";
         EXPECT_EQ(s.keys[ACTION_JUMP], 57);
       }},
  };
  for (const auto& c : cases) {
    GAME_SAVE record;
    c.spoil(record);
    WriteRaw(record);
    GAME_SAVE image;
    // Repaired records still load with 0; repair is not reported as damage.
    ASSERT_EQ(image.Load(), 0u) << c.name;
    SCOPED_TRACE(c.name);
    c.check(image);
  }
}

}  // namespace
