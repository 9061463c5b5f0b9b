#include "platform/d3d8/back_buffer_record.h"

#include <algorithm>

#include "platform/d3d8/device_base.h"

namespace platform::d3d8 {

namespace {

// Rectangles this close are joined: a line of text becomes one rectangle.
constexpr LONG kJoinDistance = 8;

bool Near(const RECT& a, const RECT& b) {
  return a.left <= b.right + kJoinDistance && b.left <= a.right + kJoinDistance && a.top <= b.bottom + kJoinDistance &&
         b.top <= a.bottom + kJoinDistance;
}

RECT Union(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

}  // namespace

void BackBufferRecord::Note(RECT rect, LONG width, LONG height) {
  if (!running_) return;
  rect.left = std::max<LONG>(rect.left, 0);
  rect.top = std::max<LONG>(rect.top, 0);
  rect.right = std::min(rect.right, width);
  rect.bottom = std::min(rect.bottom, height);
  if (rect.left >= rect.right || rect.top >= rect.bottom) return;
  // A joined rectangle may reach others: join until none is near.
  for (size_t i = 0; i < rects_.size();) {
    if (Near(rects_[i], rect)) {
      rect = Union(rect, rects_[i]);
      rects_[i] = rects_.back();
      rects_.pop_back();
      i = 0;
    } else {
      ++i;
    }
  }
  if (rects_.size() == kMaxRecordedRects) {
    for (const RECT& other : rects_) rect = Union(rect, other);
    rects_.clear();
  }
  rects_.push_back(rect);
}

bool BackBufferRecord::Read(uint64_t record, std::vector<RECT>* drawn) const {
  if (!running_ || record != number_) return false;
  *drawn = rects_;
  return true;
}

bool BackBufferKept(IDirect3DDevice8* device) {
  auto* base = dynamic_cast<DeviceBase*>(device);
  return base && base->BackBufferKept();
}

uint64_t StartBackBufferRecord(IDirect3DDevice8* device) {
  auto* base = dynamic_cast<DeviceBase*>(device);
  return base ? base->StartBackBufferRecord() : 0;
}

bool ReadBackBufferRecord(IDirect3DDevice8* device, uint64_t record, std::vector<RECT>* drawn) {
  auto* base = dynamic_cast<DeviceBase*>(device);
  return base && record != 0 && base->ReadBackBufferRecord(record, drawn);
}

bool ClipBackBuffer(IDirect3DDevice8* device, const std::vector<RECT>& rects) {
  auto* base = dynamic_cast<DeviceBase*>(device);
  return base && base->ClipBackBuffer(rects);
}

}  // namespace platform::d3d8
