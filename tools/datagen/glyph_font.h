#pragma once
// Fonts as sprite banks: one glyph sprite for every character from the space
// (32) to "~" (126), drawn from DejaVu through FreeType into one texture,
// each glyph a cell as high as the line with its top at the pen; a kerning
// matrix of whole advances keeps the face's spacing and kerning pairs.
#include <string>

#include "tools/datagen/sprite_bank_data.h"

struct FONT_STYLE {
  int line_height;      // interface units (= texels)
  bool bold;
  bool condensed;       // the narrower bold face, for the large menu and HUD texts
  double outline;       // dark outline width in texels, 0 for none
  bool proportional;    // set up by the engine as proportional (origins and advances from the cells)
};

SPRITE_BANK_DATA GlyphFont(const FONT_STYLE& style, const std::string& png_path = "");
