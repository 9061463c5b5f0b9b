#pragma once
// A clear of a whole depth-stencil buffer kept back. Until a draw tests or
// writes depth or stencil there, the buffer's pixels are not cleared: what
// they held before stays, and nothing can see it. The buffer is split into
// cells; a draw takes first, as rectangles to clear, the cells under what
// it may touch that the clear has not reached yet. Frames of flat pictures
// that test depth only under their few pictures and letters then clear only
// there, where the software rasteriser would clear every pixel of the
// screen, one by one.
#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace platform::d3d8 {

class KeptDepthClear {
 public:
  static constexpr LONG kCell = 32;

  // `buffer` names the buffer for the device (the window's or a
  // renderbuffer); `flags` are D3DCLEAR_ZBUFFER and D3DCLEAR_STENCIL.
  KeptDepthClear(uint32_t buffer, LONG width, LONG height, DWORD flags, float z, DWORD stencil);

  uint32_t buffer() const { return buffer_; }
  DWORD flags() const { return flags_; }
  float z() const { return z_; }
  DWORD stencil() const { return stencil_; }
  // No cell waits for the clear any more.
  bool done() const { return waiting_count_ == 0; }

  // The buffer cleared whole again: every cell waits, for these values
  // (the cells keep their storage when the size stays).
  void Start(LONG width, LONG height, DWORD flags, float z, DWORD stencil);
  // The cells a rectangle of pixels touches (clipped to the buffer), or
  // every cell, are wanted by the next Take.
  void Want(const RECT& rect);
  void WantAll();
  // Rectangles covering the wanted cells that still wait, which wait no
  // more; nothing is wanted afterwards.
  void Take(std::vector<RECT>* rects);

 private:
  uint32_t buffer_;
  LONG width_ = 1, height_ = 1, columns_ = 1, rows_ = 1;
  DWORD flags_ = 0;
  float z_ = 1.0f;
  DWORD stencil_ = 0;
  std::vector<uint8_t> waiting_, wanted_;
  int64_t waiting_count_ = 0;
};

}  // namespace platform::d3d8
