// The generated string tables load through the engine's string tables and
// hold the texts the menus print: format texts with exactly one "%s", no
// control codes a font would refuse.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "corvane/foundation/locale.h"
#include "tests/support/file_system_sandbox.h"
#include "tests/tools/datagen/generated_set.h"

namespace {

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class StringTableTest : public ::testing::TestWithParam<TITLE> {
 protected:
  void SetUp() override {
    SearchSet(GeneratedSet(GetParam()));
    locale.Load("English.txf", 0);
    locale.SetLanguage(0);
  }
  FILE_SYSTEM_SANDBOX sandbox{false};
  LOCALE locale;
};

// The texts of the menus, screens and credits up to id 165, then two messages
// after them: the save that cannot be read (166) and the save that cannot be
// written (167).
TEST_P(StringTableTest, HoldsOneHundredAndSixtyEightIds) {
  EXPECT_EQ(locale.tables[0].count, 168);
  EXPECT_STREQ(locale.GetString(166), "The save could not be read. Start anew?");
  EXPECT_STREQ(locale.GetString(167), "Could not save your career. Try again?");
  EXPECT_STREQ(locale.GetString(168), "*** Invalid string id ***");
}

// The credits list fourteen names in the first title and twelve in the
// second (two art names fewer), each one a team or a library, never a person.
TEST_P(StringTableTest, CreditNamesFillTheirIdsAndNoMore) {
  const int names = GetParam() == TITLE::kKaltaro ? 14 : 12;
  for (int id = 152; id < 166; ++id) {
    const std::string text = locale.GetString(id);
    EXPECT_EQ(text.empty(), id >= 152 + names) << id << ": " << text;
  }
  EXPECT_STREQ(locale.GetString(155), "The Corvane Engine Team");
}

TEST_P(StringTableTest, EveryIdTheMenusShowHasText) {
  const int ranges[][2] = {{1, 1},   {3, 11},   {13, 14},  {16, 16},  {34, 104},
                           {108, 122}, {151, 151}};
  for (const auto& range : ranges) {
    for (int id = range[0]; id <= range[1]; ++id) {
      if (id >= 105 && id <= 107) continue;
      EXPECT_STRNE(locale.GetString(id), "") << id;
    }
  }
  for (int id : {0, 2, 12, 15, 17, 33, 105, 123, 150}) EXPECT_STREQ(locale.GetString(id), "") << id;
}

TEST_P(StringTableTest, FormatTextsHoldExactlyOneStringArgumentAndNoControlCodes) {
  const std::set<int> formats = {53, 54, 55, 57, 113, 114, 118};
  for (int id = 0; id < 168; ++id) {
    const std::string text = locale.GetString(id);
    EXPECT_EQ(Count(text, "%"), formats.count(id) ? 1 : 0) << id << ": " << text;
    EXPECT_EQ(Count(text, "%s"), formats.count(id) ? 1 : 0) << id << ": " << text;
    EXPECT_EQ(Count(text, "#"), 2 * Count(text, "##")) << id << ": " << text;
    for (unsigned char c : text) EXPECT_TRUE(c >= 32 && c <= 126) << id << ": " << text;
  }
}

// The rank-up page fills its text with each rank's name (119 to 122): an
// article before the name must be the one the name takes.
TEST_P(StringTableTest, RankUpTextReadsRightForEveryRank) {
  const std::string format = locale.GetString(118);
  for (int id = 119; id <= 122; ++id) {
    const std::string rank = locale.GetString(id);
    std::string text = format;
    text.replace(text.find("%s"), 2, rank);
    const bool vowel = std::string("AEIOU").find(rank[0]) != std::string::npos;
    EXPECT_EQ(text.find(vowel ? " a " + rank : " an " + rank), std::string::npos) << text;
    EXPECT_NE(text.find(rank), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(BothTitles, StringTableTest, ::testing::Values(TITLE::kKaltaro, TITLE::kPellorin),
                         [](const auto& info) { return TitleName(info.param); });

}  // namespace
