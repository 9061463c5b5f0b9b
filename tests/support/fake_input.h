#pragma once
// Input devices for tests: a DirectInput backend whose devices and states
// the test sets. While an object lives, new DirectInput interfaces use it.
#include <cstdint>
#include <cstddef>
#include <deque>

#include "platform/dinput/input_backend.h"

class FakeInputBackend : public platform::dinput::InputBackend {
 public:
  struct Device {
    platform::dinput::InputDeviceDescription description;
    BYTE keys[256];
    DIMOUSESTATE mouse;
    platform::dinput::JoystickReading joystick;
    bool attached;
  };

  FakeInputBackend();
  ~FakeInputBackend() override;

  // Each returns the device's index.
  int32_t AddKeyboard();
  int32_t AddMouse();
  int32_t AddJoystick(DWORD axes, DWORD buttons, DWORD povs, DWORD type = DI8DEVTYPE_GAMEPAD);
  Device& device(int32_t index) { return devices_[static_cast<size_t>(index)]; }

  int32_t DeviceCount() override { return static_cast<int32_t>(devices_.size()); }
  void Describe(int32_t index, platform::dinput::InputDeviceDescription* description) override;
  bool ReadKeyboard(int32_t index, BYTE keys[256]) override;
  bool ReadMouse(int32_t index, DIMOUSESTATE* state) override;
  bool ReadJoystick(int32_t index, platform::dinput::JoystickReading* state) override;

 private:
  Device& Add(DWORD type, const char* name);
  std::deque<Device> devices_;
};
