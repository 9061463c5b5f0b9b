/*
 * Packs each texture's blue, green, red and alpha bytes into one ARGB word per texel for the
 * writer. Sprites and kerning data pass through unchanged, and the writer produces the .spr bytes.
 */
#include "tools/datagen/sprite_bank_file.h"

#include "tools/file_writer/sprite_bank_writer.h"

std::vector<uint8_t> SpriteBankFile(const SPRITE_BANK_DATA& bank) {
  file_writer::SpriteBankDesc desc;
  for (const TEXTURE_IMAGE& texture : bank.textures) {
    std::vector<uint32_t> argb(static_cast<size_t>(texture.width) * texture.height);
    for (size_t i = 0; i < argb.size(); ++i) {
      const uint8_t* p = &texture.bgra[i * 4];
      // Bytes {0x10, 0x20, 0x30, 0xFF} become 0xFF302010. Alpha is widened before its 24-bit shift
      // so that the shift cannot overflow a signed int.
      argb[i] = static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
    }
    desc.textures.push_back(file_writer::MakeTexture(TEXFMT_A8R8G8B8, texture.width, texture.height, argb));
  }
  desc.sprites = bank.sprites;
  desc.kerning_classes = bank.kerning_classes;
  desc.kerning_class_count = bank.kerning_class_count;
  desc.kerning_matrix = bank.kerning_matrix;
  return file_writer::WriteSpriteBank(desc);
}
