#pragma once
// Writes sprite-bank files (".spr"): pictures and fonts.
//
// How to use it, pictures:
//   file_writer::SpriteBankDesc bank;
//   file_writer::AddPackedSprites(bank, {{64, 32, pixels, 32, 16}, ...});  // packs into textures
//   std::vector<uint8_t> file = file_writer::WriteSpriteBank(bank);
// or fill bank.textures yourself (texture_writer.h) and add sprites with
// SpriteInTexture (a rectangle of texels of one texture).
//
// Fonts: sprite i is the glyph of character first + i (the engine's fonts
// start at the space, 32), so give one picture per character in order, a
// glyph without pixels for the space. The engine prints a line with the pen
// at its top-left and places each glyph by its origin, the pen point measured
// from the picture's top-left corner: a glyph whose picture starts d pixels
// below the line's top and b pixels right of the pen has origin (-b, -d).
// Advance is the pen step after it; line height is the line's height as the
// font measures it (the font adds its line spacing, 4 by default). Kerning: SetKerningPairs gives every glyph named in a pair its own
// class and fills the matrix with whole advances (the glyph's advance,
// rounded, plus the pair's adjustment); glyphs of other pairs keep their
// rounded advance. A font whose glyph advances are not whole numbers keeps
// fractional advances only for glyphs outside every pair.
//
// File layout written: the 420-byte header, the body (sprite table, kerning
// class table, kerning matrix) and the texture block, back to back; offsets
// in the header count from the start of the file, those inside the texture
// block from its start.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/file_writer/texture_writer.h"

namespace file_writer {

// Header fields of the file.
constexpr size_t kSpriteHeaderSize = 420;
constexpr size_t kSpriteBodySizeField = 0x008;
constexpr size_t kSpriteTextureBlockSizeField = 0x088;
constexpr size_t kSpriteTextureCountField = 0x108;
constexpr size_t kSpriteCountField = 0x110;
constexpr size_t kSpriteTableField = 0x114;
constexpr size_t kSpriteClassTableField = 0x118;
constexpr size_t kSpriteClassCountField = 0x11c;
constexpr size_t kSpriteMatrixField = 0x120;
constexpr size_t kSpriteRecordSize = 44;
constexpr uint8_t kNoKerningClass = 255;

// One sprite record: a rectangle of one texture and how it is placed.
struct SpriteDesc {
  uint32_t texture = 0;  // index of one of the bank's textures
  float advance = 0.0f;
  float line_height = 0.0f;
  float width = 0.0f;  // drawn size in interface units
  float height = 0.0f;
  float au = 0.0f, av = 0.0f, bu = 0.0f, bv = 0.0f;  // texture corners; au == bu is an empty sprite
  float origin_x = 0.0f, origin_y = 0.0f;
};

// A sprite showing texels [x, x + w) x [y, y + h) of a texture w x h units
// large, placed by its top-left corner, advance w and line height h.
SpriteDesc SpriteInTexture(uint32_t texture_index, const TextureDesc& texture, uint32_t x, uint32_t y, uint32_t w,
                           uint32_t h);

struct SpriteBankDesc {
  std::vector<TextureDesc> textures;
  std::vector<SpriteDesc> sprites;
  // Kerning: none when kerning_classes is empty. Otherwise one class per
  // sprite (kNoKerningClass for none) and a class_count x class_count matrix
  // of whole advances, the row the first glyph's class.
  std::vector<uint8_t> kerning_classes;
  uint32_t kerning_class_count = 0;
  std::vector<int8_t> kerning_matrix;
};

// One picture to pack: width x height pixels 0xAARRGGBB (rows from the top),
// or no pixels for a sprite that draws nothing (a space glyph).
struct SpritePicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> argb;
  float origin_x = 0.0f;
  float origin_y = 0.0f;
  float advance = -1.0f;      // below 0: the width
  float line_height = -1.0f;  // below 0: the height
};

// Packs the pictures into new textures of the given format (power-of-two
// sides, at most max_side, one texel of clear gap around each picture; clear
// texels next to visible ones take their colour, alpha staying 0) and
// adds one sprite per picture, in order, to the bank. A picture with no
// pixels becomes an empty sprite that keeps its size, origin and advance.
void AddPackedSprites(SpriteBankDesc& bank, const std::vector<SpritePicture>& pictures, uint32_t max_side = 1024,
                      uint32_t format = TEXFMT_A8R8G8B8, uint8_t mip_levels = 1);

struct KerningPair {
  uint32_t first = 0;   // sprite index of the first glyph
  uint32_t second = 0;  // sprite index of the glyph after it
  int adjustment = 0;   // added to the first glyph's advance in this pair
};

// Builds the class table and matrix from pairs (replacing any there were).
void SetKerningPairs(SpriteBankDesc& bank, const std::vector<KerningPair>& pairs);

// The whole .spr file.
Bytes WriteSpriteBank(const SpriteBankDesc& bank);

}  // namespace file_writer
