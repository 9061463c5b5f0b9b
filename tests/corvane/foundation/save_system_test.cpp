/*
 * Tests SAVE_SYSTEM in a sandboxed folder. Init names the save and the titles, Save writes a
 * record to an upper-case file name in a save folder, Load reads it back, GetStatus reports
 * whether the save exists, and SetAside moves a save that cannot be read to a free name beside it.
 * A checked save is a four-byte checksum followed by the record, which fixtures::BuildSaveFile
 * builds. A load fails unless the file has exactly that size and its checksum matches. Failures
 * answer kSaveFailed, keep the earlier save, and are expected to leave no file handle open.
 */
#include "corvane/foundation/save_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "corvane/foundation/file_system.h"
#include "tests/support/file_system_sandbox.h"
#include "tests/support/save_file_writer.h"

namespace {

// Every Load and Save made through the fixture uses this size. A file of any other length,
// checksum included, fails to load.
constexpr uint32_t kRecordSize = 3328;

Bytes Record(uint8_t seed) {
  Bytes record(kRecordSize);
  // Byte i is seed + 31 * i modulo 256. For example, seed 7 gives 7, 38, 69 and so on, so
  // different seeds give different records.
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(seed + i * 31);
  return record;
}

class SaveSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { saves.Init("Kaltaro", "Kaltaro", "Kaltaro", "Veska"); }
  // The final true asks for the checksummed form. The Plain save in the format test shows that
  // false writes the bare record.
  int32_t Load(Bytes& record) { return saves.Load("Kaltaro", record.data(), kRecordSize, true); }
  int32_t Save(const Bytes& record) { return saves.Save("Kaltaro", record.data(), kRecordSize, true); }

  // Members are built in order and destroyed in reverse, so the sandbox exists before the save
  // system and outlives it.
  FILE_SYSTEM_SANDBOX sandbox;
  TEMP_FOLDER& folder = sandbox.folder;
  SAVE_SYSTEM saves;
};

TEST_F(SaveSystemTest, NamesOfTheEngineAndTheTitles) {
  // A separate object shows InitDefault's names and that a later Init replaces them.
  SAVE_SYSTEM engine;
  engine.InitDefault();
  EXPECT_STREQ(engine.save_name, "Corvane");
  EXPECT_EQ(engine.title, "Corvane");
  EXPECT_STREQ(engine.first_title_word, "Corvane");
  EXPECT_STREQ(engine.second_title_word, "Test");
  EXPECT_STREQ(engine.folder, "Saves");
  engine.Init("Pellrn", "Pellorin", "Nimra", "Lorin");
  EXPECT_STREQ(engine.save_name, "Pellrn");
  EXPECT_EQ(engine.title, "Pellorin");
}

TEST_F(SaveSystemTest, FileIsTheChecksumThenTheRecord) {
  const Bytes record = {1, 2, 255};
  EXPECT_EQ(saves.Save("Kaltaro", record.data(), 3, true), kSaveDone);
  // For {1, 2, 255} the prefix is 02 01 00 00, which is 258, the bytes' sum, stored low byte
  // first.
  EXPECT_EQ(folder.ReadFile("Saves/KALTARO"), (Bytes{0x02, 0x01, 0x00, 0x00, 0x01, 0x02, 0xFF}));
  EXPECT_EQ(folder.ReadFile("Saves/KALTARO"), fixtures::BuildSaveFile(record));
  EXPECT_EQ(saves.Save("Plain", record.data(), 3, false), kSaveDone);
  EXPECT_EQ(folder.ReadFile("Saves/PLAIN"), record);
  // No temporary file is left after a successful save.
  EXPECT_FALSE(folder.Has("Saves/KALTARO.TMP"));
}

TEST_F(SaveSystemTest, SavedRecordLoadsBack) {
  const Bytes record = Record(7);
  EXPECT_EQ(Save(record), kSaveDone);
  EXPECT_EQ(Save(record), kSaveDone) << "the folder exists now";
  Bytes loaded(kRecordSize, 0);
  EXPECT_EQ(Load(loaded), kSaveDone);
  EXPECT_EQ(loaded, record);
}

TEST_F(SaveSystemTest, BadFilesLoadAsFailed) {
  const Bytes record = Record(3);
  Bytes good = fixtures::BuildSaveFile(record);
  Bytes off_by_one = good;
  off_by_one[0] += 1;
  struct Case {
    const char* name;
    Bytes file;
    int32_t status;
  };
  // A file of the wrong size fails without touching the buffer. A file of the right size fills the
  // buffer even when its checksum then fails.
  const Case cases[] = {
      {"good", good, kSaveDone},
      {"one byte short", Bytes(good.begin(), good.end() - 1), kSaveFailed},
      {"one byte long", [&] { Bytes b = good; b.push_back(0); return b; }(), kSaveFailed},
      {"checksum off by one", off_by_one, kSaveFailed},
      {"empty", Bytes(), kSaveFailed},
  };
  for (const Case& c : cases) {
    folder.WriteFile("Saves/Kaltaro", c.file);
    // The 0xEE fill marks bytes that Load never wrote.
    Bytes loaded(kRecordSize, 0xEE);
    EXPECT_EQ(Load(loaded), c.status) << c.name;
    if (c.file.size() == good.size()) {
      EXPECT_EQ(loaded, record) << c.name << ": the buffer holds the file's record";
    } else {
      EXPECT_EQ(loaded, Bytes(kRecordSize, 0xEE)) << c.name << ": not read";
    }
  }
  std::remove("Saves/Kaltaro");
  Bytes loaded(kRecordSize, 0);
  EXPECT_EQ(Load(loaded), kSaveFailed) << "missing";
  // Every load, whether it failed or not, must give back its file handle.
  for (FILE_HANDLE* handle : FileSystem().handles) EXPECT_EQ(handle, nullptr);
}

TEST_F(SaveSystemTest, AnExistingLowerCaseFolderIsUsed) {
  // Only a lower-case folder and file exist. Status, Load and Save are expected to use them and
  // not create an upper-case Saves folder.
  folder.WriteFile("saves/kaltaro", fixtures::BuildSaveFile(Record(1)));
  EXPECT_EQ(saves.GetStatus("Kaltaro", kRecordSize, nullptr, nullptr), kSaveExists);
  Bytes loaded(kRecordSize, 0);
  EXPECT_EQ(Load(loaded), kSaveDone);
  EXPECT_EQ(loaded, Record(1));
  EXPECT_EQ(Save(Record(2)), kSaveDone);
  EXPECT_FALSE(folder.Has("Saves"));
  EXPECT_EQ(folder.ReadFile("saves/kaltaro"), fixtures::BuildSaveFile(Record(2)));
}

TEST_F(SaveSystemTest, AFailedWriteKeepsThePreviousSave) {
  EXPECT_EQ(Save(Record(1)), kSaveDone);
  folder.MakeFolder("Saves/KALTARO.TMP");  // the temporary file cannot be made
  EXPECT_EQ(Save(Record(2)), kSaveFailed);
  // The failed save leaves the earlier file unchanged byte for byte.
  EXPECT_EQ(folder.ReadFile("Saves/KALTARO"), fixtures::BuildSaveFile(Record(1)));
  Bytes loaded(kRecordSize, 0);
  EXPECT_EQ(Load(loaded), kSaveDone);
  EXPECT_EQ(loaded, Record(1));
}

// Saves answer with their status code, never the file system's fatal error.
TEST_F(SaveSystemTest, WithEveryFileSlotTakenSaveAndLoadReportFailure) {
  EXPECT_EQ(Save(Record(1)), kSaveDone);
  folder.WriteText("OTHER.DAT", "other");
  // Every handle slot is filled with reads of another file, so the save system cannot open its
  // own.
  FILE_HANDLE* open_files[FILE_SYSTEM::kHandleSlots];
  for (FILE_HANDLE*& file : open_files) {
    file = FileSystem().Open("other.dat", kFileModeRead);
    ASSERT_NE(file, nullptr);
  }
  EXPECT_EQ(Save(Record(2)), kSaveFailed);
  Bytes loaded(kRecordSize, 0);
  EXPECT_EQ(Load(loaded), kSaveFailed);
  EXPECT_EQ(saves.handle, nullptr);
  // The other files keep their slots, and the save system is left holding no handle.
  for (int slot = 0; slot < FILE_SYSTEM::kHandleSlots; ++slot) EXPECT_EQ(FileSystem().handles[slot], open_files[slot]);
  EXPECT_EQ(folder.ReadFile("Saves/KALTARO"), fixtures::BuildSaveFile(Record(1)));

  // Freeing one slot is enough for Save and Load to succeed again.
  FileSystem().Close(open_files[2]);
  EXPECT_EQ(Save(Record(2)), kSaveDone);
  EXPECT_EQ(Load(loaded), kSaveDone);
  EXPECT_EQ(loaded, Record(2));
  for (FILE_HANDLE* file : open_files) FileSystem().Close(file);
}

// Whatever holds a name holds it: a folder or a link at the save's name is
// a save that cannot be read (set aside like one), and a name beside it held
// by one is passed over, never renamed over.
TEST_F(SaveSystemTest, ANameHeldByAFolderOrALinkIsTaken) {
  folder.MakeFolder("Saves/KALTARO");
  folder.WriteText("Saves/KALTARO/NOTES", "the player's");
  EXPECT_EQ(saves.GetStatus("Kaltaro", kRecordSize, nullptr, nullptr), kSaveExists);
  folder.MakeFolder("Saves/KALTARO.DAMAGED");
  // The link points nowhere, yet it still holds its name, so SetAside must pass over it.
  std::filesystem::create_symlink("nowhere", std::filesystem::path(folder.Path()) / "Saves" / "KALTARO.DAMAGED2");
  char kept[64];
  ASSERT_EQ(saves.SetAside("Kaltaro", kept, sizeof kept), kSaveDone);
  // DAMAGED and DAMAGED2 are held, so the folder goes to suffix 3. The name reported keeps the
  // case passed in and uses a lower-case suffix.
  EXPECT_STREQ(kept, "Kaltaro.damaged3");
  EXPECT_EQ(folder.ReadText("Saves/KALTARO.DAMAGED3/NOTES"), "the player's");
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::path(folder.Path()) / "Saves" / "KALTARO.DAMAGED2"));
  EXPECT_EQ(saves.GetStatus("Kaltaro", kRecordSize, nullptr, nullptr), kSaveMissing);
  // With nothing at the name, SetAside answers kSaveMissing and leaves the name buffer empty.
  EXPECT_EQ(saves.SetAside("Kaltaro", kept, sizeof kept), kSaveMissing);
  EXPECT_STREQ(kept, "");

  // Every name beside it held: nothing moves.
  folder.WriteFile("Saves/KALTARO", Record(3));
  // With DAMAGED up to DAMAGED99 all held, no name is free and the save stays where it is.
  for (int copy = 4; copy <= 99; ++copy) folder.WriteText("Saves/KALTARO.DAMAGED" + std::to_string(copy), "taken");
  EXPECT_EQ(saves.SetAside("Kaltaro", kept, sizeof kept), kSaveFailed);
  EXPECT_EQ(folder.ReadFile("Saves/KALTARO"), Record(3));
}

TEST_F(SaveSystemTest, StatusTellsWhetherTheSaveExists) {
  int32_t a = 5, b = 5;
  // A null name sets both out values to -1, and a missing save sets them to 0.
  EXPECT_EQ(saves.GetStatus(nullptr, kRecordSize, &a, &b), kSaveNoName);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(saves.GetStatus("Kaltaro", kRecordSize, &a, &b), kSaveMissing);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(Save(Record(0)), kSaveDone);
  // Once a save exists, GetStatus is expected to answer kSaveExists here, for another name, a size
  // of 0 and a null out pointer.
  EXPECT_EQ(saves.GetStatus("anything", 0, &a, nullptr), kSaveExists);
}

}  // namespace
