/*
 * Answers size questions for Direct3D 8 surface formats and converts single pixels between the 16,
 * 24 and 32-bit colour layouts and A8R8G8B8. Block formats are measured in 4 x 4 pixel blocks, so
 * RowBytes times RowCount gives the bytes of one level. DecodeDxt1 builds each block's palette by
 * reading its two endpoints through ReadPixel as R5G6B5.
 */
#include "platform/d3d8/pixel_formats.h"

#include <cstring>

namespace platform::d3d8 {

UINT FormatBytesPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_W11V11U10:
      return 4;
    case D3DFMT_R8G8B8:
      return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
      return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
      return 1;
    default:
      // 0 marks both block and unknown formats; IsStorableFormat then accepts only the block
      // formats among them.
      return 0;
  }
}

bool IsBlockFormat(D3DFORMAT format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
         format == D3DFMT_DXT5;
}

// Only meaningful for block formats: any format other than DXT1 gives 16.
UINT BlockBytes(D3DFORMAT format) { return format == D3DFMT_DXT1 ? 8 : 16; }

bool IsDepthFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32:
      return true;
    default:
      return false;
  }
}

bool FormatHasStencil(D3DFORMAT format) {
  return format == D3DFMT_D15S1 || format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4;
}

bool FormatHasAlpha(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      return true;
    default:
      return false;
  }
}

bool IsStorableFormat(D3DFORMAT format) { return FormatBytesPerPixel(format) != 0 || IsBlockFormat(format); }

UINT RowBytes(D3DFORMAT format, UINT width) {
  // Widths round up to whole blocks: a 10-pixel-wide DXT5 row is (10 + 3) / 4 = 3 blocks of 16
  // bytes, 48 bytes.
  if (IsBlockFormat(format)) return ((width + 3) / 4) * BlockBytes(format);
  return width * FormatBytesPerPixel(format);
}

// Block formats count rows of blocks: a height of 10 gives 3.
UINT RowCount(D3DFORMAT format, UINT height) { return IsBlockFormat(format) ? (height + 3) / 4 : height; }

namespace {

// Scales a channel of `bits` bits to 0..255 with rounding: the 5-bit 31 gives (7905 + 15) / 31 =
// 255 and 16 gives (4080 + 15) / 31 = 132.
uint32_t Expand(uint32_t value, uint32_t bits) {
  uint32_t max = (1u << bits) - 1;
  return (value * 255 + max / 2) / max;
}

// Little-endian 16-bit load and store, byte by byte, whatever the host's byte order.
uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void Store16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

bool IsConvertibleColourFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      return true;
    default:
      return false;
  }
}

D3DCOLOR ReadPixel(D3DFORMAT format, const uint8_t* p) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
      // The bytes lie in memory as blue, green, red, alpha, so p[3] is alpha and p[0] blue.
      return D3DCOLOR_ARGB(p[3], p[2], p[1], p[0]);
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
      return D3DCOLOR_ARGB(255, p[2], p[1], p[0]);
    case D3DFMT_R5G6B5: {
      uint32_t v = Load16(p);
      // Red lies in bits 11..15, green in bits 5..10 (six bits) and blue in bits 0..4.
      return D3DCOLOR_ARGB(255, Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5));
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      uint32_t v = Load16(p);
      // X1R5G5B5 always reads opaque; A1R5G5B5 takes alpha 255 or 0 from bit 15.
      uint32_t a = (format == D3DFMT_X1R5G5B5 || (v & 0x8000)) ? 255 : 0;
      return D3DCOLOR_ARGB(a, Expand((v >> 10) & 31, 5), Expand((v >> 5) & 31, 5), Expand(v & 31, 5));
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
      uint32_t v = Load16(p);
      uint32_t a = format == D3DFMT_X4R4G4B4 ? 255 : Expand(v >> 12, 4);
      return D3DCOLOR_ARGB(a, Expand((v >> 8) & 15, 4), Expand((v >> 4) & 15, 4), Expand(v & 15, 4));
    }
    default:
      // Formats that IsConvertibleColourFormat rejects read as 0, transparent black.
      return 0;
  }
}

void WritePixel(D3DFORMAT format, uint8_t* p, D3DCOLOR c) {
  // Writing truncates low bits, so reading a written pixel back need not give the same colour: a
  // red of 7 stored as R5G6B5 becomes 7 >> 3 = 0.
  uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      p[0] = uint8_t(b);
      p[1] = uint8_t(g);
      p[2] = uint8_t(r);
      // X8R8G8B8 fills its unused byte with 0xFF.
      p[3] = uint8_t(format == D3DFMT_A8R8G8B8 ? a : 0xFF);
      break;
    case D3DFMT_R8G8B8:
      p[0] = uint8_t(b);
      p[1] = uint8_t(g);
      p[2] = uint8_t(r);
      break;
    case D3DFMT_R5G6B5:
      Store16(p, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
      break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      // A1R5G5B5 keeps alpha as a single bit, set for alpha 128 and above.
      Store16(p,
              ((format == D3DFMT_X1R5G5B5 || a >= 128) ? 0x8000 : 0) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
      break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      // X4R4G4B4 fills its unused top nibble with 15.
      Store16(p, ((format == D3DFMT_X4R4G4B4 ? 15 : a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
      break;
    default:
      // Other formats leave the pixel's bytes untouched.
      break;
  }
}

void DecodeDxt1(const uint8_t* blocks, UINT pitch, UINT width, UINT height, D3DCOLOR* out) {
  // Blocks are 8 bytes each, (width + 3) / 4 to a row, with `pitch` bytes from one row of blocks
  // to the next.
  for (UINT by = 0; by < (height + 3) / 4; ++by) {
    for (UINT bx = 0; bx < (width + 3) / 4; ++bx) {
      const uint8_t* block = blocks + by * pitch + bx * 8;
      // The raw 16-bit endpoint values, not the expanded colours, choose the block's mode below.
      uint32_t c0 = Load16(block), c1 = Load16(block + 2);
      D3DCOLOR palette[4];
      palette[0] = ReadPixel(D3DFMT_R5G6B5, block);
      palette[1] = ReadPixel(D3DFMT_R5G6B5, block + 2);
      auto mix = [&](uint32_t w0, uint32_t w1, uint32_t div) {
        // Blends the two endpoints channel by channel; the shifts 0, 8 and 16 never touch the top
        // byte, so the result keeps alpha 255.
        D3DCOLOR result = 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8) {
          uint32_t v = (((palette[0] >> shift) & 255) * w0 + ((palette[1] >> shift) & 255) * w1) / div;
          result |= v << shift;
        }
        return result;
      };
      // When c0 > c1 there are four opaque colours, the middle two at thirds; otherwise index 2 is
      // the average and index 3 is transparent black.
      if (c0 > c1) {
        palette[2] = mix(2, 1, 3);
        palette[3] = mix(1, 2, 3);
      } else {
        palette[2] = mix(1, 1, 2);
        palette[3] = 0;
      }
      for (UINT y = 0; y < 4; ++y) {
        // Bytes 4..7 hold one row of the block each, two bits per pixel, with pixel 0 in the
        // lowest bits.
        uint8_t row = block[4 + y];
        for (UINT x = 0; x < 4; ++x) {
          UINT px = bx * 4 + x, py = by * 4 + y;
          // Pixels of edge blocks that fall beyond the width or height are skipped, so `out` gets
          // exactly width * height colours.
          if (px < width && py < height) out[py * width + px] = palette[(row >> (2 * x)) & 3];
        }
      }
    }
  }
}

}  // namespace platform::d3d8
