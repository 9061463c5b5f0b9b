/*
 * Sets up an engine VIEW over the first video card, laid over the interface space moved by the
 * offset, and closes it at End. Setters may be called at any time; they take effect at the next
 * Begin.
 */
#include "game/menus/menu_view.h"

#include "corvane/render/interface_space.h"
#include "corvane/render/prim_buffer.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/camera.h"

MENU_VIEW::~MENU_VIEW() { delete camera_; }

bool MENU_VIEW::Begin() {
  VIDEO_CARD* card = VideoCards[0];
  // With no card or device nothing is opened and open_ stays false, so End and DropPrimitives do
  // nothing.
  if (!card || !card->device) return false;
  view_.Reset();
  view_.SetTarget(0, 0);
  view_.clear_colour = clear_colour_;
  view_.SetAmbient(&ambient_);
  // Depth and stencil are cleared on every Begin; the colour target only when SetClear asked for
  // it.
  view_.clear_flags = VIEW_CLEAR_DEPTH | VIEW_CLEAR_STENCIL | (clear_ ? VIEW_CLEAR_TARGET : 0);
  // The menus are the last drawn in a frame, and each of their views clears
  // the depth buffer first: none reads the depth another wrote.
  view_.depth_read_after = false;
  const float w = InterfaceWidth, h = InterfaceHeight;
  const RECT2D rect{offset_x_, offset_x_ + w, offset_y_, offset_y_ + h};
  view_.SetViewport(rect);
  view_.SetProjectionRect(rect);
  view_.SetViewportRect(rect);
  if (wants_camera_) {
    // The camera is made once and kept across later Begins; the destructor deletes it.
    if (!camera_) camera_ = new CAMERA;
    // A field of view of 0 or less leaves the camera's own value.
    if (field_of_view_ > 0.0f) camera_->field_of_view = field_of_view_;
    view_.SetCamera(camera_);
  }
  view_.Begin();
  open_ = true;
  return true;
}

void MENU_VIEW::End() {
  // Safe to call after a failed Begin or twice: only an open view is ended.
  if (!open_) return;
  open_ = false;
  view_.End();
}

bool MENU_VIEW::HasModels() const {
  return view_.render_list.Count() > 0 || view_.sort_list.Count() > 0 || view_.trans_list.Count() > 0;
}

void MENU_VIEW::DropPrimitives() {
  if (open_) PRIM_BUFFER::Reset(VideoCards[0]);
}
