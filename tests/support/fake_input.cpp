/*
 * Fakes DirectInput devices for tests. Each Add call appends a zeroed Device to a deque, fills in
 * its instance and caps descriptions, and returns its index. The Read calls then copy out whatever
 * key, mouse or joystick state the test has written into that device. Constructing the backend
 * registers it with platform::dinput, and destroying it clears that registration. Because the
 * devices live in a deque, references from device() stay valid as more devices are added.
 */
#include "tests/support/fake_input.h"

#include <cstdio>
#include <cstring>

namespace {

void AddObject(platform::dinput::InputDeviceDescription& description, DWORD offset, DWORD type) {
  // Appends at object_count and then advances it, so the caller must keep the total within the
  // size of description.objects.
  DIDEVICEOBJECTINSTANCE& object = description.objects[description.object_count++];
  object.dwSize = sizeof(object);
  object.dwOfs = offset;
  object.dwType = type;
}

}  // namespace

FakeInputBackend::FakeInputBackend() { platform::dinput::SetInputBackend(this); }
FakeInputBackend::~FakeInputBackend() { platform::dinput::SetInputBackend(nullptr); }

FakeInputBackend::Device& FakeInputBackend::Add(DWORD type, const char* name) {
  devices_.emplace_back();
  Device& device = devices_.back();
  // Zeroing the whole Device makes the keys, mouse state, joystick state and any caps field not
  // set below start at zero.
  std::memset(&device, 0, sizeof(device));
  device.attached = true;
  DIDEVICEINSTANCE& instance = device.description.instance;
  instance.dwSize = sizeof(instance);
  // Data1 is taken from the count after the append, so each device gets a different instance GUID:
  // the third device gets 0xFA000003.
  instance.guidInstance.Data1 = 0xFA000000u + static_cast<uint32_t>(devices_.size());
  instance.guidInstance.Data4[7] = 0x5A;
  // The product GUID depends only on the type, so devices of the same type share it.
  instance.guidProduct.Data1 = 0xB0000000u + type;
  instance.dwDevType = type;
  // The instance name adds the position to the product name, for example "Fake pad 3" for the
  // third device.
  std::snprintf(instance.tszInstanceName, sizeof(instance.tszInstanceName), "%s %zu", name, devices_.size());
  std::snprintf(instance.tszProductName, sizeof(instance.tszProductName), "%s", name);
  device.description.caps.dwSize = sizeof(DIDEVCAPS);
  device.description.caps.dwFlags = DIDC_ATTACHED;
  device.description.caps.dwDevType = type;
  // POVs start at kPovCentred rather than at the zero the memset left.
  for (DWORD& pov : device.joystick.povs) pov = kPovCentred;
  return device;
}

int32_t FakeInputBackend::AddKeyboard() {
  // A keyboard gets a button count but no object list.
  Add(DI8DEVTYPE_KEYBOARD, "Fake keyboard").description.caps.dwButtons = 128;
  // Add has just appended this device, so its index is the count minus one.
  return DeviceCount() - 1;
}

int32_t FakeInputBackend::AddMouse() {
  Device& mouse = Add(DI8DEVTYPE_MOUSE, "Fake mouse");
  mouse.description.caps.dwAxes = 3;
  mouse.description.caps.dwButtons = 4;
  // The three relative axes sit at offsets 0, 4 and 8, and the buttons at DIMOFS_BUTTON0 plus
  // their number.
  for (DWORD axis = 0; axis < 3; ++axis) AddObject(mouse.description, 4 * axis, DIDFT_RELAXIS);
  for (DWORD button = 0; button < 4; ++button) AddObject(mouse.description, DIMOFS_BUTTON0 + button, DIDFT_PSHBUTTON);
  return DeviceCount() - 1;
}

int32_t FakeInputBackend::AddJoystick(DWORD axes, DWORD buttons, DWORD povs, DWORD type) {
  Device& pad = Add(type, "Fake pad");
  DIDEVCAPS& caps = pad.description.caps;
  caps.dwFlags |= DIDC_POLLEDDEVICE;
  caps.dwAxes = axes;
  caps.dwButtons = buttons;
  caps.dwPOVs = povs;
  // Listed out of offset order, as a driver may list them.
  for (DWORD button = 0; button < buttons; ++button) AddObject(pad.description, DIJOFS_BUTTON0 + button, DIDFT_PSHBUTTON);
  // POV n sits at DIJOFS_POV0 + 4n, and axis n below it at DIJOFS_X + 4n.
  for (DWORD pov = 0; pov < povs; ++pov) AddObject(pad.description, DIJOFS_POV0 + 4 * pov, DIDFT_POV);
  for (DWORD axis = 0; axis < axes; ++axis) AddObject(pad.description, DIJOFS_X + 4 * axis, DIDFT_ABSAXIS);
  return DeviceCount() - 1;
}

void FakeInputBackend::Describe(int32_t index, platform::dinput::InputDeviceDescription* description) {
  *description = device(index).description;
}

bool FakeInputBackend::ReadKeyboard(int32_t index, BYTE keys[256]) {
  // When a test clears attached, the read reports failure and leaves the output untouched.
  if (!device(index).attached) return false;
  std::memcpy(keys, device(index).keys, 256);
  return true;
}

bool FakeInputBackend::ReadMouse(int32_t index, DIMOUSESTATE* state) {
  if (!device(index).attached) return false;
  *state = device(index).mouse;
  return true;
}

bool FakeInputBackend::ReadJoystick(int32_t index, platform::dinput::JoystickReading* state) {
  if (!device(index).attached) return false;
  *state = device(index).joystick;
  return true;
}
