#pragma once
// Scripted riders for probing a course: no input at all, accelerate held
// along the centre line, or a good line (accelerate held, steering for the
// racing line ahead, the next token of a token dash, the inner side of the
// next slalom gate).
#include "game/race/game_logic.h"
#include "tools/soak/centre_line_driver.h"

#include <vector>

enum class PROBE_DRIVER { kNone, kCentre, kGood };

// A jump ramp: the stretch of track it covers (parameters) and its edges
// across the track (units left of the centre line).
struct RAMP_SPAN {
  float first, last, low, high;
};

// What a driver learns about a level on its way down: a fresh one for each
// race, so that a race depends on its own level alone (never on the level
// raced before it, nor on where the level happens to lie in memory).
struct PROBE_DRIVER_MEMORY {
  bool ramps_found = false;
  std::vector<RAMP_SPAN> ramps;
};

// Sets the accelerate and steering keys for this frame.
void DriveProbe(PROBE_DRIVER driver, const GameLogic& logic, PROBE_DRIVER_MEMORY& memory, unsigned char* keys,
                const DRIVER_KEYS& codes);
