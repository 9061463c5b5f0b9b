#pragma once
// Rectangles of changed pixels joined into fewer, larger ones: clipping to,
// copying and showing a few rectangles costs less than many small ones
// handled one by one.
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace platform::d3d8 {

// Rectangles at most this many pixels apart are joined: a line of text
// becomes one rectangle.
constexpr LONG kRectJoinDistance = 8;

RECT UnionRect(const RECT& a, const RECT& b);

// Adds `rect` to `rects`, joined with every rectangle near it and with those
// the joined rectangle then reaches, so that no two are near each other.
void AddJoiningNear(std::vector<RECT>* rects, RECT rect);

}  // namespace platform::d3d8
