#include "corvane/foundation/file_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "corvane/foundation/file_system.h"
#include "tests/support/file_system_sandbox.h"
#include "tests/support/tiny_disk.h"

namespace {

int g_file_errors = 0;
void CountFileError() { ++g_file_errors; }

class FileReplaceTest : public ::testing::Test {
 protected:
  bool Write(const char* name, const std::string& text) {
    FILE_ERROR_CALLBACK_OVERRIDE quiet(CountFileError);
    return WriteFileReplacing(name, text.data(), static_cast<int32_t>(text.size()));
  }

  FILE_SYSTEM_SANDBOX sandbox;
  TEMP_FOLDER& folder = sandbox.folder;
};

TEST_F(FileReplaceTest, NewBytesReplaceTheOldFileAndNoTemporaryStays) {
  folder.WriteText("CACHE.BIN", "the old file, longer than the new one");
  EXPECT_TRUE(Write("cache.bin", "new"));
  EXPECT_EQ(folder.ReadText("CACHE.BIN"), "new");
  EXPECT_FALSE(folder.Has("CACHE.BIN.TMP"));

  EXPECT_TRUE(Write("fresh.bin", "made"));
  EXPECT_EQ(folder.ReadText("FRESH.BIN"), "made");
}

TEST_F(FileReplaceTest, AFailedWriteKeepsTheOldFile) {
  folder.WriteText("CACHE.BIN", "old");
  folder.MakeFolder("CACHE.BIN.TMP");  // the temporary file cannot be made
  EXPECT_FALSE(Write("cache.bin", "new"));
  EXPECT_EQ(folder.ReadText("CACHE.BIN"), "old");
}

// On a real full disk: new bytes that fit the stream's buffer fail only
// when it is written out at the close, larger ones already in the write.
// Either way the old file keeps its bytes, no temporary stays and the
// failure reaches the file-error callback.
TEST_F(FileReplaceTest, OnAFullDiskTheOldFileStaysWhole) {
  const std::string old_text = "the old file, one page of the disk";
  struct Case {
    const char* what;
    size_t new_bytes;
    bool old_file;
  };
  const Case cases[] = {{"a write that fails at the close", 100, true},
                        {"a write that fails at once", 100000, true},
                        {"no old file", 100, false}};
  RunOnTinyDisk(folder.Path(), 0, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      if (c.old_file) folder.WriteText("CACHE.BIN", old_text);
      FillDisk(folder.Path());
      g_file_errors = 0;
      EXPECT_FALSE(Write("cache.bin", std::string(c.new_bytes, 'n')));
      EXPECT_GE(g_file_errors, 1);
      std::set<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.insert(entry.path().filename().string());
      }
      if (c.old_file) {
        EXPECT_EQ(names, (std::set<std::string>{"CACHE.BIN", "FILLER"}));
        EXPECT_EQ(folder.ReadText("CACHE.BIN"), old_text);
      } else {
        EXPECT_EQ(names, std::set<std::string>{"FILLER"});
      }
      std::filesystem::remove(folder.Path() + "/CACHE.BIN");
      std::filesystem::remove(folder.Path() + "/FILLER");
    }
    // With room again the same write replaces the file.
    EXPECT_TRUE(Write("cache.bin", "new"));
    EXPECT_EQ(folder.ReadText("CACHE.BIN"), "new");
  });
}

}  // namespace
