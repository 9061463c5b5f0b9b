#pragma once
// What two frames of screen primitives drawn over the same picture show
// differently. A frame whose primitives are mostly the last one's (a menu
// whose selection moved, a loading screen whose letters bob) need only
// draw again where they differ: where a primitive of this frame has no
// equal in the last one, or a primitive of the last one has none in this.
// Equal primitives are matched in the order drawn, so that every pixel
// outside the changed rectangles is drawn by the same primitives in the same
// order as last time, and shows what it showed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvane/render/prim_buffer.h"
#include "platform/d3d8/d3d8.h"

class VIDEO_CARD;

// The screen primitives a frame draws, as PRIM_BUFFER::Contents gives them.
struct SCREEN_FRAME {
  std::vector<uint8_t> bytes;
  std::vector<PRIM_BUFFER::EXTENT> records;
  // What the primitive buffer holds now; false (and the frame empty) when
  // world records are among them.
  bool Take(const VIDEO_CARD* card) { return PRIM_BUFFER::Contents(card, &bytes, &records); }
  bool SameAs(const SCREEN_FRAME& other) const { return bytes == other.bytes; }
  void swap(SCREEN_FRAME& other) {
    bytes.swap(other.bytes);
    records.swap(other.records);
  }
};

// The rectangles of a `width` x `height` back buffer, none overlapping
// another and at most kMaxChangedRects, that hold every pixel `now` may draw
// differently from `before`; empty when the two draw the same. False where
// a primitive lies beyond any sensible screen position.
constexpr size_t kMaxChangedRects = 16;
bool ChangedRects(const SCREEN_FRAME& before, const SCREEN_FRAME& now, int32_t width, int32_t height,
                  std::vector<RECT>* rects);

// Joins overlapping or nearly touching rectangles until none overlaps
// another; more than `most` left become the one rectangle around them.
void JoinRects(std::vector<RECT>* rects, size_t most);
