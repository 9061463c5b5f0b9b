/*
 * Turns pictures, sprite rectangles and kerning pairs into an .spr file. AddPackedSprites packs
 * pictures onto shelves in power-of-two textures, bleeds colour into the clear gaps, encodes each
 * texture through MakeTexture and appends one sprite per picture to the bank. SetKerningPairs then
 * rebuilds the bank's class table and matrix from the sprites' advances, so it must run after the
 * sprites it names exist. WriteSpriteBank checks that the kerning data matches the sprites. It
 * then writes the header, sprite table, kerning tables and texture block, and fills the header
 * fields last, once sizes and offsets are known.
 */
#include "tools/file_writer/sprite_bank_writer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace file_writer {

namespace {

// Each picture takes its size plus 2 x kGap, so a 30-wide picture needs 32 texels of shelf.
constexpr uint32_t kGap = 1;  // clear texels around each packed picture

// Top-left texel of a picture inside its texture, already past the gap.
struct Placement {
  uint32_t x = 0, y = 0;
};

// Shelf packing of the pictures from first on into a texture of the given
// width; returns how many fit below max_height and the height used.
size_t PackShelves(const std::vector<SpritePicture>& pictures, size_t first, uint32_t width, uint32_t max_height,
                   std::vector<Placement>& placements, uint32_t& used_height) {
  // x is the pen on the current shelf, y is the shelf's top and shelf is its tallest entry so far.
  uint32_t x = 0, y = 0, shelf = 0;
  size_t i = first;
  for (; i < pictures.size(); ++i) {
    const SpritePicture& p = pictures[i];
    // Pictures without pixels take no room but still count as packed, so their sprites land in
    // this texture.
    if (p.argb.empty()) {
      placements[i] = {};
      continue;
    }
    const uint32_t w = p.width + 2 * kGap, h = p.height + 2 * kGap;
    // A picture wider than the texture stops packing here; the caller then tries a wider texture.
    if (w > width) break;
    // Starts a new shelf below the tallest picture of the current one.
    if (x + w > width) {
      y += shelf;
      x = 0;
      shelf = 0;
    }
    // Stopping rather than skipping keeps the pictures of each texture a contiguous run in input
    // order.
    if (y + h > max_height) break;
    placements[i] = {x + kGap, y + kGap};
    x += w;
    shelf = std::max(shelf, h);
  }
  // Height actually used, including the last shelf; it is 0 if nothing with pixels was placed.
  used_height = y + shelf;
  return i - first;
}

// Smallest power of two not below value: 70 gives 128, 64 gives 64 and 0 gives 1.
uint32_t PowerOfTwoAtLeast(uint32_t value) {
  uint32_t side = 1;
  while (side < value) side *= 2;
  return side;
}

// Gives every clear texel next to a visible one the average colour of its
// visible neighbours (alpha stays 0), so that filtering at a picture's edge
// blends towards its own colour rather than towards black.
void BleedIntoClearTexels(std::vector<uint32_t>& texels, uint32_t width, uint32_t height) {
  // Neighbours are read from an unchanged copy, so a texel filled in this pass never feeds the
  // colour of another.
  const std::vector<uint32_t> source = texels;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Any non-zero alpha counts as visible; only alpha-0 texels are changed.
      if (source[size_t(y) * width + x] >> 24) continue;
      uint32_t sum[3] = {0, 0, 0}, count = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = int(x) + dx, ny = int(y) + dy;
          if (nx < 0 || ny < 0 || nx >= int(width) || ny >= int(height)) continue;
          const uint32_t v = source[size_t(ny) * width + size_t(nx)];
          if (!(v >> 24)) continue;
          for (int c = 0; c < 3; ++c) sum[c] += (v >> (8 * c)) & 0xff;
          ++count;
        }
      }
      if (count) {
        // Channel averages are rounded down and the top byte is left 0: a red 0xFFFF0000 and a
        // blue 0xFF0000FF neighbour give 0x007F007F.
        texels[size_t(y) * width + x] = ((sum[2] / count) << 16) | ((sum[1] / count) << 8) | (sum[0] / count);
      }
    }
  }
}

// Rounds to the nearest whole advance and adds the adjustment, so 7.5 with -2 gives 8 - 2 = 6.
// Results outside a signed byte throw rather than wrap.
int8_t WholeAdvance(float advance, int adjustment) {
  const long value = std::lround(advance) + adjustment;
  if (value < -128 || value > 127) throw std::invalid_argument("SetKerningPairs: advance does not fit a signed byte");
  return int8_t(value);
}

}  // namespace

SpriteDesc SpriteInTexture(uint32_t texture_index, const TextureDesc& texture, uint32_t x, uint32_t y, uint32_t w,
                           uint32_t h) {
  // A zero side would divide by zero in the texture coordinates below.
  if (texture.width == 0 || texture.height == 0) throw std::invalid_argument("SpriteInTexture: texture without size");
  SpriteDesc sprite;
  sprite.texture = texture_index;
  sprite.advance = float(w);
  sprite.line_height = float(h);
  sprite.width = float(w);
  sprite.height = float(h);
  // Texture coordinates are texel positions over the texture size: x 16 and w 8 in a 64-wide
  // texture give au 0.25 and bu 0.375.
  sprite.au = float(x) / float(texture.width);
  sprite.av = float(y) / float(texture.height);
  sprite.bu = float(x + w) / float(texture.width);
  sprite.bv = float(y + h) / float(texture.height);
  return sprite;
}

void AddPackedSprites(SpriteBankDesc& bank, const std::vector<SpritePicture>& pictures, uint32_t max_side,
                      uint32_t format, uint8_t mip_levels) {
  for (const SpritePicture& p : pictures) {
    // All pictures are checked before any texture is made, so a bad picture leaves the bank
    // unchanged.
    if (!p.argb.empty() && uint64_t(p.width) * p.height != p.argb.size()) {
      throw std::invalid_argument("AddPackedSprites: pixel count is not width x height");
    }
    // With the gap included, each picture fits a max_side texture, so every round packs at least
    // one picture.
    if (!p.argb.empty() && (p.width + 2 * kGap > max_side || p.height + 2 * kGap > max_side)) {
      throw std::invalid_argument("AddPackedSprites: picture larger than a texture");
    }
  }
  // One slot per picture, rewritten by each PackShelves attempt for the pictures from first on.
  std::vector<Placement> placements(pictures.size());
  size_t first = 0;
  while (first < pictures.size()) {
    // The narrowest power-of-two width that takes every remaining picture in
    // one texture of a height no larger than the width; else the widest.
    uint32_t width = 32, height = 0;
    size_t count = 0;
    // Tries widths 32, 64 and so on up to max_side. The height limit equals the width, capped at
    // max_side, so textures stay no taller than wide.
    for (; width <= max_side; width *= 2) {
      count = PackShelves(pictures, first, width, std::min(width, max_side), placements, height);
      if (first + count == pictures.size()) break;
    }
    // No width took them all, so this repacks at the power of two not below max_side, with
    // max_side as the height limit. With max_side 16 the loop never runs and the width becomes 16.
    if (width > max_side) {
      width = PowerOfTwoAtLeast(max_side);
      count = PackShelves(pictures, first, width, max_side, placements, height);
    }
    // Rounds the used height up, to at least 1: 70 used rows give a 128-row texture.
    const uint32_t tex_height = PowerOfTwoAtLeast(std::max<uint32_t>(height, 1));
    std::vector<uint32_t> atlas(size_t(width) * tex_height, 0);
    for (size_t i = first; i < first + count; ++i) {
      const SpritePicture& p = pictures[i];
      // Copies row by row into the zeroed (clear) atlas; pictures without pixels copy nothing.
      for (uint32_t y = 0; y < p.height && !p.argb.empty(); ++y) {
        std::copy_n(p.argb.begin() + size_t(y) * p.width, p.width,
                    atlas.begin() + size_t(placements[i].y + y) * width + placements[i].x);
      }
    }
    // Runs before MakeTexture, so every encoded mip level holds the bled colours.
    BleedIntoClearTexels(atlas, width, tex_height);
    // Index the new texture will take, recorded in each of its sprites.
    const uint32_t texture_index = uint32_t(bank.textures.size());
    bank.textures.push_back(MakeTexture(format, width, tex_height, atlas, mip_levels));
    for (size_t i = first; i < first + count; ++i) {
      const SpritePicture& p = pictures[i];
      SpriteDesc sprite;
      // An empty picture still gets this texture index and its size, but zero texture corners,
      // which marks an empty sprite.
      if (p.argb.empty()) {
        sprite.texture = texture_index;
        sprite.width = float(p.width);
        sprite.height = float(p.height);
      } else {
        sprite = SpriteInTexture(texture_index, bank.textures.back(), placements[i].x, placements[i].y, p.width,
                                 p.height);
      }
      // A negative advance or line height falls back to the picture size, overriding the values
      // SpriteInTexture set.
      sprite.advance = p.advance < 0 ? float(p.width) : p.advance;
      sprite.line_height = p.line_height < 0 ? float(p.height) : p.line_height;
      sprite.origin_x = p.origin_x;
      sprite.origin_y = p.origin_y;
      bank.sprites.push_back(sprite);
    }
    if (count == 0) throw std::invalid_argument("AddPackedSprites: nothing fits");  // not reached: sizes checked
    first += count;
  }
}

void SetKerningPairs(SpriteBankDesc& bank, const std::vector<KerningPair>& pairs) {
  // Maps sprite index to class; classes are numbered 0, 1 and so on in the order sprites first
  // appear in the pairs.
  std::map<uint32_t, uint8_t> classes;
  for (const KerningPair& pair : pairs) {
    for (uint32_t sprite : {pair.first, pair.second}) {
      if (sprite >= bank.sprites.size()) throw std::invalid_argument("SetKerningPairs: no such sprite");
      if (!classes.count(sprite)) {
        // Class 255 means no class, so at most 255 classes (0 to 254) are given out.
        if (classes.size() >= kNoKerningClass) throw std::invalid_argument("SetKerningPairs: more than 255 classes");
        const uint8_t next = uint8_t(classes.size());
        classes[sprite] = next;
      }
    }
  }
  // With no pairs the class table is emptied, which WriteSpriteBank reads as no kerning.
  bank.kerning_classes.assign(pairs.empty() ? 0 : bank.sprites.size(), kNoKerningClass);
  bank.kerning_class_count = uint32_t(classes.size());
  bank.kerning_matrix.assign(classes.size() * classes.size(), 0);
  const uint32_t n = bank.kerning_class_count;
  // Every cell of a class's row starts as that glyph's rounded advance, so unlisted pairs keep the
  // plain advance.
  for (const auto& [sprite, cls] : classes) {
    bank.kerning_classes[sprite] = cls;
    for (uint32_t column = 0; column < n; ++column) {
      bank.kerning_matrix[cls * n + column] = WholeAdvance(bank.sprites[sprite].advance, 0);
    }
  }
  // Each pair then overrides its single cell: A with advance 9.6 and adjustment -2 against V gives
  // 10 - 2 = 8 in row A, column V.
  for (const KerningPair& pair : pairs) {
    bank.kerning_matrix[classes[pair.first] * n + classes[pair.second]] =
        WholeAdvance(bank.sprites[pair.first].advance, pair.adjustment);
  }
}

Bytes WriteSpriteBank(const SpriteBankDesc& bank) {
  // Kerning is present exactly when the class table is non-empty.
  const bool kerning = !bank.kerning_classes.empty();
  if (kerning && bank.kerning_classes.size() != bank.sprites.size()) {
    throw std::invalid_argument("WriteSpriteBank: one kerning class per sprite");
  }
  if (kerning && bank.kerning_matrix.size() != size_t(bank.kerning_class_count) * bank.kerning_class_count) {
    throw std::invalid_argument("WriteSpriteBank: kerning matrix is not class count squared");
  }
  // Header bytes stay zero until the fields are filled at the end; the sprite table begins right
  // after the 420 header bytes.
  Bytes file(kSpriteHeaderSize, 0);
  const size_t sprite_table = file.size();
  for (const SpriteDesc& s : bank.sprites) {
    const size_t at = file.size();
    // Each record is 44 bytes: a u32 texture index, then ten floats in the order below.
    file.resize(at + kSpriteRecordSize, 0);
    PutU32(file, at + 0x00, s.texture);
    const float fields[10] = {s.advance, s.line_height, s.width, s.height, s.au,
                              s.av,      s.bu,          s.bv,    s.origin_x, s.origin_y};
    for (int f = 0; f < 10; ++f) PutF32(file, at + 0x04 + 4 * f, fields[f]);
  }
  size_t class_table = 0, matrix = 0;
  if (kerning) {
    class_table = file.size();
    file.insert(file.end(), bank.kerning_classes.begin(), bank.kerning_classes.end());
    // With zero classes no matrix is written and its header offset stays 0.
    if (bank.kerning_class_count) {
      matrix = file.size();
      for (int8_t v : bank.kerning_matrix) file.push_back(uint8_t(v));
    }
  }
  // Body size covers only the sprite table and kerning tables: 3 sprites without kerning give 132.
  const size_t body_size = file.size() - kSpriteHeaderSize;
  const Bytes textures = WriteTextureBlock(bank.textures);
  file.insert(file.end(), textures.begin(), textures.end());
  // Checked before narrowing, so the u32 header fields cannot truncate.
  if (file.size() > 0xffffffffu) throw std::invalid_argument("WriteSpriteBank: file too large");

  PutU32(file, kSpriteBodySizeField, uint32_t(body_size));
  PutU32(file, kSpriteTextureBlockSizeField, uint32_t(textures.size()));
  PutU32(file, kSpriteTextureCountField, uint32_t(bank.textures.size()));
  PutU32(file, kSpriteCountField, uint32_t(bank.sprites.size()));
  PutU32(file, kSpriteTableField, uint32_t(sprite_table));
  PutU32(file, kSpriteClassTableField, uint32_t(class_table));
  PutU32(file, kSpriteClassCountField, kerning ? bank.kerning_class_count : 0);
  PutU32(file, kSpriteMatrixField, uint32_t(matrix));
  return file;
}

}  // namespace file_writer
