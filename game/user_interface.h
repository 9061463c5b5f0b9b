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

// The screen layers the game draws its pictures and texts on. A lower layer
// covers a higher one; 16 and above lie behind a view's scene.
enum UI_LAYER : int32_t {
  UI_LAYER_TROPHY = 0,           // the win screen's trophy, over its fireworks
  UI_LAYER_FIREWORKS = 1,        // the win screen's fireworks
  UI_LAYER_ERROR_TEXT = 1,       // the file error screen's texts
  UI_LAYER_FADE = 7,             // fades to black, and the veil over a race under the menus
  UI_LAYER_MENU_TOP = 12,        // over a menu's boxes: the lock badges, the yes/no box's texts
  UI_LAYER_MENU_OVER = 13,       // over a menu's items: the pick menus' frames, the yes/no box
  UI_LAYER_HUD = 13,             // the race's HUD and its messages
  UI_LAYER_MENU = 14,            // a menu's title, items, texts and help bar
  UI_LAYER_LOADING_WORD = 14,    // the loading screen's word
  UI_LAYER_MENU_UNDER = 15,      // under a menu's texts: its strips, panels and bars' rims, the win screen's rider
  UI_LAYER_LOADING_TRAIL = 15,   // the trail behind the loading screen's figure
  UI_LAYER_LOADING_FIGURE = 16,  // the loading screen's running figure
  UI_LAYER_PICTURE = 18,         // full-screen pictures: the menu background, the logos, the loading picture
};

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
