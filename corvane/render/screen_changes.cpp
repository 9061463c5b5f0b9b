#include "corvane/render/screen_changes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/d3d8/rect_join.h"

namespace {

// The pixels a record may touch, with a pixel to spare on each side for
// either convention of pixel centres, as the device counts them; false for
// positions that are not finite or far outside any target.
bool PixelsOf(const PRIM_BUFFER::EXTENT& e, int32_t width, int32_t height, RECT* rect) {
  constexpr float kFar = 1.0e6f;
  if (!(e.min_x > -kFar && e.min_y > -kFar && e.max_x < kFar && e.max_y < kFar)) return false;
  *rect = RECT{std::max<LONG>(LONG(std::floor(e.min_x)) - 1, 0), std::max<LONG>(LONG(std::floor(e.min_y)) - 1, 0),
               std::min<LONG>(LONG(std::ceil(e.max_x)) + 2, width),
               std::min<LONG>(LONG(std::ceil(e.max_y)) + 2, height)};
  return true;
}

uint64_t HashOf(const uint8_t* bytes, size_t size) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

}  // namespace

void JoinRects(std::vector<RECT>* rects, size_t most) {
  std::vector<RECT> joined;
  for (const RECT& rect : *rects) {
    if (rect.left < rect.right && rect.top < rect.bottom) platform::d3d8::AddJoiningNear(&joined, rect);
  }
  if (joined.size() > most) {
    for (size_t i = 1; i < joined.size(); ++i) joined[0] = platform::d3d8::UnionRect(joined[0], joined[i]);
    joined.resize(1);
  }
  rects->swap(joined);
}

bool ChangedRects(const SCREEN_FRAME& before, const SCREEN_FRAME& now, int32_t width, int32_t height,
                  std::vector<RECT>* rects) {
  rects->clear();
  // The common case of a still screen costs one comparison.
  if (before.SameAs(now)) return true;
  // The last frame's records by their bytes, each list in the order drawn.
  std::unordered_multimap<uint64_t, size_t> earlier;
  earlier.reserve(before.records.size());
  for (size_t i = 0; i < before.records.size(); ++i) {
    const PRIM_BUFFER::EXTENT& e = before.records[i];
    earlier.emplace(HashOf(before.bytes.data() + e.offset, e.size), i);
  }
  std::vector<bool> matched(before.records.size(), false);
  auto add = [&](const PRIM_BUFFER::EXTENT& e) {
    RECT rect{};
    if (!PixelsOf(e, width, height, &rect)) return false;
    rects->push_back(rect);
    return true;
  };
  // Each record of this frame takes the first equal record of the last one
  // after the record the one before it took.
  size_t next = 0;
  for (const PRIM_BUFFER::EXTENT& e : now.records) {
    const uint8_t* bytes = now.bytes.data() + e.offset;
    size_t found = before.records.size();
    auto range = earlier.equal_range(HashOf(bytes, e.size));
    for (auto it = range.first; it != range.second; ++it) {
      const PRIM_BUFFER::EXTENT& old = before.records[it->second];
      if (it->second >= next && it->second < found && old.size == e.size &&
          std::memcmp(before.bytes.data() + old.offset, bytes, e.size) == 0)
        found = it->second;
    }
    if (found == before.records.size()) {
      if (!add(e)) return false;
      continue;
    }
    matched[found] = true;
    next = found + 1;
  }
  for (size_t i = 0; i < before.records.size(); ++i) {
    if (!matched[i] && !add(before.records[i])) return false;
  }
  JoinRects(rects, kMaxChangedRects);
  return true;
}
