/*
 * Turns forward speed into a steering limit; Update does nothing.
 */
#include "game/player.h"

float PLAYER::MaxSteerAngle(float forward_speed) {
  const float speed = forward_speed < 0.0f ? 0.0f : forward_speed > 15.0f ? 15.0f : forward_speed;
  // Speed clamps to 0..15: 0 gives 0.314, 7.5 gives 0.785.
  return speed / 15.0f * 0.942477822f + 0.314159274f;
}

void PLAYER::Update(float /*dt*/) {}
