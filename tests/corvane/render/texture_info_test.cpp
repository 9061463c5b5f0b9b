// Texture records from files: reading, the checks on every field, the frame
// sizes the image data must cover and the image table.
#include "corvane/render/texture_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/byte_writer.h"
#include "tests/support/fatal.h"

namespace {

// Sets only format, size, mip levels and palettes; every other field keeps the value TEXTURE_INFO
// starts with.
TEXTURE_INFO Record(uint32_t format, uint32_t width, uint32_t height, uint8_t mip_levels, uint8_t palettes = 0) {
  TEXTURE_INFO info;
  info.format = format;
  info.width = width;
  info.height = height;
  info.mip_levels = mip_levels;
  info.palettes = palettes;
  return info;
}

}  // namespace

TEST(TextureInfo, ReadsEveryFieldLittleEndian) {
  uint32_t frame_time_bits;
  const float frame_time = 0.25f;
  // memcpy copies the float's bit pattern into a uint32_t, so the writer can store it as a 32-bit
  // field.
  std::memcpy(&frame_time_bits, &frame_time, 4);
  // The record is 32 bytes: four single bytes (mip levels, palettes, frames, then 0xAA, which no
  // expectation reads back) followed by seven little-endian 32-bit fields.
  const Bytes bytes = BYTE_WRITER()
                          .U8(3)
                          .U8(2)
                          .U8(5)
                          .U8(0xAA)
                          .U32(TEXFMT_P8)
                          .U32(0x01020304)
                          .U32(64)
                          .U32(32)
                          .U32(frame_time_bits)
                          .U32(TEXTURE_FLAG_CLAMP | TEXTURE_FLAG_RENDER_TARGET)
                          .U32(0x00ABCDEF)
                          .Get();
  const TEXTURE_INFO info = ReadTextureInfo(bytes.data(), bytes.size());
  EXPECT_EQ(info.mip_levels, 3);
  EXPECT_EQ(info.palettes, 2);
  EXPECT_EQ(info.frames, 5);
  EXPECT_EQ(info.format, uint32_t(TEXFMT_P8));
  EXPECT_EQ(info.image_table, 0x01020304u);
  EXPECT_EQ(info.width, 64u);
  EXPECT_EQ(info.height, 32u);
  EXPECT_EQ(info.frame_time, 0.25f);
  EXPECT_EQ(info.flags, TEXTURE_FLAG_CLAMP | TEXTURE_FLAG_RENDER_TARGET);
  EXPECT_EQ(info.data_size, 0x00ABCDEFu);
  // Reading the record never sets frame data; the image-table readers fill it in separately.
  EXPECT_EQ(info.frame_data, nullptr);
}

TEST(TextureInfo, ShortRecordIsFatal) {
  const Bytes bytes(31, 0);
  // One byte short of the 32-byte record.
  EXPECT_FATAL(ReadTextureInfo(bytes.data(), bytes.size()), "Invalid texture record: 31 bytes, 32 needed");
}

TEST(TextureInfo, FramesZeroCountsAsOne) {
  TEXTURE_INFO info = Record(TEXFMT_P8, 4, 4, 1, 3);
  // With frames at 0 the count is 1. With 2 frames and 3 palettes there are 2 x 3 = 6 palette
  // slots.
  EXPECT_EQ(info.FrameCount(), 1u);
  info.frames = 2;
  EXPECT_EQ(info.FrameCount() * info.PaletteSlots(), 6u);
}

TEST(TextureInfo, RejectsRecordsNoTextureCanBeMadeOf) {
  struct Case {
    TEXTURE_INFO info;
    const char* message;
  };
  const Case cases[] = {
      {Record(TEXFMT_A8R8G8B8, 0, 16, 1), "Invalid texture record: 0 x 16 pixels"},
      {Record(TEXFMT_A8R8G8B8, 16, 0, 1), "Invalid texture record: 16 x 0 pixels"},
      {Record(TEXFMT_A8R8G8B8, 0x10001, 1, 1), "Invalid texture record: 65537 x 1 pixels"},
      {Record(13, 16, 16, 1), "Invalid texture record: format code 13"},
      {Record(0xFFFFFFFF, 16, 16, 1), "Invalid texture record: format code 4294967295"},
      {Record(TEXFMT_A8R8G8B8, 16, 16, 1, 2), "Invalid texture record: 2 palettes for format code 2"},
      {Record(TEXFMT_DXT1, 16, 16, 1, 1), "Invalid texture record: 1 palettes for format code 8"},
      {Record(TEXFMT_P8, 16, 16, 1, 0), "Invalid texture record: 0 palettes for format code 0"},
      {Record(TEXFMT_P4, 16, 16, 1, 0), "Invalid texture record: 0 palettes for format code 3"},
      {Record(TEXFMT_R5G6B5, 16, 16, 6), "Invalid texture record: 6 mip levels for 16 x 16 pixels"},
      {Record(TEXFMT_R5G6B5, 8, 2, 5), "Invalid texture record: 5 mip levels for 8 x 2 pixels"},
      {Record(TEXFMT_R5G6B5, 1, 1, 2), "Invalid texture record: 2 mip levels for 1 x 1 pixels"},
  };
  // Sizes must be 1 to 65536 on each side, and codes above 12 are refused. Palette formats need at
  // least one palette, and other formats must have none. Mip levels may not exceed the full chain:
  // 16 x 16 has 5 levels (16, 8, 4, 2, 1), 8 x 2 has 4, and 1 x 1 has 1.
  for (const Case& c : cases) EXPECT_FATAL(ValidateTextureInfo(c.info), c.message);
}

TEST(TextureInfo, AcceptsFullChainsPalettesAndUnmadeCodes) {
  const TEXTURE_INFO good[] = {
      Record(TEXFMT_R5G6B5, 16, 16, 5),
      Record(TEXFMT_R5G6B5, 8, 2, 4),
      Record(TEXFMT_R5G6B5, 1, 1, 1),
      Record(TEXFMT_R5G6B5, 16, 16, 0),
      Record(TEXFMT_P8, 16, 16, 1, 3),
      Record(TEXFMT_P4, 16, 16, 1, 1),
      Record(12, 16, 16, 1),  // known code; the card finds no format for it
  };
  // FatalMessage returns "<returned>" when the call ends without a fatal error. Zero mip levels
  // are accepted.
  for (const TEXTURE_INFO& info : good) EXPECT_EQ(FatalMessage([&] { ValidateTextureInfo(info); }), "<returned>");
  // A render target is made from its size alone.
  TEXTURE_INFO target = Record(0xDEAD, 64, 64, 99, 7);
  target.flags = TEXTURE_FLAG_RENDER_TARGET;
  EXPECT_EQ(FatalMessage([&] { ValidateTextureInfo(target); }), "<returned>");
  target.width = 0;
  EXPECT_FATAL(ValidateTextureInfo(target), "Invalid texture record: 0 x 64 pixels");
}

TEST(TextureInfo, FrameBytesCoverPalettesAndEveryLevel) {
  struct Case {
    TEXTURE_INFO info;
    uint64_t bytes;
  };
  // The expected bytes are palettes plus every level. P8 16 x 16 with two levels is a 256-entry x
  // 4-byte palette (1024) plus 256 and 64 one-byte texels. P4 packs two texels per byte with a
  // 16-entry palette (64 bytes). DXT1 takes 8 bytes per 4 x 4 block.
  const Case cases[] = {
      {Record(TEXFMT_P8, 16, 16, 2, 1), 1024 + 256 + 64},
      {Record(TEXFMT_P8, 16, 16, 1, 2), 2 * 1024 + 256},
      {Record(TEXFMT_P4, 4, 4, 2, 1), 64 + 8 + 2},
      {Record(TEXFMT_R8G8B8, 4, 2, 2), 24 + 6},
      {Record(TEXFMT_X8R8G8B8, 4, 4, 1), 64},
      {Record(TEXFMT_A1R5G5B5, 8, 8, 4), 128 + 32 + 8 + 2},
      {Record(TEXFMT_DXT1, 8, 8, 4), 32 + 8 + 0 + 0},  // levels under 4 pixels hold no block
      {Record(TEXFMT_DXT1, 16, 4, 1), 32},
      {Record(TEXFMT_V8U8, 4, 4, 1), 32},
      {Record(TEXFMT_A8R8G8B8, 4, 4, 0), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextureFrameBytes(c.info), c.bytes) << "format " << c.info.format;
  }
}

TEST(TextureInfo, FramesShorterThanTheirLevelsAreFatal) {
  // A P8 16 x 16 frame with two levels and one palette needs 1024 + 256 + 64 = 1344 bytes, and
  // frame 1 falls one byte short.
  TEXTURE_INFO info = Record(TEXFMT_P8, 16, 16, 2, 1);
  info.frames = 2;
  std::vector<uint8_t> data(1344);
  TEXTURE_FRAME_DATA frames[2] = {{data.data(), 1344}, {data.data(), 1343}};
  info.frame_data = frames;
  EXPECT_FATAL(ValidateTextureFrames(info), "Invalid texture record: frame 1 holds 1343 bytes, 1344 needed");
  frames[1].size = 1344;
  EXPECT_EQ(FatalMessage([&] { ValidateTextureFrames(info); }), "<returned>");
  // Without frame data, frame 0 counts as holding 0 bytes.
  info.frame_data = nullptr;
  EXPECT_FATAL(ValidateTextureFrames(info), "Invalid texture record: frame 0 holds 0 bytes, 1344 needed");
}

TEST(TextureInfo, ImageTableInAFileImage) {
  TEXTURE_INFO info = Record(TEXFMT_A8R8G8B8, 2, 2, 1);
  info.frames = 2;
  // The table begins at byte 4 and holds one offset and size pair per frame.
  info.image_table = 4;
  // 4 bytes of padding, the table (frame 0 at 20, frame 1 at 36), the frames.
  Bytes file = BYTE_WRITER().U32(0).U32(20).U32(16).U32(36).U32(16).Get();
  file.resize(52, 0x5A);
  TEXTURE_FRAME_DATA frames[2];
  ReadTextureImageTable(info, file.data(), file.size(), frames);
  EXPECT_EQ(frames[0].data, file.data() + 20);
  EXPECT_EQ(frames[0].size, 16u);
  EXPECT_EQ(frames[1].data, file.data() + 36);

  // Byte 16 is frame 1's size. Frame 1 at 36 with 17 bytes would end at 53, past the 52-byte file.
  PatchU32(file, 16, 17);  // frame 1 runs one byte past the end
  EXPECT_FATAL(ReadTextureImageTable(info, file.data(), file.size(), frames),
               "Invalid texture record: frame 1 outside the file");
  // Offset 0xFFFFFFF0 plus 17 wraps past 32 bits to a small number, and it must still be refused.
  PatchU32(file, 12, 0xFFFFFFF0);  // a location that wraps 32 bits
  EXPECT_FATAL(ReadTextureImageTable(info, file.data(), file.size(), frames),
               "Invalid texture record: frame 1 outside the file");
  // Two 8-byte entries starting at 40 would end at 56, past the 52-byte file.
  info.image_table = 40;  // the table itself runs past the end
  EXPECT_FATAL(ReadTextureImageTable(info, file.data(), file.size(), frames),
               "Invalid texture record: image table outside the file");
}

TEST(TextureInfo, StreamedImageTableIsFollowedByItsFrames) {
  TEXTURE_INFO info = Record(TEXFMT_A8R8G8B8, 2, 2, 1);
  info.frames = 2;
  // Each streamed entry has a first word the reader does not use (0xDEAD, 0xBEEF) and a size. The
  // frames follow the 16-byte table back to back: frame 0 at 16 with 16 bytes, and frame 1 at 32
  // with 8 bytes.
  Bytes buffer = BYTE_WRITER().U32(0xDEAD).U32(16).U32(0xBEEF).U32(8).Get();
  buffer.resize(16 + 24, 0);
  TEXTURE_FRAME_DATA frames[2];
  ReadStreamedImageTable(info, buffer.data(), buffer.size(), frames);
  EXPECT_EQ(frames[0].data, buffer.data() + 16);
  EXPECT_EQ(frames[0].size, 16u);
  EXPECT_EQ(frames[1].data, buffer.data() + 32);
  EXPECT_EQ(frames[1].size, 8u);
  // With 39 bytes, frame 1 at 32 with 8 bytes would need 40.
  EXPECT_FATAL(ReadStreamedImageTable(info, buffer.data(), buffer.size() - 1, frames),
               "Invalid texture record: frame 1 outside the data read");
}
