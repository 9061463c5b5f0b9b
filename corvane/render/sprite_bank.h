#pragma once
// A sprite bank: the 2D pictures of one .spr file, each a rectangle of one of
// the bank's textures. Sprites are drawn stretched over a screen rectangle,
// placed at a screen point by their own origin with scale and rotation, or as
// a camera-facing quad at a world position; every way hands records to the
// primitive buffer, so nothing shows before the current view ends. Fonts are
// sprite banks whose sprites are glyphs, with an optional kerning table.
//
// Use: Load, Init, then Free at once (the sprites, kerning tables and
// textures stay); draw until Release.
#include <cstddef>
#include <cstdint>

#include "corvane/foundation/rect2d.h"
#include "corvane/foundation/vector.h"

// One sprite, 44 bytes in the file and in memory.
struct SPRITE {
  uint32_t texture;  // file: bank texture index; memory: the card's texture slot
  float advance;     // step after this glyph when printed; the kerning fallback
  float line_height;
  float width;  // the drawn quad, in interface units
  float height;
  float au, av;  // texture corner at the top left
  float bu, bv;  // and at the bottom right
  float origin_x;  // from the quad's left edge to the point placed at the position
  float origin_y;  // from its top edge

  // Clears every field but the texture.
  SPRITE();
  bool IsEmpty() const { return au == bu || av == bv; }
};
static_assert(sizeof(SPRITE) == 44, "sprite records are 44 bytes");

// File layout.
constexpr size_t SPRITE_FILE_HEADER_SIZE = 420;
constexpr size_t SPRITE_RECORD_SIZE = 44;
constexpr uint8_t SPRITE_NO_KERNING_CLASS = 255;
constexpr size_t SPRITE_BANK_NAME_SIZE = 256;

class SPRITE_BANK {
 public:
  int32_t sprite_count = 0;
  SPRITE* sprites = nullptr;
  int32_t texture_count = 0;
  int32_t first_texture = -1;  // first of the bank's slots on every card; -1 before Init
  // Header and body of the file, and its texture block; Load to Free.
  uint8_t* file_image = nullptr;
  uint32_t file_image_size = 0;
  uint8_t* texture_block = nullptr;
  uint32_t texture_block_size = 0;
  uint32_t palette = 0;     // given to every sprite drawn (the sort key keeps 7 bits)
  uint32_t additive = 0;    // draw with additive blending
  float depth_bias = 0.0f;  // added to a billboard's view-space depth
  uint8_t* kerning_classes = nullptr;  // sprite_count bytes, or none
  int32_t kerning_class_count = 0;
  int8_t* kerning_matrix = nullptr;  // class count squared, or none
  char name[SPRITE_BANK_NAME_SIZE] = {};

  SPRITE_BANK() = default;
  SPRITE_BANK(const SPRITE_BANK&) = delete;
  SPRITE_BANK& operator=(const SPRITE_BANK&) = delete;
  virtual ~SPRITE_BANK();

  // Sprite indices are below the sprite count; these do not test it.
  virtual void Draw(int32_t sprite, const RECT2D& rect, int32_t layer, const uint32_t* colour);
  virtual void Draw3D(int32_t sprite, const VECTOR3& position, const VECTOR2& scale, const uint32_t* colour,
                      float angle);
  virtual void DrawRotated(int32_t sprite, const VECTOR2& position, int32_t layer, const uint32_t* colour,
                           const VECTOR2& scale, float angle);

  // Reads a .spr file through the file system. Every size, count and offset
  // in it is checked against the file; a file that does not hold together is
  // fatal, naming it.
  void Load(const char* path);
  // Makes the textures on every card, the sprites and the kerning tables.
  void Init();
  // Drops the file image and texture block; safe to call twice.
  void Free();
  // Gives back the texture slots, sprites and kerning tables; safe to call twice.
  void Release();

  void SetPalette(uint32_t new_palette) { palette = new_palette; }
  // The advance of sprite i when sprite j follows: the kerning matrix when
  // both have a class, else i's own advance; 0 when there is no sprite i.
  float GetKerning(int32_t i, int32_t j) const;
  static void SetSprite(SPRITE& destination, const SPRITE& source, int32_t first_slot);

  static void DrawRect(const SPRITE& sprite, const RECT2D& rect, int32_t layer, const uint32_t* colour,
                       uint32_t palette, uint32_t additive);
  // The part of the sprite's picture between the fractions (fu0, fv0) and
  // (fu1, fv1) of its texture area, stretched over the rectangle.
  static void DrawRectPart(const SPRITE& sprite, const RECT2D& rect, int32_t layer, uint32_t colour,
                           uint32_t palette, uint32_t additive, float fu0, float fv0, float fu1, float fv1);
  // DrawRectPart of sprite i with the bank's palette and blending; an index
  // outside the bank draws nothing.
  void DrawPartial(int32_t sprite, const RECT2D& rect, int32_t layer, float fu0, float fv0, float fu1, float fv1,
                   uint32_t colour);
  static void DrawRectRotated(const SPRITE& sprite, const VECTOR2& position, int32_t layer, const uint32_t* colour,
                              const VECTOR2& scale, float angle, uint32_t palette, uint32_t additive);
  static void DrawBillboard(const SPRITE& sprite, const VECTOR3& position, const VECTOR2& scale,
                            const uint32_t* colour, float angle, uint32_t palette, uint32_t additive,
                            float depth_bias);

 private:
  void ReadFile(const char* path);
  void CheckFile();
  void CheckTextures();
  // Drops what was read and ends in the fatal error naming the file.
  [[noreturn]] void Corrupt(const char* what);
  bool HasKerningInFile() const;
};
