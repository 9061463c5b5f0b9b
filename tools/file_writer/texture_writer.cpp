/*
 * Encodes A8R8G8B8 pixels into texture formats and assembles texture blocks. MakeTexture and
 * AddFrame run EncodeChain, which halves the previous level for each further mip level and
 * concatenates the encoded levels into one frame. EncodeLevel picks either the DXT1 block encoder
 * or the per-pixel packer, while MakePalettedTexture writes padded palettes and packed indices
 * instead. WriteTextureBlock reserves the zeroed record table first. AppendTexture then adds each
 * texture's image table and frames at the end and copies its record into its slot, since the
 * record needs the table's offset.
 */
#include "tools/file_writer/texture_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace file_writer {

namespace {

// Channels are held unpacked as 0 to 255 each, so sums and differences don't spill into other
// channels.
struct Argb {
  uint32_t a, r, g, b;
};

Argb Split(uint32_t value) { return {value >> 24, (value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff}; }

void AppendU16(Bytes& bytes, uint32_t value) {
  bytes.push_back(uint8_t(value));
  bytes.push_back(uint8_t(value >> 8));
}

// Keeps the top 5, 6 and 5 bits of red, green and blue.
uint32_t To565(const Argb& c) { return ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3); }

// Scales each field back to 0 to 255, so 31 maps to 255 and 16 to 131; alpha is opaque.
Argb From565(uint32_t v) {
  const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return {255, r * 255 / 31, g * 255 / 63, b * 255 / 31};
}

// Squared RGB distance; alpha is ignored.
uint32_t Distance(const Argb& x, const Argb& y) {
  const int dr = int(x.r) - int(y.r), dg = int(x.g) - int(y.g), db = int(x.b) - int(y.b);
  return uint32_t(dr * dr + dg * dg + db * db);
}

// Weighted average of two colours, rounded down: weights 2 and 1 give the one-third point used by
// four-colour DXT1.
Argb Mix(const Argb& x, const Argb& y, uint32_t wx, uint32_t wy) {
  const uint32_t sum = wx + wy;
  return {255, (x.r * wx + y.r * wy) / sum, (x.g * wx + y.g * wy) / sum, (x.b * wx + y.b * wy) / sum};
}

// One 4 x 4 block: the end points are the two opaque texels farthest apart,
// every texel is given its nearest palette entry.
void EncodeDxtBlock(Bytes& out, const Argb texels[16]) {
  // Set when any texel has alpha below 128, which selects three-colour mode.
  bool transparent = false;
  Argb lo{255, 0, 0, 0}, hi{255, 0, 0, 0};
  uint32_t widest = 0;
  bool any_opaque = false;
  for (int i = 0; i < 16; ++i) {
    if (texels[i].a < 128) {
      transparent = true;
      continue;
    }
    // The first opaque texel seeds both end points, so a block of one opaque colour keeps it even
    // though no pair is ever wider than 0.
    if (!any_opaque) lo = hi = texels[i];
    any_opaque = true;
    // Compares every opaque pair and keeps the two farthest apart.
    for (int j = i + 1; j < 16; ++j) {
      if (texels[j].a >= 128 && Distance(texels[i], texels[j]) > widest) {
        widest = Distance(texels[i], texels[j]);
        hi = texels[i];
        lo = texels[j];
      }
    }
  }
  // Orders the end points so c0 >= c1 as 565 values, which DXT1 reads as four-colour mode.
  if (To565(hi) < To565(lo)) std::swap(hi, lo);
  uint32_t c0 = To565(hi), c1 = To565(lo);
  Argb palette[4];
  int entries;
  if (transparent) {
    if (c0 > c1) std::swap(c0, c1);  // three-colour mode: c0 <= c1
    palette[0] = From565(c0);
    palette[1] = From565(c1);
    palette[2] = Mix(palette[0], palette[1], 1, 1);
    entries = 3;
  } else {
    palette[0] = From565(c0);
    palette[1] = From565(c1);
    palette[2] = Mix(palette[0], palette[1], 2, 1);
    palette[3] = Mix(palette[0], palette[1], 1, 2);
    entries = c0 > c1 ? 4 : 1;  // equal end points: every texel is colour 0
  }
  // Two bits per texel, with texel i (row-major) at bits 2i.
  uint32_t indices = 0;
  for (int i = 0; i < 16; ++i) {
    uint32_t best = 0;
    // Index 3 in three-colour mode decodes as transparent.
    if (transparent && texels[i].a < 128) {
      best = 3;
    } else {
      // Ties keep the lower index, and entry 0 is the default.
      for (int e = 1; e < entries; ++e) {
        if (Distance(texels[i], palette[e]) < Distance(texels[i], palette[best])) best = uint32_t(e);
      }
    }
    indices |= best << (2 * i);
  }
  // Each block is 8 bytes: the two 565 end points, then the index word.
  AppendU16(out, c0);
  AppendU16(out, c1);
  AppendU32(out, indices);
}

Bytes EncodeDxt1(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb) {
  Bytes out;
  // Blocks are written in row-major order over the level.
  for (uint32_t by = 0; by < height / 4; ++by) {
    for (uint32_t bx = 0; bx < width / 4; ++bx) {
      Argb texels[16];
      for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) texels[y * 4 + x] = Split(argb[(by * 4 + y) * width + bx * 4 + x]);
      }
      EncodeDxtBlock(out, texels);
    }
  }
  return out;
}

// Writes one pixel in the format's byte order; the packed 16-bit formats go low byte first.
void EncodePixel(Bytes& out, uint32_t format, uint32_t value) {
  const Argb c = Split(value);
  switch (format) {
    case TEXFMT_R8G8B8:
      out.insert(out.end(), {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r)});
      break;
    case TEXFMT_A8R8G8B8:
      // 0xAARRGGBB stored low byte first, so the bytes are blue, green, red, alpha.
      out.insert(out.end(), {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), uint8_t(c.a)});
      break;
    case TEXFMT_X8R8G8B8:
      out.insert(out.end(), {uint8_t(0), uint8_t(c.b), uint8_t(c.g), uint8_t(c.r)});
      break;
    case TEXFMT_A1R5G5B5:
      // Alpha becomes a single bit, set for 128 and above.
      AppendU16(out, ((c.a >= 128) << 15) | ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
      break;
    case TEXFMT_R5G6B5:
      AppendU16(out, To565(c));
      break;
    case TEXFMT_A4R4G4B4:
      // Each channel keeps its top 4 bits.
      AppendU16(out, ((c.a >> 4) << 12) | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4));
      break;
    case TEXFMT_V8U8:
      AppendU16(out, value & 0xffff);
      break;
    default:
      throw std::invalid_argument("EncodeLevel: no pixel encoding for this format code");
  }
}

void CheckPixelCount(uint32_t width, uint32_t height, size_t count) {
  if (uint64_t(width) * height != count) throw std::invalid_argument("texture writer: pixel count is not width x height");
}

// argb is taken by value because each level replaces it with the halved previous level.
Bytes EncodeChain(uint32_t format, uint32_t width, uint32_t height, std::vector<uint32_t> argb, uint8_t mip_levels) {
  Bytes frame;
  for (uint32_t m = 0; m < mip_levels; ++m) {
    const uint32_t w = TextureLevelSide(width, m), h = TextureLevelSide(height, m);
    // Level m is made from level m - 1, never directly from level 0.
    if (m > 0) argb = HalveLevel(TextureLevelSide(width, m - 1), TextureLevelSide(height, m - 1), argb);
    const Bytes level = EncodeLevel(format, w, h, argb);
    frame.insert(frame.end(), level.begin(), level.end());
  }
  return frame;
}

}  // namespace

void PutU32(Bytes& bytes, size_t offset, uint32_t value) {
  // .at makes an offset past the end throw std::out_of_range instead of writing outside the
  // buffer.
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = uint8_t(value >> (8 * i));
}

void PutF32(Bytes& bytes, size_t offset, float value) {
  uint32_t bits;
  // Stores the float's bit pattern unchanged.
  std::memcpy(&bits, &value, sizeof bits);
  PutU32(bytes, offset, bits);
}

void AppendU32(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

Bytes EncodeLevel(uint32_t format, uint32_t width, uint32_t height, const std::vector<uint32_t>& argb) {
  // Checked first, so the block and pixel loops below never index past argb.
  CheckPixelCount(width, height, argb.size());
  if (format == TEXFMT_DXT1) return EncodeDxt1(width, height, argb);
  Bytes out;
  // Four bytes is the largest per-pixel size here, so this reserve covers every non-DXT1 format.
  out.reserve(argb.size() * 4);
  for (uint32_t value : argb) EncodePixel(out, format, value);
  return out;
}

std::vector<uint32_t> HalveLevel(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb) {
  CheckPixelCount(width, height, argb.size());
  // Sides are halved rounding down, but never to 0: 5 x 1 becomes 2 x 1.
  const uint32_t w = width > 1 ? width / 2 : 1, h = height > 1 ? height / 2 : 1;
  std::vector<uint32_t> out(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (uint32_t dy = 0; dy < 2; ++dy) {
        for (uint32_t dx = 0; dx < 2; ++dx) {
          // Clamping reuses the last row or column at the edge, so a 1-wide level averages each
          // texel with itself.
          const uint32_t sx = std::min(x * 2 + dx, width - 1), sy = std::min(y * 2 + dy, height - 1);
          const uint32_t v = argb[size_t(sy) * width + sx];
          for (int c = 0; c < 4; ++c) sum[c] += (v >> (8 * c)) & 0xff;
        }
      }
      uint32_t v = 0;
      // Each of the four channels, alpha included, is averaged with rounding to nearest: 10, 11,
      // 11 and 11 sum to 43 and give (43 + 2) / 4 = 11.
      for (int c = 0; c < 4; ++c) v |= ((sum[c] + 2) / 4) << (8 * c);
      out[size_t(y) * w + x] = v;
    }
  }
  return out;
}

TextureDesc MakeTexture(uint32_t format, uint32_t width, uint32_t height, const std::vector<uint32_t>& argb,
                        uint8_t mip_levels) {
  // Palette formats take indices, not pixels, so they are refused here.
  if (IsPaletteFormat(format)) throw std::invalid_argument("MakeTexture: palette formats take MakePalettedTexture");
  TextureDesc texture;
  texture.format = format;
  texture.width = width;
  texture.height = height;
  texture.mip_levels = mip_levels;
  // The first frame holds the whole mip chain back to back.
  texture.frames.push_back(EncodeChain(format, width, height, argb, mip_levels));
  return texture;
}

void AddFrame(TextureDesc& texture, const std::vector<uint32_t>& argb) {
  // Uses the texture's own format, size and mip count, so every frame has the same layout.
  texture.frames.push_back(EncodeChain(texture.format, texture.width, texture.height, argb, texture.mip_levels));
}

TextureDesc MakePalettedTexture(uint32_t format, uint32_t width, uint32_t height,
                                const std::vector<std::vector<uint32_t>>& palettes, const std::vector<uint8_t>& indices,
                                uint8_t mip_levels) {
  if (!IsPaletteFormat(format)) throw std::invalid_argument("MakePalettedTexture: not a palette format");
  // The count must fit the record's one-byte palette field.
  if (palettes.empty() || palettes.size() > 255) throw std::invalid_argument("MakePalettedTexture: 1 to 255 palettes");
  CheckPixelCount(width, height, indices.size());
  // Every palette is padded to 2^bits entries: a 4-bit source gives 16 entries, or 64 bytes.
  const uint32_t entries = 1u << TextureSourceBits(format);
  Bytes frame;
  for (const auto& palette : palettes) {
    if (palette.size() > entries) throw std::invalid_argument("MakePalettedTexture: palette too long");
    for (uint32_t e = 0; e < entries; ++e) {
      // Missing entries become 0; each entry is stored as blue, green, red, alpha.
      const Argb c = Split(e < palette.size() ? palette[e] : 0);
      frame.insert(frame.end(), {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), uint8_t(c.a)});
    }
  }
  for (uint32_t m = 0; m < mip_levels; ++m) {
    const uint32_t w = TextureLevelSide(width, m), h = TextureLevelSide(height, m);
    for (uint32_t y = 0; y < h; ++y) {
      // Rows are (w x bits) / 8 bytes, rounded down; a P4 byte holds the left
      // pixel in its high nibble.
      const size_t row_start = frame.size();
      const uint64_t row_bytes = TextureLevelBytes(format, w, 1);
      // Zero-filled so the P4 nibbles can be ORed in.
      frame.resize(row_start + row_bytes, 0);
      for (uint32_t x = 0; x < w; ++x) {
        // Level m samples the level-0 index at (x * 2^m, y * 2^m); indices are not averaged.
        const uint8_t index = indices[size_t(y << m) * width + (x << m)];
        if (format == TEXFMT_P8) {
          frame[row_start + x] = index;
        } else if (x / 2 < row_bytes) {
          // Even x fills the high nibble: indices 3 and 5 make byte 0x35.
          frame[row_start + x / 2] |= uint8_t((index & 15) << (x % 2 ? 0 : 4));
        }
      }
    }
  }
  TextureDesc texture;
  texture.format = format;
  texture.width = width;
  texture.height = height;
  texture.mip_levels = mip_levels;
  texture.palettes = uint8_t(palettes.size());
  texture.frames.push_back(std::move(frame));
  return texture;
}

Bytes TextureRecord(const TextureDesc& texture, uint32_t image_table) {
  // Sums the frames only; the image table is not counted.
  uint64_t data_size = 0;
  for (const Bytes& frame : texture.frames) data_size += frame.size();
  if (data_size > 0xffffffffu) throw std::invalid_argument("TextureRecord: image data too large");
  Bytes record(TEXTURE_INFO_SIZE, 0);
  // Bytes 0 to 2 hold mip levels, palettes and frame count; byte 3 stays 0.
  record[0] = texture.mip_levels;
  record[1] = texture.palettes;
  // A non-zero frame_count overrides the real count.
  record[2] = texture.frame_count ? texture.frame_count : uint8_t(texture.frames.size());
  PutU32(record, 4, texture.format);
  PutU32(record, 8, image_table);
  PutU32(record, 12, texture.width);
  PutU32(record, 16, texture.height);
  PutF32(record, 20, texture.frame_time);
  PutU32(record, 24, texture.flags);
  PutU32(record, 28, uint32_t(data_size));
  return record;
}

void AppendTexture(Bytes& block, size_t record_offset, const TextureDesc& texture) {
  // The record stores the frame count in one byte.
  if (texture.frames.size() > 255) throw std::invalid_argument("AppendTexture: at most 255 frames");
  // The record slot must already exist in the block, as WriteTextureBlock reserves it.
  if (record_offset + TEXTURE_INFO_SIZE > block.size()) throw std::invalid_argument("AppendTexture: record outside the block");
  const size_t table = block.size();
  // Frames follow the table directly: a table at 64 with frames of 100 and 50 bytes gives offsets
  // 80 and 180.
  size_t data = table + 8 * texture.frames.size();
  for (const Bytes& frame : texture.frames) {
    AppendU32(block, uint32_t(data));
    AppendU32(block, uint32_t(frame.size()));
    data += frame.size();
  }
  for (const Bytes& frame : texture.frames) block.insert(block.end(), frame.begin(), frame.end());
  // Throws once the block grows past what a u32 offset can address.
  if (block.size() > 0xffffffffu) throw std::invalid_argument("AppendTexture: block too large");
  const Bytes record = TextureRecord(texture, uint32_t(table));
  // The record is written last because it needs the table's offset.
  std::copy(record.begin(), record.end(), block.begin() + record_offset);
}

Bytes WriteTextureBlock(const std::vector<TextureDesc>& textures) {
  // Zeroed slots for all records come first, so each texture's table and data land after the whole
  // record table.
  Bytes block(textures.size() * TEXTURE_INFO_SIZE, 0);
  for (size_t i = 0; i < textures.size(); ++i) AppendTexture(block, i * TEXTURE_INFO_SIZE, textures[i]);
  return block;
}

}  // namespace file_writer
