#include "tools/file_writer/texture_writer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "corvane/render/dxt_image.h"
#include "corvane/render/texture_info.h"
#include "corvane/render/texture_pixels.h"
#include "tests/support/byte_writer.h"

namespace {

using file_writer::Bytes;
using file_writer::TextureDesc;

std::vector<uint32_t> Gradient(uint32_t w, uint32_t h) {
  std::vector<uint32_t> pixels;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) pixels.push_back(0x80000000u | (x * 16) << 16 | (y * 16) << 8 | 0x33);
  }
  return pixels;
}

TEST(TextureWriter, RecordFieldsSitAtTheirOffsets) {
  TextureDesc t = file_writer::MakeTexture(TEXFMT_A8R8G8B8, 8, 4, Gradient(8, 4), 2);
  file_writer::AddFrame(t, Gradient(8, 4));
  t.frame_time = 0.25f;
  t.flags = TEXTURE_FLAG_CLAMP;
  const Bytes record = file_writer::TextureRecord(t, 0x1234);
  ASSERT_EQ(record.size(), 32u);
  EXPECT_EQ(record[0], 2);  // mip levels
  EXPECT_EQ(record[1], 0);  // palettes
  EXPECT_EQ(record[2], 2);  // frames
  EXPECT_EQ(U32At(record, 4), uint32_t(TEXFMT_A8R8G8B8));
  EXPECT_EQ(U32At(record, 8), 0x1234u);
  EXPECT_EQ(U32At(record, 12), 8u);
  EXPECT_EQ(U32At(record, 16), 4u);
  EXPECT_FLOAT_EQ(F32At(record, 20), 0.25f);
  EXPECT_EQ(U32At(record, 24), TEXTURE_FLAG_CLAMP);
  const uint32_t frame_bytes = 8 * 4 * 4 + 4 * 2 * 4;
  EXPECT_EQ(U32At(record, 28), 2 * frame_bytes);
}

TEST(TextureWriter, BlockHasRecordsThenEachImageTableFollowedByItsFrames) {
  TextureDesc a = file_writer::MakeTexture(TEXFMT_R5G6B5, 4, 4, Gradient(4, 4));
  TextureDesc b = file_writer::MakeTexture(TEXFMT_A8R8G8B8, 2, 2, Gradient(2, 2));
  file_writer::AddFrame(b, Gradient(2, 2));
  const Bytes block = file_writer::WriteTextureBlock({a, b});

  // Texture a: table at 64, its one frame right after the 8-byte table.
  EXPECT_EQ(U32At(block, 8), 64u);
  EXPECT_EQ(U32At(block, 64), 72u);
  EXPECT_EQ(U32At(block, 68), 32u);
  // Texture b: table after a's frame, two entries, frames in order.
  EXPECT_EQ(U32At(block, 32 + 8), 104u);
  EXPECT_EQ(U32At(block, 104), 120u);
  EXPECT_EQ(U32At(block, 108), 16u);
  EXPECT_EQ(U32At(block, 112), 136u);
  EXPECT_EQ(U32At(block, 116), 16u);
  EXPECT_EQ(block.size(), 152u);

  // The engine's own reader accepts what was written.
  for (int i = 0; i < 2; ++i) {
    TEXTURE_INFO info = ReadTextureInfo(block.data() + 32 * i, 32);
    ValidateTextureInfo(info);
    std::vector<TEXTURE_FRAME_DATA> frames(info.FrameCount());
    ReadTextureImageTable(info, block.data(), block.size(), frames.data());
    info.frame_data = frames.data();
    ValidateTextureFrames(info);
  }
}

// Every non-palette format reads back through the engine's pixel reader as
// the colour it was given, within the format's precision.
TEST(TextureWriter, EncodedPixelsReadBackThroughTheEngine) {
  struct Case {
    uint32_t format;
    int tolerance;
    bool has_alpha;
  };
  const Case cases[] = {{TEXFMT_R8G8B8, 0, false},   {TEXFMT_A8R8G8B8, 0, true},  {TEXFMT_X8R8G8B8, 0, false},
                        {TEXFMT_A1R5G5B5, 8, false}, {TEXFMT_R5G6B5, 8, false},   {TEXFMT_A4R4G4B4, 17, true}};
  const uint32_t colour = 0xC0A05020u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const Bytes level = file_writer::EncodeLevel(c.format, 2, 1, {colour, colour});
    ASSERT_EQ(level.size(), TextureLevelBytes(c.format, 2, 1));
    const TEXEL t = ReadSourceTexel(c.format, level.data(), level.size(), 1, nullptr);
    EXPECT_NEAR(t.r, 0xA0, c.tolerance);
    EXPECT_NEAR(t.g, 0x50, c.tolerance);
    EXPECT_NEAR(t.b, 0x20, c.tolerance);
    if (c.has_alpha) {
      EXPECT_NEAR(t.a, 0xC0, c.tolerance);
    }
  }
  // A1R5G5B5 keeps alpha as one bit.
  const Bytes clear = file_writer::EncodeLevel(TEXFMT_A1R5G5B5, 1, 1, {0x7fffffffu});
  EXPECT_EQ(ReadSourceTexel(TEXFMT_A1R5G5B5, clear.data(), clear.size(), 0, nullptr).a, 0);
}

TEST(TextureWriter, PalettedTexturesStorePalettesThenIndices) {
  const std::vector<uint8_t> indices = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};
  const TextureDesc p4 = file_writer::MakePalettedTexture(TEXFMT_P4, 4, 4, {{0xff000000u, 0xffff0000u}}, indices, 2);
  EXPECT_EQ(p4.palettes, 1);
  // 16 entries of 4 bytes, level 0 (4 rows of 2 bytes), level 1 (2 rows of 1 byte).
  ASSERT_EQ(p4.frames[0].size(), 64u + 8 + 2);
  const uint8_t* palette = p4.frames[0].data();
  EXPECT_EQ(palette[4 + 2], 0xff);  // entry 1: blue, green, red, alpha
  EXPECT_EQ(palette[4 + 3], 0xff);
  EXPECT_EQ(p4.frames[0][64], 0x12);  // left pixel in the high nibble
  EXPECT_EQ(p4.frames[0][64 + 8], 0x13);  // level 1 takes every other index
  EXPECT_EQ(p4.frames[0][64 + 9], 0x9B);

  const TextureDesc p8 = file_writer::MakePalettedTexture(TEXFMT_P8, 4, 4, {{1}, {2}}, indices);
  EXPECT_EQ(p8.palettes, 2);
  ASSERT_EQ(p8.frames[0].size(), 2u * 1024 + 16);
  EXPECT_EQ(p8.frames[0][1024], 2);  // second palette's entry 0
  EXPECT_EQ(p8.frames[0][2048 + 5], 6);
}

TEST(TextureWriter, DxtBlocksDecodeToTheirColours) {
  std::vector<uint32_t> pixels(8 * 4, 0xff0000ffu);  // opaque blue
  for (uint32_t y = 0; y < 4; ++y) pixels[y * 8 + 4] = pixels[y * 8 + 5] = 0xffff0000u;  // red in block 1
  pixels[7] = 0x00000000u;  // one clear texel in block 1
  const Bytes level = file_writer::EncodeLevel(TEXFMT_DXT1, 8, 4, pixels);
  ASSERT_EQ(level.size(), 16u);
  DXT_IMAGE image;
  image.source = level.data();
  image.source_size = int32_t(level.size());
  image.width = 8;
  image.height = 4;
  image.variant = 1;
  image.row_length = 8;
  image.Allocate();
  image.Decompress();
  // Output bytes are red, green, blue, alpha; five-bit fields widen by a shift.
  auto at = [&](int x, int y) { return image.output + (y * 8 + x) * 4; };
  EXPECT_GE(at(0, 0)[2], 248);  // blue
  EXPECT_EQ(at(0, 0)[0], 0);
  EXPECT_GE(at(4, 2)[0], 248);  // red
  EXPECT_EQ(at(4, 2)[2], 0);
  EXPECT_EQ(at(4, 2)[3], 255);
  EXPECT_EQ(at(7, 0)[3], 0);  // transparent
  EXPECT_GE(at(6, 3)[2], 248);
  EXPECT_EQ(at(6, 3)[3], 255);
}

TEST(TextureWriter, MipChainHalvesByAveraging) {
  const std::vector<uint32_t> level0 = {0xff000000u, 0xff0000ffu, 0xff0000ffu, 0xff000000u};
  EXPECT_EQ(file_writer::HalveLevel(2, 2, level0), std::vector<uint32_t>{0xff000080u});
  const TextureDesc t = file_writer::MakeTexture(TEXFMT_A8R8G8B8, 2, 2, level0, 2);
  EXPECT_EQ(t.frames[0].size(), 16u + 4);
  EXPECT_EQ(t.frames[0][16], 0x80);
}

}  // namespace
