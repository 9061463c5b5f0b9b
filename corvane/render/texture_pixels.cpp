/*
 * Writes one mip level of record data into a locked Direct3D level of a card's texture class, row
 * by row at the destination's pitch. UploadTextureLevel first tries the same-format copies (DXT1,
 * V8U8, A8R8G8B8, R5G6B5). Other pairs go through ConvertPixels, which gets a TEXEL per pixel from
 * ReadSourceTexel or from a DXT1 decode and writes it with WriteClassTexel. Each call returns
 * whether the level holds partial alpha and may set the caller's below_opaque flag.
 */
#include "corvane/render/texture_pixels.h"

#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/little_endian.h"
#include "corvane/render/dxt_image.h"
#include "corvane/render/texture_info.h"

namespace {

// Little-endian, the low byte first.
void WriteU16(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
}

// Widens a field to 8 bits, rounding down: a 5-bit 31 gives 255, and 16 gives 4080 / 31 = 131.
uint8_t Scale(uint32_t field, uint32_t maximum) { return static_cast<uint8_t>(field * 255 / maximum); }

// Entries are 4 bytes each, taken into the texel in reverse byte order, the same way an A8R8G8B8
// source pixel is read.
TEXEL PaletteEntry(const uint8_t* palette, uint32_t index) {
  const uint8_t* entry = palette + index * 4;
  return {entry[3], entry[2], entry[1], entry[0]};
}

bool IsConvertedClass(uint32_t class_code) {
  switch (class_code) {
    case TEXFMT_R8G8B8:
    case TEXFMT_A8R8G8B8:
    case TEXFMT_A1R5G5B5:
    case TEXFMT_R5G6B5:
    case TEXFMT_A4R4G4B4:
    case TEXFMT_X8R8G8B8: return true;
    default: return false;
  }
}

// Every code up to TEXFMT_DXT1 qualifies, the palette formats included; V8U8 and later codes do
// not.
bool IsConvertedSource(uint32_t code) { return code <= TEXFMT_DXT1; }

[[noreturn]] void Unsupported(uint32_t code, uint32_t class_code) {
  Error("Unsupported texture conversion from format code %u to class %u", code, class_code);
}

// A needed size of 0 passes even with no pixels, so zero-sized levels never fail here.
void CheckSourceSize(const TEXTURE_LEVEL_SOURCE& source, uint64_t needed) {
  if (needed > 0 && (!source.pixels || source.size < needed)) {
    Error("Texture level data too short: %llu bytes, %llu needed", static_cast<unsigned long long>(source.size),
          static_cast<unsigned long long>(needed));
  }
}

// The destination offset is widened to 64 bits before the pitch multiply. The pitch may exceed
// row_bytes, in which case the bytes past each row are left untouched.
void CopyRows(const uint8_t* source, uint64_t row_bytes, uint32_t rows, uint8_t* destination, int32_t pitch) {
  for (uint32_t y = 0; y < rows; ++y) {
    std::memcpy(destination + int64_t(y) * pitch, source + y * row_bytes, row_bytes);
  }
}

// Converts pixels given by texel_at(x, y) into the class layout.
template <class TexelAt>
bool ConvertPixels(uint32_t class_code, uint32_t width, uint32_t height, uint8_t* destination, int32_t pitch,
                   bool* below_opaque, TexelAt texel_at) {
  const uint32_t bytes = TextureClassBytes(class_code);
  bool partial_alpha = false, below = false;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = destination + int64_t(y) * pitch;
    for (uint32_t x = 0; x < width; ++x) {
      const TEXEL texel = texel_at(x, y);
      WriteClassTexel(class_code, row + x * bytes, texel);
      if (IsPartialAlpha(class_code, texel.a)) partial_alpha = true;
      if (IsBelowOpaque(class_code, texel.a)) below = true;
    }
  }
  // The flag is only ever set, never cleared, so a fully opaque level leaves an earlier level's
  // report in place.
  if (below && below_opaque) *below_opaque = true;
  return partial_alpha;
}

bool ConvertDxt1(const TEXTURE_LEVEL_SOURCE& source, uint32_t class_code, uint32_t width, uint32_t height,
                 uint8_t* destination, int32_t pitch, bool* below_opaque) {
  const uint64_t needed = TextureLevelBytes(TEXFMT_DXT1, width, height);
  CheckSourceSize(source, needed);
  DXT_IMAGE image;
  image.variant = 1;
  image.width = int32_t(width);
  image.height = int32_t(height);
  image.row_length = int32_t(width);
  image.source = source.pixels;
  image.source_size = int32_t(needed);
  image.Allocate();
  image.Decompress();
  image.source = nullptr;  // the bank's data, not the image's
  const uint8_t* decoded = image.output;
  return ConvertPixels(class_code, width, height, destination, pitch, below_opaque, [&](uint32_t x, uint32_t y) {
    // The decoded image holds 4 bytes per pixel and width pixels per row, so (y x width + x) x 4
    // is the start of pixel (x, y).
    const uint8_t* p = decoded + (uint64_t(y) * width + x) * 4;
    return TEXEL{p[3], p[0], p[1], p[2]};
  });
}

// A level already in the class's own layout (blue, green, red, alpha per
// pixel) is copied row by row, with only its alpha bytes read for the
// partial-alpha flag and the below-opaque report: the same bytes and flags the
// texel-by-texel conversion gives.
bool CopyArgbRows(const TEXTURE_LEVEL_SOURCE& source, uint32_t width, uint32_t height, uint8_t* destination,
                  int32_t pitch, bool* below_opaque) {
  const uint64_t row_bytes = uint64_t(width) * 4;
  const uint64_t bytes = row_bytes * height;
  // A zero-sized level returns before CheckSourceSize, so empty data with a null pointer is
  // accepted.
  if (bytes == 0) return false;
  CheckSourceSize(source, bytes);
  CopyRows(source.pixels, row_bytes, height, destination, pitch);
  bool partial_alpha = false, below = false;
  // Bytes 3, 7, 11 and so on are the alpha bytes. Alpha 0 counts as below opaque but not as
  // partial, the same as IsPartialAlpha and IsBelowOpaque give for this class.
  for (uint64_t alpha = 3; alpha < bytes; alpha += 4) {
    const uint8_t a = source.pixels[alpha];
    partial_alpha |= a != 0 && a != 255;
    below |= a != 255;
  }
  if (below && below_opaque) *below_opaque = true;
  return partial_alpha;
}

// A 5:6:5 level going into the 5:6:5 class is copied row by row: widening a
// field to 8 bits (field x 255 / maximum) and cutting it back gives the same
// field, and the class holds no alpha to report.
bool CopyR5G6B5Rows(const TEXTURE_LEVEL_SOURCE& source, uint32_t width, uint32_t height, uint8_t* destination,
                    int32_t pitch) {
  const uint64_t row_bytes = uint64_t(width) * 2;
  if (row_bytes * height == 0) return false;
  CheckSourceSize(source, row_bytes * height);
  CopyRows(source.pixels, row_bytes, height, destination, pitch);
  return false;
}

}  // namespace

// Bytes per texel of a class. DXT1 has no per-texel size and gives 0, like unknown codes.
uint32_t TextureClassBytes(uint32_t class_code) {
  switch (class_code) {
    case TEXFMT_R8G8B8: return 3;
    case TEXFMT_A8R8G8B8:
    case TEXFMT_X8R8G8B8: return 4;
    case TEXFMT_A1R5G5B5:
    case TEXFMT_R5G6B5:
    case TEXFMT_A4R4G4B4:
    case TEXFMT_V8U8: return 2;
    default: return 0;
  }
}

TEXEL ReadSourceTexel(uint32_t code, const uint8_t* row, size_t available, uint32_t x, const uint8_t* palette) {
  switch (code) {
    case TEXFMT_P8: return PaletteEntry(palette, row[x]);
    case TEXFMT_P4: {
      // Two pixels share a byte, the even one in the high nibble; a byte past the available data
      // reads as 0.
      const uint8_t byte = x / 2 < available ? row[x / 2] : 0;
      return PaletteEntry(palette, (x & 1) ? byte & 0x0F : byte >> 4);
    }
    case TEXFMT_R8G8B8: {
      const uint8_t* p = row + x * 3;
      return {255, p[2], p[1], p[0]};
    }
    case TEXFMT_A8R8G8B8: {
      const uint8_t* p = row + x * 4;
      return {p[3], p[2], p[1], p[0]};
    }
    case TEXFMT_X8R8G8B8: {
      const uint8_t* p = row + x * 4;  // byte 0 unused, then blue, green, red
      return {255, p[3], p[2], p[1]};
    }
    case TEXFMT_A1R5G5B5: {
      const uint32_t v = ReadU16(row + x * 2);
      // The top bit is the only alpha: set gives 255, clear gives 0.
      return {uint8_t((v & 0x8000) ? 255 : 0), Scale((v >> 10) & 31, 31), Scale((v >> 5) & 31, 31), Scale(v & 31, 31)};
    }
    case TEXFMT_R5G6B5: {
      const uint32_t v = ReadU16(row + x * 2);
      // Green has six bits and scales by 63, so field 32 gives 129.
      return {255, Scale((v >> 11) & 31, 31), Scale((v >> 5) & 63, 63), Scale(v & 31, 31)};
    }
    case TEXFMT_A4R4G4B4: {
      const uint32_t v = ReadU16(row + x * 2);
      return {Scale((v >> 12) & 15, 15), Scale((v >> 8) & 15, 15), Scale((v >> 4) & 15, 15), Scale(v & 15, 15)};
    }
    default: Error("Unsupported texture format code %u", code);
  }
}

// Each 8-bit field is cut back by shifting off low bits, so Scale followed by this write returns
// the original field: 131 >> 3 = 16 and 129 >> 2 = 32.
void WriteClassTexel(uint32_t class_code, uint8_t* pixel, const TEXEL& t) {
  switch (class_code) {
    case TEXFMT_R8G8B8:
      pixel[0] = t.b;
      pixel[1] = t.g;
      pixel[2] = t.r;
      break;
    case TEXFMT_A8R8G8B8:
      pixel[0] = t.b;
      pixel[1] = t.g;
      pixel[2] = t.r;
      pixel[3] = t.a;
      break;
    case TEXFMT_X8R8G8B8:
      pixel[0] = t.b;
      pixel[1] = t.g;
      pixel[2] = t.r;
      pixel[3] = 0;
      break;
    case TEXFMT_A1R5G5B5:
      WriteU16(pixel,
               (t.a >= 128 ? 0x8000u : 0u) | (uint32_t(t.r >> 3) << 10) | (uint32_t(t.g >> 3) << 5) | (t.b >> 3));
      break;
    case TEXFMT_R5G6B5: WriteU16(pixel, (uint32_t(t.r >> 3) << 11) | (uint32_t(t.g >> 2) << 5) | (t.b >> 3)); break;
    case TEXFMT_A4R4G4B4:
      WriteU16(pixel, (uint32_t(t.a >> 4) << 12) | (uint32_t(t.r >> 4) << 8) | (uint32_t(t.g >> 4) << 4) | (t.b >> 4));
      break;
    default: Error("Unsupported texture class %u", class_code);
  }
}

// Alpha strictly between 0 and the class's full-alpha threshold counts as partial. The threshold
// is 255 for A8R8G8B8, 128 for A1R5G5B5 (the value that sets its alpha bit) and 240 for A4R4G4B4
// (the lowest alpha whose top nibble is 15). Classes without alpha never report.
bool IsPartialAlpha(uint32_t class_code, uint8_t alpha) {
  switch (class_code) {
    case TEXFMT_A8R8G8B8: return alpha > 0 && alpha < 255;
    case TEXFMT_A1R5G5B5: return alpha > 0 && alpha < 128;
    case TEXFMT_A4R4G4B4: return alpha > 0 && alpha < 240;
    default: return false;
  }
}

// Uses the same thresholds with alpha 0 counted too, so any texel that would not store full alpha
// is below opaque.
bool IsBelowOpaque(uint32_t class_code, uint8_t alpha) {
  switch (class_code) {
    case TEXFMT_A8R8G8B8: return alpha < 255;
    case TEXFMT_A1R5G5B5: return alpha < 128;
    case TEXFMT_A4R4G4B4: return alpha < 240;
    default: return false;
  }
}

bool UploadTextureLevel(const TEXTURE_LEVEL_SOURCE& source, uint32_t class_code, uint32_t width, uint32_t height,
                        uint8_t* destination, int32_t pitch, bool* below_opaque) {
  // The same-format copies are checked first, so DXT1 and V8U8, which IsConvertedClass refuses,
  // are still accepted when source and class agree.
  if (source.code == class_code && class_code == TEXFMT_DXT1) {
    // These are block rows: 64 x 64 pixels copy 16 rows of 16 x 8 = 128 bytes each, one row per
    // pitch step.
    const uint64_t row_bytes = uint64_t(width / 4) * 8;
    CheckSourceSize(source, row_bytes * (height / 4));
    CopyRows(source.pixels, row_bytes, height / 4, destination, pitch);
    if (below_opaque) *below_opaque = true;
    return true;  // a stored DXT1 texture may hold its transparent colour
  }
  if (source.code == class_code && class_code == TEXFMT_V8U8) {
    const uint64_t row_bytes = uint64_t(width) * 2;
    CheckSourceSize(source, row_bytes * height);
    CopyRows(source.pixels, row_bytes, height, destination, pitch);
    if (below_opaque) *below_opaque = true;  // not a colour: never counted opaque
    return false;
  }
  if (source.code == class_code && class_code == TEXFMT_A8R8G8B8) {
    return CopyArgbRows(source, width, height, destination, pitch, below_opaque);
  }
  if (source.code == class_code && class_code == TEXFMT_R5G6B5) {
    return CopyR5G6B5Rows(source, width, height, destination, pitch);
  }
  // Refused pairs are fatal before the zero-size check, so an unsupported conversion fails even
  // for an empty level.
  if (!IsConvertedClass(class_code) || !IsConvertedSource(source.code)) Unsupported(source.code, class_code);
  if (width == 0 || height == 0) return false;
  if (source.code == TEXFMT_DXT1) return ConvertDxt1(source, class_code, width, height, destination, pitch, below_opaque);

  // Palette formats read every pixel through the palette, so the palette must be given.
  if (IsPaletteFormat(source.code) && !source.palette) Error("Texture level without its palette");
  CheckSourceSize(source, TextureLevelBytes(source.code, width, height));
  // Uses the same per-row rounding as TextureLevelBytes, so row y starts at y x row_bytes within
  // the checked data.
  const uint64_t row_bytes = (uint64_t(width) * TextureSourceBits(source.code)) / 8;
  return ConvertPixels(class_code, width, height, destination, pitch, below_opaque, [&](uint32_t x, uint32_t y) {
    const uint64_t start = y * row_bytes;
    // available is the data left from the row's start, and only the P4 case reads it.
    return ReadSourceTexel(source.code, source.pixels + start, source.size - start, x, source.palette);
  });
}
