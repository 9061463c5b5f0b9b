#pragma once
// Descriptions of the Direct3D formats the engine uses, and the texture
// format codes of its texture records.
#include <cstdint>

#include "platform/d3d8/d3d8_types.h"

constexpr uint32_t PIXEL_FORMAT_COLOUR = 1;  // flag bit 0
constexpr uint32_t PIXEL_FORMAT_DEPTH = 2;   // flag bit 1

// Texture format codes of TEXTURE_INFO records: 0 P8, 1 R8G8B8, 2 A8R8G8B8,
// 3 4-bit palette, 4 A1R5G5B5, 5 R5G6B5, 6 A4R4G4B4, 7 X8R8G8B8, 8 DXT1,
// 9 V8U8, 10 to 12 none. A texture class is the code whose Direct3D format
// textures of a code are made in; NO_TEXTURE_CLASS when there is none.
constexpr int32_t TEXTURE_FORMAT_CODES = 13;
constexpr int32_t NO_TEXTURE_CLASS = 13;

// The Direct3D format of a texture format code; D3DFMT_UNKNOWN for the codes
// without one (3, 10, 11 and any code outside 0..12). Code 12 maps to the
// value 8, which is no Direct3D format, so no device offers it.
D3DFORMAT TextureCodeFormat(int32_t code);

// One Direct3D format described.
struct PIXEL_FORMAT {
  uint32_t flags;
  uint32_t format;
  int32_t texture_class;
  uint16_t bits_per_pixel;
  uint16_t bytes_per_pixel;
  uint8_t alpha_bits, red_bits, green_bits, blue_bits;
  uint32_t alpha_mask, red_mask, green_mask, blue_mask;
  uint16_t depth_bits;
  uint16_t stencil_bits;
  uint16_t depth_bytes_per_pixel;

  // Fatal for a format the engine does not describe.
  void Init(D3DFORMAT d3d_format);
};
