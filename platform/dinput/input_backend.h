#pragma once
// Where the DirectInput stand-in gets its devices and their raw states. The
// device logic (data formats, acquisition, foreground rules, axis ranges)
// lives in the stand-in itself; a backend only lists devices and reads them.
#include <cstdint>

#include "platform/dinput/dinput8.h"

namespace platform::dinput {

constexpr int kMaxInputObjects = 64;

struct InputDeviceDescription {
  DIDEVICEINSTANCE instance;
  DIDEVCAPS caps;
  int32_t object_count;
  DIDEVICEOBJECTINSTANCE objects[kMaxInputObjects];
};

// A joystick as read: axes x, y, z, rx, ry, rz, slider 0, slider 1 from
// -32768 to 32767; hats in hundredths of a degree or kPovCentred; buttons
// 0 or 0x80.
struct JoystickReading {
  int32_t axes[8];
  DWORD povs[4];
  BYTE buttons[32];
};

class InputBackend {
 public:
  virtual ~InputBackend() = default;
  virtual int32_t DeviceCount() = 0;
  virtual void Describe(int32_t index, InputDeviceDescription* description) = 0;
  // Each read gives false when the device is gone. Keys are DirectInput key
  // codes with the high bit set when down; mouse axes are the movement
  // since the last read.
  virtual bool ReadKeyboard(int32_t index, BYTE keys[256]) = 0;
  virtual bool ReadMouse(int32_t index, DIMOUSESTATE* state) = 0;
  virtual bool ReadJoystick(int32_t index, JoystickReading* state) = 0;
};

// The backend the next DirectInput8Create uses: the given one (tests; not
// owned) or, when null, SDL's.
void SetInputBackend(InputBackend* backend);

// The SDL2 backend, made while a DirectInput interface exists.
InputBackend* CreateSdlInputBackend();

// The hundredths of a degree of an SDL hat position (bits up 1, right 2,
// down 4, left 8).
DWORD PovFromHat(uint8_t hat);

}  // namespace platform::dinput
