#pragma once
// A flat 2D view of the interface space on the first video card: Begin opens
// a scene (clearing first when asked), maps the 640 x 480 space, moved by the
// view's offset, onto the back buffer, and End draws what the primitive
// buffer collected. Menus and the loading screen draw between the two.
#include <cstdint>

class MENU_VIEW {
 public:
  void SetClear(bool clear, uint32_t colour) {
    clear_ = clear;
    clear_colour_ = colour;
  }
  // The interface space moved by (x, y) interface units.
  void SetOffset(float x, float y) {
    offset_x_ = x;
    offset_y_ = y;
  }
  float OffsetX() const { return offset_x_; }
  float OffsetY() const { return offset_y_; }
  // False (and nothing opened) when there is no video card.
  bool Begin();
  void End();

 private:
  bool clear_ = false;
  uint32_t clear_colour_ = 0xFF000000u;
  float offset_x_ = 0.0f;
  float offset_y_ = 0.0f;
  bool open_ = false;
};
