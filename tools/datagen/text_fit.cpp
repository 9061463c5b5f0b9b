#include "tools/datagen/text_fit.h"

#include <algorithm>
#include <cstdio>

#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"

namespace {

constexpr int kFirstCharacter = 32;
constexpr float kScreenWidth = 640.0f;
constexpr float kMargin = 8.0f;  // clear pixels kept at each edge of the screen
constexpr float kHudCounterSlot = 152.0f;  // the token dash counters' centres are 160 apart

// A glyph's step to the next character (0 at the end of the text).
float Step(const SPRITE_BANK_DATA& font, int glyph, int next) {
  const auto count = static_cast<int>(font.sprites.size());
  if (!font.kerning_classes.empty() && next >= 0 && next < count) {
    const uint8_t a = font.kerning_classes[glyph];
    const uint8_t b = font.kerning_classes[next];
    if (a != 255 && b != 255) return font.kerning_matrix[a * font.kerning_class_count + b];
  }
  // Proportional set-up: the advance is the cell's width, the space's that of "-".
  const int advance_of = glyph == 0 && count > 13 ? 13 : glyph;
  return font.sprites[advance_of].width;
}

struct FONT_USE {
  const SPRITE_BANK_DATA* font;
  float scale;
};

class CHECK {
 public:
  CHECK(const std::vector<std::string>& texts, std::vector<std::string>& problems)
      : texts_(texts), problems_(problems) {}

  const std::string& Text(int id) const { return texts_.at(id); }

  // A text formatted with one "%s" argument, as the menus fill it.
  static std::string Fill(const std::string& format, const std::string& argument) {
    const size_t at = format.find("%s");
    return at == std::string::npos ? format : format.substr(0, at) + argument + format.substr(at + 2);
  }

  void Width(const std::string& what, const std::string& text, FONT_USE use, float width) {
    const float measured = MeasureText(*use.font, text) * use.scale;
    if (measured <= width) return;
    char line[512];
    std::snprintf(line, sizeof line, "%s \"%s\" is %.0f wide, %.0f more than its %.0f", what.c_str(), text.c_str(),
                  measured, measured - width, width);
    problems_.push_back(line);
  }

  void WidthOf(const std::string& what, int id, FONT_USE use, float width) {
    Width(what + " " + std::to_string(id), Text(id), use, width);
  }

  void Lines(const std::string& what, int id, FONT_USE use, float width, int most) {
    const int lines = WrappedLines(*use.font, Text(id), use.scale, width);
    if (lines <= most) return;
    char line[512];
    std::snprintf(line, sizeof line, "%s %d \"%s\" takes %d lines in %.0f, more than %d", what.c_str(), id,
                  Text(id).c_str(), lines, width, most);
    problems_.push_back(line);
  }

 private:
  const std::vector<std::string>& texts_;
  std::vector<std::string>& problems_;
};

// The title strings and the screen titles, in the 60-pixel font across the
// screen (their glyph cells hold the outline, so a smaller margin leaves the
// ink clear of the edges).
void CheckTitles(CHECK& check, FONT_USE font60) {
  const float width = kScreenWidth - kMargin;
  for (int id : {34, 46, 61, 72, 79, 86, 94, 80, 81, 82}) check.WidthOf("title", id, font60, width);
  for (int mode : {73, 74, 75}) check.Width("medal title", check.Fill("%s Results Table", check.Text(mode)), font60, width);
}

// List items from x 30, in the title's item font; the volume items with
// their bar of eleven segments (the last ends 236 after its start) after
// the text measured in the 60-pixel font.
void CheckLists(CHECK& check, const GAME_TITLE& title, FONT_USE item, FONT_USE font60) {
  const float width = kScreenWidth - kMargin - 30.0f;
  for (int first : {35, 47, 87, 95}) {
    const int count = first == 35 || first == 95 ? 5 : 3;
    for (int id = first; id < first + count; ++id) check.WidthOf("list item", id, item, width);
  }
  for (int id : {95, 96}) {
    const float bar = title.options_bar_gap + 236.0f;
    check.WidthOf("volume item and its bar", id, font60, width - bar);
  }
}

// The help bar's wrapped texts (400 wide, two lines) and the yes/no box's
// (120 wide: the question in three lines, the hint in two).
void CheckWrapped(CHECK& check, const GAME_TITLE& title, FONT_USE font30, FONT_USE font16) {
  const FONT_USE help{font30.font, title.help_text_scale};
  for (int first : {40, 50, 67, 76, 83, 90, 100}) {
    const int count = first == 40 || first == 67 || first == 100 ? 5 : 3;
    for (int id = first; id < first + count; ++id) check.Lines("help text", id, help, 400.0f, 2);
  }
  for (int id : {45, 93, 166, 167}) check.Lines("question", id, font16, 120.0f, 3);
  check.Lines("question hint", 10, font16, 120.0f, 2);
}

// The post-race screens: the high-score strip, the score table's ranks, the
// medal pages and the win screen, all in the 30-pixel font.
void CheckResults(CHECK& check, const GAME_TITLE& title, const SPRITE_BANK_DATA& font30) {
  const float width = kScreenWidth - 2 * kMargin;
  const FONT_USE strip{&font30, title.tables_strip_scale};
  check.WidthOf("high-score strip", 56, strip, width);
  for (int format : {53, 54, 55}) {
    for (int rank = 119; rank <= 122; ++rank) {
      check.Width("high-score strip", check.Fill(check.Text(format), check.Text(rank)), strip, width);
    }
  }
  for (int rank = 119; rank <= 122; ++rank) {
    check.WidthOf("score table rank", rank, {&font30, 1.0f}, kScreenWidth - kMargin - title.score_columns[3]);
  }
  for (int id : {108, 109, 110}) check.WidthOf("medal place", id, {&font30, 1.0f}, width);
  const FONT_USE page{&font30, title.medal_page_scale};
  for (int id : {111, 112, 117}) check.WidthOf("medal heading", id, page, width);
  for (int course = 80; course <= 82; ++course) check.Width("medal page", check.Fill(check.Text(113), check.Text(course)), page, width);
  for (int rider = 62; rider <= 66; ++rider) check.Width("medal page", check.Fill(check.Text(114), check.Text(rider)), page, width);
  for (int rank = 119; rank <= 122; ++rank) check.Width("medal page", check.Fill(check.Text(118), check.Text(rank)), page, width);
  for (int id : {115, 116}) check.WidthOf("win screen", id, {&font30, title.win_text_scale}, width);
}

// The race HUD's top line: the time label before the time; the token dash's
// two counters, centred 160 apart, each inside its slot and clear of the
// time at their plain size (the game keeps a flashing counter in its slot).
void CheckHud(CHECK& check, const GAME_TITLE& title, const SPRITE_BANK_DATA& font30) {
  const FONT_USE plain{&font30, title.race_hud_scale};
  check.WidthOf("time label", 11, plain, title.race_time_x - 24.0f - 2.0f);
  const float time_end = title.race_time_x + MeasureText(font30, "00:00:00") * plain.scale;
  const std::string tokens = check.Fill(check.Text(13) + " : %s", "99");
  const std::string points = check.Fill(check.Text(14) + " : %s", "999");
  const float slot = kHudCounterSlot;
  check.Width("token counter", tokens, plain, std::min(slot, 2.0f * (336.0f - time_end - kMargin)));
  check.Width("points counter", points, plain, std::min(slot, 2.0f * (kScreenWidth - kMargin - 496.0f)));
}

}  // namespace

float MeasureText(const SPRITE_BANK_DATA& font, const std::string& text) {
  const auto count = static_cast<int>(font.sprites.size());
  float width = 0.0f;
  for (size_t i = 0; i < text.size(); ++i) {
    const int glyph = static_cast<unsigned char>(text[i]) - kFirstCharacter;
    if (glyph < 0 || glyph >= count) continue;
    const int next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) - kFirstCharacter : -1;
    width += Step(font, glyph, next);
  }
  return width;
}

int WrappedLines(const SPRITE_BANK_DATA& font, const std::string& text, float scale, float width) {
  int lines = 0;
  std::string line;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    const std::string longer = line.empty() ? word : line + " " + word;
    if (!line.empty() && MeasureText(font, longer) * scale > width) {
      ++lines;
      line = word;
    } else {
      line = longer;
    }
    start = end + 1;
  }
  return line.empty() ? lines : lines + 1;
}

std::vector<std::string> TextFitProblems(TITLE title_id, const std::vector<std::string>& texts,
                                         const std::map<std::string, SPRITE_BANK_DATA>& fonts) {
  const GAME_TITLE& title = title_id == TITLE::kKaltaro ? KaltaroTitle : PellorinTitle;
  const SPRITE_BANK_DATA& font16 = fonts.at("fonts/font16.spr");
  const SPRITE_BANK_DATA& font30 = fonts.at("fonts/font30.spr");
  const SPRITE_BANK_DATA& font60 = fonts.at("fonts/font60.spr");
  const FONT_USE item = title.list_items_large ? FONT_USE{&font60, 1.0f} : FONT_USE{&font30, 1.5f};

  std::vector<std::string> problems;
  CHECK check(texts, problems);
  CheckTitles(check, {&font60, 1.0f});
  CheckLists(check, title, item, {&font60, 1.0f});
  CheckWrapped(check, title, {&font30, 1.0f}, {&font16, 1.0f});
  CheckResults(check, title, font30);
  CheckHud(check, title, font30);
  return problems;
}
