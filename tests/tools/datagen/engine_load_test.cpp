// Every generated sprite bank and font loads through the engine's own
// loaders on the fake card: textures made in their A8R8G8B8 class, sprites
// and kerning tables set up, and the fonts measure text as the menus expect.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <type_traits>

#include "corvane/foundation/locale.h"
#include "corvane/render/font.h"
#include "corvane/render/sprite_bank.h"
#include "tests/corvane/render/sprite_fixture.h"
#include "tests/tools/datagen/generated_set.h"

namespace {

class GeneratedBankTest : public SpriteFixture, public ::testing::WithParamInterface<TITLE> {
 protected:
  void SetUp() override {
    SpriteFixture::SetUp();
    SearchSet(GeneratedSet(GetParam()));
  }

  // Load, Init and Free as the game does, in a bank of the caller's type.
  template <typename BANK>
  void Open(BANK& bank, const std::string& name) {
    bank.Load(name.c_str());
    if constexpr (std::is_same_v<BANK, FONT>) {
      bank.Init(name.find("font1.") != std::string::npos ? 0 : 1);
    } else {
      bank.Init();
    }
    bank.Free();
  }
};

TEST_P(GeneratedBankTest, EverySpriteBankLoadsWithItsTexturesOnTheCard) {
  for (const std::string& name : GeneratedSet(GetParam()).files) {
    if (name.substr(name.size() - 4) != ".spr") continue;
    // The game asks in its own spelling: upper case and backslashes.
    std::string asked = name;
    for (char& c : asked) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SPRITE_BANK bank;
    Open(bank, asked);
    ASSERT_GT(bank.sprite_count, 0) << name;
    ASSERT_GE(bank.first_texture, 0) << name;
    for (int32_t t = 0; t < bank.texture_count; ++t) {
      const TEXTURE* texture = card_->textures[bank.first_texture + t];
      ASSERT_NE(texture, nullptr) << name;
      EXPECT_EQ(texture->class_code, TEXFMT_A8R8G8B8) << name;
    }
    for (int32_t s = 0; s < bank.sprite_count; ++s) {
      const int32_t slot = static_cast<int32_t>(bank.sprites[s].texture);
      EXPECT_TRUE(slot >= bank.first_texture && slot < bank.first_texture + bank.texture_count) << name;
    }
    bank.Release();
  }
}

TEST_P(GeneratedBankTest, GameFontsMeasureTheirLineHeightAndKern) {
  const struct {
    const char* name;
    float line_height;
  } fonts[] = {{"fonts\\font16.spr", 16}, {"fonts\\font30.spr", 30}, {"fonts\\font60.spr", 60}};
  for (const auto& f : fonts) {
    FONT font;
    Open(font, f.name);
    ASSERT_EQ(font.sprite_count, 95) << f.name;
    const VECTOR2 size = font.GetSize("LOADING");
    EXPECT_EQ(size.y, f.line_height + 4) << f.name << ": line height plus the default spacing";
    EXPECT_GT(size.x, 3 * f.line_height) << f.name;
    // The space takes the width of "-" (proportional fonts).
    EXPECT_EQ(font.GetCharSize(' ', 'A').x, font.sprites['-' - 32].width) << f.name;
    // A kerned pair is tighter than the plain advance; the end of a text
    // falls back to it.
    EXPECT_LT(font.GetCharSize('A', 'V').x, font.GetCharSize('A', 0).x) << f.name;
    EXPECT_EQ(font.GetCharSize('A', 0).x, font.sprites['A' - 32].width) << f.name;
    font.Release();
  }
}

TEST_P(GeneratedBankTest, MenuTextsFitTheScreenInTheSixtyPixelFont) {
  FONT font;
  Open(font, "fonts\\font60.spr");
  LOCALE texts;
  texts.Load("English.txf", 0);
  texts.SetLanguage(0);
  // Titles, centred at x 320.
  for (int id : {34, 46, 61, 72, 79, 86, 94}) EXPECT_LE(font.GetSize(texts.GetString(id)).x, 620.0f) << id;
  // List items, from x 30 (the second title prints them in this font).
  for (int first : {35, 87, 95}) {
    for (int id = first; id < first + (first == 87 ? 3 : 5); ++id) {
      EXPECT_LE(30.0f + font.GetSize(texts.GetString(id)).x, 635.0f) << id;
    }
  }
  // The volume bars start after the item measured in this font (+ 15 in the
  // second title); the last of eleven segments ends 236 further on.
  for (int id : {95, 96}) EXPECT_LE(30.0f + font.GetSize(texts.GetString(id)).x + 15.0f + 236.0f, 640.0f) << id;
  font.Release();
}

TEST_P(GeneratedBankTest, TheSystemFontPrintsTheFileErrorText) {
  FONT font;
  Open(font, "fonts\\font1.spr");
  ASSERT_EQ(font.sprite_count, 95);
  const uint32_t white = 0xFFFFFFFF;
  const char* text = "A game file could not be read.";
  // One line of it fits the rectangle; every character is a glyph quad
  // (the space too: a clear cell of the texture).
  EXPECT_LT(font.GetSize(text).x, 400.0f);
  font.PrintWrapped(RECT2D{120, 520, 100, 380}, text, 1, 20, &white, VECTOR2(1, 1), 0);
  EXPECT_EQ(ScreenRecordCount(), std::string(text).size());
  font.Release();
}

INSTANTIATE_TEST_SUITE_P(BothTitles, GeneratedBankTest, ::testing::Values(TITLE::kKaltaro, TITLE::kPellorin),
                         [](const auto& info) { return TitleName(info.param); });

}  // namespace
