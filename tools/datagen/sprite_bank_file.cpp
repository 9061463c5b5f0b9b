#include "tools/datagen/sprite_bank_file.h"

#include <cstring>

namespace {

constexpr size_t kHeaderSize = 420;
constexpr size_t kSpriteSize = 44;
constexpr size_t kTextureRecordSize = 32;
constexpr uint32_t kFormatA8R8G8B8 = 2;

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutF32(std::vector<uint8_t>& out, size_t at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutU32(out, at, bits);
}

}  // namespace

std::vector<uint8_t> SpriteBankFile(const SPRITE_BANK_DATA& bank) {
  // Body: sprite table, kerning classes, kerning matrix.
  const size_t sprites_at = kHeaderSize;
  const size_t classes_at = sprites_at + bank.sprites.size() * kSpriteSize;
  const bool kerning = !bank.kerning_classes.empty();
  const size_t matrix_at = classes_at + (kerning ? bank.kerning_classes.size() : 0);
  const size_t body_end = matrix_at + (kerning ? bank.kerning_matrix.size() : 0);

  // Texture block: records, then each texture's one-entry image table and pixels.
  size_t block_size = bank.textures.size() * kTextureRecordSize;
  for (const TEXTURE_IMAGE& texture : bank.textures) block_size += 8 + texture.bgra.size();

  std::vector<uint8_t> out(body_end + block_size, 0);
  PutU32(out, 0x008, static_cast<uint32_t>(body_end - kHeaderSize));
  PutU32(out, 0x088, static_cast<uint32_t>(block_size));
  PutU32(out, 0x108, static_cast<uint32_t>(bank.textures.size()));
  PutU32(out, 0x110, static_cast<uint32_t>(bank.sprites.size()));
  PutU32(out, 0x114, static_cast<uint32_t>(sprites_at));
  if (kerning) {
    PutU32(out, 0x118, static_cast<uint32_t>(classes_at));
    PutU32(out, 0x11c, bank.kerning_class_count);
    PutU32(out, 0x120, static_cast<uint32_t>(matrix_at));
  }

  for (size_t i = 0; i < bank.sprites.size(); ++i) {
    const SPRITE_RECORD& s = bank.sprites[i];
    const size_t at = sprites_at + i * kSpriteSize;
    PutU32(out, at, s.texture);
    const float fields[] = {s.advance, s.line_height, s.width, s.height, s.au, s.av, s.bu, s.bv, s.origin_x, s.origin_y};
    for (size_t f = 0; f < 10; ++f) PutF32(out, at + 4 + 4 * f, fields[f]);
  }
  if (kerning) {
    std::memcpy(&out[classes_at], bank.kerning_classes.data(), bank.kerning_classes.size());
    std::memcpy(&out[matrix_at], bank.kerning_matrix.data(), bank.kerning_matrix.size());
  }

  const size_t block_at = body_end;
  size_t data_at = bank.textures.size() * kTextureRecordSize;  // from the block's start
  for (size_t i = 0; i < bank.textures.size(); ++i) {
    const TEXTURE_IMAGE& texture = bank.textures[i];
    const size_t record = block_at + i * kTextureRecordSize;
    out[record + 0] = 1;  // mip levels
    out[record + 1] = 0;  // palettes
    out[record + 2] = 1;  // frames
    PutU32(out, record + 4, kFormatA8R8G8B8);
    PutU32(out, record + 8, static_cast<uint32_t>(data_at));
    PutU32(out, record + 12, texture.width);
    PutU32(out, record + 16, texture.height);
    PutF32(out, record + 20, 0.0f);
    PutU32(out, record + 24, 0);
    PutU32(out, record + 28, static_cast<uint32_t>(texture.bgra.size()));
    // Image table: the one frame's data right behind it.
    PutU32(out, block_at + data_at, static_cast<uint32_t>(data_at + 8));
    PutU32(out, block_at + data_at + 4, static_cast<uint32_t>(texture.bgra.size()));
    std::memcpy(&out[block_at + data_at + 8], texture.bgra.data(), texture.bgra.size());
    data_at += 8 + texture.bgra.size();
  }
  return out;
}
