#pragma once
// A font: a sprite bank whose sprites are the glyphs of consecutive
// characters from the first character (the space) on. It measures and prints
// single-byte text through the primitive buffer: one line at a point with
// alignment, scale and rotation, or lines wrapped at spaces inside a
// rectangle. "#" escapes: "##" prints a "#", "#p" with digits (and an
// optional closing "#") prints nothing; any other "#" is fatal.
#include <cstdint>

#include "corvane/foundation/rect2d.h"
#include "corvane/foundation/vector.h"
#include "corvane/render/sprite_bank.h"

// Alignment flags of the printing operations (1 means nothing to them).
constexpr uint8_t FONT_ALIGN_RIGHT = 2;
constexpr uint8_t FONT_ALIGN_CENTRE = 4;  // right wins when both are set
constexpr uint8_t FONT_ALIGN_BOTTOM = 8;
constexpr uint8_t FONT_ALIGN_MIDDLE = 16;  // bottom wins when both are set
// FONT::Init: glyphs advance by their width.
constexpr uint8_t FONT_PROPORTIONAL = 1;

constexpr int FONT_WRAP_BUFFER = 1024;  // bytes of a wrapped text, its end included
constexpr int FONT_WRAP_LINES = 200;    // lines a wrapped text prints at most

class FONT : public SPRITE_BANK {
 public:
  int32_t line_spacing = 4;      // added to a glyph's line height when measured
  int32_t first_character = 32;  // the character of sprite 0
  int32_t extra_spacing = 0;     // added to every glyph's advance

  FONT() = default;
  ~FONT() override;

  virtual void Print(const VECTOR2& position, const char* text, int32_t layer, uint8_t flags,
                     const uint32_t* colour, const VECTOR2& scale, float angle);

  void Init(uint8_t flags);
  // (advance, height) of character c followed by another. A character
  // without a glyph measures (0, 0) and draws nothing.
  VECTOR2 GetCharSize(uint8_t c, uint8_t following) const;
  // (width, height) of the unscaled text.
  VECTOR2 GetSize(const char* text) const;
  // Print, keeping the bank's palette; nothing for an empty text.
  void PrintText(const VECTOR2& position, const char* text, int32_t layer, uint8_t flags, const uint32_t* colour,
                 const VECTOR2& scale, float angle);
  void PrintStringId(const VECTOR2& position, int32_t id, int32_t layer, uint8_t flags, const uint32_t* colour,
                     const VECTOR2& scale, float angle);
  // Lines broken at spaces to fit the rectangle's width. Text past
  // FONT_WRAP_BUFFER - 1 bytes (and a "#" the cut parts from its pair) and
  // lines past FONT_WRAP_LINES are dropped.
  void PrintWrapped(const RECT2D& rect, const char* text, int32_t layer, uint8_t flags, const uint32_t* colour,
                    const VECTOR2& scale, float angle);
  void PrintWrappedStringId(const RECT2D& rect, int32_t id, int32_t layer, uint8_t flags, const uint32_t* colour,
                            const VECTOR2& scale, float angle);

 private:
  // Sprite index of a character's glyph, or -1 when it has none.
  int32_t GlyphOf(uint8_t c) const;
};

// The engine's system font.
extern FONT SystemFont;
