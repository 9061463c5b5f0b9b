/*
 * Tests how packed archives are mounted with FileSystem().AddPath, which reads the archive's
 * directory into a PATH_CVX. Entries are then found under an optional folder prefix, ignoring case
 * and accepting either slash, and come back either stored or DEFLATE-decoded. StandardArchive
 * builds four entries with mixed case and separators. Unusable archives mount but find nothing. A
 * wrong version, or a directory entry pointing outside the file, is fatal at mount. Entries that
 * do not decode to their size fail when read, and a fatal error closes the archive so later
 * lookups find nothing.
 */
#include "corvane/foundation/packed_archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corvane/foundation/error.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/memory.h"
#include "tests/support/archive_writer.h"
#include "tests/support/fatal.h"
#include "tests/support/file_system_sandbox.h"

namespace {

const std::string kLevelText = "level data, level data, level data, level data";

// Each entry is a name, a block, and the size its data must have once decoded.
Bytes StandardArchive() {
  return fixtures::BuildArchive({
      {"LEVELS\\A.3DF", fixtures::StoredBlock(BytesOf("stored entry")), 12},
      {"levels\\B.bin", fixtures::DeflateBlock(BytesOf(kLevelText)), static_cast<uint32_t>(kLevelText.size())},
      {"screens/loading1.spr", fixtures::StoredBlock(BytesOf("picture")), 7},
      {"TOP.TXT", fixtures::StoredBlock(BytesOf("top")), 3},
  });
}

// Load with nullptr returns an allocated block of GetSize bytes, which the caller must Free.
std::string LoadText(const char* name) {
  const int32_t size = FileSystem().GetSize(name);
  char* block = static_cast<char*>(FileSystem().Load(name, nullptr));
  std::string text(block, static_cast<size_t>(size));
  Free(block, __FILE__, "test", __LINE__);
  return text;
}

class PackedArchiveTest : public ::testing::Test {
 protected:
  FILE_SYSTEM_SANDBOX sandbox{false};
  TEMP_FOLDER& folder = sandbox.folder;
};

TEST_F(PackedArchiveTest, EntriesAreFoundUnderThePrefix) {
  folder.WriteFile("Data/Pack.ovk", StandardArchive());
  // The archive sits in Data, given here as data in another case, and the trailing levels is a
  // prefix inside it. Only entries under levels become visible, so top.txt is not found.
  FileSystem().AddPath("data\\pack.ovk\\levels");
  EXPECT_EQ(FileSystem().paths.Count(), 1) << "the borrowed current folder is given back";
  EXPECT_TRUE(FileSystem().Exists("a.3df"));
  EXPECT_TRUE(FileSystem().Exists("b.BIN"));
  EXPECT_FALSE(FileSystem().Exists("top.txt"));
  EXPECT_EQ(LoadText("a.3df"), "stored entry");
  EXPECT_EQ(LoadText("b.bin"), kLevelText);

  // Opening a compressed entry gives an in-memory handle whose buffer holds the decoded bytes.
  FILE_HANDLE* handle = FileSystem().Open("B.BIN", kFileModeReadBinary);
  auto* memory = dynamic_cast<FILE_HANDLE_MEM*>(handle);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(memory->buffer), static_cast<size_t>(memory->size)), kLevelText);
  FileSystem().Close(handle);
}

TEST_F(PackedArchiveTest, WithoutPrefixNamesMatchEitherSeparator) {
  folder.WriteFile("pack.ovk", StandardArchive());
  FileSystem().AddPath("pack.ovk");
  EXPECT_EQ(LoadText("top.txt"), "top");
  EXPECT_EQ(LoadText("levels/a.3df"), "stored entry");
  EXPECT_EQ(LoadText("SCREENS\\LOADING1.SPR"), "picture");
  // A name must match a whole entry: the folder levels and the partial name top.tx are not
  // entries.
  EXPECT_FALSE(FileSystem().Exists("levels"));
  EXPECT_FALSE(FileSystem().Exists("top.tx"));
}

TEST_F(PackedArchiveTest, SizeBeforeAnyMatchIsZero) {
  folder.WriteFile("pack.ovk", StandardArchive());
  // A PATH_CVX built directly, with no prefix. GetSize reports the entry matched by the most
  // recent Exists, so it is 0 before any match and after a miss, and Read gives -1.
  PATH_CVX path("pack.ovk", nullptr);
  EXPECT_EQ(path.GetSize(), 0);
  EXPECT_EQ(path.Read(nullptr), -1);
  EXPECT_TRUE(path.Exists("top.txt"));
  EXPECT_EQ(path.GetSize(), 3);
  EXPECT_FALSE(path.Exists("none"));
  EXPECT_EQ(path.GetSize(), 0);
}

TEST_F(PackedArchiveTest, UnusableArchivesFindNothingWithoutError) {
  Bytes no_directory = StandardArchive();
  // A zero directory offset is one way of having no directory.
  PatchU32(no_directory, fixtures::kArchiveDirectoryOffsetField, 0);
  Bytes directory_outside = StandardArchive();
  PatchU32(directory_outside, fixtures::kArchiveDirectoryOffsetField, 100000);
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"zero directory offset", no_directory},
      {"directory beyond the end", directory_outside},
      {"short header", Bytes(10, 2)},
      {"empty file", Bytes()},
  };
  for (const auto& [name, bytes] : cases) {
    folder.WriteFile("pack.ovk", bytes);
    FileSystem().ClearPaths();
    // Each bad archive is mounted after ClearPaths, and the mount must return normally.
    EXPECT_EQ(FatalMessage([] { FileSystem().AddPath("pack.ovk"); }), "<returned>") << name;
    EXPECT_FALSE(FileSystem().Exists("top.txt")) << name;
  }
}

TEST_F(PackedArchiveTest, WrongVersionIsFatal) {
  // The final argument sets the archive version to 1.
  folder.WriteFile("pack.ovk", fixtures::BuildArchive({{"A", fixtures::StoredBlock(BytesOf("a")), 1}}, 1));
  EXPECT_FATAL(FileSystem().AddPath("pack.ovk"), "Invalid file version (pack.ovk), please recreate");
}

TEST_F(PackedArchiveTest, HostileDirectoriesAreFatalAtMount) {
  const Bytes good = StandardArchive();
  // Offsets of directory entries 0 and 3. The spoilers patch fields of these entries: stored
  // length at +8, decoded size at +12, 16-bit name length at +16 and block offset at +20.
  const size_t first = fixtures::ArchiveEntryOffset(good, 0);
  const size_t last = fixtures::ArchiveEntryOffset(good, 3);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"entry count beyond the directory", [](Bytes& b) { PatchU32(b, fixtures::kArchiveCountField, 0xFFFFFFFF); },
       "PATH_CVX::PATH_CVX - Bad entry count 4294967295 in pack.ovk"},
      {"one entry too many", [](Bytes& b) { PatchU32(b, fixtures::kArchiveCountField, 5); },
       "PATH_CVX::PATH_CVX - Bad directory entry 4 in pack.ovk"},
      {"name past the end", [&](Bytes& b) { PatchU16(b, last + 16, 500); },
       "PATH_CVX::PATH_CVX - Bad directory entry 3 in pack.ovk"},
      {"block past the end", [&](Bytes& b) { PatchU32(b, first + 20, static_cast<uint32_t>(b.size()) - 10); },
       "PATH_CVX::PATH_CVX - Bad directory entry 0 in pack.ovk"},
      {"offset wraps", [&](Bytes& b) { PatchU32(b, first + 20, 0xFFFFFFF0u); },
       "PATH_CVX::PATH_CVX - Bad directory entry 0 in pack.ovk"},
      {"stored length below a header", [&](Bytes& b) { PatchU32(b, first + 8, 15); },
       "PATH_CVX::PATH_CVX - Bad directory entry 0 in pack.ovk"},
      {"stored length past the end", [&](Bytes& b) { PatchU32(b, first + 8, 0x7FFFFFFF); },
       "PATH_CVX::PATH_CVX - Bad directory entry 0 in pack.ovk"},
      {"size beyond 2 GiB", [&](Bytes& b) { PatchU32(b, first + 12, 0x80000000u); },
       "PATH_CVX::PATH_CVX - Bad directory entry 0 in pack.ovk"},
      {"size more than DEFLATE can give from the block",
       [&](Bytes& b) {
         // Reads the stored length as little-endian. DEFLATE expands data at most about 1032
         // times, so a size one byte past 1032 x the stored length is refused.
         const uint32_t stored = b[first + 8] | b[first + 9] << 8 | b[first + 10] << 16 | uint32_t(b[first + 11]) << 24;
         PatchU32(b, first + 12, 1032 * stored + 1);
       },
       "PATH_CVX::PATH_CVX - Bad directory entry 0 in pack.ovk"},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.spoil(bytes);
    folder.WriteFile("pack.ovk", bytes);
    FileSystem().ClearPaths();
    EXPECT_EQ(FatalMessage([] { FileSystem().AddPath("pack.ovk"); }), c.message) << c.name;
    // After a fatal error at mount, nothing from the archive stays reachable.
    EXPECT_FALSE(FileSystem().Exists("top.txt")) << c.name;
  }
}

// The fatal error names the entry and its archive.
TEST_F(PackedArchiveTest, EntriesThatDoNotDecodeToTheirSizeAreFatal) {
  const Bytes data = BytesOf(kLevelText);
  folder.WriteFile("pack.ovk",
                   fixtures::BuildArchive({
                       {"bigger", fixtures::StoredBlock(data), 10},  // block holds more than the entry
                       {"smaller", fixtures::StoredBlock(BytesOf("abc")), 10},
                       {"empty", fixtures::BlockWithHeader(10, 0, 0, Bytes(10, 1)), 10},
                       {"corrupt", fixtures::BlockWithHeader(8, 1, 6, Bytes(8, 0xFF)), 8},
                   }));
  struct Case {
    const char* name;
    int32_t mode;  // 0 loads, otherwise opens with this mode
    const char* message;
  };
  // The stored block holds 46 bytes against a declared 10, and the other holds 3. -3 is the zlib
  // data error code for input that is not a valid stream.
  const Case cases[] = {
      {"bigger", 0, "Bad decompression size (in bigger in pack.ovk)"},
      {"smaller", 0, "Bad decompression size (in smaller in pack.ovk)"},
      {"empty", kFileModeReadBinary, "Bad decompression size (in empty in pack.ovk)"},
      {"corrupt", kFileModeReadBinary, "Error -3 in decompression (in corrupt in pack.ovk)"},
  };
  for (const Case& c : cases) {
    FileSystem().ClearPaths();  // the fatal error closed the archive
    FileSystem().AddPath("pack.ovk");
    EXPECT_EQ(FatalMessage([&] {
                if (c.mode) FileSystem().Open(c.name, c.mode);
                else FileSystem().Load(c.name, nullptr);
              }),
              c.message)
        << c.name;
  }
  int open = 0;
  // A failed Open or Load must leave no handle open.
  for (FILE_HANDLE* handle : FileSystem().handles) open += handle != nullptr;
  EXPECT_EQ(open, 0);
}

TEST_F(PackedArchiveTest, EveryTruncationEndsCleanly) {
  const Bytes good = StandardArchive();
  const char* const names[] = {"levels\\a.3df", "levels\\b.bin", "screens\\loading1.spr", "top.txt"};
  // Every strict prefix of the archive is tried. For each entry it still finds, the entry is
  // loaded and freed, so a truncation that was accepted is actually decoded.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    folder.WriteFile("pack.ovk", Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
    FileSystem().ClearPaths();
    const std::string outcome = FatalMessage([&] {
      FileSystem().AddPath("pack.ovk");
      for (const char* name : names) {
        if (FileSystem().Exists(name)) Free(FileSystem().Load(name, nullptr), __FILE__, "test", __LINE__);
      }
    });
    // Any fatal error has to be one of the mount checks; an error from reading or decoding counts
    // as a failure.
    const bool clean = outcome == "<returned>" || outcome.rfind("PATH_CVX::PATH_CVX - Bad ", 0) == 0;
    EXPECT_TRUE(clean) << "cut at " << cut << ": " << outcome;
  }
}

TEST_F(PackedArchiveTest, AnArchiveClosedByAFatalErrorAnswersNothing) {
  folder.WriteFile("pack.ovk", StandardArchive());
  FileSystem().AddPath("pack.ovk");
  EXPECT_TRUE(FileSystem().Exists("top.txt"));
  // Error closes every open file, including the mounted archive, so afterwards even the name found
  // just before is missing.
  EXPECT_FATAL(Error("stop"), "stop");
  EXPECT_FALSE(FileSystem().Exists("top.txt"));
  FileSystem().ClearPaths();
}

}  // namespace
