#pragma once
// The input map: numbered game actions (the game names them) bound, on each
// bound device, to one input of that device (an input type and index of
// CONTROLLER::GetValue).
// Updated once per frame; an action is down when its value is above 0.5.
// Beside the bindings it keeps a raw snapshot of every key, half-axis and
// button of each bound device, from which the redefine menu takes the next
// input the player touches.
#include <cstdint>

#include "corvane/foundation/cvstl.h"

class CONTROLLER;

class CONTROLLER_ACTION {
 public:
  enum : uint32_t { STATE_UP = 0, STATE_CONSUMED = 0x01, STATE_WAIT_FOR_RELEASE = 2, STATE_DOWN = 0x80 };

  // Reads the binding from the device; a device that is missing or not
  // valid leaves the last value.
  void Update(CONTROLLER* device);

  float value = 0.0f;
  // 0 up, 0x80 down, 0x81 down and consumed, 2 waiting for release.
  uint32_t state = STATE_UP;
  int32_t input_type = 0;  // 0 unbound
  int32_t input_index = -1;
  uint32_t release_tick = 0;  // tick count of the last frame it was up
};

class CONTROLLER_INPUT {
 public:
  CONTROLLER* device = nullptr;  // not owned
  ARRAY<CONTROLLER_ACTION> actions;
};

class CONTROLLER_INPUT_GROUP_STATE {
 public:
  static constexpr int32_t kKeys = 256;
  static constexpr int32_t kHalfAxes = 12;
  static constexpr int32_t kButtons = 32;
  static constexpr int32_t kFirstHalfAxis = kKeys;
  static constexpr int32_t kFirstButton = kKeys + kHalfAxes;
  static constexpr int32_t kValues = kKeys + kHalfAxes + kButtons;
  static constexpr int32_t kWarmUpFrames = 2;

  CONTROLLER_INPUT_GROUP_STATE() { Clear(); }
  void Clear();
  void Update(CONTROLLER_INPUT* input);

  int32_t frame_counter;
  float values[kValues];
  uint32_t changed[kValues];

 private:
  void Take(int32_t slot, float value);
};

class CONTROLLER_MAP {
 public:
  CONTROLLER_MAP() = default;
  ~CONTROLLER_MAP();
  CONTROLLER_MAP(const CONTROLLER_MAP&) = delete;
  CONTROLLER_MAP& operator=(const CONTROLLER_MAP&) = delete;

  void Update();
  // The action index must exist on every input.
  bool IsDown(int32_t action);
  bool IsUp(int32_t action);
  // True once per press, for the first asker; consumes the press on every input.
  bool Triggered(int32_t action);
  // Whatever is held now is ignored until released; the snapshots warm up again.
  void Flush();
  // The first raw input that changed since the warm-up and reads non-zero:
  // keyboards' keys, then joysticks' half-axes and buttons, inputs in order.
  bool GetChangedInput(int32_t* input, int32_t* type, int32_t* index);

  ARRAY<CONTROLLER_INPUT> inputs;
  ARRAY<CONTROLLER_INPUT_GROUP_STATE> snapshots;  // snapshot i belongs to input i
};
