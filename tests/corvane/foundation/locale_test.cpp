/*
 * Tests for LOCALE string tables, each written into a sandbox folder, loaded into a language slot,
 * selected with SetLanguage and read with GetString, in that order. Strings are looked up by their
 * offset in the table. Ids past the end or below zero give one placeholder, and having no usable
 * language selected gives another. Loading a slot again replaces its table. Malformed, missing or
 * truncated files, and slots out of range, end in a fatal error with a message naming the file and
 * the bad value.
 */
#include "corvane/foundation/locale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fatal.h"
#include "tests/support/file_system_sandbox.h"
#include "tests/support/string_table_writer.h"

namespace {

// Returned for every id while no loaded language is selected.
const char kNoLocale[] = "*** No valid locale loaded ***";
// Returned for an id outside the selected table.
const char kInvalidId[] = "*** Invalid string id ***";

// Each test gets a fresh sandbox folder and an empty LOCALE.
class LocaleTest : public ::testing::Test {
 protected:
  FILE_SYSTEM_SANDBOX sandbox;
  TEMP_FOLDER& folder = sandbox.folder;
  LOCALE locale;
};

TEST_F(LocaleTest, StringsAreFoundById) {
  folder.WriteFile("English.txf", fixtures::BuildStringTable({"A", "BB", ""}));
  // The file is written as English.txf and loaded as ENGLISH.TXF, so the load depends on the file
  // lookup ignoring case.
  locale.Load("ENGLISH.TXF", 0);
  locale.SetLanguage(0);
  EXPECT_STREQ(locale.GetString(0), "A");
  EXPECT_STREQ(locale.GetString(1), "BB");
  EXPECT_STREQ(locale.GetString(2), "");
  // With three strings the valid ids are 0 to 2, so 3 is the first id past the end; -1 checks that
  // negative ids are also refused.
  EXPECT_STREQ(locale.GetString(3), kInvalidId);
  EXPECT_STREQ(locale.GetString(-1), kInvalidId);
}

TEST_F(LocaleTest, OffsetsMayComeInAnyOrderAndBeShared) {
  // Text at 16: "one\0two\0"; ids 0 and 2 share "two", id 1 is "one".
  folder.WriteFile("t.txf", fixtures::BuildStringTableRaw({20, 16, 20}, std::string("one\0two\0", 8)));
  // Slot 3 is used for both Load and SetLanguage; reading works only when the selected slot is the
  // one that was loaded.
  locale.Load("t.txf", 3);
  locale.SetLanguage(3);
  EXPECT_STREQ(locale.GetString(0), "two");
  EXPECT_STREQ(locale.GetString(1), "one");
  EXPECT_STREQ(locale.GetString(2), "two");
}

TEST_F(LocaleTest, WithoutAValidLanguageEveryIdGivesThePlaceholder) {
  folder.WriteFile("English.txf", fixtures::BuildStringTable({"A"}));
  EXPECT_STREQ(locale.GetString(0), kNoLocale);
  locale.Load("English.txf", 0);
  EXPECT_STREQ(locale.GetString(0), kNoLocale) << "no language selected";
  // Slots 1 and 9 are in range but hold no table, and 10, -1 and 1000 are out of range; slot 10 is
  // also refused by Load, as the last check in BadTablesAreFatal shows.
  for (int32_t slot : {1, 9, 10, -1, 1000}) {
    locale.SetLanguage(slot);
    EXPECT_STREQ(locale.GetString(0), kNoLocale) << slot;
  }
  locale.SetLanguage(0);
  EXPECT_STREQ(locale.GetString(0), "A");
  // Reset drops the selection, so current_language goes back to -1.
  locale.Reset();
  EXPECT_EQ(locale.current_language, -1);
  EXPECT_STREQ(locale.GetString(0), kNoLocale);
}

TEST_F(LocaleTest, ReloadingASlotReplacesItsTable) {
  folder.WriteFile("a.txf", fixtures::BuildStringTable({"first"}));
  folder.WriteFile("b.txf", fixtures::BuildStringTable({"second", "more"}));
  locale.Load("a.txf", 0);
  locale.Load("b.txf", 0);  // the first table is freed, not leaked
  locale.SetLanguage(0);
  // The new table has two strings, so id 1 resolving shows the whole table was replaced, not only
  // the first string.
  EXPECT_STREQ(locale.GetString(0), "second");
  EXPECT_STREQ(locale.GetString(1), "more");
}

TEST_F(LocaleTest, BadTablesAreFatal) {
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  // The count is printed unsigned, so 0xFFFFFFFF appears as 4294967295. In the last case the text
  // runs from offset 12, so "bc" for id 1 starts at 14 with no zero byte before the end of the
  // file and is refused.
  const std::vector<Case> cases = {
      {"too short", Bytes{1, 0}, "LOCALE::Load - String table t.txf too short (2 bytes)"},
      {"count beyond the file", [] { Bytes b = fixtures::BuildStringTable({"x"}); PatchU32(b, 0, 3); return b; }(),
       "LOCALE::Load - Bad string count 3 in t.txf"},
      {"huge count", [] { Bytes b = fixtures::BuildStringTable({"x"}); PatchU32(b, 0, 0xFFFFFFFF); return b; }(),
       "LOCALE::Load - Bad string count 4294967295 in t.txf"},
      {"offset past the end", fixtures::BuildStringTableRaw({100}, std::string("x\0", 2)),
       "LOCALE::Load - Bad string offset 100 for id 0 in t.txf"},
      {"last string unterminated", fixtures::BuildStringTableRaw({12, 14}, std::string("a\0bc", 4)),
       "LOCALE::Load - Bad string offset 14 for id 1 in t.txf"},
  };
  for (const Case& c : cases) {
    folder.WriteFile("t.txf", c.file);
    EXPECT_EQ(FatalMessage([&] { locale.Load("t.txf", 0); }), c.message) << c.name;
  }
  // A missing file fails inside FILE_SYSTEM, whose message ends in a newline; LOCALE messages do
  // not.
  EXPECT_EQ(FatalMessage([&] { locale.Load("missing.txf", 0); }), "FILE_SYSTEM::Load - File missing.txf not found\n");
  EXPECT_EQ(FatalMessage([&] { locale.Load("t.txf", 10); }), "LOCALE::Load - Bad language slot 10 for t.txf");
}

// Every prefix of a valid four-string table is tried, from empty to whole. Copying each string
// into a std::string reads it up to its terminator, so a truncated table that was accepted is
// actually read. Id 4 is one past the last string.
TEST_F(LocaleTest, EveryTruncationEndsCleanly) {
  const Bytes good = fixtures::BuildStringTable({"Start", "Options", "", "Quit"});
  for (size_t cut = 0; cut <= good.size(); ++cut) {
    folder.WriteFile("t.txf", Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
    const std::string outcome = FatalMessage([&] {
      locale.Load("t.txf", 0);
      locale.SetLanguage(0);
      for (int32_t id = 0; id < 5; ++id) (void)std::string(locale.GetString(id));
    });
    // FatalMessage gives "<returned>" when nothing was thrown; any other outcome must be a
    // LOCALE::Load error.
    const bool clean = outcome == "<returned>" || outcome.rfind("LOCALE::Load - ", 0) == 0;
    EXPECT_TRUE(clean) << "cut at " << cut << ": " << outcome;
  }
}

// Locale() is a shared instance, which starts with no language selected.
TEST(LocaleGlobal, TheGlobalTableStartsEmpty) {
  EXPECT_EQ(Locale().current_language, -1);
  EXPECT_STREQ(Locale().GetString(0), kNoLocale);
}

}  // namespace
