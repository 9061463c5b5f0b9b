#include <gtest/gtest.h>

#include <cstdint>

#include "platform/d3d8/pixel_formats.h"

TEST(PixelFormats, PixelsConvertThroughEachLayout) {
  struct Case {
    D3DFORMAT format;
    D3DCOLOR written;
    D3DCOLOR read;
    uint32_t bytes;  // the stored value, little-endian
  };
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, 0x80112233, 0x80112233, 0x80112233},
      {D3DFMT_X8R8G8B8, 0x00112233, 0xFF112233, 0xFF112233},
      {D3DFMT_R8G8B8, 0x80112233, 0xFF112233, 0x112233},
      {D3DFMT_R5G6B5, 0xFFFF8000, 0xFFFF8200, 0xFC00},
      {D3DFMT_X1R5G5B5, 0x00FF0000, 0xFFFF0000, 0xFC00},
      {D3DFMT_A1R5G5B5, 0x7F0000FF, 0x000000FF, 0x001F},
      {D3DFMT_A1R5G5B5, 0x800000FF, 0xFF0000FF, 0x801F},
      {D3DFMT_A4R4G4B4, 0x80F01020, 0x88FF1122, 0x8F12},
  };
  for (const Case& c : cases) {
    uint8_t pixel[4] = {};
    d3d8::WritePixel(c.format, pixel, c.written);
    uint32_t stored = pixel[0] | (pixel[1] << 8) | (pixel[2] << 16) | (uint32_t(pixel[3]) << 24);
    EXPECT_EQ(stored, c.bytes) << c.format;
    EXPECT_EQ(d3d8::ReadPixel(c.format, pixel), c.read) << c.format;
  }
}

TEST(PixelFormats, RowsOfPixelsAndOfBlocks) {
  EXPECT_EQ(d3d8::RowBytes(D3DFMT_R8G8B8, 5), 15u);
  EXPECT_EQ(d3d8::RowBytes(D3DFMT_DXT1, 2), 8u);  // a level narrower than a block takes one
  EXPECT_EQ(d3d8::RowBytes(D3DFMT_DXT1, 16), 32u);
  EXPECT_EQ(d3d8::RowCount(D3DFMT_DXT1, 1), 1u);
  EXPECT_EQ(d3d8::RowCount(D3DFMT_DXT1, 8), 2u);
  EXPECT_EQ(d3d8::RowCount(D3DFMT_A8R8G8B8, 8), 8u);
}

TEST(PixelFormats, Dxt1DecodesBothColourModes) {
  // Four colours (colour 0 above colour 1): white, black and two thirds.
  const uint8_t four[8] = {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};  // rows 0 1 2 3
  D3DCOLOR out[16];
  d3d8::DecodeDxt1(four, 8, 4, 4, out);
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  EXPECT_EQ(out[1], 0xFF000000u);
  EXPECT_EQ(out[2], 0xFFAAAAAAu);
  EXPECT_EQ(out[3], 0xFF555555u);
  EXPECT_EQ(out[12], 0xFFFFFFFFu);  // every row the same
  // Three colours and transparent black (colour 0 not above colour 1).
  const uint8_t three[8] = {0x00, 0x00, 0xFF, 0xFF, 0xE4, 0, 0, 0};
  d3d8::DecodeDxt1(three, 8, 4, 4, out);
  EXPECT_EQ(out[0], 0xFF000000u);
  EXPECT_EQ(out[1], 0xFFFFFFFFu);
  EXPECT_EQ(out[2], 0xFF7F7F7Fu);
  EXPECT_EQ(out[3], 0x00000000u);
  // A level smaller than a block takes the block's top-left pixels.
  D3DCOLOR small[4];
  d3d8::DecodeDxt1(four, 8, 2, 2, small);
  EXPECT_EQ(small[0], 0xFFFFFFFFu);
  EXPECT_EQ(small[1], 0xFF000000u);
}
