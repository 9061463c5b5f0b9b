#pragma once
// Scripted riders for probing a course: no input at all, accelerate held
// along the centre line, or a good line (accelerate held, steering for the
// racing line ahead, the next token of a token dash, the inner side of the
// next slalom gate).
#include "game/race/game_logic.h"
#include "tools/soak/centre_line_driver.h"

enum class PROBE_DRIVER { kNone, kCentre, kGood };

// Sets the accelerate and steering keys for this frame.
void DriveProbe(PROBE_DRIVER driver, const GameLogic& logic, unsigned char* keys, const DRIVER_KEYS& codes);
