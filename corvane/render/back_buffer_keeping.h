#pragma once
// Whether the card's back buffer keeps its pixels from frame to frame, and
// the record of what was drawn into it (platform/d3d8/back_buffer_record.h):
// what a program needs to put back only the pixels drawn over a picture that
// lies under every frame.
#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8.h"

class VIDEO_CARD;

// True when the back buffer holds, at the start of a frame, everything drawn
// into it before.
bool BackBufferKept(const VIDEO_CARD& card);
// Starts a new record of the rectangles drawn into the back buffer; returns
// its number, 0 when the device keeps none.
uint64_t StartBackBufferRecord(const VIDEO_CARD& card);
// The rectangles drawn into the back buffer since the record numbered
// `record` started; false when that record no longer runs.
bool ReadBackBufferRecord(const VIDEO_CARD& card, uint64_t record, std::vector<RECT>* drawn);
// Draws and clears into the back buffer touch only `rects` (none overlapping
// another) until a call with none; false, with no clip set, where the device
// cannot clip (platform/d3d8/back_buffer_record.h).
bool ClipBackBuffer(const VIDEO_CARD& card, const std::vector<RECT>& rects);
