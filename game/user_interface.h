#pragma once
// The game's 2D drawing in the 640 x 480 interface space: filled rectangles,
// rectangles with rounded corners and parts of sprites, all handed to the
// primitive buffer and drawn when the current view ends.
#include <cstdint>

#include "corvane/foundation/rect2d.h"

class FONT;
struct SPRITE;

// The scale at which a text is drawn so that it is at most `width` wide: the
// given scale, or less when the text would be wider (a player's long name,
// a counter growing as it flashes).
float ScaleToFit(const FONT* font, const char* text, float scale, float width);

class USER_INTERFACE {
 public:
  static constexpr int kRoundRectTableSize = 1000;

  static void DrawRect(const RECT2D& rectangle, uint32_t layer, uint32_t colour);
  // Corners of `radius` that need more vertices than the tables hold are fatal.
  static void DrawRoundRect(const RECT2D& rectangle, float radius, uint32_t layer, uint32_t colour);
  // The part of the sprite's texture area between the fractions, stretched
  // over the rectangle.
  static void DrawSpritePart(const SPRITE& sprite, const RECT2D& rectangle, uint32_t layer, uint32_t colour,
                             uint32_t palette, uint32_t additive, float fu0, float fv0, float fu1, float fv1);
  // Vertices per corner of a rounded rectangle.
  static int32_t CornerVertexCount(float radius);
};
