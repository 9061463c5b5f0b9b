// Sprite banks and fonts (.spr): read and checked.
#include "corvane/render/sprite_bank.h"
#include "tools/file_writer/sprite_bank_writer.h"
#include "tools/file_writer/texture_writer.h"
#include "tools/fuzz/fuzz_target.h"

std::vector<Bytes> FuzzSeeds() {
  file_writer::SpriteBankDesc pictures;
  const std::vector<uint32_t> pixels(8 * 4, 0xFF336699u);
  file_writer::AddPackedSprites(pictures, {{8, 4, pixels, 4, 2}, {2, 2, {0xFFFFFFFFu, 0, 0, 0xFF000000u}, 1, 1}});
  file_writer::SetKerningPairs(pictures, {{0, 1, -1}});
  return {file_writer::WriteSpriteBank(pictures)};
}

void FuzzInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("FUZZ.SPR", data, size);
  SPRITE_BANK bank;
  bank.Load("fuzz.spr");
  bank.Release();
}
