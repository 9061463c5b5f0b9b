/*
 * These tests check the bytes WriteSpriteBank lays out from a SpriteBankDesc. The header fields
 * sit at fixed offsets. The 44-byte sprite records start at 420, followed by the optional kerning
 * class and matrix tables, then the texture block. The tests also cover how AddPackedSprites
 * places pictures into power-of-two textures. TwoSpriteBank is the shared fixture: one built with
 * SpriteInTexture, one filled in field by field.
 */
#include "tools/file_writer/sprite_bank_writer.h"
#include "tests/support/byte_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using file_writer::Bytes;

// One 4 x 4 texture. Sprite 0 is cut from a texel rectangle. Sprite 1 gets distinct values in
// every field, so each can be found at its offset.
file_writer::SpriteBankDesc TwoSpriteBank() {
  file_writer::SpriteBankDesc bank;
  bank.textures.push_back(file_writer::MakeTexture(TEXFMT_A8R8G8B8, 4, 4, std::vector<uint32_t>(16, 0xffffffffu)));
  bank.sprites.push_back(file_writer::SpriteInTexture(0, bank.textures[0], 1, 2, 2, 1));
  file_writer::SpriteDesc s;
  s.texture = 0;
  s.advance = 10;
  s.line_height = 20;
  s.width = 11;
  s.height = 12;
  s.au = 0.5f;
  s.av = 0.25f;
  s.bu = 0.75f;
  s.bv = 1.0f;
  s.origin_x = 3;
  s.origin_y = 4;
  bank.sprites.push_back(s);
  return bank;
}

// With two sprites and no kerning the body is 88 bytes. The texture block is a 32-byte record, an
// 8-byte image table and 4 x 4 x 4 = 64 texel bytes, which is 104. The file is 420 + 88 + 104 =
// 612 bytes.
TEST(SpriteBankWriter, HeaderAndSpriteRecordsSitAtTheirOffsets) {
  const Bytes file = file_writer::WriteSpriteBank(TwoSpriteBank());
  const uint32_t body = 2 * 44;
  EXPECT_EQ(U32At(file, 0x008), body);
  EXPECT_EQ(U32At(file, 0x108), 1u);  // textures
  EXPECT_EQ(U32At(file, 0x110), 2u);  // sprites
  EXPECT_EQ(U32At(file, 0x114), 420u);
  EXPECT_EQ(U32At(file, 0x118), 0u);  // no kerning
  EXPECT_EQ(U32At(file, 0x11c), 0u);
  EXPECT_EQ(U32At(file, 0x120), 0u);
  const uint32_t block_size = U32At(file, 0x088);
  EXPECT_EQ(block_size, 32u + 8 + 64);
  EXPECT_EQ(file.size(), 420u + body + block_size);

  // Sprite 0: texels (1, 2) to (3, 3) of a 4 x 4 texture.
  const size_t s0 = 420;
  // SpriteInTexture(0, t, 1, 2, 2, 1) on a 4-wide texture gives au = 1/4, av = 2/4, bu = 3/4 and
  // bv = 3/4. Advance and width are 2, line height and height are 1.
  EXPECT_EQ(U32At(file, s0), 0u);
  EXPECT_FLOAT_EQ(F32At(file, s0 + 0x04), 2);  // advance
  EXPECT_FLOAT_EQ(F32At(file, s0 + 0x08), 1);  // line height
  EXPECT_FLOAT_EQ(F32At(file, s0 + 0x0c), 2);  // width
  EXPECT_FLOAT_EQ(F32At(file, s0 + 0x10), 1);  // height
  EXPECT_FLOAT_EQ(F32At(file, s0 + 0x14), 0.25f);
  EXPECT_FLOAT_EQ(F32At(file, s0 + 0x18), 0.5f);
  EXPECT_FLOAT_EQ(F32At(file, s0 + 0x1c), 0.75f);
  EXPECT_FLOAT_EQ(F32At(file, s0 + 0x20), 0.75f);
  // Sprite 1: every field in its place.
  const size_t s1 = 420 + 44;
  // After the texture index come ten floats: advance, line height, width, height, au, av, bu, bv,
  // origin x, origin y. That fills the 44 bytes.
  const float expected[10] = {10, 20, 11, 12, 0.5f, 0.25f, 0.75f, 1.0f, 3, 4};
  for (int f = 0; f < 10; ++f) EXPECT_FLOAT_EQ(F32At(file, s1 + 4 + 4 * f), expected[f]) << f;

  // The texture block: its record's image table counts from the block.
  const size_t block = 420 + body;
  // Offsets count from the block start. The table sits after the one 32-byte record, and the frame
  // sits after the 8-byte table, at 40.
  EXPECT_EQ(U32At(file, block + 8), 32u);
  EXPECT_EQ(U32At(file, block + 32), 40u);
  EXPECT_EQ(U32At(file, block + 36), 64u);
}

// Three sprites put the class bytes at 420 + 132 = 552, followed by a 3 x 3 int8 matrix. Its rows
// are the first sprite's class and its columns the second's. Each entry is the first sprite's
// advance plus the pair's adjustment.
TEST(SpriteBankWriter, KerningTablesFollowTheSprites) {
  file_writer::SpriteBankDesc bank = TwoSpriteBank();
  bank.sprites.push_back(bank.sprites[1]);  // three sprites of advance 2, 10, 10
  file_writer::SetKerningPairs(bank, {{1, 2, -3}, {2, 0, 1}});
  const Bytes file = file_writer::WriteSpriteBank(bank);
  const size_t classes = 420 + 3 * 44;
  EXPECT_EQ(U32At(file, 0x118), classes);
  EXPECT_EQ(U32At(file, 0x11c), 3u);
  EXPECT_EQ(U32At(file, 0x120), classes + 3);
  EXPECT_EQ(U32At(file, 0x008), 3u * 44 + 3 + 9);
  // Classes in order of first mention: sprite 1 -> 0, sprite 2 -> 1, sprite 0 -> 2.
  EXPECT_EQ(file[classes + 0], 2);
  EXPECT_EQ(file[classes + 1], 0);
  EXPECT_EQ(file[classes + 2], 1);
  const int8_t* matrix = reinterpret_cast<const int8_t*>(file.data() + classes + 3);
  EXPECT_EQ(matrix[0 * 3 + 1], 7);   // 1 then 2: 10 - 3
  EXPECT_EQ(matrix[0 * 3 + 0], 10);  // pairs not named keep the advance
  EXPECT_EQ(matrix[1 * 3 + 2], 11);  // 2 then 0: 10 + 1
  EXPECT_EQ(matrix[2 * 3 + 0], 2);
}

// Without textures the block is absent: its size field is 0 and the file ends after the header and
// the one record.
TEST(SpriteBankWriter, BankWithoutTexturesHasNoTextureBlock) {
  file_writer::SpriteBankDesc bank;
  bank.sprites.resize(1);
  const Bytes file = file_writer::WriteSpriteBank(bank);
  EXPECT_EQ(U32At(file, 0x088), 0u);
  EXPECT_EQ(U32At(file, 0x108), 0u);
  EXPECT_EQ(file.size(), 420u + 44);
}

// The picture fields used here are width, height, texels, origin x, origin y, advance and line
// height. Advance falls back to the width (3) and line height to the height (7).
TEST(SpriteBankWriter, PackedPicturesKeepTheirTexelsAndPlacement) {
  file_writer::SpriteBankDesc bank;
  std::vector<file_writer::SpritePicture> pictures;
  pictures.push_back({3, 2, std::vector<uint32_t>(6, 0xffff0000u), 1.5f, 2.0f});
  pictures.push_back({5, 0, {}, 0, 0, 5.0f, 9.0f});  // a space
  pictures.push_back({40, 7, std::vector<uint32_t>(280, 0xff00ff00u), 0, 0, 41.0f});
  file_writer::AddPackedSprites(bank, pictures);
  ASSERT_EQ(bank.textures.size(), 1u);
  ASSERT_EQ(bank.sprites.size(), 3u);
  const file_writer::TextureDesc& t = bank.textures[0];
  EXPECT_EQ(t.width, 64u);  // 32 cannot take the 40-wide picture
  EXPECT_EQ(t.height, 16u);

  const file_writer::SpriteDesc& a = bank.sprites[0];
  EXPECT_FLOAT_EQ(a.width, 3);
  EXPECT_FLOAT_EQ(a.height, 2);
  EXPECT_FLOAT_EQ(a.origin_x, 1.5f);
  EXPECT_FLOAT_EQ(a.origin_y, 2.0f);
  EXPECT_FLOAT_EQ(a.advance, 3);
  // The texel at the sprite's top-left corner is the picture's, the one left of it the clear gap.
  const uint32_t x = uint32_t(a.au * t.width), y = uint32_t(a.av * t.height);
  EXPECT_FLOAT_EQ((a.bu - a.au) * t.width, 3);
  auto texel = [&](uint32_t px, uint32_t py) { return U32At(t.frames[0], (py * t.width + px) * 4); };
  EXPECT_EQ(texel(x, y), 0xffff0000u);
  EXPECT_EQ(texel(x + 2, y + 1), 0xffff0000u);
  // The gap is clear but takes the picture's colour, so filtering does not darken its edge.
  EXPECT_EQ(texel(x - 1, y), 0x00ff0000u);
  // A texel far from every picture stays all zero.
  EXPECT_EQ(texel(x + 10, y + 10), 0u);

  const file_writer::SpriteDesc& space = bank.sprites[1];
  EXPECT_EQ(space.au, space.bu);
  EXPECT_FLOAT_EQ(space.advance, 5);
  EXPECT_FLOAT_EQ(space.line_height, 9);
  EXPECT_FLOAT_EQ(bank.sprites[2].advance, 41);
  EXPECT_FLOAT_EQ(bank.sprites[2].line_height, 7);
}

// With a 64 limit, two 40 x 40 pictures cannot share a texture on either axis, so each picture
// gets its own.
TEST(SpriteBankWriter, PicturesBeyondOneTextureSpillIntoAnother) {
  file_writer::SpriteBankDesc bank;
  std::vector<file_writer::SpritePicture> pictures(3, {40, 40, std::vector<uint32_t>(1600, 0xffffffffu)});
  file_writer::AddPackedSprites(bank, pictures, 64);
  ASSERT_EQ(bank.textures.size(), 3u);
  EXPECT_EQ(bank.sprites[0].texture, 0u);
  EXPECT_EQ(bank.sprites[2].texture, 2u);
  EXPECT_EQ(bank.textures[2].width, 64u);
}

}  // namespace
