/*
 * Keeps the device's record of what a frame drew into the back buffer, and decides how much of the
 * back buffer the next present must show. The free functions reach DeviceBase through dynamic_cast
 * and answer false or 0 for any other device. Clears, draws and copies feed rectangles to
 * BackBufferRecord::Note for readers of the record, and to BackBufferChanged, which grows
 * present_rects_ or sets present_whole_. PresentPart then picks a part or whole present, and
 * ShowBackBuffer empties both for the next frame.
 */
#include "platform/d3d8/back_buffer_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/d3d8/device_base.h"
#include "platform/d3d8/rect_join.h"

namespace platform::d3d8 {

// A stopped record ignores every rectangle. Other rectangles are clamped to the target first, so
// one that lies wholly outside it, or is empty, adds nothing.
void BackBufferRecord::Note(RECT rect, LONG width, LONG height) {
  if (!running_) return;
  rect.left = std::max<LONG>(rect.left, 0);
  rect.top = std::max<LONG>(rect.top, 0);
  rect.right = std::min(rect.right, width);
  rect.bottom = std::min(rect.bottom, height);
  if (rect.left >= rect.right || rect.top >= rect.bottom) return;
  AddJoiningNear(&rects_, rect);
  // Past kMaxRecordedRects the record collapses into one bounding rectangle, trading accuracy for
  // size: a 49th rectangle turns all of them into their union.
  if (rects_.size() > kMaxRecordedRects) {
    RECT all = rects_.back();
    for (const RECT& other : rects_) all = UnionRect(all, other);
    rects_.assign(1, all);
  }
}

bool BackBufferRecord::Read(uint64_t record, std::vector<RECT>* drawn) const {
  // Only the record started most recently, and still running, can be read. An older number reads
  // false, so rectangles of a later record are never taken for it.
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
  // Record numbers start at 1, so 0, which StartBackBufferRecord returns for a device it cannot
  // reach, never reads.
  return base && record != 0 && base->ReadBackBufferRecord(record, drawn);
}

bool ClipBackBuffer(IDirect3DDevice8* device, const std::vector<RECT>& rects) {
  auto* base = dynamic_cast<DeviceBase*>(device);
  return base && base->ClipBackBuffer(rects);
}

// ---- The device's side ------------------------------------------------------

namespace {

// The pixels a run of screen positions may touch, with a pixel to spare on
// each side for either convention of pixel centres; false for positions
// that are not finite or far outside any target.
bool PixelsAround(float min_x, float min_y, float max_x, float max_y, RECT* rect) {
  // Each comparison fails for NaN, so a position that is not a number also returns false. E.g. x
  // from 10.5 to 20.0 gives left floor(10.5) - 1 = 9 and right ceil(20.0) + 2 = 22.
  constexpr float kFar = 1.0e6f;
  if (!(min_x > -kFar && min_y > -kFar && max_x < kFar && max_y < kFar)) return false;
  *rect = RECT{LONG(std::floor(min_x)) - 1, LONG(std::floor(min_y)) - 1, LONG(std::ceil(max_x)) + 2,
               LONG(std::ceil(max_y)) + 2};
  return true;
}

}  // namespace

bool DeviceBase::ScreenRectsOf(const DrawRequest& request, std::vector<RECT>* rects) const {
  rects->clear();
  // Only pretransformed vertices hold screen positions. For any other layout, for point lists
  // (types below D3DPT_LINELIST), or with no vertex data, the draw cannot be measured, and the
  // caller then notes the whole target.
  if (!layout_.pretransformed || request.type < D3DPT_LINELIST || !request.vertices) return false;
  auto vertex_of = [&](UINT element, UINT* vertex) {
    if (!request.indices) {
      *vertex = element;
    } else {
      *vertex = request.indices32 ? static_cast<const uint32_t*>(request.indices)[element]
                                  : static_cast<const uint16_t*>(request.indices)[element];
    }
    // An index outside [vertex_begin, vertex_end) makes the whole draw unmeasurable rather than
    // reading vertices the request does not cover.
    return *vertex >= request.vertex_begin && *vertex < request.vertex_end;
  };
  // A triangle list yields one rectangle per triangle; every other type yields one rectangle over
  // all its elements. E.g. 6 elements as a triangle list give two rectangles, as a strip one.
  const UINT group = request.type == D3DPT_TRIANGLELIST ? 3 : request.element_count;
  for (UINT first = 0; first + group <= request.element_count; first += group) {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    for (UINT element = first; element < first + group; ++element) {
      UINT vertex = 0;
      if (!vertex_of(element, &vertex)) return false;
      float xy[2];
      std::memcpy(xy, request.vertices + size_t(vertex) * request.stride + layout_.position, sizeof xy);
      min_x = element == first ? xy[0] : std::min(min_x, xy[0]);
      max_x = element == first ? xy[0] : std::max(max_x, xy[0]);
      min_y = element == first ? xy[1] : std::min(min_y, xy[1]);
      max_y = element == first ? xy[1] : std::max(max_y, xy[1]);
    }
    RECT rect{};
    if (!PixelsAround(min_x, min_y, max_x, max_y, &rect)) return false;
    rects->push_back(rect);
  }
  return true;
}

void DeviceBase::NoteBackBufferDraw(const DrawRequest& request) {
  const LONG width = LONG(back_buffer_->width()), height = LONG(back_buffer_->height());
  // Empty draws add nothing. Once the record holds the whole target no draw can add to it, so
  // measuring is skipped.
  if (request.element_count == 0 || back_buffer_record_.HoldsAll(width, height)) return;
  if (!ScreenRectsOf(request, &draw_rects_)) {
    back_buffer_record_.Note(RECT{0, 0, width, height}, width, height);
    return;
  }
  for (const RECT& rect : draw_rects_) back_buffer_record_.Note(rect, width, height);
}

void DeviceBase::BackBufferDrawn(const DrawRequest& request) {
  if (back_buffer_record_.running()) NoteBackBufferDraw(request);
  // Under a clip a draw touches only pixels that ClipBackBuffer already reported to
  // BackBufferChanged, so only an unclipped draw forces a whole present.
  if (!BackBufferClipped()) BackBufferChanged(nullptr);
}

bool DeviceBase::ClearsBackBuffer(DWORD flags) {
  const bool records = (flags & D3DCLEAR_TARGET) && render_target_ == back_buffer_;
  // A clipped clear changes only the clip, which the clip itself noted.
  if (records && !BackBufferClipped()) BackBufferChanged(nullptr);
  return records;
}

void DeviceBase::NoteBackBufferRect(const RECT& rect) {
  back_buffer_record_.Note(rect, LONG(back_buffer_->width()), LONG(back_buffer_->height()));
}

void DeviceBase::NoteBackBufferCopy(const RECT& into) {
  NoteBackBufferRect(into);
  // Copies are never clipped, so each destination rectangle must be added to what the next present
  // shows.
  BackBufferChanged(&into);
}

void DeviceBase::BackBufferWrittenThroughLock() {
  // Pixels written through a lock are no rectangle the record can name.
  back_buffer_record_.Stop();
  BackBufferChanged(nullptr);
}

void DeviceBase::BackBufferMadeAnew() {
  // The old contents are gone: readers of the record get false, the clip is dropped and the next
  // present shows the whole buffer.
  back_buffer_record_.Stop();
  clip_rects_.clear();
  present_whole_ = true;
}

HRESULT DeviceBase::ShowBackBuffer() {
  const bool part = PresentPart() != nullptr;
  const HRESULT result = BackendPresent();
  // part_presents_ counts part presents in a row and returns to 0 after a whole one. After any
  // present, the next frame starts with nothing changed.
  part_presents_ = part ? part_presents_ + 1 : 0;
  present_whole_ = false;
  present_rects_.clear();
  return result;
}

bool DeviceBase::BackBufferKept() {
  DeviceLock lock(mutex_);
  return loss_ == LossState::kOperational && BackendBackBufferKept();
}

uint64_t DeviceBase::StartBackBufferRecord() {
  DeviceLock lock(mutex_);
  return back_buffer_record_.Start();
}

bool DeviceBase::ReadBackBufferRecord(uint64_t record, std::vector<RECT>* drawn) {
  DeviceLock lock(mutex_);
  return drawn && back_buffer_record_.Read(record, drawn);
}

bool DeviceBase::ClipBackBuffer(const std::vector<RECT>& rects) {
  DeviceLock lock(mutex_);
  clip_rects_.clear();
  // An empty list only lifts the clip and always succeeds. A refused clip leaves none set, since
  // clip_rects_ was cleared first.
  if (rects.empty()) return true;
  if (!BackendClipsDraws() || rects.size() > kMaxClipRects) return false;
  const LONG width = LONG(back_buffer_->width()), height = LONG(back_buffer_->height());
  for (RECT rect : rects) {
    rect.left = std::max<LONG>(rect.left, 0);
    rect.top = std::max<LONG>(rect.top, 0);
    rect.right = std::min(rect.right, width);
    rect.bottom = std::min(rect.bottom, height);
    if (rect.left >= rect.right || rect.top >= rect.bottom) continue;
    clip_rects_.push_back(rect);
    // Each kept rectangle counts as changed because the caller will draw inside it; later draws
    // inside the clip then add nothing more.
    BackBufferChanged(&rect);
  }
  // A clip that holds no pixel clips everything: an empty one lifts it.
  if (clip_rects_.empty()) clip_rects_.push_back(RECT{0, 0, 0, 0});
  return true;
}

void DeviceBase::BackBufferChanged(const RECT* rect) {
  // null marks the whole buffer changed. Otherwise the rectangle is dropped when a held one
  // contains it, and once kMaxClipRects are held the present becomes whole instead.
  if (!rect) {
    present_whole_ = true;
  } else if (!present_whole_) {
    // A copy into the clip (the picture put back under it) adds nothing.
    const bool held = std::any_of(present_rects_.begin(), present_rects_.end(), [rect](const RECT& r) {
      return r.left <= rect->left && r.top <= rect->top && r.right >= rect->right && r.bottom >= rect->bottom;
    });
    if (held) return;
    if (present_rects_.size() == kMaxClipRects) present_whole_ = true;
    else present_rects_.push_back(*rect);
  }
}

const std::vector<RECT>* DeviceBase::PresentPart() const {
  // Every kWholePresentEvery-th present in a run of part presents is whole anyway: after
  // kWholePresentEvery - 1 of them in a row, part_presents_ + 1 is a multiple of it and this
  // returns null.
  if (present_whole_ || present_rects_.empty() || (part_presents_ + 1) % kWholePresentEvery == 0) return nullptr;
  return &present_rects_;
}

}  // namespace platform::d3d8
