/*
 * Decodes hand-built DXT blocks through DXT_IMAGE and checks single RGBA pixels. It covers colour
 * interpolation in the four- and three-colour modes, block layout, explicit and interpolated
 * alpha, and variants 2 and 4, which leave zeros. It also covers levels under one block and short
 * data.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "corvane/render/dxt_image.h"
#include "tests/support/fatal.h"

namespace {

using Pixel = std::array<uint8_t, 4>;

// Builds an 8-byte colour block: c0 and c1 as little-endian 565 words, then one byte per row
// holding four 2-bit indices, lowest bits leftmost.
std::vector<uint8_t> Block(uint16_t c0, uint16_t c1, std::array<uint8_t, 4> rows) {
  return {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8), static_cast<uint8_t>(c1),
          static_cast<uint8_t>(c1 >> 8), rows[0], rows[1], rows[2], rows[3]};
}

struct Decoded {
  std::vector<uint8_t> bytes;
  int width;
  Pixel At(int x, int y) const {
    const uint8_t* p = &bytes[(y * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

// Decodes one level into width × height RGBA bytes, using a row length of width, and copies the
// output out.
Decoded Decode(int variant, int width, int height, const std::vector<uint8_t>& data) {
  DXT_IMAGE image;
  image.variant = variant;
  image.width = width;
  image.height = height;
  image.row_length = width;
  image.source = data.data();
  image.source_size = static_cast<int32_t>(data.size());
  image.Allocate();
  image.Decompress();
  image.source = nullptr;
  return {std::vector<uint8_t>(image.output, image.output + width * height * 4), width};
}

}  // namespace

TEST(DxtImage, FourColourModeInterpolatesThirds) {
  // c0 = pure red (0xF800) > c1 = pure blue (0x001F); row 0 uses indices 0, 1, 2, 3.
  const Decoded image = Decode(1, 4, 4, Block(0xF800, 0x001F, {0b11100100, 0, 0, 0}));
  EXPECT_EQ(image.At(0, 0), (Pixel{248, 0, 0, 255}));
  EXPECT_EQ(image.At(1, 0), (Pixel{0, 0, 248, 255}));
  // Red 31 widens to 248 by shifting alone. Index 2 is (2 × 248 + 0) / 3 = 165, with blue 248 / 3
  // = 82; index 3 is the mirror.
  EXPECT_EQ(image.At(2, 0), (Pixel{165, 0, 82, 255}));
  EXPECT_EQ(image.At(3, 0), (Pixel{82, 0, 165, 255}));
  EXPECT_EQ(image.At(3, 3), (Pixel{248, 0, 0, 255}));
}

TEST(DxtImage, EqualColoursUseThreeColourModeWithTransparentIndex3) {
  // Since c0 is not greater than c1, index 2 is their average, the same white here, and index 3
  // has alpha 0.
  const Decoded image = Decode(1, 4, 4, Block(0xFFFF, 0xFFFF, {0b11100100, 0, 0, 0}));
  EXPECT_EQ(image.At(0, 0), (Pixel{248, 252, 248, 255}));  // no bit replication
  EXPECT_EQ(image.At(2, 0), (Pixel{248, 252, 248, 255}));
  EXPECT_EQ(image.At(3, 0), (Pixel{0, 255, 255, 0}));
}

TEST(DxtImage, BlocksAreStoredRowByRow) {
  std::vector<uint8_t> data;
  for (uint16_t colour : {0xF800, 0x07E0, 0x001F, 0xFFFF}) {
    const std::vector<uint8_t> block = Block(colour, 0, {0, 0, 0, 0});
    data.insert(data.end(), block.begin(), block.end());
  }
  // Blocks run left to right and then down, so the four solid blocks fill the quadrants. Green
  // 0x07E0 widens to 252.
  const Decoded image = Decode(1, 8, 8, data);
  EXPECT_EQ(image.At(0, 0), (Pixel{248, 0, 0, 255}));
  EXPECT_EQ(image.At(7, 0), (Pixel{0, 252, 0, 255}));
  EXPECT_EQ(image.At(0, 7), (Pixel{0, 0, 248, 255}));
  EXPECT_EQ(image.At(7, 7), (Pixel{248, 252, 248, 255}));
}

TEST(DxtImage, LevelsSmallerThanABlockStayTransparentBlack) {
  // A 2 × 2 level holds no whole block, so with no data it is not fatal and stays zero.
  const Decoded image = Decode(1, 2, 2, {});
  for (uint8_t byte : image.bytes) EXPECT_EQ(byte, 0);
}

TEST(DxtImage, PremultipliedVariantsProduceNothing) {
  std::vector<uint8_t> data(16, 0xFF);
  for (int variant : {2, 4}) {
    const Decoded image = Decode(variant, 4, 4, data);
    for (uint8_t byte : image.bytes) EXPECT_EQ(byte, 0) << "variant " << variant;
  }
}

TEST(DxtImage, ExplicitAndInterpolatedAlpha) {
  // 4-bit alphas come low nibble first, and 15 widens to 255.
  std::vector<uint8_t> dxt3 = {0x0F, 0xF0, 0, 0, 0, 0, 0, 0};  // alpha nibbles 15, 0, 0, 15 in row 0
  const std::vector<uint8_t> colour = Block(0xFFFF, 0, {0, 0, 0, 0});
  dxt3.insert(dxt3.end(), colour.begin(), colour.end());
  const Decoded explicit_alpha = Decode(3, 4, 4, dxt3);
  EXPECT_EQ(explicit_alpha.At(0, 0)[3], 255);
  EXPECT_EQ(explicit_alpha.At(1, 0)[3], 0);
  EXPECT_EQ(explicit_alpha.At(3, 0)[3], 255);

  // a0 = 200 > a1 = 60: indices 0, 1, 2, 7 for the first four pixels.
  const uint32_t indices = 0 | (1 << 3) | (2 << 6) | (7 << 9);
  std::vector<uint8_t> dxt5 = {200, 60, static_cast<uint8_t>(indices), static_cast<uint8_t>(indices >> 8), 0, 0, 0, 0};
  dxt5.insert(dxt5.end(), colour.begin(), colour.end());
  const Decoded interpolated = Decode(5, 4, 4, dxt5);
  EXPECT_EQ(interpolated.At(0, 0)[3], 200);
  EXPECT_EQ(interpolated.At(1, 0)[3], 60);
  EXPECT_EQ(interpolated.At(2, 0)[3], (6 * 200 + 1 * 60) / 7);
  EXPECT_EQ(interpolated.At(3, 0)[3], (1 * 200 + 6 * 60) / 7);
}

TEST(DxtImage, ShortBlockDataIsFatal) {
  const std::vector<uint8_t> one_block = Block(0, 0, {0, 0, 0, 0});
  // 8 × 4 needs two blocks, 16 bytes, so one 8-byte block is too short.
  EXPECT_FATAL(Decode(1, 8, 4, one_block), "DXT_IMAGE::Decompress, Block data too short for 8 x 4");
}
