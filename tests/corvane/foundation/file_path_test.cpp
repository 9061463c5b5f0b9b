/*
 * Tests the path helpers and search-path registration. SplitPath and MakePath work in fixed
 * kPathSize buffers and cut overlong input. The AddPath and RemovePath tests run against a
 * sandboxed file system holding a one-entry archive fixture. They check whether each added path
 * becomes a PATH_DISK or a PATH_CVX, and with which name and prefix. AddPathWithin runs each
 * AddPath call on its own thread so that a call that never returns ends the run.
 */
#include "corvane/foundation/file_path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "corvane/foundation/file_system.h"
#include "corvane/foundation/packed_archive.h"
#include "tests/support/archive_writer.h"
#include "tests/support/fatal.h"
#include "tests/support/file_system_sandbox.h"

namespace {

TEST(SplitPath, SplitsDriveFolderNameAndExtension) {
  struct Case {
    const char* path;
    const char* drive;
    const char* folder;
    const char* name;
    const char* extension;
  };
  // The drive keeps its backslash when present. The extension starts at the last dot of the final
  // component only, so the dot in "data.v2" is ignored. "." is all extension, and a trailing
  // separator leaves the name empty.
  const Case cases[] = {
      {"C:\\games\\run.exe", "C:\\", "games\\", "run", ".exe"},
      {"C:run.exe", "C:", "", "run", ".exe"},
      {"/usr/bin/Kaltaro", "", "/usr/bin/", "Kaltaro", ""},
      {"levels\\level1sp.3df", "", "levels\\", "level1sp", ".3df"},
      {"data.v2\\readme", "", "data.v2\\", "readme", ""},
      {"archive.tar.gz", "", "", "archive.tar", ".gz"},
      {".", "", "", "", "."},
      {"folder\\", "", "folder\\", "", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    char drive[kPathSize], folder[kPathSize], name[kPathSize], extension[kPathSize];
    SplitPath(c.path, drive, folder, name, extension);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(folder, c.folder) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(extension, c.extension) << c.path;
  }
  // The buffer is prefilled with "stale" to show it is overwritten, while the null outs are
  // skipped.
  char name[kPathSize] = "stale";
  SplitPath("C:\\x\\y.z", nullptr, nullptr, name, nullptr);  // outs are optional
  EXPECT_STREQ(name, "y");
}

TEST(SplitPath, OverlongPathsAreCutNotOverrun) {
  // The 300 'a's overflow the name buffer, so the name keeps kPathSize - 1 of them and ".ini" is
  // lost rather than written past the buffer.
  const std::string path = std::string(300, 'a') + ".ini";
  char name[kPathSize], extension[kPathSize];
  SplitPath(path.c_str(), nullptr, nullptr, name, extension);
  EXPECT_EQ(std::string(name), std::string(kPathSize - 1, 'a'));
  EXPECT_STREQ(extension, "");
}

TEST(MakePath, ConcatenatesTheGivenPartsOnly) {
  struct Case {
    const char* drive;
    const char* folder;
    const char* name;
    const char* extension;
    const char* expected;
  };
  // Parts are joined exactly as given, with no separator added, and null parts are skipped.
  const Case cases[] = {
      {"C:\\", ".\\", "Run", ".ini", "C:\\.\\Run.ini"},
      {"", ".\\", "Kaltaro", ".ini", ".\\Kaltaro.ini"},
      {nullptr, "a", nullptr, "b", "ab"},
      {nullptr, nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    char out[kPathSize];
    MakePath(out, c.drive, c.folder, c.name, c.extension);
    EXPECT_STREQ(out, c.expected);
  }
  // The 400 characters of input are cut to kPathSize - 1.
  const std::string long_part(200, 'x');
  char out[kPathSize];
  MakePath(out, long_part.c_str(), long_part.c_str(), nullptr, nullptr);
  EXPECT_EQ(std::string(out), std::string(kPathSize - 1, 'x'));
}

// AddPath runs on another thread so that a search that never ends fails the
// test instead of hanging it.
void AddPathWithin(const char* path, std::chrono::seconds limit) {
  // Going by the check below, "<returned>" is what FatalMessage yields when AddPath finishes
  // without a fatal error.
  auto done = std::async(std::launch::async, [path] { return FatalMessage([&] { FileSystem().AddPath(path); }); });
  if (done.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "AddPath(" << path << ") did not return";
    // The process ends at once because the future's destructor would block on the stuck thread.
    std::_Exit(1);
  }
  EXPECT_EQ(done.get(), "<returned>") << path;
}

TEST(AddPath, FoldersAndArchivesWithTheirPrefix) {
  FILE_SYSTEM_SANDBOX sandbox(false);
  // The same archive is written twice so that paths can name it with and without a folder.
  const Bytes archive = fixtures::BuildArchive({{"LEVELS\\A.3DF", fixtures::StoredBlock(BytesOf("a")), 1}});
  sandbox.folder.WriteFile("pack.ovk", archive);
  sandbox.folder.WriteFile("data/pack.ovk", archive);
  struct Case {
    const char* path;
    bool archive;
    const char* name;
    const char* prefix;
  };
  // A path that begins with an existing archive becomes a PATH_CVX, with the rest as its prefix.
  // Slashes become backslashes and a trailing separator is dropped, while the case is kept as
  // given. A path naming nothing that exists stays a PATH_DISK with its name unchanged.
  const Case cases[] = {
      {".", false, ".", ""},
      {"data\\pack.ovk", true, "data\\pack.ovk", ""},
      {"pack.ovk\\levels", true, "pack.ovk", "levels"},
      {"data/pack.ovk/levels/", true, "data\\pack.ovk", "levels"},
      {"DATA\\PACK.OVK\\levels\\deep", true, "DATA\\PACK.OVK", "levels\\deep"},
      // Shapes that once kept the parent-folder search going for ever.
      {"x\\levels", false, "x\\levels", ""},
      {"x/levels", false, "x/levels", ""},
      {"/tmp/a/b", false, "/tmp/a/b", ""},
      {"levels/", false, "levels/", ""},
      {"\\", false, "\\", ""},
      {"C:\\x", false, "C:\\x", ""},
      {"x", false, "x", ""},
  };
  for (const Case& c : cases) {
    // Cleared each time so that paths[0] is the path just added.
    FileSystem().ClearPaths();
    AddPathWithin(c.path, std::chrono::seconds(5));
    ASSERT_EQ(FileSystem().paths.Count(), 1) << c.path;
    FILE_PATH* path = FileSystem().paths[0];
    EXPECT_STREQ(path->name, c.name) << c.path;
    auto* archive_path = dynamic_cast<PATH_CVX*>(path);
    EXPECT_EQ(archive_path != nullptr, c.archive) << c.path;
    if (archive_path) {
      EXPECT_STREQ(archive_path->prefix, c.prefix) << c.path;
    } else {
      EXPECT_NE(dynamic_cast<PATH_DISK*>(path), nullptr) << c.path;
    }
  }
}

TEST(AddPath, OverlongPathIsFatal) {
  FILE_SYSTEM_SANDBOX sandbox(false);
  const std::string path(300, 'p');
  // rfind(..., 0) == 0 checks that the message starts with this text.
  EXPECT_EQ(FatalMessage([&] { FileSystem().AddPath(path.c_str()); }).rfind("FILE_SYSTEM::AddPath - Path too long", 0),
            0u);
  EXPECT_EQ(FileSystem().paths.Count(), 0);
}

TEST(RemovePath, RemovesEveryPathOfThatNameIgnoringCase) {
  FILE_SYSTEM_SANDBOX sandbox(false);
  FileSystem().AddPath("Data");
  FileSystem().AddPath("other");
  FileSystem().AddPath("DATA");
  // Both "Data" and "DATA" go, because names match regardless of case.
  FileSystem().RemovePath("data");
  ASSERT_EQ(FileSystem().paths.Count(), 1);
  EXPECT_STREQ(FileSystem().paths[0]->name, "other");
}

}  // namespace
