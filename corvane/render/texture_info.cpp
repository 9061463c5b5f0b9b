/*
 * Decodes texture records from bank files, checks them and sizes their image data. ReadTextureInfo
 * decodes the 32 bytes and ValidateTextureInfo refuses records no texture could be made of. One of
 * the two table readers then points each frame at its data, and ValidateTextureFrames checks each
 * frame's size against TextureFrameBytes. Sizes are summed in 64 bits.
 */
#include "corvane/render/texture_info.h"

#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/little_endian.h"

uint32_t TextureSourceBits(uint32_t code) {
  static const uint32_t kBits[TEXTURE_FORMAT_CODES] = {8, 24, 32, 4, 16, 16, 16, 32, 4, 16, 16, 16, 1};
  return code < uint32_t(TEXTURE_FORMAT_CODES) ? kBits[code] : 0;
}

bool IsPaletteFormat(uint32_t code) { return code == TEXFMT_P8 || code == TEXFMT_P4; }

uint64_t TexturePaletteBytes(uint32_t code) {
  // A palette holds 2^bits entries of 4 bytes: 1024 bytes for TEXFMT_P8 and 64 for TEXFMT_P4.
  return IsPaletteFormat(code) ? (uint64_t(1) << TextureSourceBits(code)) * 4 : 0;
}

// Shifting a 32-bit value by 32 or more is undefined, hence the explicit 0; side 256 gives 32 at
// level 3 and 0 at level 9.
uint32_t TextureLevelSide(uint32_t side, uint32_t level) { return level < 32 ? side >> level : 0; }

uint64_t TextureLevelBytes(uint32_t code, uint32_t width, uint32_t height) {
  // DXT1 stores 8 bytes per 4 x 4 block, so 64 x 64 pixels take 16 x 16 x 8 = 2048 bytes, and a
  // side below 4 gives 0.
  if (code == TEXFMT_DXT1) return uint64_t(height / 4) * (width / 4) * 8;
  // Bits are divided per row, so a 5-pixel P4 row takes 20 / 8 = 2 bytes.
  return uint64_t(height) * ((uint64_t(width) * TextureSourceBits(code)) / 8);
}

uint64_t TextureFrameBytes(const TEXTURE_INFO& info) {
  // A P8 record with 2 palettes and one 16 x 16 level needs 2048 + 256 = 2304 bytes.
  uint64_t bytes = TexturePaletteBytes(info.format) * info.palettes;
  for (uint32_t m = 0; m < info.mip_levels; ++m) {
    bytes += TextureLevelBytes(info.format, TextureLevelSide(info.width, m), TextureLevelSide(info.height, m));
  }
  return bytes;
}

uint32_t TextureMaxMipLevels(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  // A side stops halving at 1 while the other goes on, so 256 x 64 counts 9 levels.
  while (width > 1 || height > 1) {
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    ++levels;
  }
  return levels;
}

TEXTURE_INFO ReadTextureInfo(const uint8_t* bytes, size_t size) {
  if (!bytes || size < TEXTURE_INFO_SIZE) {
    Error("Invalid texture record: %u bytes, %u needed", unsigned(size), unsigned(TEXTURE_INFO_SIZE));
  }
  TEXTURE_INFO info;
  info.mip_levels = bytes[0];
  info.palettes = bytes[1];
  info.frames = bytes[2];
  info.unused = bytes[3];
  info.format = ReadU32(bytes + 4);
  info.image_table = ReadU32(bytes + 8);
  info.width = ReadU32(bytes + 12);
  info.height = ReadU32(bytes + 16);
  const uint32_t frame_time_bits = ReadU32(bytes + 20);
  // memcpy takes the float's bit pattern without breaking aliasing rules.
  std::memcpy(&info.frame_time, &frame_time_bits, sizeof info.frame_time);
  info.flags = ReadU32(bytes + 24);
  info.data_size = ReadU32(bytes + 28);
  return info;
}

void ValidateTextureInfo(const TEXTURE_INFO& info) {
  if (info.width == 0 || info.height == 0 || info.width > TEXTURE_MAX_SIDE || info.height > TEXTURE_MAX_SIDE) {
    Error("Invalid texture record: %u x %u pixels", info.width, info.height);
  }
  if (info.flags & TEXTURE_FLAG_RENDER_TARGET) return;
  if (info.format >= uint32_t(TEXTURE_FORMAT_CODES)) Error("Invalid texture record: format code %u", info.format);
  if (IsPaletteFormat(info.format) ? info.palettes == 0 : info.palettes != 0) {
    Error("Invalid texture record: %u palettes for format code %u", info.palettes, info.format);
  }
  if (info.mip_levels > TextureMaxMipLevels(info.width, info.height)) {
    Error("Invalid texture record: %u mip levels for %u x %u pixels", info.mip_levels, info.width, info.height);
  }
}

void ValidateTextureFrames(const TEXTURE_INFO& info) {
  const uint64_t needed = TextureFrameBytes(info);
  // Each frame needs the same byte count. With frame_data null, every frame counts as holding 0
  // bytes, which is fatal unless the record needs none.
  for (uint32_t f = 0; f < info.FrameCount(); ++f) {
    const TEXTURE_FRAME_DATA* frame = info.frame_data ? &info.frame_data[f] : nullptr;
    const uint32_t held = frame && frame->data ? frame->size : 0;
    if (held < needed) {
      Error("Invalid texture record: frame %u holds %u bytes, %llu needed", f, held,
            static_cast<unsigned long long>(needed));
    }
  }
}

void ReadTextureImageTable(const TEXTURE_INFO& info, const uint8_t* file, size_t file_size,
                           TEXTURE_FRAME_DATA* frames) {
  // Summed in 64 bits so an offset near the 32-bit limit cannot wrap past the check.
  const uint64_t table_end = uint64_t(info.image_table) + uint64_t(info.FrameCount()) * 8;
  if (!file || table_end > file_size) Error("Invalid texture record: image table outside the file");
  const uint8_t* entry = file + info.image_table;
  for (uint32_t f = 0; f < info.FrameCount(); ++f, entry += 8) {
    const uint32_t location = ReadU32(entry);
    const uint32_t size = ReadU32(entry + 4);
    if (uint64_t(location) + size > file_size) Error("Invalid texture record: frame %u outside the file", f);
    frames[f].data = file + location;
    frames[f].size = size;
  }
}

void ReadStreamedImageTable(const TEXTURE_INFO& info, const uint8_t* buffer, size_t size, TEXTURE_FRAME_DATA* frames) {
  // Frames start right after the 8-byte entries and follow one another. With sizes 100 and 200,
  // frame 0 starts at 16 and frame 1 at 116, and 316 bytes are needed.
  uint64_t position = uint64_t(info.FrameCount()) * 8;
  if (!buffer || position > size) Error("Invalid texture record: image table outside the data read");
  for (uint32_t f = 0; f < info.FrameCount(); ++f) {
    const uint32_t frame_size = ReadU32(buffer + f * 8 + 4);
    if (position + frame_size > size) Error("Invalid texture record: frame %u outside the data read", f);
    frames[f].data = buffer + position;
    frames[f].size = frame_size;
    position += frame_size;
  }
}
