/*
 * Decodes DXT1, DXT3 and DXT5 block data into a zero-filled output buffer of four bytes per pixel,
 * in the byte order of COLOUR. Allocate sizes the output from width and height. Decompress picks
 * the decoder for the variant. ForEachBlock walks the 4x4 blocks in source order, one row of
 * blocks at a time, and hands each block with its top-left output pixel to that decoder. All three
 * variants decode colour the same way, through DecodeColours and WriteBlock. DXT3 and DXT5 blocks
 * start with 8 bytes of alpha, which is written after the colour pass and replaces the alpha that
 * pass left.
 */
#include "corvane/render/dxt_image.h"

#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/little_endian.h"
#include "corvane/foundation/memory.h"

namespace {

DXT_IMAGE::COLOUR ExpandR5G6B5(uint16_t value) {
  // Channels are widened by shifting, without filling the low bits, so 0xFFFF gives (248, 252,
  // 248, 255).
  return {static_cast<uint8_t>(((value >> 11) & 0x1F) * 8), static_cast<uint8_t>(((value >> 5) & 0x3F) * 4),
          static_cast<uint8_t>((value & 0x1F) * 8), 255};
}

uint8_t Mix(int a, int b, int weight_a, int weight_b, int divisor) {
  // Integer division truncates: weights 2 and 1 over 3 between 248 and 0 give 496 / 3 = 165.
  return static_cast<uint8_t>((a * weight_a + b * weight_b) / divisor);
}

// Explicit 4-bit alpha of a DXT3 block: 16 nibbles, low nibble first.
void WriteExplicitAlpha(uint8_t* position, const uint8_t* alpha_block, int32_t row_length) {
  for (int row = 0; row < 4; ++row) {
    uint8_t* pixel = position + row * row_length * 4;
    for (int k = 0; k < 4; ++k) {
      const int index = row * 4 + k;
      const int nibble = (alpha_block[index / 2] >> ((index & 1) * 4)) & 0xF;
      // Multiplying by 17 spreads the nibbles 0 to 15 evenly over 0 to 255 (15 * 17 = 255).
      pixel[k * 4 + 3] = static_cast<uint8_t>(nibble * 17);
    }
  }
}

// Interpolated alpha of a DXT5 block: two end points, 3-bit indices.
void WriteInterpolatedAlpha(uint8_t* position, const uint8_t* alpha_block, int32_t row_length) {
  const int a0 = alpha_block[0];
  const int a1 = alpha_block[1];
  uint8_t palette[8] = {static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
  // When the first end point is larger, six values are interpolated between the two; for 255 and 0
  // the first is 255 * 6 / 7 = 218. Otherwise only four are interpolated, and the last two indices
  // give 0 and 255.
  if (a0 > a1) {
    for (int i = 1; i <= 6; ++i) palette[i + 1] = Mix(a0, a1, 7 - i, i, 7);
  } else {
    for (int i = 1; i <= 4; ++i) palette[i + 1] = Mix(a0, a1, 5 - i, i, 5);
    palette[6] = 0;
    palette[7] = 255;
  }
  uint64_t indices = 0;
  // The 48 index bits are gathered little-endian from bytes 2 to 7, so pixel (row, k) takes bits 3
  // * (row * 4 + k) to 3 * (row * 4 + k) + 2.
  for (int i = 0; i < 6; ++i) indices |= static_cast<uint64_t>(alpha_block[2 + i]) << (8 * i);
  for (int row = 0; row < 4; ++row) {
    uint8_t* pixel = position + row * row_length * 4;
    for (int k = 0; k < 4; ++k) {
      pixel[k * 4 + 3] = palette[(indices >> (3 * (row * 4 + k))) & 7];
    }
  }
}

}  // namespace

DXT_IMAGE::~DXT_IMAGE() {
  Free(output, __FILE__, "DXT_IMAGE::~DXT_IMAGE", __LINE__);
  // The source belongs to the caller, who clears it before destroying the image.
}

int32_t DXT_IMAGE::BlockDataSize(int32_t variant, int32_t width, int32_t height) {
  const int32_t block_bytes = variant == 1 ? 8 : 16;
  return (width / 4) * (height / 4) * block_bytes;
}

void DXT_IMAGE::Allocate() {
  Free(output, __FILE__, "DXT_IMAGE::Allocate", __LINE__);
  output = nullptr;
  // Sizes up to 0x4000 (16384) pixels a side are accepted, which keeps width * height * 4 within
  // int32_t; any other size is fatal.
  if (width <= 0 || height <= 0 || width > 0x4000 || height > 0x4000) {
    Error("DXT_IMAGE::Allocate, Bad image size %d x %d", width, height);
  }
  const int32_t bytes = width * height * 4;
  // The buffer is allocated zero-filled, so pixels that no block covers, and every pixel of an
  // unhandled variant, stay zero.
  output = static_cast<uint8_t*>(Calloc(bytes, 1, __FILE__, "DXT_IMAGE::Allocate", __LINE__));
}

void DXT_IMAGE::Decompress() {
  switch (variant) {
    case 1: DecompressDXT1(); break;
    case 3: DecompressDXT3(); break;
    case 5: DecompressDXT5(); break;
    // For any other variant the output is left as Allocate made it.
    default: break;  // DXT2 and DXT4 (premultiplied alpha) are never asked for
  }
}

template <class DecodeBlock>
void DXT_IMAGE::ForEachBlock(int32_t block_bytes, DecodeBlock decode) {
  const int32_t block_rows = height / 4;
  const int32_t block_columns = width / 4;
  // An image narrower or shorter than 4 pixels has no whole block and decodes nothing, without an
  // error.
  if (block_rows * block_columns == 0) return;
  // The data must hold every whole block before any is read; for DXT1 at 64 x 32 that is 16 * 8 *
  // 8 = 1024 bytes.
  if (!output || !source || source_size < block_rows * block_columns * block_bytes) {
    Error("DXT_IMAGE::Decompress, Block data too short for %d x %d", width, height);
  }
  const uint8_t* block = source;
  for (int32_t r = 0; r < block_rows; ++r) {
    for (int32_t c = 0; c < block_columns; ++c) {
      // Each block begins at pixel row 4r and column 4c; with row_length 16, block (1, 2) starts
      // at byte (64 + 8) * 4 = 288.
      decode(output + (4 * r * row_length + 4 * c) * 4, block);
      block += block_bytes;
    }
  }
}

void DXT_IMAGE::DecompressDXT1() {
  ForEachBlock(8, [this](uint8_t* position, const uint8_t* block) {
    COLOUR colours[4];
    DecodeColours(block, colours);
    WriteBlock(position, block, row_length, colours);
  });
}

void DXT_IMAGE::DecompressDXT3() {
  ForEachBlock(16, [this](uint8_t* position, const uint8_t* block) {
    COLOUR colours[4];
    // In DXT3 and DXT5 blocks the colour half follows the 8 alpha bytes.
    DecodeColours(block + 8, colours);
    WriteBlock(position, block + 8, row_length, colours);
    WriteExplicitAlpha(position, block, row_length);
  });
}

void DXT_IMAGE::DecompressDXT5() {
  ForEachBlock(16, [this](uint8_t* position, const uint8_t* block) {
    COLOUR colours[4];
    DecodeColours(block + 8, colours);
    WriteBlock(position, block + 8, row_length, colours);
    WriteInterpolatedAlpha(position, block, row_length);
  });
}

void DXT_IMAGE::DecodeColours(const uint8_t* block, COLOUR colours[4]) {
  const uint16_t c0 = ReadU16(block);
  const uint16_t c1 = ReadU16(block + 2);
  colours[0] = ExpandR5G6B5(c0);
  colours[1] = ExpandR5G6B5(c1);
  const COLOUR& a = colours[0];
  const COLOUR& b = colours[1];
  // The order of the two 16-bit end points picks the mode: larger first gives four opaque colours,
  // otherwise three colours and a fourth whose alpha is zero.
  if (c0 > c1) {
    colours[2] = {Mix(a.r, b.r, 2, 1, 3), Mix(a.g, b.g, 2, 1, 3), Mix(a.b, b.b, 2, 1, 3), 255};
    colours[3] = {Mix(a.r, b.r, 1, 2, 3), Mix(a.g, b.g, 1, 2, 3), Mix(a.b, b.b, 1, 2, 3), 255};
  } else {
    colours[2] = {Mix(a.r, b.r, 1, 1, 2), Mix(a.g, b.g, 1, 1, 2), Mix(a.b, b.b, 1, 1, 2), 255};
    colours[3] = {0, 255, 255, 0};
  }
}

void DXT_IMAGE::WriteBlock(uint8_t* position, const uint8_t* block, int32_t row_length, const COLOUR colours[4]) {
  for (int row = 0; row < 4; ++row) {
    // Byte 4 + row holds that row's four 2-bit indices, with pixel k in bits 2k and 2k + 1.
    const uint8_t indices = block[4 + row];
    for (int k = 0; k < 4; ++k) {
      const COLOUR& colour = colours[(indices >> (2 * k)) & 3];
      std::memcpy(position + k * 4, &colour, 4);
    }
    // The output row advances by row_length pixels, not by the block width.
    position += row_length * 4;
  }
}
