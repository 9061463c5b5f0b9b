/*
 * Tests that platform::ResolveDiskPath, OpenDiskFile, IsRegularDiskFile and the Win32-named
 * CreateDirectory, MoveFileEx and DeleteFile accept names in any letter case with backslashes and
 * map them onto what exists on disk. Each test writes its tree into a TEMP_FOLDER entered in
 * SetUp, then checks resolved spellings or file outcomes. Parts of a name that exist take the
 * disk's spelling, and the rest keep the caller's.
 */
#include "platform/win32/disk_files.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

class DiskFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { folder.Enter(); }
  TEMP_FOLDER folder;
};

TEST_F(DiskFilesTest, NamesResolveIgnoringCaseAndBackslashes) {
  folder.WriteText("Levels/Level1sp.3df", "x");
  folder.WriteText("Audio/Music/Menu.sdp", "x");
  folder.MakeFolder("Saves");
  struct Case {
    const char* name;
    const char* resolved;
  };
  const Case cases[] = {
      {"LEVELS\\LEVEL1SP.3DF", "Levels/Level1sp.3df"},
      {".\\LEVELS\\LEVEL1SP.3DF", "./Levels/Level1sp.3df"},
      {"audio/MUSIC\\menu.SDP", "Audio/Music/Menu.sdp"},
      {"Levels\\\\Level1sp.3df", "Levels/Level1sp.3df"},
      // What does not exist keeps the caller's spelling inside the existing folders.
      {"SAVES\\KALTARO", "Saves/KALTARO"},
      {"NEW\\FILE.BIN", "NEW/FILE.BIN"},
  };
  // The streamed name labels whichever case fails.
  for (const Case& c : cases) EXPECT_EQ(platform::ResolveDiskPath(c.name), c.resolved) << c.name;
  // The absolute prefix from Path() passes through, and only "\\LEVELS" after it is matched.
  EXPECT_EQ(platform::ResolveDiskPath((folder.Path() + "\\LEVELS").c_str()), folder.Path() + "/Levels");
}

TEST_F(DiskFilesTest, ExactSpellingWinsElseFirstInSortedOrder) {
  folder.WriteText("data/a.bin", "lower");
  folder.WriteText("Data/a.bin", "mixed");
  folder.WriteText("DATA/a.bin", "upper");
  EXPECT_EQ(platform::ResolveDiskPath("Data\\A.BIN"), "Data/a.bin");
  // No folder is spelled "dATA", so sorted byte order decides: "DATA" comes before "Data" because
  // 'A' (0x41) precedes 'a' (0x61).
  EXPECT_EQ(platform::ResolveDiskPath("dATA\\A.BIN"), "DATA/a.bin");
}

TEST_F(DiskFilesTest, OnlyRegularFilesOpen) {
  folder.WriteText("Sub/File.txt", "abc");
  std::FILE* file = platform::OpenDiskFile("SUB\\FILE.TXT", false);
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // A name that matches a folder still yields null.
  EXPECT_EQ(platform::OpenDiskFile("SUB", false), nullptr);
  EXPECT_EQ(platform::OpenDiskFile("SUB\\MISSING.TXT", false), nullptr);
  EXPECT_TRUE(platform::IsRegularDiskFile("sub\\file.txt"));
  EXPECT_FALSE(platform::IsRegularDiskFile("sub"));
}

TEST_F(DiskFilesTest, FolderCreationReusesAnExistingSpelling) {
  folder.MakeFolder("saves");
  // Refused because "saves" already matches when case is ignored.
  EXPECT_FALSE(CreateDirectory("Saves", nullptr));
  EXPECT_FALSE(folder.Has("Saves"));
  std::FILE* file = platform::OpenDiskFile("SAVES\\KALTARO", true);
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(folder.Has("saves/KALTARO"));
  EXPECT_TRUE(CreateDirectory("Other", nullptr));
  EXPECT_TRUE(folder.Has("Other"));
}

TEST_F(DiskFilesTest, MoveReplacesOnlyWhenAsked) {
  folder.WriteText("a.tmp", "new");
  folder.WriteText("A", "old");
  // "a" resolves to the existing "A", so without MOVEFILE_REPLACE_EXISTING the move is refused.
  EXPECT_FALSE(MoveFileEx("A.TMP", "a", 0));
  EXPECT_TRUE(MoveFileEx("A.TMP", "a", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(folder.ReadText("A"), "new");
  EXPECT_FALSE(folder.Has("a.tmp"));
  EXPECT_TRUE(DeleteFile("a"));
  EXPECT_FALSE(folder.Has("A"));
}

}  // namespace
