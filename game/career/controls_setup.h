#pragma once
// Builds the input map from the save image's bindings: input 0 the keyboard,
// input 1 the first joystick or gamepad when there is one, each with the
// fourteen game actions.
#include <cstdint>

class CONTROLLER_MAP;

void CONTROLS_SETUP(CONTROLLER_MAP& map);

// The names of the keyboard's scan codes; codes without a name give "".
const char* KeyName(int32_t scan_code);
