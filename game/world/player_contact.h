#pragma once
// The values the contact rules, the race logic and the player update share.
// The contact rules set the first group during a physics step; the race logic
// clears it before each frame's sub-steps; the player update reads it and
// sets the second group, which the next step's ground contacts use.
#include <cstdint>

struct PLAYER_CONTACT_STATE {
  // Set by the contact rules.
  uint8_t on_ground = 0;
  uint8_t obstacle_hit = 0;
  int32_t obstacle_kind = 0;
  uint8_t ramp = 0;

  // Set by the player update.
  float yaw = 0.0f;
  uint8_t riding = 0;
  uint8_t finished = 0;
  uint8_t crashed = 0;
  float grip_scale = 1.0f;

  // What the race logic clears before a frame's physics.
  void ClearContactFlags() {
    on_ground = 0;
    obstacle_hit = 0;
    ramp = 0;
  }
};

// Main thread only.
extern PLAYER_CONTACT_STATE PlayerContact;
