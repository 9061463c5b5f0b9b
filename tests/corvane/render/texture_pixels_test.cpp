// Pixel conversion of one mip level, byte for byte, with a destination pitch
// wider than the row so that code which ignores the pitch shows up.
#include "corvane/render/texture_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "corvane/render/texture_info.h"
#include "tests/support/fatal.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kUntouched = 0xEE;
constexpr int32_t kPadding = 3;

struct Level {
  Bytes bytes;
  int32_t pitch;
  bool partial;
  bool below_opaque;
  // The row bytes of each row, without the padding.
  Bytes Rows(uint32_t row_bytes, uint32_t rows) const {
    Bytes out(size_t(row_bytes) * rows);
    for (uint32_t y = 0; y < rows; ++y)
      std::copy_n(bytes.begin() + size_t(y) * pitch, row_bytes, out.begin() + size_t(y) * row_bytes);
    return out;
  }
};

Level Upload(uint32_t code, const Bytes& source, uint32_t class_code, uint32_t width, uint32_t height,
             const Bytes& palette = {}, uint32_t destination_row_bytes = 0) {
  if (!destination_row_bytes) destination_row_bytes = width * TextureClassBytes(class_code);
  Level level;
  level.pitch = int32_t(destination_row_bytes) + kPadding;
  level.bytes.assign(size_t(level.pitch) * (height ? height : 1), kUntouched);
  TEXTURE_LEVEL_SOURCE s;
  s.code = code;
  s.pixels = source.data();
  s.size = source.size();
  s.palette = palette.empty() ? nullptr : palette.data();
  level.below_opaque = false;
  level.partial = UploadTextureLevel(s, class_code, width, height, level.bytes.data(), level.pitch, &level.below_opaque);
  return level;
}

// A 256-entry palette (blue, green, red, alpha) where entry i is (i, i+1, i+2, alpha of i).
Bytes Palette(std::initializer_list<std::pair<int, uint8_t>> alphas) {
  Bytes palette(256 * 4);
  for (int i = 0; i < 256; ++i) {
    palette[i * 4 + 0] = uint8_t(i);
    palette[i * 4 + 1] = uint8_t(i + 1);
    palette[i * 4 + 2] = uint8_t(i + 2);
    palette[i * 4 + 3] = 255;
  }
  for (auto [index, alpha] : alphas) palette[index * 4 + 3] = alpha;
  return palette;
}

}  // namespace

// One pixel of every source format into every class it can go to.
TEST(TexturePixels, ConvertsOnePixelIntoEachClassLayout) {
  struct Case {
    uint32_t code;
    Bytes source;
    uint32_t class_code;
    Bytes expected;
    bool partial;
  };
  const Case cases[] = {
      // R8G8B8 source: blue 0x10, green 0x20, red 0x30.
      {TEXFMT_R8G8B8, {0x10, 0x20, 0x30}, TEXFMT_R8G8B8, {0x10, 0x20, 0x30}, false},
      {TEXFMT_R8G8B8, {0x10, 0x20, 0x30}, TEXFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0xFF}, false},
      {TEXFMT_R8G8B8, {0x10, 0x20, 0x30}, TEXFMT_X8R8G8B8, {0x10, 0x20, 0x30, 0x00}, false},
      {TEXFMT_R8G8B8, {0x10, 0x20, 0x30}, TEXFMT_R5G6B5, {0x02, 0x31}, false},
      {TEXFMT_R8G8B8, {0x10, 0x20, 0x30}, TEXFMT_A1R5G5B5, {0x82, 0x98}, false},
      {TEXFMT_R8G8B8, {0x10, 0x20, 0x30}, TEXFMT_A4R4G4B4, {0x21, 0xF3}, false},
      // A8R8G8B8 source with alpha 0x80: partial in classes 2 and 6, opaque in 4.
      {TEXFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x80}, TEXFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x80}, true},
      {TEXFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x80}, TEXFMT_A1R5G5B5, {0x82, 0x98}, false},
      {TEXFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x80}, TEXFMT_A4R4G4B4, {0x21, 0x83}, true},
      {TEXFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x80}, TEXFMT_R8G8B8, {0x10, 0x20, 0x30}, false},
      {TEXFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x7F}, TEXFMT_A1R5G5B5, {0x82, 0x18}, true},
      // X8R8G8B8 source: byte 0 is skipped, then blue, green, red.
      {TEXFMT_X8R8G8B8, {0x99, 0x10, 0x20, 0x30}, TEXFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0xFF}, false},
      {TEXFMT_X8R8G8B8, {0x99, 0x10, 0x20, 0x30}, TEXFMT_X8R8G8B8, {0x10, 0x20, 0x30, 0x00}, false},
      // 16-bit sources scale each field as field x 255 / maximum.
      {TEXFMT_A1R5G5B5, {0xFF, 0xFF}, TEXFMT_A8R8G8B8, {0xFF, 0xFF, 0xFF, 0xFF}, false},
      {TEXFMT_A1R5G5B5, {0x00, 0x7C}, TEXFMT_A8R8G8B8, {0x00, 0x00, 0xFF, 0x00}, false},
      {TEXFMT_A1R5G5B5, {0x21, 0x84}, TEXFMT_A8R8G8B8, {0x08, 0x08, 0x08, 0xFF}, false},
      {TEXFMT_R5G6B5, {0xE0, 0x07}, TEXFMT_A8R8G8B8, {0x00, 0xFF, 0x00, 0xFF}, false},
      {TEXFMT_R5G6B5, {0x41, 0x08}, TEXFMT_A8R8G8B8, {0x08, 0x08, 0x08, 0xFF}, false},
      {TEXFMT_R5G6B5, {0x41, 0x08}, TEXFMT_R5G6B5, {0x41, 0x08}, false},
      {TEXFMT_A4R4G4B4, {0x00, 0x8F}, TEXFMT_A8R8G8B8, {0x00, 0x00, 0xFF, 0x88}, true},
      {TEXFMT_A4R4G4B4, {0x00, 0x8F}, TEXFMT_A4R4G4B4, {0x00, 0x8F}, true},
      {TEXFMT_A4R4G4B4, {0x21, 0xF3}, TEXFMT_A4R4G4B4, {0x21, 0xF3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " into class " << c.class_code);
    const Level level = Upload(c.code, c.source, c.class_code, 1, 1);
    EXPECT_EQ(level.Rows(uint32_t(c.expected.size()), 1), c.expected);
    EXPECT_EQ(level.bytes[c.expected.size()], kUntouched);
    EXPECT_EQ(level.partial, c.partial);
  }
}

// Every 5:6:5 value comes out of the 5:6:5 class as it went in, row by row at
// the pitch, and a level shorter than its size is refused.
TEST(TexturePixels, SixteenBitLevelKeepsEveryValueInItsOwnClass) {
  constexpr uint32_t kSide = 256;
  Bytes source(size_t(kSide) * kSide * 2);
  for (uint32_t value = 0; value < kSide * kSide; ++value) {
    source[value * 2] = uint8_t(value);
    source[value * 2 + 1] = uint8_t(value >> 8);
  }
  const Level level = Upload(TEXFMT_R5G6B5, source, TEXFMT_R5G6B5, kSide, kSide);
  EXPECT_EQ(level.Rows(kSide * 2, kSide), source);
  for (uint32_t y = 0; y < kSide; ++y) ASSERT_EQ(level.bytes[size_t(y) * level.pitch + kSide * 2], kUntouched) << y;
  EXPECT_FALSE(level.partial);
  EXPECT_FALSE(level.below_opaque);
  const Bytes short_source(source.begin(), source.end() - 1);
  EXPECT_FATAL(Upload(TEXFMT_R5G6B5, short_source, TEXFMT_R5G6B5, kSide, kSide),
               "Texture level data too short: 131071 bytes, 131072 needed");
}

TEST(TexturePixels, PartialAlphaThresholdsPerClass) {
  struct Case {
    uint32_t class_code;
    uint8_t alpha;
    bool partial;
  };
  const Case cases[] = {
      {TEXFMT_A8R8G8B8, 0, false},   {TEXFMT_A8R8G8B8, 1, true},    {TEXFMT_A8R8G8B8, 254, true},
      {TEXFMT_A8R8G8B8, 255, false}, {TEXFMT_A1R5G5B5, 127, true},  {TEXFMT_A1R5G5B5, 128, false},
      {TEXFMT_A4R4G4B4, 239, true},  {TEXFMT_A4R4G4B4, 240, false}, {TEXFMT_R5G6B5, 100, false},
      {TEXFMT_X8R8G8B8, 100, false}, {TEXFMT_R8G8B8, 100, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPartialAlpha(c.class_code, c.alpha), c.partial) << c.class_code;
}

// A level is reported below opaque when one texel would fail an alpha test
// that passes only full alpha: partial and clear texels alike; a level whose
// texels all reach the class's threshold, or a class without alpha, is not.
TEST(TexturePixels, LevelsWithATexelBelowFullAlphaAreReported) {
  struct Case {
    const char* name;
    uint32_t class_code;
    Bytes source;  // A8R8G8B8, two texels
    bool below_opaque;
  };
  const Case cases[] = {
      {"all at 255", TEXFMT_A8R8G8B8, {1, 2, 3, 255, 4, 5, 6, 255}, false},
      {"one at 254", TEXFMT_A8R8G8B8, {1, 2, 3, 255, 4, 5, 6, 254}, true},
      {"one clear", TEXFMT_A8R8G8B8, {1, 2, 3, 0, 4, 5, 6, 255}, true},
      {"one bit alpha at 128", TEXFMT_A1R5G5B5, {1, 2, 3, 128, 4, 5, 6, 255}, false},
      {"one bit alpha at 127", TEXFMT_A1R5G5B5, {1, 2, 3, 127, 4, 5, 6, 255}, true},
      {"four bit alpha at 239", TEXFMT_A4R4G4B4, {1, 2, 3, 239, 4, 5, 6, 255}, true},
      {"no alpha in the class", TEXFMT_R5G6B5, {1, 2, 3, 0, 4, 5, 6, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Upload(TEXFMT_A8R8G8B8, c.source, c.class_code, 2, 1).below_opaque, c.below_opaque);
  }
  // Copied levels are never counted opaque.
  Bytes blocks(8);
  EXPECT_TRUE(Upload(TEXFMT_DXT1, blocks, TEXFMT_DXT1, 4, 4).below_opaque);
  EXPECT_TRUE(Upload(TEXFMT_V8U8, {1, 2, 3, 4}, TEXFMT_V8U8, 2, 1).below_opaque);
}

TEST(TexturePixels, PaletteAlphaBetween1And127IsTransparentAndPartialInA1R5G5B5) {
  // Indices 1 (alpha 64), 2 (alpha 0), 3 (alpha 255).
  const Bytes palette = Palette({{1, 64}, {2, 0}, {3, 255}});
  const Level mixed = Upload(TEXFMT_P8, {1, 2, 3}, TEXFMT_A1R5G5B5, 3, 1, palette);
  // Entry i has blue i, green i+1, red i+2.
  const uint16_t e1 = (0 << 15) | ((3 >> 3) << 10) | ((2 >> 3) << 5) | (1 >> 3);
  EXPECT_EQ(mixed.Rows(6, 1), (Bytes{uint8_t(e1), uint8_t(e1 >> 8), 0x00, 0x00, 0x00, 0x80}));
  EXPECT_TRUE(mixed.partial);
  EXPECT_FALSE(Upload(TEXFMT_P8, {2, 3, 3}, TEXFMT_A1R5G5B5, 3, 1, palette).partial);
}

TEST(TexturePixels, PaletteIndicesSelectEntriesWithTheLeftNibbleFirst) {
  const Bytes palette = Palette({});
  const Level p8 = Upload(TEXFMT_P8, {0x40, 0x41}, TEXFMT_A8R8G8B8, 2, 1, palette);
  EXPECT_EQ(p8.Rows(8, 1), (Bytes{0x40, 0x41, 0x42, 0xFF, 0x41, 0x42, 0x43, 0xFF}));
  // 4-bit: a 4 x 2 level is two rows of two bytes.
  const Level p4 = Upload(TEXFMT_P4, {0x12, 0x3F, 0x00, 0xA0}, TEXFMT_R8G8B8, 4, 2, palette);
  EXPECT_EQ(p4.Rows(12, 2), (Bytes{1, 2, 3, 2, 3, 4, 3,  4,  5,  15, 16, 17,  //
                                   0, 1, 2, 0, 1, 2, 10, 11, 12, 0,  1,  2}));
}

TEST(TexturePixels, RowsLandAtThePitch) {
  const Bytes source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2 R8G8B8
  const Level level = Upload(TEXFMT_R8G8B8, source, TEXFMT_R8G8B8, 2, 2);
  EXPECT_EQ(level.Rows(6, 2), source);
  EXPECT_EQ(level.bytes[6], kUntouched);
  EXPECT_EQ(level.bytes[level.pitch + 6], kUntouched);
}

TEST(TexturePixels, StoredDxt1CopiesBlockRowsAndAlwaysSetsPartialAlpha) {
  Bytes blocks(4 * 8);  // 8 x 8: two rows of two blocks
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = uint8_t(i);
  const Level level = Upload(TEXFMT_DXT1, blocks, TEXFMT_DXT1, 8, 8, {}, 16);
  EXPECT_EQ(level.Rows(16, 2), blocks);
  EXPECT_EQ(level.bytes[16], kUntouched);
  EXPECT_TRUE(level.partial);
  // A level under 4 pixels gets no data.
  const Level small = Upload(TEXFMT_DXT1, {}, TEXFMT_DXT1, 2, 2, {}, 8);
  EXPECT_EQ(small.Rows(8, 1), Bytes(8, kUntouched));
}

TEST(TexturePixels, Dxt1DecodesIntoSixteenBitClassesWithoutPartialAlpha) {
  // Three-colour block (c0 = c1 = white): row 0 indices 0, 1, 2, 3; 3 is transparent.
  const Bytes block = {0xFF, 0xFF, 0xFF, 0xFF, 0b11100100, 0, 0, 0};
  const Level a1 = Upload(TEXFMT_DXT1, block, TEXFMT_A1R5G5B5, 4, 4);
  // White decodes to 248, 252, 248 (31, 31, 31 with the alpha bit); the
  // transparent colour is 0, 255, 255 with alpha 0.
  EXPECT_EQ(a1.Rows(8, 1), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03}));
  EXPECT_FALSE(a1.partial);
  const Level r5 = Upload(TEXFMT_DXT1, block, TEXFMT_R5G6B5, 4, 4);
  EXPECT_EQ(r5.Rows(8, 1), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07}));
  // A 2 x 2 level decodes to transparent black.
  const Level small = Upload(TEXFMT_DXT1, {}, TEXFMT_A1R5G5B5, 2, 2);
  EXPECT_EQ(small.Rows(4, 2), Bytes(8, 0));
}

TEST(TexturePixels, A8R8G8B8LevelsKeepEveryByteAndFindPartialAlphaAnywhere) {
  struct Case {
    uint8_t last_alpha;  // alpha of the last pixel of the last row; the others are 0 or 255
    bool partial;
  };
  for (const Case& c : {Case{255, false}, Case{0, false}, Case{1, true}, Case{254, true}}) {
    SCOPED_TRACE(int(c.last_alpha));
    Bytes source;  // 3 x 2: blue, green, red, alpha per pixel
    for (uint8_t i = 0; i < 6; ++i) {
      source.insert(source.end(), {uint8_t(i * 4), uint8_t(i * 4 + 1), uint8_t(i * 4 + 2), uint8_t(i % 2 ? 0 : 255)});
    }
    source.back() = c.last_alpha;
    const Level level = Upload(TEXFMT_A8R8G8B8, source, TEXFMT_A8R8G8B8, 3, 2);
    EXPECT_EQ(level.Rows(12, 2), source);
    EXPECT_EQ(level.bytes[12], kUntouched);
    EXPECT_EQ(level.bytes[level.pitch + 12], kUntouched);
    EXPECT_EQ(level.partial, c.partial);
  }
  EXPECT_FATAL(Upload(TEXFMT_A8R8G8B8, Bytes(23), TEXFMT_A8R8G8B8, 3, 2),
               "Texture level data too short: 23 bytes, 24 needed");
}

TEST(TexturePixels, V8U8IsCopiedUnchanged) {
  const Bytes source = {1, 2, 3, 4, 5, 6, 7, 8};
  const Level level = Upload(TEXFMT_V8U8, source, TEXFMT_V8U8, 2, 2);
  EXPECT_EQ(level.Rows(4, 2), source);
  EXPECT_FALSE(level.partial);
}

TEST(TexturePixels, ShortSourcesAndImpossibleClassesAreFatal) {
  EXPECT_FATAL(Upload(TEXFMT_R8G8B8, Bytes(11), TEXFMT_R8G8B8, 2, 2),
               "Texture level data too short: 11 bytes, 12 needed");
  EXPECT_FATAL(Upload(TEXFMT_DXT1, Bytes(31), TEXFMT_DXT1, 8, 8, {}, 16),
               "Texture level data too short: 31 bytes, 32 needed");
  EXPECT_FATAL(Upload(TEXFMT_DXT1, Bytes(7), TEXFMT_R5G6B5, 4, 4), "Texture level data too short: 7 bytes, 8 needed");
  EXPECT_FATAL(Upload(TEXFMT_V8U8, Bytes(8), TEXFMT_A8R8G8B8, 2, 2),
               "Unsupported texture conversion from format code 9 to class 2");
  EXPECT_FATAL(Upload(TEXFMT_A8R8G8B8, Bytes(16), TEXFMT_DXT1, 4, 4, {}, 8),
               "Unsupported texture conversion from format code 2 to class 8");
  EXPECT_FATAL(Upload(TEXFMT_P8, Bytes(4), TEXFMT_A8R8G8B8, 2, 2), "Texture level without its palette");
}
