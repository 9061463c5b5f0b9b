#pragma once
// The menus' full-screen picture, drawn once at the back buffer's size into
// a target of its own and copied into the back buffer each frame. A software
// rasteriser pays for every pixel of a stretched, filtered picture; a copy of
// rows costs a fraction of that. The copy is the same picture, drawn with the
// same filtering at the same size; only the rounding along the edges of the
// stretch into a bottom-up target differs, by a few levels. It is drawn
// again whenever the picture, the back buffer's size or the device changes
// (a device reset loses the target's pixels).
//
// Where the back buffer keeps its pixels from frame to frame (a copy swap),
// only the rectangles drawn over the picture since the last frame's copy are
// copied again: the text, the items, the snow and the cursor rather than the
// whole screen. Anything else (a new picture, size, device or reset, a back
// buffer that may flip, a record another copy started since) copies it all.
//
// A frame that would draw over the picture exactly what the last one drew
// need draw nothing: Seal, once the frame's own drawing is done, keeps what
// it drew over the picture for the next copy, and StillShowing then tells
// whether the back buffer still shows that frame untouched.
#include <cstdint>
#include <vector>

#include "corvane/render/back_buffer_keeping.h"
#include "corvane/render/sprite_bank.h"

class TEXTURE;
class VIDEO_CARD;
struct IDirect3DDevice8;

// Whether a bank's first picture, stretched over the screen, hides all that
// lies under it: its texture's every texel is at full alpha.
bool PictureHidesScreen(const SPRITE_BANK& bank);

class MENU_PICTURE {
 public:
  MENU_PICTURE() = default;
  // Gives back the target's texture slot.
  ~MENU_PICTURE();
  MENU_PICTURE(const MENU_PICTURE&) = delete;
  MENU_PICTURE& operator=(const MENU_PICTURE&) = delete;

  // The bank's sprite over the whole back buffer, as a view of the interface
  // space would draw it in the given layer, at full colour. Called with no
  // view open. False, with nothing drawn, when the copy cannot stand for the
  // picture (no card, a picture with see-through texels, no target): the
  // caller draws the picture itself.
  bool Show(SPRITE_BANK& bank, int32_t sprite, int32_t layer);
  // Show in two steps: Ready draws the picture into its target when it must
  // (false as for Show, with nothing drawn); Restore copies it into the
  // back buffer where the back buffer may no longer show it.
  bool Ready(SPRITE_BANK& bank, int32_t sprite, int32_t layer);
  bool Restore();
  // The frame's own drawing over the copied picture is done: what it drew
  // is put back by the next Restore, and anything drawn into the back
  // buffer from now on is watched.
  void Seal();
  // After Ready: the back buffer still holds, untouched, the frame that the
  // last Seal ended (the picture unchanged, nothing drawn since, nothing
  // discarded by a flip or a reset).
  bool StillShowing() const;
  // After StillShowing: the picture copied into `rects` of the back buffer
  // (the frame's changes, to be drawn over it); false when the copy fails.
  bool RestoreRects(const std::vector<RECT>& rects);
  // The back buffer's size the picture was last drawn for.
  int32_t Width() const { return drawn_from_.width; }
  int32_t Height() const { return drawn_from_.height; }
  // The next Show draws the picture again (a new picture in the same bank).
  void Forget() {
    drawn_ = false;
    sealed_ = false;
  }
  // Gives back the target and its slot while no menu shows the picture (a
  // race: a picture of the screen's size kept for nothing); the next Show
  // makes it and draws the picture again.
  void Release() {
    FreeTarget();
    sealed_ = false;
  }
  // The target's texture slot; -1 before the first Show that made it.
  int32_t TargetSlot() const { return slot_; }
  // The pixels the last Show copied into the back buffer.
  int64_t PixelsCopied() const { return pixels_copied_; }

 private:
  // What the target's pixels were drawn from.
  struct SOURCE {
    VIDEO_CARD* card = nullptr;
    IDirect3DDevice8* device = nullptr;
    uint32_t resets = 0;
    int32_t width = 0, height = 0;
    const TEXTURE* texture = nullptr;
    SPRITE sprite;
    int32_t layer = 0;
    bool operator==(const SOURCE& other) const;
  };
  bool MakeTarget(VIDEO_CARD* card, int32_t width, int32_t height);
  void Draw(SPRITE_BANK& bank, int32_t sprite, int32_t layer);
  // The whole picture, or only `rects` of it when `rects` is given.
  bool CopyToBackBuffer(const std::vector<RECT>* rects);
  // The rectangles drawn over the picture since its last copy; false when
  // the back buffer may not hold that copy any longer.
  bool DrawnOverSinceCopy(std::vector<RECT>* drawn) const;
  void FreeTarget();
  // Most rectangles kept drawn over the picture from seal to seal: past
  // it the next Restore copies it all.
  static constexpr size_t kMostSealedRects = 64;

  SOURCE drawn_from_;
  bool drawn_ = false;
  VIDEO_CARD* card_ = nullptr;
  int32_t slot_ = -1;
  TEXTURE* target_ = nullptr;
  // The record of what was drawn into the back buffer since the last copy,
  // started by that copy; 0 when none runs.
  uint64_t record_ = 0;
  std::vector<RECT> drawn_over_;
  // Set by Seal: the rectangles drawn over the copy up to the seal, which
  // the record since then does not hold.
  bool sealed_ = false;
  std::vector<RECT> sealed_over_;
  mutable std::vector<RECT> since_seal_;  // scratch
  int64_t pixels_copied_ = 0;
};
