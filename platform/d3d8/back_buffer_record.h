#pragma once
// What a frame drew into the back buffer, and whether the back buffer keeps
// it. A program that puts the same picture under every frame need only put
// back the pixels the last frame drew over it, but only where the back
// buffer still holds the last frame: after a copy swap (Direct3D's
// D3DSWAPEFFECT_COPY), not after a flip, whose back buffer is undefined.
// Neither is part of Direct3D 8; the device answers for its own swap.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace platform::d3d8 {

// True when the back buffer holds, at the start of a frame, everything drawn
// into it before (the last Present did not discard it). False for a device
// that cannot tell, a swap that may flip, or a back buffer made anew (a
// reset, a change of the window's target) since the last Present.
bool BackBufferKept(IDirect3DDevice8* device);

// Starts a new record of the rectangles drawn into the back buffer: clears,
// draws and copies, each as a rectangle that holds every pixel it may have
// changed. Returns the record's number (never 0; 0 for a device that keeps
// no record).
uint64_t StartBackBufferRecord(IDirect3DDevice8* device);

// The rectangles drawn into the back buffer since the record numbered
// `record` started, at most kMaxRecordedRects, overlapping or not. False
// when that record does not run (another started since, a reset, the back
// buffer locked for writing).
bool ReadBackBufferRecord(IDirect3DDevice8* device, uint64_t record, std::vector<RECT>* drawn);

// Draws and clears into the back buffer touch from now on only `rects`
// (back buffer pixels, none overlapping another, at most kMaxClipRects),
// until a call with none lifts the clip; copies into it are not clipped. A
// frame whose every change of the back buffer lay inside a clip or a copy
// is shown by copying only those rectangles to the window. False, with no
// clip set, where the device cannot clip its draws.
bool ClipBackBuffer(IDirect3DDevice8* device, const std::vector<RECT>& rects);

constexpr size_t kMaxRecordedRects = 48;
constexpr size_t kMaxClipRects = 32;

// The record itself, kept by the device.
class BackBufferRecord {
 public:
  uint64_t Start() {
    running_ = true;
    rects_.clear();
    return ++number_;
  }
  void Stop() {
    running_ = false;
    rects_.clear();
  }
  bool running() const { return running_; }
  // The record already holds the whole target: nothing can add to it.
  bool HoldsAll(LONG width, LONG height) const {
    return rects_.size() == 1 && rects_[0].left == 0 && rects_[0].top == 0 && rects_[0].right == width &&
           rects_[0].bottom == height;
  }
  // A rectangle of a target `width` x `height`, clipped to it.
  void Note(RECT rect, LONG width, LONG height);
  bool Read(uint64_t record, std::vector<RECT>* drawn) const;

 private:
  bool running_ = false;
  uint64_t number_ = 0;
  std::vector<RECT> rects_;
};

}  // namespace platform::d3d8
