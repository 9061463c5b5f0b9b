#include "tools/datagen/glyph_font.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/datagen/canvas.h"

namespace {

constexpr int kFirstCharacter = 32;
constexpr int kLastCharacter = 126;
constexpr int kGlyphCount = kLastCharacter - kFirstCharacter + 1;
constexpr int kPadding = 2;  // clear texels between cells, so filtering keeps glyphs apart

struct CELL {
  int x = 0, y = 0, width = 0;
};

// Shelf packing of the cells into the narrowest square-ish power-of-two texture.
bool Pack(std::vector<CELL>& cells, int line_height, int texture_width, int texture_height) {
  int x = kPadding, y = kPadding;
  for (CELL& cell : cells) {
    if (x + cell.width + kPadding > texture_width) {
      x = kPadding;
      y += line_height + kPadding;
    }
    if (y + line_height + kPadding > texture_height) return false;
    cell.x = x;
    cell.y = y;
    x += cell.width + kPadding;
  }
  return true;
}

// Kerning adjustments of the face in texels, from FreeType's kerning table.
std::vector<double> KerningPairs(const std::string& face_file, double font_size) {
  std::vector<double> pairs(kGlyphCount * kGlyphCount, 0.0);
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType did not start");
  FT_Face face;
  if (FT_New_Face(library, face_file.c_str(), 0, &face) != 0) throw std::runtime_error("cannot open " + face_file);
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(font_size * 64)), 72, 72);
  if (FT_HAS_KERNING(face)) {
    for (int a = 0; a < kGlyphCount; ++a) {
      const FT_UInt left = FT_Get_Char_Index(face, kFirstCharacter + a);
      for (int b = 0; b < kGlyphCount; ++b) {
        FT_Vector delta;
        FT_Get_Kerning(face, left, FT_Get_Char_Index(face, kFirstCharacter + b), FT_KERNING_UNFITTED, &delta);
        pairs[a * kGlyphCount + b] = delta.x / 64.0;
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return pairs;
}

}  // namespace

SPRITE_BANK_DATA GlyphFont(const FONT_STYLE& style, const std::string& png_path) {
  const FACE face = !style.bold ? FACE::kBook : (style.condensed ? FACE::kCondensedBold : FACE::kBold);
  // Size the face so its ascent and descent (and the outline) fill the line.
  double font_size;
  cairo_font_extents_t font_extents;
  {
    CANVAS probe(8, 8);
    SelectFace(probe.cr(), face, 100.0);
    cairo_font_extents(probe.cr(), &font_extents);
    font_size = 100.0 * (style.line_height - 2 * style.outline) / (font_extents.ascent + font_extents.descent);
  }

  // Each cell starts at the pen; ink reaching left of the pen (and the
  // outline) is moved right by `shift` texels, and the cell reaches as far
  // right as the ink does, or the advance when that is further.
  std::vector<CELL> cells(kGlyphCount);
  std::vector<double> advance(kGlyphCount);
  std::vector<int> shift(kGlyphCount);
  {
    CANVAS probe(8, 8);
    SelectFace(probe.cr(), face, font_size);
    for (int i = 0; i < kGlyphCount; ++i) {
      const char text[2] = {static_cast<char>(kFirstCharacter + i), 0};
      cairo_text_extents_t extents;
      cairo_text_extents(probe.cr(), text, &extents);
      advance[i] = extents.x_advance;
      const bool ink = extents.width > 0;
      shift[i] = ink ? std::max(0, static_cast<int>(std::ceil(style.outline - extents.x_bearing))) : 0;
      const double ink_right = ink ? shift[i] + extents.x_bearing + extents.width + style.outline : 0.0;
      cells[i].width = static_cast<int>(std::ceil(std::max(ink_right, shift[i] + advance[i])));
    }
  }

  uint32_t texture_width = 64, texture_height = 64;
  while (!Pack(cells, style.line_height, static_cast<int>(texture_width), static_cast<int>(texture_height))) {
    if (texture_width <= texture_height) {
      texture_width *= 2;
    } else {
      texture_height *= 2;
    }
  }

  CANVAS atlas(static_cast<int>(texture_width), static_cast<int>(texture_height));
  cairo_t* cr = atlas.cr();
  SelectFace(cr, face, font_size);
  cairo_font_extents(cr, &font_extents);
  for (int i = 0; i < kGlyphCount; ++i) {
    const char text[2] = {static_cast<char>(kFirstCharacter + i), 0};
    const CELL& cell = cells[i];
    cairo_save(cr);
    cairo_rectangle(cr, cell.x, cell.y, cell.width, style.line_height);
    cairo_clip(cr);
    cairo_move_to(cr, cell.x + shift[i], cell.y + style.outline + font_extents.ascent);
    cairo_text_path(cr, text);
    if (style.outline > 0) {
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      cairo_set_line_width(cr, 2 * style.outline);
      SetColour(cr, palette::kNight);
      cairo_stroke_preserve(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  if (!png_path.empty()) atlas.WritePng(png_path);

  SPRITE_BANK_DATA bank;
  bank.textures.push_back(atlas.ToTexture());
  for (int i = 0; i < kGlyphCount; ++i) {
    SPRITE_RECORD sprite;
    sprite.texture = 0;
    sprite.width = static_cast<float>(cells[i].width);
    sprite.height = static_cast<float>(style.line_height);
    sprite.line_height = sprite.height;
    sprite.au = static_cast<float>(cells[i].x) / texture_width;
    sprite.av = static_cast<float>(cells[i].y) / texture_height;
    sprite.bu = static_cast<float>(cells[i].x + cells[i].width) / texture_width;
    sprite.bv = static_cast<float>(cells[i].y + style.line_height) / texture_height;
    if (style.proportional) {
      // What proportional set-up makes of it anyway: origin at the cell's
      // top-left, advance the cell's width.
      sprite.advance = sprite.width;
    } else {
      // Placed by the pen point inside the cell, stepping the true advance.
      sprite.advance = static_cast<float>(advance[i]);
      sprite.origin_x = static_cast<float>(shift[i]);
    }
    bank.sprites.push_back(sprite);
  }

  // Kerning: every glyph but the space is its own class; the matrix holds the
  // whole step from one glyph's cell to the next one's, so the ink lands at
  // the face's advance plus its kerning (less and plus the ink shifts, which
  // the proportional set-up cannot express otherwise). The space keeps its
  // fallback advance, the width of "-".
  const std::vector<double> pairs = KerningPairs(FaceFile(face), font_size);
  const uint32_t n = kGlyphCount - 1;
  bank.kerning_class_count = n;
  bank.kerning_classes.resize(kGlyphCount);
  bank.kerning_classes[0] = 255;
  for (int i = 1; i < kGlyphCount; ++i) bank.kerning_classes[i] = static_cast<uint8_t>(i - 1);
  bank.kerning_matrix.resize(n * n);
  for (uint32_t a = 1; a <= n; ++a) {
    for (uint32_t b = 1; b <= n; ++b) {
      double step = advance[a] + pairs[a * kGlyphCount + b];
      if (style.proportional) step += shift[a] - shift[b];
      bank.kerning_matrix[(a - 1) * n + (b - 1)] = static_cast<int8_t>(std::clamp<long>(std::lround(step), -128, 127));
    }
  }
  return bank;
}
