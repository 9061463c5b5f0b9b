#pragma once
// The game's actions: the numbers of the input map's actions (the engine's
// CONTROLLER_MAP knows them only by number).
#include <cstdint>

// The game actions, the numbers both titles build their input map with and
// keep their bindings under: 0 to 3 are bound to the joystick's first
// half-axes and read by nothing.
enum GAME_ACTION : int32_t {
  ACTION_STICK_0 = 0,
  ACTION_STICK_1 = 1,
  ACTION_STICK_2 = 2,
  ACTION_STICK_3 = 3,
  ACTION_LEFT = 4,
  ACTION_RIGHT = 5,
  ACTION_UP = 6,
  ACTION_DOWN = 7,
  ACTION_SELECT = 8,
  ACTION_BACK = 9,
  ACTION_PAUSE = 10,
  ACTION_ACCELERATE = 11,
  ACTION_DECELERATE = 12,
  ACTION_JUMP = 13,
  GAME_ACTION_COUNT = 14,
};
