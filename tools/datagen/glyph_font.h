#pragma once
// Fonts as sprite banks: one glyph sprite for every character from the space
// (32) to "~" (126), drawn from DejaVu through FreeType into one texture,
// each glyph a cell as wide as its advance and as high as the line, origin at
// its top-left; kerning pairs of the face go into the kerning matrix.
#include <string>

#include "tools/datagen/sprite_bank_data.h"

struct FONT_STYLE {
  int line_height;      // interface units (= texels)
  bool bold;
  double outline;       // dark outline width in texels, 0 for none
};

SPRITE_BANK_DATA GlyphFont(const FONT_STYLE& style, const std::string& png_path = "");
