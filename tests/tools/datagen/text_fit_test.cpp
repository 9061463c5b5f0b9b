// The generator's check that every menu and HUD text fits where the game
// draws it: its measure is the engine font's own, it passes the texts the
// generator writes and it names a text that would overflow its box.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "corvane/foundation/locale.h"
#include "corvane/render/font.h"
#include "game/user_interface.h"
#include "tests/corvane/render/sprite_fixture.h"
#include "tests/tools/datagen/generated_set.h"
#include "tools/datagen/glyph_font.h"
#include "tools/datagen/text_fit.h"
#include "tools/datagen/texts.h"

namespace {

// The generated fonts as the generator holds them before writing them.
const std::map<std::string, SPRITE_BANK_DATA>& GeneratedFonts() {
  static const std::map<std::string, SPRITE_BANK_DATA> fonts = {
      {"fonts/font16.spr", GlyphFont({16, true, false, 0.0, true})},
      {"fonts/font30.spr", GlyphFont({30, true, true, 1.5, true})},
      {"fonts/font60.spr", GlyphFont({60, true, true, 2.5, true})},
  };
  return fonts;
}

class TextFitTest : public SpriteFixture, public ::testing::WithParamInterface<TITLE> {
 protected:
  void SetUp() override {
    SpriteFixture::SetUp();
    SearchSet(GeneratedSet(GetParam()));
  }
};

// The check measures as the game will: the written font, loaded and set up
// by the engine, gives every text of the string table the same width.
TEST_P(TextFitTest, MeasuresEveryTextAsTheEnginesFontDoes) {
  const std::vector<std::string> texts = StringTableTexts(GetParam());
  for (const char* name : {"fonts\\font16.spr", "fonts\\font30.spr", "fonts\\font60.spr"}) {
    FONT font;
    font.Load(name);
    font.Init(1);
    font.Free();
    std::string path = std::string(name).replace(5, 1, "/");
    const SPRITE_BANK_DATA& data = GeneratedFonts().at(path);
    for (const std::string& text : texts) {
      if (text.empty()) continue;
      EXPECT_FLOAT_EQ(MeasureText(data, text), font.GetSize(text.c_str()).x) << name << ": " << text;
    }
    font.Release();
  }
}

TEST_P(TextFitTest, EveryGeneratedTextFits) {
  const std::vector<std::string> problems = TextFitProblems(GetParam(), StringTableTexts(GetParam()), GeneratedFonts());
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// Each kind of box: a text made too long for it is named with its id.
TEST_P(TextFitTest, NamesATextTooLongForItsBox) {
  const struct {
    int id;
    const char* text;
    const char* named;
  } cases[] = {
      {34, "Main Menu of the Whole Mountain Range", "title 34"},
      {74, "Token Dash Challenge", "medal title"},
      {37, "High Scores of Every Course and Mode", "list item 37"},
      {96, "Sound and Effects", "volume item and its bar 96"},
      {41, "Start a new career under a new name and forget everything that was before it: every course, every medal.", "help text 41"},
      {45, "Do you really want to start a whole new career?", "question 45"},
      {56, "Every course of every mode is won. Well done, champion of the whole mountain!", "high-score strip 56"},
      {114, "%s joins the team of the very best riders on the whole mountain", "medal page"},
      {14, "Bonus Points", "points counter"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts = StringTableTexts(GetParam());
    texts.at(c.id) = c.text;
    const std::vector<std::string> problems = TextFitProblems(GetParam(), texts, GeneratedFonts());
    const bool named = std::any_of(problems.begin(), problems.end(),
                                   [&](const std::string& problem) { return problem.find(c.named) != std::string::npos; });
    EXPECT_TRUE(named) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(BothTitles, TextFitTest, ::testing::Values(TITLE::kKaltaro, TITLE::kPellorin),
                         [](const auto& info) { return TitleName(info.param); });

TEST(WrappedLinesTest, BreaksAtSpacesWithinTheWidth) {
  const SPRITE_BANK_DATA& font = GeneratedFonts().at("fonts/font30.spr");
  const float word = MeasureText(font, "Snow");
  EXPECT_EQ(WrappedLines(font, "Snow", 1.0f, word), 1);
  EXPECT_EQ(WrappedLines(font, "Snow Snow", 1.0f, word * 1.5f), 2);
  EXPECT_EQ(WrappedLines(font, "Snow Snow", 0.5f, word * 1.5f), 1) << "at half size both words fit";
  EXPECT_EQ(WrappedLines(font, "Snowfall", 1.0f, word), 1) << "a long word is never broken";
}

// A text drawn into a width: shrunk to exactly that width when it is wider,
// left at its scale when it fits or when there is no font to measure with.
class ScaleToFitTest : public SpriteFixture {};

TEST_F(ScaleToFitTest, ShrinksOnlyATextWiderThanItsPlace) {
  SearchSet(GeneratedSet(TITLE::kPellorin));
  FONT font;
  font.Load("fonts\\font30.spr");
  font.Init(1);
  font.Free();
  const char* wide = "WWWWWWWWW";
  const float width = font.GetSize(wide).x;
  EXPECT_FLOAT_EQ(ScaleToFit(&font, wide, 1.0f, width * 0.5f) * width, width * 0.5f);
  EXPECT_FLOAT_EQ(ScaleToFit(&font, wide, 1.2f, width * 0.9f) * width, width * 0.9f);
  EXPECT_EQ(ScaleToFit(&font, wide, 1.0f, width + 1.0f), 1.0f);
  EXPECT_EQ(ScaleToFit(&font, "", 1.0f, 1.0f), 1.0f);
  EXPECT_EQ(ScaleToFit(nullptr, wide, 0.7f, 1.0f), 0.7f);
  font.Release();
}

}  // namespace
