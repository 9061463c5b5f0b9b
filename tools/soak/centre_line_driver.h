#pragma once
// The scripted rider of the soak runs and the whole-race tests: accelerate
// held, steering toward the centre line 15 units ahead of the player.
#include <algorithm>
#include <cmath>

#include "corvane/foundation/matrix.h"
#include "game/race/game_logic.h"

struct DRIVER_KEYS {
  int accelerate, left, right;  // keyboard scan codes
};

inline void SteerTowardCentreLine(const GameLogic& logic, unsigned char* keys, const DRIVER_KEYS& codes) {
  keys[codes.accelerate] = 0x80;
  keys[codes.left] = keys[codes.right] = 0;
  const float length = logic.TrackLength();
  if (length <= 0.0f) return;
  TRACK_INFO ahead;
  logic.QueryTrack(std::min(logic.track_parameter + 15.0f / length, 1.0f), ahead);
  MATRIX turn;
  turn.Rotation(0.0f, logic.player_yaw, 0.0f);
  const VECTOR4 forward = turn.TransformPoint(VECTOR3(1.0f, 0.0f, 0.0f));
  const float tx = ahead.centre.x - logic.player_position.x;
  const float tz = ahead.centre.z - logic.player_position.z;
  // The turn from the heading to the target, about y.
  const float turn_needed = std::atan2(forward.z * tx - forward.x * tz, forward.x * tx + forward.z * tz);
  // The right key turns the heading toward a positive turn.
  if (turn_needed > 0.05f) keys[codes.right] = 0x80;
  if (turn_needed < -0.05f) keys[codes.left] = 0x80;
}
