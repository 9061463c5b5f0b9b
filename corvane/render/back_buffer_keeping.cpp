/*
 * Forwards each back-buffer query to the Direct3D 8 record functions on the card's device; with no
 * device they return false or 0.
 */
#include "corvane/render/back_buffer_keeping.h"

#include "corvane/render/video_card.h"
#include "platform/d3d8/back_buffer_record.h"

bool BackBufferKept(const VIDEO_CARD& card) {
  // A lost device reports its back buffer as not kept.
  return card.device && !card.lost && platform::d3d8::BackBufferKept(card.device);
}

uint64_t StartBackBufferRecord(const VIDEO_CARD& card) {
  return card.device ? platform::d3d8::StartBackBufferRecord(card.device) : 0;
}

bool ReadBackBufferRecord(const VIDEO_CARD& card, uint64_t record, std::vector<RECT>* drawn) {
  return card.device && platform::d3d8::ReadBackBufferRecord(card.device, record, drawn);
}

bool ClipBackBuffer(const VIDEO_CARD& card, const std::vector<RECT>& rects) {
  return card.device && platform::d3d8::ClipBackBuffer(card.device, rects);
}
