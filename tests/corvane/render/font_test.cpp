// Fonts: measuring with control codes, kerning and spacing, where printed
// glyphs land for each alignment, and wrapping into a rectangle.
#include "corvane/render/font.h"

#include <cmath>
#include <string>

#include "tests/corvane/render/sprite_fixture.h"
#include "tests/support/fatal.h"

namespace {

constexpr int kGlyphs = 96;  // characters 32 to 127
constexpr float kOriginX = 1.0f;
constexpr float kOriginY = 16.0f;

// Every glyph advances 10 and measures 20 high; its texture corner tells
// which character it is.
file_writer::SpriteBankDesc FontBank() {
  file_writer::SpriteBankDesc bank;
  bank.textures.push_back(SpriteFixture::WhiteTexture());
  for (int i = 0; i < kGlyphs; ++i) {
    file_writer::SpriteDesc s;
    s.advance = 10;
    s.line_height = 20;
    s.width = i == 13 ? 8 : 9;  // "-" is 8 wide
    s.height = 20;
    s.au = float(i) / 128.0f;
    s.bu = s.au + 1.0f / 256.0f;
    s.bv = 1.0f;
    s.origin_x = kOriginX;
    s.origin_y = kOriginY;
    bank.sprites.push_back(s);
  }
  return bank;
}

struct GLYPH_DRAWN {
  char c;
  float x, y;  // the pen point
};

class FontTest : public SpriteFixture {
 protected:
  void SetUp() override {
    SpriteFixture::SetUp();
    WriteBank("FONT.SPR", FontBank());
    font_.Load("font.spr");
    font_.Init(0);
    font_.Free();
  }
  void TearDown() override {
    font_.Release();
    SpriteFixture::TearDown();
  }

  // The glyphs of a layer in the order they were printed (scale 1, angle 0).
  static std::vector<GLYPH_DRAWN> Printed(uint32_t layer = 0) {
    std::vector<GLYPH_DRAWN> glyphs;
    const std::vector<PRIM*> records = ScreenRecords(layer);  // last printed first
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      const PRIM_SCREEN_UV_VERTEX* v = ScreenVertices(*it);
      glyphs.push_back({char(32 + std::lround(v[0].u * 128.0f)), v[0].x + 0.5f + kOriginX, v[0].y + 0.5f + kOriginY});
    }
    return glyphs;
  }
  static std::string Text(const std::vector<GLYPH_DRAWN>& glyphs) {
    std::string text;
    for (const GLYPH_DRAWN& g : glyphs) text += g.c;
    return text;
  }

  void Print(const char* text, uint8_t flags = 0, VECTOR2 at = VECTOR2(100, 100)) {
    font_.PrintText(at, text, 0, flags, &colour_, VECTOR2(1, 1), 0.0f);
  }

  FONT font_;
  uint32_t colour_ = 0xffffffffu;
};

TEST_F(FontTest, MeasuresTextWithControlCodesSpacingAndLineHeight) {
  const struct {
    const char* text;
    int32_t extra_spacing;
    float width, height;
  } cases[] = {
      {"A##B", 0, 30, 24},    // the "#" counts its plain advance
      {"#p12#X", 0, 10, 24},  // "#p" codes measure nothing
      {"#p12X", 0, 10, 24},
      {"#pX", 0, 10, 24},
      {"##", 0, 10, 20},   // no line spacing for an escaped "#"
      {"ABC", 2, 34, 24},  // 10 + 2 + 10 + 2 + 10
      {"A##B", 2, 32, 24},  // no extra spacing for an escaped "#"
  };
  for (const auto& c : cases) {
    font_.extra_spacing = c.extra_spacing;
    const VECTOR2 size = font_.GetSize(c.text);
    EXPECT_EQ(size.x, c.width) << c.text;
    EXPECT_EQ(size.y, c.height) << c.text;
  }
}

TEST_F(FontTest, InvalidControlCodesAreFatalBeforeAnythingIsDrawn) {
  for (const char* text : {"AB#", "A#xB", "#"}) {
    EXPECT_FATAL(font_.GetSize(text), "FONT::GetSize - Invalid control code in string");
    EXPECT_FATAL(Print(text), "FONT::GetSize - Invalid control code in string");
  }
  EXPECT_EQ(ScreenRecordCount(), 0u);
}

TEST_F(FontTest, PrintsGlyphsAtThePenAndSkipsCodes) {
  const struct {
    const char* text;
    const char* glyphs;
  } cases[] = {{"A##B", "A#B"}, {"#p12#X", "X"}, {"#p12X", "X"}, {"#pX", "X"}};
  for (const auto& c : cases) {
    PRIM_BUFFER::Reset(card_);
    Print(c.text);
    EXPECT_EQ(Text(Printed()), c.glyphs) << c.text;
  }
  PRIM_BUFFER::Reset(card_);
  Print("A##B");
  const std::vector<GLYPH_DRAWN> glyphs = Printed();
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0].x, 100);
  EXPECT_EQ(glyphs[1].x, 110);
  EXPECT_EQ(glyphs[2].x, 120);
  EXPECT_EQ(glyphs[0].y, 100);  // the pen is the glyph's origin point
}

TEST_F(FontTest, AlignmentMovesThePenByTheMeasuredSize) {
  const struct {
    uint8_t flags;
    float x, y;
  } cases[] = {
      {0, 600, 100},  {1, 600, 100},   // 1 means nothing
      {2, 570, 100},  {4, 585, 100},  {6, 570, 100},  // right wins over centre
      {8, 600, 76},   {16, 600, 88},  {24, 600, 76},  // bottom wins over middle
  };
  for (const auto& c : cases) {
    PRIM_BUFFER::Reset(card_);
    Print("ABC", c.flags, VECTOR2(600, 100));
    const std::vector<GLYPH_DRAWN> glyphs = Printed();
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].x, c.x) << int(c.flags);
    EXPECT_EQ(glyphs[0].y, c.y) << int(c.flags);
  }
}

TEST_F(FontTest, CharactersWithoutAGlyphMeasureNothingAndDrawNothing) {
  // Bytes past the last glyph (127) and below the first (32), taken unsigned.
  const char text[] = {'A', char(0xE9), char(10), 'B', 0};
  EXPECT_EQ(font_.GetSize(text).x, 20);
  Print(text);
  const std::vector<GLYPH_DRAWN> glyphs = Printed();
  EXPECT_EQ(Text(glyphs), "AB");
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[1].x, 110);
  EXPECT_EQ(font_.GetCharSize(0xE9, 'A').x, 0);
}

TEST_F(FontTest, ProportionalFontsAdvanceByWidthAndTheSpaceTakesTheDash) {
  FONT proportional;
  proportional.Load("font.spr");
  proportional.Init(FONT_PROPORTIONAL);
  EXPECT_EQ(proportional.sprites[0].advance, 8);
  EXPECT_EQ(proportional.sprites['A' - 32].advance, 9);
  EXPECT_EQ(proportional.sprites['A' - 32].origin_x, 0);
}

TEST_F(FontTest, KerningChangesTheAdvanceOfAPair) {
  file_writer::SpriteBankDesc bank = FontBank();
  file_writer::SetKerningPairs(bank, {{'A' - 32, 'V' - 32, -3}});
  WriteBank("KERNED.SPR", bank);
  FONT kerned;
  kerned.Load("kerned.spr");
  kerned.Init(0);
  kerned.extra_spacing = 1;
  EXPECT_EQ(kerned.GetSize("AV").x, 7 + 1 + 10);
  EXPECT_EQ(kerned.GetSize("VA").x, 10 + 1 + 10);
}

class FontWrapTest : public FontTest {
 protected:
  void Wrap(const char* text, float width, uint8_t flags = 0, float scale = 1.0f) {
    font_.PrintWrapped(RECT2D{100, 100 + width, 50, 300}, text, 0, flags, &colour_, VECTOR2(scale, scale), 0.0f);
  }
  // The printed text with a "|" where the pen moved down a line.
  static std::string Lines() {
    std::string text;
    float y = 0;
    bool first = true;
    for (const GLYPH_DRAWN& g : Printed()) {
      if (!first && g.y != y) text += '|';
      text += g.c;
      y = g.y;
      first = false;
    }
    return text;
  }
};

TEST_F(FontWrapTest, BreaksAtTheLastSpaceBeforeTheWidthIsReached) {
  const float line = 24;
  // Between "aaa bbb" (70) and "aaa bbb " (80): two lines, the block's
  // bottom at the rectangle's bottom.
  Wrap("aaa bbb ccc", 75, FONT_ALIGN_BOTTOM);
  EXPECT_EQ(Lines(), "aaa bbb|ccc");
  std::vector<GLYPH_DRAWN> glyphs = Printed();
  EXPECT_EQ(glyphs.front().y, 300 - 2 * line);
  EXPECT_EQ(glyphs.back().y, 300 - line);
  EXPECT_EQ(glyphs.front().x, 100);

  // Exactly as wide as "aaa bbb": the width is reached at the second space.
  PRIM_BUFFER::Reset(card_);
  Wrap("aaa bbb ccc", 70, FONT_ALIGN_BOTTOM);
  EXPECT_EQ(Lines(), "aaa|bbb ccc");
  glyphs = Printed();
  EXPECT_EQ(glyphs.front().y, 300 - 2 * line);
  EXPECT_EQ(glyphs.back().y, 300 - line);

  // No space: one line, however wide.
  PRIM_BUFFER::Reset(card_);
  Wrap("aaaaaaaaaaaa", 30);
  EXPECT_EQ(Lines(), "aaaaaaaaaaaa");
  EXPECT_EQ(Printed().front().y, 50);
}

TEST_F(FontWrapTest, LinesAlignAboutTheAnchor) {
  Wrap("aaa bbb ccc", 75, FONT_ALIGN_RIGHT | FONT_ALIGN_MIDDLE);
  const std::vector<GLYPH_DRAWN> glyphs = Printed();
  ASSERT_EQ(glyphs.size(), 10u);
  EXPECT_EQ(glyphs[0].x, 175 - 70);  // "aaa bbb" ends at the right edge
  EXPECT_EQ(glyphs[7].x, 175 - 30);  // so does "ccc"
  EXPECT_EQ(glyphs[0].y, 175 - 24);  // two lines about the middle
  EXPECT_EQ(glyphs[7].y, 175);
}

TEST_F(FontWrapTest, LongTextIsCutToTheBufferAndTheLineLimit) {
  // Small enough to stay on screen. 2000 bytes without a space: one line of
  // the first 1023 glyphs.
  const float scale = 0.05f;
  const std::string long_word(2000, 'a');
  Wrap(long_word.c_str(), 100, 0, scale);
  EXPECT_EQ(ScreenRecordCount(), size_t(FONT_WRAP_BUFFER - 1));

  // A cut through an escaped "#" drops its first half instead of leaving an
  // invalid code.
  PRIM_BUFFER::Reset(card_);
  const std::string cut_escape = std::string(FONT_WRAP_BUFFER - 2, 'a') + "##b";
  Wrap(cut_escape.c_str(), 100, 0, scale);
  EXPECT_EQ(ScreenRecordCount(), size_t(FONT_WRAP_BUFFER - 2));

  // 300 one-letter words in a narrow rectangle: 200 lines.
  PRIM_BUFFER::Reset(card_);
  std::string words;
  for (int i = 0; i < 300; ++i) words += "a ";
  Wrap(words.c_str(), 0.6f, 0, scale);
  EXPECT_EQ(ScreenRecordCount(), size_t(FONT_WRAP_LINES));
}

}  // namespace
