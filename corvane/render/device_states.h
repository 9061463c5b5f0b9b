#pragma once
// The video card's mirror of its device's render states and texture-stage
// states, so that a state reaches the device only when its value changes, and
// the stack of saved copies that lets a drawing pass put back exactly what it
// changed. A value not yet known is held as all bits set (STATE_UNKNOWN).
#include <cstdint>

#include "platform/d3d8/d3d8.h"

constexpr uint32_t STATE_UNKNOWN = 0xFFFFFFFFu;
constexpr int RENDER_STATE_COUNT = 172;
constexpr int STAGE_COUNT = 8;
constexpr int STAGE_STATE_COUNT = 29;

// One copy of both tables.
struct DEVICE_STATES {
  uint32_t render[RENDER_STATE_COUNT];
  uint32_t stage[STAGE_COUNT][STAGE_STATE_COUNT];

  void SetUnknown();
};

class STATE_STACK {
 public:
  static constexpr int kFrames = 10;

  STATE_STACK();
  // Pushing an eleventh frame or popping an empty stack is fatal.
  void Push(const DEVICE_STATES& states);
  const DEVICE_STATES& Pop();
  int depth() const { return depth_; }

 private:
  int depth_;
  DEVICE_STATES frames_[kFrames];
};

class DEVICE_STATE_CACHE {
 public:
  DEVICE_STATE_CACHE();

  // Sends the value when it differs from the cached one; the cache takes the
  // value first. A failing device call is fatal.
  void SetRenderState(IDirect3DDevice8* device, uint32_t state, uint32_t value);
  void SetTextureStageState(IDirect3DDevice8* device, uint32_t stage, uint32_t type, uint32_t value);

  // Fills a frame from the device: render states 7 to 60 and 128 to 171 and
  // every stage state; the other render states stay unknown.
  static void ReadStates(DEVICE_STATES* frame, IDirect3DDevice8* device);
  // The cache from the device, after the device was created or reset.
  void ReadDevice(IDirect3DDevice8* device) { ReadStates(&cache_, device); }
  // Brings device and cache to a frame; unknown frame values are skipped.
  void ApplyStates(const DEVICE_STATES& frame, IDirect3DDevice8* device);

  void PushStates();
  void PopStates(IDirect3DDevice8* device);

  // For code that set a stage state straight on the device: the next cached
  // set of that state is sent whatever its value.
  void ForgetTextureStageState(uint32_t stage, uint32_t type);
  void ForgetAll() { cache_.SetUnknown(); }

  const DEVICE_STATES& states() const { return cache_; }
  int stack_depth() const { return stack_.depth(); }

 private:
  DEVICE_STATES cache_;
  STATE_STACK stack_;
};
