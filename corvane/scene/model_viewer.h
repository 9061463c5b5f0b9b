#pragma once
// The engine's model viewer: a list of model banks, an instance to show one
// of them and a timer, with an on/off switch. Nothing in either game
// switches it on; it is built at start and destroyed at exit.
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/timer.h"
#include "corvane/foundation/vector.h"
#include "corvane/scene/instance.h"

// One entry of the viewer's list: two lists of integers.
class MODEL_BANK {
 public:
  STRUCT_ARRAY<int> first;
  STRUCT_ARRAY<int> second;

  MODEL_BANK() = default;
  MODEL_BANK(const MODEL_BANK&) = delete;
  MODEL_BANK& operator=(const MODEL_BANK&) = delete;
  ~MODEL_BANK() {
    second.Reset();
    first.Reset();
  }
};

class MODEL_VIEWER {
 public:
  uint8_t on = 0;
  ARRAY<MODEL_BANK> banks;  // owns its entries
  int32_t current = 0;
  TIMER timer;
  INSTANCE instance;
  VECTOR4 view_offset{-0.5f, -0.5f, 2.0f, 1.0f};
  VECTOR4 view_target{0.0f, 0.0f, 0.0f, 1.0f};

  MODEL_VIEWER() { banks.SetName("MODEL_VIEWER::ModelBank"); }
  MODEL_VIEWER(const MODEL_VIEWER&) = delete;
  MODEL_VIEWER& operator=(const MODEL_VIEWER&) = delete;
};

extern MODEL_VIEWER ModelViewer;
