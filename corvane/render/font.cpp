/*
 * Measures and draws text glyph by glyph, reading it as tokens: a plain byte, an escaped hash, a
 * skipped "#p" code or an invalid escape. GetSize adds up the kerned advances and keeps the
 * tallest glyph. Print uses that size to place the pen for the chosen alignment, then moves the
 * pen along the rotated x axis after each glyph. PrintWrapped copies the text into a fixed buffer
 * and cuts it into lines at spaces by writing terminators into the copy. It then prints each line
 * through Print with only the horizontal alignment, moving down one line height each time.
 */
#include "corvane/render/font.h"

#include <cmath>
#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/locale.h"

FONT SystemFont;

namespace {

constexpr char kEscape = '#';

enum TOKEN_KIND { TOKEN_END, TOKEN_GLYPH, TOKEN_HASH, TOKEN_SKIP, TOKEN_INVALID };

// One unit of text: a glyph with the byte after it, an escaped "#", a "#p"
// code, or an invalid escape.
struct TOKEN {
  TOKEN_KIND kind;
  uint8_t c;
  // The byte after a glyph, which GetCharSize uses for kerning; it is 0 at the end of the text.
  uint8_t next;
  int length;
};

TOKEN NextToken(const char* p) {
  const uint8_t c = uint8_t(p[0]);
  if (c == 0) return {TOKEN_END, 0, 0, 0};
  if (c != kEscape) return {TOKEN_GLYPH, c, uint8_t(p[1]), 1};
  // "##a" gives one hash token of length 2, whose following byte is "a".
  if (p[1] == kEscape) return {TOKEN_HASH, uint8_t(kEscape), uint8_t(p[2]), 2};
  if (p[1] == 'p') {
    int length = 2;
    while (p[length] >= '0' && p[length] <= '9') ++length;
    if (p[length] == kEscape) ++length;
    return {TOKEN_SKIP, 0, 0, length};
  }
  // A "#" followed by anything else, the end of the text included, is one invalid byte.
  return {TOKEN_INVALID, c, 0, 1};
}

// After a text was cut short: a "#" left alone at the end by the cut (the
// first half of "##") is dropped rather than read as an invalid code.
void DropCutEscape(char* text) {
  const char* p = text;
  while (*p) {
    const TOKEN token = NextToken(p);
    // Only an invalid escape on the last byte is cut; an invalid escape earlier in the text stays
    // and is fatal when the text is measured.
    if (token.kind == TOKEN_INVALID && p[1] == 0) {
      text[p - text] = 0;
      return;
    }
    p += token.length;
  }
}

}  // namespace

FONT::~FONT() { Release(); }

void FONT::Init(uint8_t flags) {
  SPRITE_BANK::Init();
  if (!(flags & FONT_PROPORTIONAL)) return;
  for (int32_t i = 0; i < sprite_count; ++i) {
    // A proportional glyph advances by its own width and is drawn from its left edge.
    sprites[i].advance = sprites[i].width;
    sprites[i].origin_x = 0.0f;
  }
  // The space takes the width of "-" (sprite 13 when the font starts at the space).
  if (sprite_count > 13) sprites[0].advance = sprites[13].width;
}

int32_t FONT::GlyphOf(uint8_t c) const {
  const int32_t index = int32_t(c) - first_character;
  // With first_character 32, "A" (65) is sprite 33; characters below 32, or past the last sprite,
  // have no glyph.
  return index >= 0 && index < sprite_count ? index : -1;
}

VECTOR2 FONT::GetCharSize(uint8_t c, uint8_t following) const {
  const int32_t glyph = GlyphOf(c);
  if (glyph < 0) return VECTOR2(0.0f, 0.0f);
  // The following character's index is taken relative to first_character and is not range-checked
  // here; for the terminator it is -32.
  const float advance = float(extra_spacing) + GetKerning(glyph, int32_t(following) - first_character);
  return VECTOR2(advance, float(line_spacing) + sprites[glyph].line_height);
}

VECTOR2 FONT::GetSize(const char* text) const {
  float w = 0.0f, h = 0.0f;
  for (const char* p = text; *p;) {
    const TOKEN token = NextToken(p);
    switch (token.kind) {
      case TOKEN_HASH: {
        // The plain "#" glyph: no kerning, extra spacing or line spacing.
        const int32_t glyph = GlyphOf(token.c);
        if (glyph >= 0) {
          w += sprites[glyph].advance;
          h = std::fmax(h, sprites[glyph].line_height);
        }
        break;
      }
      case TOKEN_GLYPH: {
        const VECTOR2 size = GetCharSize(token.c, token.next);
        w += size.x;
        h = std::fmax(h, size.y);
        break;
      }
      case TOKEN_INVALID:
        // Fatal: a text with an invalid escape is never measured or printed.
        Error("FONT::GetSize - Invalid control code in string");
      default:
        break;
    }
    p += token.length;
  }
  // Every glyph added extra_spacing, so one is taken off for the last glyph. With extra_spacing 2
  // and advances of 10 and 12, "AB" measures 2 + 10 + 2 + 12 - 2 = 24.
  return VECTOR2(w - float(extra_spacing), h);
}

void FONT::Print(const VECTOR2& position, const char* text, int32_t layer, uint8_t flags, const uint32_t* colour,
                 const VECTOR2& scale, float angle) {
  if (!text || !*text) return;
  const VECTOR2 size = GetSize(text);
  // Alignment uses the whole scaled size, measured before the pen moves.
  const float width = size.x * scale.x, height = size.y * scale.y;
  const VECTOR2 right(std::cos(angle), std::sin(angle));
  const VECTOR2 down(-std::sin(angle), std::cos(angle));
  VECTOR2 pen = position;
  if (flags & FONT_ALIGN_RIGHT) {
    // Offsets run along the rotated axes; at angle 0, centring a text 100 wide moves the pen 50 to
    // the left.
    pen = pen - right * width;
  } else if (flags & FONT_ALIGN_CENTRE) {
    pen = pen - right * (width * 0.5f);
  }
  if (flags & FONT_ALIGN_BOTTOM) {
    pen = pen - down * height;
  } else if (flags & FONT_ALIGN_MIDDLE) {
    pen = pen - down * (height * 0.5f);
  }
  for (const char* p = text; *p;) {
    const TOKEN token = NextToken(p);
    if (token.kind == TOKEN_HASH || token.kind == TOKEN_GLYPH) {
      const int32_t glyph = GlyphOf(token.c);
      if (glyph >= 0) {
        const float advance =
            token.kind == TOKEN_HASH ? sprites[glyph].advance : GetCharSize(token.c, token.next).x;
        DrawRotated(glyph, pen, layer, colour, scale, angle);
        pen = pen + right * (advance * scale.x);
      }
    }
    p += token.length;
  }
}

void FONT::PrintText(const VECTOR2& position, const char* text, int32_t layer, uint8_t flags, const uint32_t* colour,
                     const VECTOR2& scale, float angle) {
  if (!text || !*text) return;
  const uint32_t saved_palette = palette;
  Print(position, text, layer, flags, colour, scale, angle);
  // The palette is restored after Print, so a palette change made while printing does not outlast
  // the call.
  palette = saved_palette;
}

void FONT::PrintStringId(const VECTOR2& position, int32_t id, int32_t layer, uint8_t flags, const uint32_t* colour,
                         const VECTOR2& scale, float angle) {
  // Prints the locale's string for the id.
  PrintText(position, Locale().GetString(id), layer, flags, colour, scale, angle);
}

void FONT::PrintWrapped(const RECT2D& rect, const char* text, int32_t layer, uint8_t flags, const uint32_t* colour,
                        const VECTOR2& scale, float angle) {
  const uint32_t saved_palette = palette;
  if (!text || !*text) return;
  // A working copy, cut to the buffer.
  char buffer[FONT_WRAP_BUFFER];
  const size_t length = strnlen(text, FONT_WRAP_BUFFER - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = 0;
  // A text longer than 1023 bytes is cut, and a "#" that the cut separated from its pair is
  // dropped.
  if (text[length]) DropCutEscape(buffer);

  // Every line is given the height of the tallest glyph in the whole text.
  const float line_height = GetSize(buffer).y * scale.y;
  const VECTOR2 down(-std::sin(angle), std::cos(angle));
  const float limit = rect.right - rect.left;

  // Split into lines: a line ends at the last space before the point where
  // its width reached the limit; a word wider than the limit is never broken.
  char* lines[FONT_WRAP_LINES];
  int line_count = 0;
  char* start = buffer;
  while (line_count < FONT_WRAP_LINES) {
    float w = 0.0f;
    char* last_space = nullptr;
    bool stopped = false;
    for (char* p = start; *p;) {
      // The check comes before the next glyph is added. With a limit of 50 and glyphs 10 wide,
      // "aaa bbb" stops at the second "b" (width 50) and splits into "aaa" and "bbb".
      if (w >= limit && last_space) {
        stopped = true;
        break;
      }
      if (*p == ' ') last_space = p;
      const TOKEN token = NextToken(p);
      if (token.kind == TOKEN_HASH || token.kind == TOKEN_GLYPH) w += GetCharSize(token.c, token.next).x * scale.x;
      p += token.length;
    }
    lines[line_count++] = start;
    // Another line follows only if a space was seen and the text went past the limit; otherwise
    // the rest of the text is the last line.
    if (!(last_space && (stopped || w > limit))) break;  // the text ends with this line
    *last_space = 0;
    start = last_space + 1;
    // A space at the very end of the text starts no empty line.
    if (!*start) break;
  }

  float anchor_x = rect.left;
  if (flags & FONT_ALIGN_RIGHT) {
    anchor_x = rect.right;
  } else if (flags & FONT_ALIGN_CENTRE) {
    anchor_x = (rect.left + rect.right) * 0.5f;
  }
  VECTOR2 pen(anchor_x, rect.top);
  const float block = float(line_count) * line_height;
  if (flags & FONT_ALIGN_BOTTOM) {
    pen.x -= down.x * block;
    pen.y = rect.bottom - down.y * block;
  } else if (flags & FONT_ALIGN_MIDDLE) {
    pen.y = (rect.top + rect.bottom) * 0.5f;
    pen = pen - down * (block * 0.5f);
  }
  // Each line keeps only its horizontal alignment, so it lines up against anchor_x on its own.
  const uint8_t line_flags = uint8_t(flags & ~(1 | FONT_ALIGN_BOTTOM | FONT_ALIGN_MIDDLE));
  for (int i = 0; i < line_count; ++i) {
    Print(pen, lines[i], layer, line_flags, colour, scale, angle);
    pen = pen + down * line_height;
  }
  palette = saved_palette;
}

void FONT::PrintWrappedStringId(const RECT2D& rect, int32_t id, int32_t layer, uint8_t flags,
                                const uint32_t* colour, const VECTOR2& scale, float angle) {
  // Wraps the locale's string for the id.
  PrintWrapped(rect, Locale().GetString(id), layer, flags, colour, scale, angle);
}
