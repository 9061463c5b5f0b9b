#pragma once
// Pixel conversion of one mip level from a record's source format into the
// layout of the texture class a card makes it in. Pure functions: the texture
// upload hands them the level's source bytes and the locked level.
#include <cstddef>
#include <cstdint>

struct TEXEL {
  uint8_t a, r, g, b;
};

// Bytes per pixel of a texture class in its Direct3D layout (0 for DXT1 and
// codes without a class).
uint32_t TextureClassBytes(uint32_t class_code);

// The alpha, red, green and blue of source pixel x of a row, 0..255 each.
// Palette formats look the index up in palette (4-byte entries: blue, green,
// red, alpha); fields are scaled as field x 255 / maximum; formats without
// alpha give 255. A 4-bit index past the row's last whole byte reads as 0.
TEXEL ReadSourceTexel(uint32_t code, const uint8_t* row, size_t row_bytes, uint32_t x, const uint8_t* palette);

// Writes a texel in the layout of a texture class (1, 2, 4, 5, 6 or 7).
void WriteClassTexel(uint32_t class_code, uint8_t* pixel, const TEXEL& texel);

// Whether an alpha value counts as partial for a class: above 0 and below the
// class's opaque threshold (255 for class 2, 128 for 4, 240 for 6; classes
// without alpha never).
bool IsPartialAlpha(uint32_t class_code, uint8_t alpha);
// Whether an alpha value lies below the class's opaque threshold (partial or
// clear; classes without alpha never).
bool IsBelowOpaque(uint32_t class_code, uint8_t alpha);

struct TEXTURE_LEVEL_SOURCE {
  uint32_t code = 0;
  const uint8_t* pixels = nullptr;  // the level's data
  size_t size = 0;                  // bytes of it that may be read
  const uint8_t* palette = nullptr;
};

// Converts or copies one level of width x height pixels into destination
// (rows pitch bytes apart). DXT1 and V8U8 are copied when the class is the
// same format, and so is A8R8G8B8 into its own class; a DXT1 level going into
// another class is decoded first. Returns whether the partial-alpha flag is to
// be set. When given, *below_opaque is set where some texel of the level lies
// below the class's opaque threshold (or may: a copied DXT1 or V8U8 level) and
// left alone otherwise. Fatal for a class the source cannot go into.
bool UploadTextureLevel(const TEXTURE_LEVEL_SOURCE& source, uint32_t class_code, uint32_t width, uint32_t height,
                        uint8_t* destination, int32_t pitch, bool* below_opaque = nullptr);
