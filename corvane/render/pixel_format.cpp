/*
 * Describes a Direct3D surface format by looking it up in two fixed tables, and maps texture
 * format codes to Direct3D formats. The colour table gives channel sizes and masks, and the depth
 * table gives depth and stencil bits. PIXEL_FORMAT::Init zeroes a description and then fills it
 * from whichever table lists the format.
 */
#include "corvane/render/pixel_format.h"

#include <cstring>

#include "corvane/foundation/error.h"

namespace {

// texture_class is the texture format code whose Direct3D format is this row's: for example 5 for
// R5G6B5, whose code 5 maps back to R5G6B5. It is NO_TEXTURE_CLASS when no code maps to the
// format. bits counts colour bits only, so X8R8G8B8 has 24 bits in 4 bytes.
struct COLOUR_FORMAT_ROW {
  D3DFORMAT format;
  int32_t texture_class;
  uint16_t bits, bytes;
  uint8_t alpha_bits, red_bits, green_bits, blue_bits;
  uint32_t alpha_mask, red_mask, green_mask, blue_mask;
};

const COLOUR_FORMAT_ROW kColourFormats[] = {
    {D3DFMT_R8G8B8, 1, 24, 3, 0, 8, 8, 8, 0, 0xFF0000, 0xFF00, 0xFF},
    {D3DFMT_A8R8G8B8, 2, 32, 4, 8, 8, 8, 8, 0xFF000000, 0xFF0000, 0xFF00, 0xFF},
    {D3DFMT_X8R8G8B8, 7, 24, 4, 0, 8, 8, 8, 0, 0xFF0000, 0xFF00, 0xFF},
    {D3DFMT_R5G6B5, 5, 16, 2, 0, 5, 6, 5, 0, 0xF800, 0x7E0, 0x1F},
    {D3DFMT_X1R5G5B5, NO_TEXTURE_CLASS, 15, 2, 0, 5, 5, 5, 0, 0x7C00, 0x3E0, 0x1F},
    {D3DFMT_A1R5G5B5, 4, 16, 2, 1, 5, 5, 5, 0x8000, 0x7C00, 0x3E0, 0x1F},
    {D3DFMT_A4R4G4B4, 6, 16, 2, 4, 4, 4, 4, 0xF000, 0xF00, 0xF0, 0xF},
    {D3DFMT_R3G3B2, NO_TEXTURE_CLASS, 8, 1, 0, 3, 3, 2, 0, 0xE0, 0x1C, 0x3},
    {D3DFMT_A8, NO_TEXTURE_CLASS, 8, 1, 8, 0, 0, 0, 0xFF, 0, 0, 0},
    {D3DFMT_A8R3G3B2, NO_TEXTURE_CLASS, 16, 2, 8, 3, 3, 2, 0xFF00, 0xE0, 0x1C, 0x3},
    {D3DFMT_X4R4G4B4, NO_TEXTURE_CLASS, 12, 2, 0, 4, 4, 4, 0, 0xF00, 0xF0, 0xF},
};

// Depth and stencil bits may fall short of the storage: D24X8 keeps 24 of its 32 bits.
struct DEPTH_FORMAT_ROW {
  D3DFORMAT format;
  uint16_t depth_bits, stencil_bits, bytes;
};

const DEPTH_FORMAT_ROW kDepthFormats[] = {
    {D3DFMT_D16, 16, 0, 2},   {D3DFMT_D16_LOCKABLE, 16, 0, 2}, {D3DFMT_D15S1, 15, 1, 2}, {D3DFMT_D24S8, 24, 8, 4},
    {D3DFMT_D24X8, 24, 0, 4}, {D3DFMT_D24X4S4, 24, 4, 4},      {D3DFMT_D32, 32, 0, 4},
};

const D3DFORMAT kTextureCodeFormats[TEXTURE_FORMAT_CODES] = {
    D3DFMT_P8,       D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4,
    D3DFMT_X8R8G8B8, D3DFMT_DXT1,   D3DFMT_V8U8,     D3DFMT_UNKNOWN, D3DFMT_UNKNOWN,  D3DFORMAT(8),
};

}  // namespace

D3DFORMAT TextureCodeFormat(int32_t code) {
  // The range test keeps a negative or too large code from indexing past the 13-entry table.
  if (code < 0 || code >= TEXTURE_FORMAT_CODES) return D3DFMT_UNKNOWN;
  return kTextureCodeFormats[code];
}

void PIXEL_FORMAT::Init(D3DFORMAT d3d_format) {
  // Zeroing first leaves every depth field at 0 for a colour format, every colour field at 0 for a
  // depth format, and flags at 0 for an unlisted one.
  std::memset(this, 0, sizeof *this);
  format = d3d_format;
  texture_class = NO_TEXTURE_CLASS;
  // Each format appears in at most one table, so searching colours first changes nothing.
  for (const COLOUR_FORMAT_ROW& row : kColourFormats) {
    if (row.format != d3d_format) continue;
    flags = PIXEL_FORMAT_COLOUR;
    texture_class = row.texture_class;
    bits_per_pixel = row.bits;
    bytes_per_pixel = row.bytes;
    alpha_bits = row.alpha_bits;
    red_bits = row.red_bits;
    green_bits = row.green_bits;
    blue_bits = row.blue_bits;
    alpha_mask = row.alpha_mask;
    red_mask = row.red_mask;
    green_mask = row.green_mask;
    blue_mask = row.blue_mask;
    return;
  }
  for (const DEPTH_FORMAT_ROW& row : kDepthFormats) {
    if (row.format != d3d_format) continue;
    flags = PIXEL_FORMAT_DEPTH;
    depth_bits = row.depth_bits;
    stencil_bits = row.stencil_bits;
    depth_bytes_per_pixel = row.bytes;
    return;
  }
  Error("PIXEL_FORMAT::Init, Invalid Pixel Format %d", int(d3d_format));
}
