#pragma once
// The keyboard's key codes (DIK_ESCAPE, DIK_LEFT, ...), as the input map
// reads keys and the save file stores key bindings.
#include "platform/dinput/key_codes.h"
