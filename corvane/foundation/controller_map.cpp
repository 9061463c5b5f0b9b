/*
 * Turns raw device readings into per-action states once per frame. Update walks the inputs in
 * order, refreshing input i's snapshot when one exists and then each action from that input's
 * device. IsDown, IsUp and Triggered then combine an action's state across all inputs. Flush makes
 * held inputs wait for release and restarts the snapshots' warm-up, which GetChangedInput depends
 * on.
 */
#include "corvane/foundation/controller_map.h"

#include <cstring>

#include "corvane/foundation/controller.h"
#include "platform/win32/clock.h"

namespace {

// Strictly above: a value of exactly 0.5 reads as up.
constexpr float kDownThreshold = 0.5f;

float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

}  // namespace

// ---- One action on one device

void CONTROLLER_ACTION::Update(CONTROLLER* device) {
  if (device && device->valid && device->device) value = Clamp01(device->GetValue(input_type, input_index));
  const bool down = value > kDownThreshold;
  // After Flush, a held input reads up until one frame finds it released; release_tick is not
  // refreshed on these frames.
  if (state == STATE_WAIT_FOR_RELEASE) {
    if (!down) state = STATE_UP;
    return;
  }
  // From up this gives 0x80, while 0x81 stays 0x81 rather than being reset to plain down.
  if (down && state != STATE_DOWN) {
    state |= STATE_DOWN;  // keeps a consumed press consumed
  } else {
    // Releasing clears the consumed bit, so the next press can trigger again.
    state = down ? STATE_DOWN : STATE_UP;
  }
  if (!down) release_tick = GetTickCount();
}

// ---- Raw snapshot of one device

void CONTROLLER_INPUT_GROUP_STATE::Clear() {
  frame_counter = 0;
  std::memset(values, 0, sizeof(values));
  std::memset(changed, 0, sizeof(changed));
}

void CONTROLLER_INPUT_GROUP_STATE::Take(int32_t slot, float value) {
  // The first two frames after Clear only record a baseline, so whatever is held then is not a
  // change. Afterwards a changed flag is set on any difference, and only Clear resets it.
  if (frame_counter < kWarmUpFrames) {
    values[slot] = value;
    changed[slot] = 0;
  } else if (values[slot] != value) {
    values[slot] = value;
    changed[slot] = 1;
  }
}

void CONTROLLER_INPUT_GROUP_STATE::Update(CONTROLLER_INPUT* input) {
  CONTROLLER* device = input->device;
  // A mouse or a missing device samples nothing but still advances the warm-up.
  if (device && device->kind == CONTROLLER::KEYBOARD) {
    for (int32_t key = 0; key < kKeys; ++key) Take(key, device->GetValue(CONTROLLER::INPUT_KEY, key));
  } else if (device && device->kind == CONTROLLER::JOYSTICK) {
    for (int32_t axis = 0; axis < kHalfAxes; ++axis) {
      Take(kFirstHalfAxis + axis, device->GetValue(CONTROLLER::INPUT_HALF_AXIS, axis));
    }
    for (int32_t button = 0; button < kButtons; ++button) {
      Take(kFirstButton + button, device->GetValue(CONTROLLER::INPUT_BUTTON, button));
    }
  }
  if (frame_counter < kWarmUpFrames) ++frame_counter;
}

// ---- The map

CONTROLLER_MAP::~CONTROLLER_MAP() {
  snapshots.Reset();
  inputs.Reset();
}

void CONTROLLER_MAP::Update() {
  for (int32_t i = 0; i < inputs.Count(); ++i) {
    CONTROLLER_INPUT* input = inputs[i];
    if (i < snapshots.Count()) snapshots[i]->Update(input);
    for (int32_t a = 0; a < input->actions.Count(); ++a) input->actions[a]->Update(input->device);
  }
}

bool CONTROLLER_MAP::IsDown(int32_t action) {
  bool down = false;
  for (int32_t i = 0; i < inputs.Count(); ++i) {
    down |= (inputs[i]->actions[action]->state & CONTROLLER_ACTION::STATE_DOWN) != 0;
  }
  return down;
}

// Up on any input, so with one device held and another released, IsDown and IsUp are both true.
bool CONTROLLER_MAP::IsUp(int32_t action) {
  bool up = false;
  for (int32_t i = 0; i < inputs.Count(); ++i) {
    up |= (inputs[i]->actions[action]->state & CONTROLLER_ACTION::STATE_DOWN) == 0;
  }
  return up;
}

bool CONTROLLER_MAP::Triggered(int32_t action) {
  bool triggered = false;
  for (int32_t i = 0; i < inputs.Count(); ++i) {
    uint32_t& state = inputs[i]->actions[action]->state;
    const uint32_t low = state & 0xFF;
    if (!(low & CONTROLLER_ACTION::STATE_DOWN)) continue;
    // All held inputs are marked in the same call, so two inputs pressed together trigger once.
    if (!(low & CONTROLLER_ACTION::STATE_CONSUMED)) triggered = true;
    state |= CONTROLLER_ACTION::STATE_CONSUMED;
  }
  return triggered;
}

void CONTROLLER_MAP::Flush() {
  for (int32_t i = 0; i < snapshots.Count(); ++i) snapshots[i]->Clear();
  for (int32_t i = 0; i < inputs.Count(); ++i) {
    for (int32_t a = 0; a < inputs[i]->actions.Count(); ++a) {
      inputs[i]->actions[a]->state = CONTROLLER_ACTION::STATE_WAIT_FOR_RELEASE;
    }
  }
}

bool CONTROLLER_MAP::GetChangedInput(int32_t* input, int32_t* type, int32_t* index) {
  using SNAPSHOT = CONTROLLER_INPUT_GROUP_STATE;
  const auto report = [&](int32_t i, int32_t t, int32_t n) {
    *input = i;
    *type = t;
    *index = n;
    return true;
  };
  for (int32_t i = 0; i < inputs.Count() && i < snapshots.Count(); ++i) {
    CONTROLLER* device = inputs[i]->device;
    const SNAPSHOT& snapshot = *snapshots[i];
    if (!device) continue;
    if (device->kind == CONTROLLER::KEYBOARD) {
      for (int32_t key = 0; key < SNAPSHOT::kKeys; ++key) {
        // Changed flags stay set, so a held key that moved is reported on every call until Flush.
        // A key pressed and let go reads 0 and is skipped.
        if (snapshot.changed[key] && device->GetValue(CONTROLLER::INPUT_KEY, key) != 0.0f) {
          return report(i, CONTROLLER::INPUT_KEY, key);
        }
      }
    } else if (device->kind == CONTROLLER::JOYSTICK) {
      for (int32_t axis = 0; axis < SNAPSHOT::kHalfAxes; ++axis) {
        if (snapshot.changed[SNAPSHOT::kFirstHalfAxis + axis] &&
            device->GetValue(CONTROLLER::INPUT_HALF_AXIS, axis) != 0.0f) {
          return report(i, CONTROLLER::INPUT_HALF_AXIS, axis);
        }
      }
      for (int32_t button = 0; button < SNAPSHOT::kButtons; ++button) {
        if (snapshot.changed[SNAPSHOT::kFirstButton + button] &&
            device->GetValue(CONTROLLER::INPUT_BUTTON, button) != 0.0f) {
          return report(i, CONTROLLER::INPUT_BUTTON, button);
        }
      }
    }
  }
  return false;
}
