#pragma once
// A sprite bank as the generator builds it before it is written as .spr:
// its A8R8G8B8 textures (one frame, one mip level, power-of-two sizes), its
// sprites and, for fonts, the kerning classes and matrix.
#include <cstdint>
#include <vector>

#include "tools/file_writer/sprite_bank_writer.h"

struct TEXTURE_IMAGE {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bgra;  // rows from the top; blue, green, red, alpha
};

// One sprite record, as the sprite-bank writer takes it.
using SPRITE_RECORD = file_writer::SpriteDesc;

struct SPRITE_BANK_DATA {
  std::vector<TEXTURE_IMAGE> textures;
  std::vector<SPRITE_RECORD> sprites;
  std::vector<uint8_t> kerning_classes;  // one per sprite (255: none), or empty
  uint32_t kerning_class_count = 0;
  std::vector<int8_t> kerning_matrix;  // class count squared
};
