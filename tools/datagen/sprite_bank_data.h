#pragma once
// A sprite bank as the generator builds it before it is written as .spr:
// its A8R8G8B8 textures (one frame, one mip level, power-of-two sizes), its
// sprites and, for fonts, the kerning classes and matrix.
#include <cstdint>
#include <vector>

struct TEXTURE_IMAGE {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bgra;  // rows from the top; blue, green, red, alpha
};

struct SPRITE_RECORD {
  uint32_t texture = 0;
  float advance = 0.0f;
  float line_height = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float au = 0.0f, av = 0.0f, bu = 0.0f, bv = 0.0f;
  float origin_x = 0.0f;
  float origin_y = 0.0f;
};

struct SPRITE_BANK_DATA {
  std::vector<TEXTURE_IMAGE> textures;
  std::vector<SPRITE_RECORD> sprites;
  std::vector<uint8_t> kerning_classes;  // one per sprite (255: none), or empty
  uint32_t kerning_class_count = 0;
  std::vector<int8_t> kerning_matrix;  // class count squared
};
