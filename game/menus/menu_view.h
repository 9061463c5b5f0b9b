#pragma once
// A flat 2D view of the interface space on the first video card, over the
// engine's VIEW: Begin opens the pass (clearing first when asked; the depth
// buffer always, so a later view draws over an earlier one whatever their
// layers), End draws what the primitive buffer collected. The offset moves
// the whole space (the slides of the menu transitions).
#include <cstdint>

#include "corvane/scene/view.h"

class CAMERA;

class MENU_VIEW {
 public:
  MENU_VIEW() = default;
  ~MENU_VIEW();
  MENU_VIEW(const MENU_VIEW&) = delete;
  MENU_VIEW& operator=(const MENU_VIEW&) = delete;

  void SetClear(bool clear, uint32_t colour) {
    clear_ = clear;
    clear_colour_ = colour;
  }
  // The ambient light of models drawn through the view.
  void SetAmbient(uint32_t colour) { ambient_ = colour; }
  // The view gets a camera of its own (made at the first Begin).
  void UseCamera(float field_of_view) {
    wants_camera_ = true;
    field_of_view_ = field_of_view;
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
  // While open: whether models were filed to be drawn at End.
  bool HasModels() const;
  // While open: the primitives collected so far are dropped, not drawn.
  void DropPrimitives();

 private:
  VIEW view_;
  CAMERA* camera_ = nullptr;
  bool wants_camera_ = false;
  float field_of_view_ = 0.0f;
  bool clear_ = false;
  uint32_t clear_colour_ = 0xFF000000u;
  uint32_t ambient_ = 0xFF202020u;
  float offset_x_ = 0.0f;
  float offset_y_ = 0.0f;
  bool open_ = false;
};
