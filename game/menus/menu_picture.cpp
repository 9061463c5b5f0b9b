#include "game/menus/menu_picture.h"

#include <algorithm>

#include "corvane/render/back_buffer_keeping.h"
#include "corvane/render/d3d_failure.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/texture.h"
#include "corvane/render/texture_info.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/view.h"

namespace {

IDirect3DSurface8* BackBufferOf(IDirect3DDevice8* device) {
  IDirect3DSurface8* surface = nullptr;
  if (device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface) != D3D_OK) return nullptr;
  return surface;
}

// The back buffer's size; false when the device has none.
bool BackBufferSize(IDirect3DDevice8* device, int32_t* width, int32_t* height) {
  IDirect3DSurface8* surface = BackBufferOf(device);
  if (!surface) return false;
  D3DSURFACE_DESC desc{};
  const HRESULT result = surface->GetDesc(&desc);
  surface->Release();
  *width = int32_t(desc.Width);
  *height = int32_t(desc.Height);
  return result == D3D_OK && desc.Width > 0 && desc.Height > 0;
}

const TEXTURE* TextureOf(const VIDEO_CARD& card, const SPRITE& sprite) {
  const int32_t slot = int32_t(sprite.texture);
  return slot > 0 && slot < card.textures.Count() ? card.textures[slot] : nullptr;
}

}  // namespace

bool PictureHidesScreen(const SPRITE_BANK& bank) {
  const VIDEO_CARD* card = VideoCards[0];
  if (!card || bank.sprite_count <= 0 || !bank.sprites) return false;
  const int32_t slot = int32_t(bank.sprites[0].texture);
  const TEXTURE* texture = slot >= 0 && slot < card->textures.Count() ? card->textures[slot] : nullptr;
  return texture && (texture->flags & TEXTURE_FLAG_OPAQUE);
}

bool MENU_PICTURE::SOURCE::operator==(const SOURCE& other) const {
  return card == other.card && device == other.device && resets == other.resets && width == other.width &&
         height == other.height && texture == other.texture && sprite.texture == other.sprite.texture &&
         sprite.au == other.sprite.au && sprite.av == other.sprite.av && sprite.bu == other.sprite.bu &&
         sprite.bv == other.sprite.bv && layer == other.layer;
}

MENU_PICTURE::~MENU_PICTURE() { FreeTarget(); }

bool MENU_PICTURE::Show(SPRITE_BANK& bank, int32_t sprite, int32_t layer) {
  return Ready(bank, sprite, layer) && Restore();
}

bool MENU_PICTURE::Ready(SPRITE_BANK& bank, int32_t sprite, int32_t layer) {
  VIDEO_CARD* card = VideoCards[0];
  if (!card || !card->device || card->lost || sprite < 0 || sprite >= bank.sprite_count || !bank.sprites) return false;
  SOURCE source;
  source.card = card;
  source.device = card->device;
  source.resets = card->resets;
  source.sprite = bank.sprites[sprite];
  source.layer = layer;
  source.texture = TextureOf(*card, source.sprite);
  // Only a picture whose every texel is at full alpha hides what lies under
  // it, as the copy does.
  if (!source.texture || !(source.texture->flags & TEXTURE_FLAG_OPAQUE) || source.sprite.IsEmpty()) return false;
  if (!BackBufferSize(card->device, &source.width, &source.height)) return false;
  if (!drawn_ || !(source == drawn_from_)) {
    drawn_ = false;
    record_ = 0;
    sealed_ = false;
    if (!MakeTarget(card, source.width, source.height)) return false;
    Draw(bank, sprite, layer);
    drawn_from_ = source;
    drawn_ = true;
  }
  return true;
}

bool MENU_PICTURE::Restore() {
  if (!drawn_) return false;
  const bool only_drawn_over = DrawnOverSinceCopy(&drawn_over_);
  if (only_drawn_over && sealed_) drawn_over_.insert(drawn_over_.end(), sealed_over_.begin(), sealed_over_.end());
  record_ = 0;
  sealed_ = false;
  if (!CopyToBackBuffer(only_drawn_over ? &drawn_over_ : nullptr)) return false;
  record_ = StartBackBufferRecord(*card_);
  return true;
}

// The rectangles drawn over the copy since it was made, frame after frame
// until the next Restore, go with the seal.
void MENU_PICTURE::Seal() {
  std::vector<RECT>& since = since_seal_;
  if (!drawn_ || !DrawnOverSinceCopy(&since)) {
    record_ = 0;  // the next Restore copies it all
    sealed_ = false;
    return;
  }
  if (!sealed_) sealed_over_.clear();
  // Frames that draw only their changes seal again and again: a rectangle
  // the kept ones hold already adds nothing.
  for (const RECT& rect : since) {
    const bool held = std::any_of(sealed_over_.begin(), sealed_over_.end(), [&rect](const RECT& kept) {
      return kept.left <= rect.left && kept.top <= rect.top && kept.right >= rect.right && kept.bottom >= rect.bottom;
    });
    if (!held) sealed_over_.push_back(rect);
  }
  if (sealed_over_.size() > kMostSealedRects) {
    record_ = 0;
    sealed_ = false;
    return;
  }
  record_ = StartBackBufferRecord(*card_);
  sealed_ = record_ != 0;
}

bool MENU_PICTURE::RestoreRects(const std::vector<RECT>& rects) {
  if (!drawn_ || rects.empty()) return drawn_;
  return CopyToBackBuffer(&rects);
}

bool MENU_PICTURE::StillShowing() const {
  return sealed_ && drawn_ && DrawnOverSinceCopy(&since_seal_) && since_seal_.empty();
}

bool MENU_PICTURE::DrawnOverSinceCopy(std::vector<RECT>* drawn) const {
  return record_ != 0 && BackBufferKept(*card_) && ReadBackBufferRecord(*card_, record_, drawn);
}

bool MENU_PICTURE::MakeTarget(VIDEO_CARD* card, int32_t width, int32_t height) {
  const bool kept = card == card_ && slot_ >= 0 && slot_ < card->textures.Count() &&
                    card->textures[slot_] == target_ && target_->width == width && target_->height == height &&
                    target_->textures && target_->textures[0];
  if (kept) return true;
  FreeTarget();
  card_ = card;
  slot_ = card->textures.Add(1);
  TEXTURE_INFO info;
  info.width = uint32_t(width);
  info.height = uint32_t(height);
  info.flags = TEXTURE_FLAG_RENDER_TARGET;
  if (!card->CreateTexture(slot_, &info, false)) {
    FreeTarget();
    return false;
  }
  target_ = card->textures[slot_];
  return true;
}

// Drawn as a view of the interface space over the back buffer would draw
// it: the same quad at the same size through the same filtering.
void MENU_PICTURE::Draw(SPRITE_BANK& bank, int32_t sprite, int32_t layer) {
  VIEW view;
  view.Reset();
  view.SetTarget(0, slot_);
  view.clear_flags = VIEW_CLEAR_DEPTH | VIEW_CLEAR_STENCIL;
  // Nothing but this view ever draws into the copy: its depth is never read.
  view.depth_read_after = false;
  const RECT2D screen{0, InterfaceWidth, 0, InterfaceHeight};
  view.SetViewport(screen);
  view.SetProjectionRect(screen);
  view.SetViewportRect(screen);
  view.Begin();
  const uint32_t white = 0xFFFFFFFFu;
  bank.Draw(sprite, screen, layer, &white);
  view.End();
  // Later drawing outside a view goes to the back buffer, as before.
  card_->textures[0]->SetRenderTarget(card_->device);
}

bool MENU_PICTURE::CopyToBackBuffer(const std::vector<RECT>* rects) {
  pixels_copied_ = 0;
  // Nothing drawn over the picture: the back buffer still shows it whole.
  if (rects && rects->empty()) return true;
  IDirect3DSurface8* level = nullptr;
  if (target_->textures[0]->GetSurfaceLevel(0, &level) != D3D_OK) return false;
  IDirect3DSurface8* back_buffer = BackBufferOf(card_->device);
  const RECT* list = rects ? rects->data() : nullptr;
  const UINT count = rects ? UINT(rects->size()) : 0;
  const HRESULT result = back_buffer ? card_->device->CopyRects(level, list, count, back_buffer, nullptr)
                                     : D3DERR_INVALIDCALL;
  level->Release();
  if (back_buffer) back_buffer->Release();
  if (result != D3D_OK) return false;
  pixels_copied_ = int64_t(target_->width) * target_->height;
  if (rects) {
    pixels_copied_ = 0;
    for (const RECT& r : *rects) pixels_copied_ += int64_t(r.right - r.left) * (r.bottom - r.top);
  }
  return true;
}

void MENU_PICTURE::FreeTarget() {
  // The card may have gone, or emptied its table, since the target was made.
  if (card_ && card_ == VideoCards[0] && slot_ >= 0 && slot_ < card_->textures.Count() &&
      card_->textures[slot_] == target_)
    card_->textures.RemoveAt(uint32_t(slot_));
  card_ = nullptr;
  slot_ = -1;
  target_ = nullptr;
  drawn_ = false;
  record_ = 0;
}
