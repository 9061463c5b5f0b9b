/*
 * Keeps a copy of the device's render states and texture-stage states so that a set reaches the
 * device only when its value changes, and keeps a ten-deep stack of saved copies. ReadDevice fills
 * the copy from the device. SetRenderState and SetTextureStageState then check each new value
 * against it. PushStates saves the copy as it is, and PopStates sends back only the states whose
 * saved value differs from the current one. STATE_UNKNOWN in the copy makes the next set of that
 * state go to the device, and ApplyStates skips a frame value that is STATE_UNKNOWN.
 */
#include "corvane/render/device_states.h"

#include <algorithm>
#include <iterator>

#include "corvane/foundation/error.h"
#include "corvane/render/d3d_failure.h"

namespace {

// The render states the device is asked for; 0 to 6 and 61 to 127 are not
// states of the device and stay unknown.
bool IsDeviceRenderState(int state) { return (state >= 7 && state <= 60) || (state >= 128 && state <= 171); }

// Both the stage and the state type are checked before any table is indexed; either one out of
// range is fatal and names the caller.
void CheckStage(const char* caller, uint32_t stage, uint32_t type) {
  if (stage >= uint32_t(STAGE_COUNT) || type >= uint32_t(STAGE_STATE_COUNT))
    Error("%s, Invalid texture stage state %u of stage %u", caller, type, stage);
}

}  // namespace

void DEVICE_STATES::SetUnknown() {
  // Every entry becomes STATE_UNKNOWN, so the next set of any state goes to the device whatever
  // its value.
  std::fill(std::begin(render), std::end(render), STATE_UNKNOWN);
  for (auto& states : stage) std::fill(std::begin(states), std::end(states), STATE_UNKNOWN);
}

STATE_STACK::STATE_STACK() : depth_(0) {
  // Frames start unknown, so a pop of a frame nothing wrote sends nothing.
  for (DEVICE_STATES& frame : frames_) frame.SetUnknown();
}

void STATE_STACK::Push(const DEVICE_STATES& states) {
  // Depth 10 is full, so the eleventh push is fatal before it can write past frames_.
  if (depth_ >= kFrames) Error("VIDEO_CARD::PushStates, State stack overflow");
  frames_[depth_++] = states;
}

const DEVICE_STATES& STATE_STACK::Pop() {
  if (depth_ <= 0) Error("VIDEO_CARD::PopStates, State stack underflow");
  // The reference points into frames_ and stays valid only until the next push writes that slot
  // again.
  return frames_[--depth_];
}

DEVICE_STATE_CACHE::DEVICE_STATE_CACHE() { cache_.SetUnknown(); }

void DEVICE_STATE_CACHE::SetRenderState(IDirect3DDevice8* device, uint32_t state, uint32_t value) {
  if (state >= uint32_t(RENDER_STATE_COUNT)) Error("VIDEO_CARD::SetRenderState, Invalid render state %u", state);
  // A repeated value costs no device call; a cached STATE_UNKNOWN never matches a real value, so
  // the first set after a reset always goes through.
  if (cache_.render[state] == value) return;
  cache_.render[state] = value;
  D3D_CHECK(device->SetRenderState(D3DRENDERSTATETYPE(state), value));
}

void DEVICE_STATE_CACHE::SetTextureStageState(IDirect3DDevice8* device, uint32_t stage, uint32_t type, uint32_t value) {
  CheckStage("VIDEO_CARD::SetTextureStageState", stage, type);
  if (cache_.stage[stage][type] == value) return;
  cache_.stage[stage][type] = value;
  D3D_CHECK(device->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), value));
}

void DEVICE_STATE_CACHE::ReadStates(DEVICE_STATES* frame, IDirect3DDevice8* device) {
  for (int state = 0; state < RENDER_STATE_COUNT; ++state) {
    if (!IsDeviceRenderState(state)) {
      frame->render[state] = STATE_UNKNOWN;
      continue;
    }
    // Only the ranges IsDeviceRenderState accepts are read from the device; the gaps are marked
    // unknown so that ApplyStates skips them.
    DWORD value = 0;
    D3D_CHECK(device->GetRenderState(D3DRENDERSTATETYPE(state), &value));
    frame->render[state] = value;
  }
  for (int stage = 0; stage < STAGE_COUNT; ++stage) {
    for (int type = 0; type < STAGE_STATE_COUNT; ++type) {
      DWORD value = 0;
      D3D_CHECK(device->GetTextureStageState(DWORD(stage), D3DTEXTURESTAGESTATETYPE(type), &value));
      frame->stage[stage][type] = value;
    }
  }
}

void DEVICE_STATE_CACHE::ApplyStates(const DEVICE_STATES& frame, IDirect3DDevice8* device) {
  for (int state = 0; state < RENDER_STATE_COUNT; ++state) {
    uint32_t value = frame.render[state];
    // Three skips: a state the device does not have, a value the frame does not know, and a value
    // the device already holds; for example, a saved 1 against a cached 0 is sent and then cached.
    if (!IsDeviceRenderState(state) || value == STATE_UNKNOWN || value == cache_.render[state]) continue;
    D3D_CHECK(device->SetRenderState(D3DRENDERSTATETYPE(state), value));
    cache_.render[state] = value;
  }
  for (int stage = 0; stage < STAGE_COUNT; ++stage) {
    for (int type = 0; type < STAGE_STATE_COUNT; ++type) {
      uint32_t value = frame.stage[stage][type];
      if (value == STATE_UNKNOWN || value == cache_.stage[stage][type]) continue;
      D3D_CHECK(device->SetTextureStageState(DWORD(stage), D3DTEXTURESTAGESTATETYPE(type), value));
      cache_.stage[stage][type] = value;
    }
  }
}

// Saves the cache, not a fresh read of the device, so states set straight on the device are saved
// only as the cache last saw them.
void DEVICE_STATE_CACHE::PushStates() { stack_.Push(cache_); }

void DEVICE_STATE_CACHE::PopStates(IDirect3DDevice8* device) {
  // A copy: applying must not read a frame a later push could overwrite.
  DEVICE_STATES frame = stack_.Pop();
  // Sends only the differences between the popped frame and the current cache, so states that were
  // changed and then put back cost no device call.
  ApplyStates(frame, device);
}

void DEVICE_STATE_CACHE::ForgetTextureStageState(uint32_t stage, uint32_t type) {
  CheckStage("VIDEO_CARD::ForgetTextureStageState", stage, type);
  // Only the cache changes; the device keeps whatever value was set straight on it.
  cache_.stage[stage][type] = STATE_UNKNOWN;
}
