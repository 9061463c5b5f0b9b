#include "platform/d3d8/back_buffer_record.h"

#include <algorithm>

#include "platform/d3d8/device_base.h"
#include "platform/d3d8/rect_join.h"

namespace platform::d3d8 {

void BackBufferRecord::Note(RECT rect, LONG width, LONG height) {
  if (!running_) return;
  rect.left = std::max<LONG>(rect.left, 0);
  rect.top = std::max<LONG>(rect.top, 0);
  rect.right = std::min(rect.right, width);
  rect.bottom = std::min(rect.bottom, height);
  if (rect.left >= rect.right || rect.top >= rect.bottom) return;
  AddJoiningNear(&rects_, rect);
  if (rects_.size() > kMaxRecordedRects) {
    RECT all = rects_.back();
    for (const RECT& other : rects_) all = UnionRect(all, other);
    rects_.assign(1, all);
  }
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
