#pragma once
// Writes texture blocks: the 32-byte texture records of sprite and model
// banks, each followed (after the whole record table) by its image table and
// its frames' data.
//
// How to use it:
//   file_writer::TextureDesc picture =
//       file_writer::MakeTexture(TEXFMT_A8R8G8B8, 64, 32, argb_pixels, /*mip_levels=*/1);
//   std::vector<uint8_t> block = file_writer::WriteTextureBlock({picture});
// MakeTexture encodes A8R8G8B8 pixels (0xAARRGGBB, rows from the top) into
// any format code except the palette ones (MakePalettedTexture takes palettes
// and indices for those) and builds the mip chain by halving. Several frames:
// AddFrame. For full control (or broken data), fill TextureDesc::frames with
// the bytes as they are to be stored.
//
// Block layout written: the records (32 bytes each, in order), then for each
// texture its image table (8 bytes a frame: data offset, data size) directly
// followed by its frames in order. Every offset counts from the start of the
// block; a record's data size is the sum of its frames' sizes, so a reader
// can take the table and the frames in one read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvane/render/texture_info.h"

namespace file_writer {

using Bytes = std::vector<uint8_t>;

struct TextureDesc {
  uint32_t format = TEXFMT_A8R8G8B8;  // record format code
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t mip_levels = 1;
  uint8_t palettes = 0;  // palette formats only
  // The frame count stored in the record; 0 writes frames.size(). Set it to
  // test records whose count disagrees with the data.
  uint8_t frame_count = 0;
  float frame_time = 0.0f;
  uint32_t flags = 0;  // TEXTURE_FLAG_*
  // One entry per frame: the palettes, then mip levels 0 .. mip_levels - 1,
  // exactly as stored.
  std::vector<Bytes> frames;
};

// One mip level of A8R8G8B8 pixels (width x height, 0xAARRGGBB) encoded in a
// non-palette format's layout. V8U8 stores the low two bytes of each value
// (blue, green); DXT1 uses a plain end-point encoder (blocks with an alpha
// below 128 become three-colour blocks with transparent texels).
Bytes EncodeLevel(uint32_t format, uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);

// Halves a level by averaging 2 x 2 texels (sides of 1 stay 1).
std::vector<uint32_t> HalveLevel(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb);

// A one-frame texture of a non-palette format with mip_levels levels.
TextureDesc MakeTexture(uint32_t format, uint32_t width, uint32_t height, const std::vector<uint32_t>& argb,
                        uint8_t mip_levels = 1);
// Adds another frame of the same size and format to a texture made above.
void AddFrame(TextureDesc& texture, const std::vector<uint32_t>& argb);

// A one-frame P8 or P4 texture: palettes of 2^bits A8R8G8B8 colours each
// (shorter palettes are padded with 0), and width x height palette indices.
// Smaller mip levels take every other index.
TextureDesc MakePalettedTexture(uint32_t format, uint32_t width, uint32_t height,
                                const std::vector<std::vector<uint32_t>>& palettes, const std::vector<uint8_t>& indices,
                                uint8_t mip_levels = 1);

// The 32-byte record of a texture whose image table sits at image_table.
Bytes TextureRecord(const TextureDesc& texture, uint32_t image_table);

// Appends the texture's image table and frames to block and writes its record
// at record_offset (which must already be in the block).
void AppendTexture(Bytes& block, size_t record_offset, const TextureDesc& texture);

// A whole texture block: the record table, then every image table and frame.
Bytes WriteTextureBlock(const std::vector<TextureDesc>& textures);

// Little-endian helpers shared by the writers.
void PutU32(Bytes& bytes, size_t offset, uint32_t value);
void PutF32(Bytes& bytes, size_t offset, float value);
void AppendU32(Bytes& bytes, uint32_t value);

}  // namespace file_writer
