#include "corvane/foundation/file_replace.h"

#include <gtest/gtest.h>

#include "corvane/foundation/file_system.h"
#include "tests/support/file_system_sandbox.h"

namespace {

void IgnoreFileError() {}

class FileReplaceTest : public ::testing::Test {
 protected:
  bool Write(const char* name, const std::string& text) {
    FILE_ERROR_CALLBACK_OVERRIDE quiet(IgnoreFileError);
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

}  // namespace
