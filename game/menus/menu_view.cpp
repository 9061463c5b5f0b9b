#include "game/menus/menu_view.h"

#include "corvane/render/current_view.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/prim_buffer.h"
#include "corvane/render/video_card.h"

bool MENU_VIEW::Begin() {
  VIDEO_CARD* card = FirstVideoCard();
  if (!card || !card->device) return false;
  IDirect3DDevice8* device = card->device;
  // Layers are depths: each view starts with a clear depth buffer, so a
  // later view draws over an earlier one whatever their layers.
  device->Clear(0, nullptr, clear_ ? D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER : D3DCLEAR_ZBUFFER, clear_colour_, 1.0f, 0);
  device->BeginScene();
  const float width = float(card->present_parameters.BackBufferWidth);
  const float height = float(card->present_parameters.BackBufferHeight);
  const float sx = InterfaceWidth > 0 ? width / InterfaceWidth : 1.0f;
  const float sy = InterfaceHeight > 0 ? height / InterfaceHeight : 1.0f;
  CurrentViewState = CURRENT_VIEW_STATE();
  CurrentViewState.card = card;
  MATRIX& m = CurrentViewState.interface_to_screen;
  m.Identity();
  m.m[0][0] = sx;
  m.m[1][1] = sy;
  m.m[3][0] = offset_x_ * sx;
  m.m[3][1] = offset_y_ * sy;
  PRIM_BUFFER::Reset(card);
  open_ = true;
  return true;
}

void MENU_VIEW::End() {
  if (!open_) return;
  open_ = false;
  VIDEO_CARD* card = CurrentViewState.card;
  if (card) {
    PRIM_BUFFER::Flush(card);
    card->device->EndScene();
  }
  CurrentViewState = CURRENT_VIEW_STATE();
}
