#pragma once
// The 32-byte texture record of sprite and model banks, its format codes and
// the layout of the image data that follows it. Records come from files, so
// everything read here is checked before a texture is made from it.
#include <cstddef>
#include <cstdint>

#include "corvane/render/pixel_format.h"

// Format codes of a record (TEXTURE_FORMAT_CODES of them; 10 to 12 exist but
// no texture can be made of them). A card maps each to the code of the
// Direct3D format its textures are made in, its texture class.
enum TEXTURE_FORMAT_CODE : uint32_t {
  TEXFMT_P8 = 0,
  TEXFMT_R8G8B8 = 1,
  TEXFMT_A8R8G8B8 = 2,
  TEXFMT_P4 = 3,
  TEXFMT_A1R5G5B5 = 4,
  TEXFMT_R5G6B5 = 5,
  TEXFMT_A4R4G4B4 = 6,
  TEXFMT_X8R8G8B8 = 7,
  TEXFMT_DXT1 = 8,
  TEXFMT_V8U8 = 9,
};

constexpr uint32_t TEXTURE_FLAG_CLAMP = 1u << 1;
constexpr uint32_t TEXTURE_FLAG_BORDER = 1u << 2;
// Written by the upload: every texel of every level, frame and palette is at
// full alpha (the class's opaque threshold), so an alpha test that passes full
// alpha never drops one of its pixels.
constexpr uint32_t TEXTURE_FLAG_OPAQUE = 1u << 28;
constexpr uint32_t TEXTURE_FLAG_PARTIAL_ALPHA = 1u << 29;  // written by the upload
constexpr uint32_t TEXTURE_FLAG_RENDER_TARGET = 1u << 30;

constexpr size_t TEXTURE_INFO_SIZE = 32;
// Sizes past this are refused, which also keeps every size product in 64 bits.
constexpr uint32_t TEXTURE_MAX_SIDE = 0x10000;

// One frame's data in memory: palettes, then mip levels 0, 1, ...
struct TEXTURE_FRAME_DATA {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

struct TEXTURE_INFO {
  uint8_t mip_levels = 0;
  uint8_t palettes = 0;
  uint8_t frames = 0;  // 0 is taken as 1
  uint8_t unused = 0;
  uint32_t format = 0;
  uint32_t image_table = 0;  // file offset of the image table
  uint32_t width = 0;
  uint32_t height = 0;
  float frame_time = 0.0f;
  uint32_t flags = 0;
  uint32_t data_size = 0;  // bytes of image data after the image table
  // Where the frames' data lies in memory (FrameCount() entries), set by the
  // bank loader before the texture is created; null for render targets and
  // deferred textures.
  const TEXTURE_FRAME_DATA* frame_data = nullptr;

  uint32_t FrameCount() const { return frames ? frames : 1; }
  uint32_t PaletteSlots() const { return palettes ? palettes : 1; }
};

// Source bits per pixel of a format code (0 for codes past 12).
uint32_t TextureSourceBits(uint32_t code);
bool IsPaletteFormat(uint32_t code);
// Bytes of one palette of a palette format (4 bytes an entry), else 0.
uint64_t TexturePaletteBytes(uint32_t code);
// Pixel size of mip level m (integer halving, may reach 0) and its bytes in
// the image data: rows of (width x bits) / 8 bytes, or rows of DXT1 blocks.
uint32_t TextureLevelSide(uint32_t side, uint32_t level);
uint64_t TextureLevelBytes(uint32_t code, uint32_t width, uint32_t height);
// Bytes of one frame's data: every palette and every mip level.
uint64_t TextureFrameBytes(const TEXTURE_INFO& info);
// The most mip levels a record may ask for: a full chain down to 1 x 1.
uint32_t TextureMaxMipLevels(uint32_t width, uint32_t height);

// Reads a record, little-endian; fewer than 32 bytes is fatal.
TEXTURE_INFO ReadTextureInfo(const uint8_t* bytes, size_t size);

// Fatal unless the record describes a texture that can be made: a size of at
// least 1 x 1 and at most TEXTURE_MAX_SIDE, a known format code, palettes only
// for palette formats (and at least one for them), and no more mip levels than
// a full chain. Render-target records are checked for their size only.
void ValidateTextureInfo(const TEXTURE_INFO& info);
// Fatal unless every frame's data is present and large enough.
void ValidateTextureFrames(const TEXTURE_INFO& info);

// Fills frames (FrameCount() entries) from the image table in a file image:
// 8 bytes a frame, the location (an offset into the file image) and size of
// its data. Fatal when the table or a frame's data lies outside the image.
void ReadTextureImageTable(const TEXTURE_INFO& info, const uint8_t* file, size_t file_size, TEXTURE_FRAME_DATA* frames);
// The same for a table read on its own, with the frames following it in
// order (each entry's size giving the next frame's start); the locations
// stored in the table are not used.
void ReadStreamedImageTable(const TEXTURE_INFO& info, const uint8_t* buffer, size_t size, TEXTURE_FRAME_DATA* frames);
