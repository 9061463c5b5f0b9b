/*
 * Grows a list of rectangles so that no two of them lie within kRectJoinDistance of each other,
 * merging each newcomer into its bounding union.
 */
#include "platform/d3d8/rect_join.h"

#include <algorithm>

namespace platform::d3d8 {

namespace {

// The gap is inclusive: x spans 0..10 and 18..30, 8 apart, count as near.
bool Near(const RECT& a, const RECT& b) {
  return a.left <= b.right + kRectJoinDistance && b.left <= a.right + kRectJoinDistance &&
         a.top <= b.bottom + kRectJoinDistance && b.top <= a.bottom + kRectJoinDistance;
}

}  // namespace

RECT UnionRect(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

void AddJoiningNear(std::vector<RECT>* rects, RECT rect) {
  // A joined rectangle may reach others: join until none is near.
  for (size_t i = 0; i < rects->size();) {
    if (Near((*rects)[i], rect)) {
      rect = UnionRect(rect, (*rects)[i]);
      (*rects)[i] = rects->back();
      rects->pop_back();
      // Restarts the scan, since the grown rectangle may now reach rectangles already passed; the
      // swap-removal changes the list's order.
      i = 0;
    } else {
      ++i;
    }
  }
  rects->push_back(rect);
}

}  // namespace platform::d3d8
