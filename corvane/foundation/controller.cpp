/*
 * Enumerates attached DirectInput devices into the global Controllers list, wraps each one as a
 * keyboard, mouse or joystick, and turns their state into float input values. InitAll creates the
 * DirectInput object, and the enumeration callback builds one controller per supported device;
 * each constructor creates its device and collects its objects. InitAll then drops entries that
 * failed, sorts the list, and has each Init reopen its device with a data format and acquire it.
 * UpdateAll polls and reads every device, and GetValue maps keys, half axes, buttons and POV
 * directions to values. CurrentKeyboard and CurrentMouse are set by Init and cleared by Release,
 * and key queries from any controller go through CurrentKeyboard.
 */
#include "corvane/foundation/controller.h"

#include <cstdio>
#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/window.h"

ARRAY<CONTROLLER> Controllers;
CONTROLLER_KEYBOARD* CurrentKeyboard = nullptr;
CONTROLLER_MOUSE* CurrentMouse = nullptr;

namespace {

IDirectInput8* g_direct_input = nullptr;

constexpr int32_t kKeyCount = 256;
constexpr int32_t kMouseHalfAxes = 6;
constexpr int32_t kMouseButtons = 4;
constexpr int32_t kJoystickHalfAxes = 12;
constexpr int32_t kJoystickButtons = 32;
constexpr int32_t kJoystickPovs = 4;
// Mouse deltas are scaled by sensitivity over 256, so with sensitivity 1 a delta of 512 reads as
// 2.
constexpr float kMouseScale = 1.0f / 256.0f;
constexpr LONG kAxisCentre = 32768;
// Axes report 0 to 0x10000 with the centre at 32768, so each half of an axis spans 32768 units.
constexpr LONG kAxisRangeMax = 0x10000;

[[noreturn]] void FatalDirectInputError() { Error("Fatal DirectInput Error\n"); }

// Any failed result is fatal after its code is printed, so callers never get a DirectInput failure
// back.
void Check(HRESULT result) {
  if (FAILED(result)) {
    DebugPrint("DirectInput result 0x%08x\n", static_cast<unsigned>(result));
    FatalDirectInputError();
  }
}

// Lost or unacquired input is the recoverable case, and the readers re-acquire on it instead of
// treating it as a failure.
bool InputLost(HRESULT result) { return result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED; }

bool IsAxisType(DWORD type) { return type == 1 || type == 2 || type == 3; }
bool IsButtonType(DWORD type) { return type == 4 || type == 8 || type == 12; }
bool IsPovType(DWORD type) { return type == 16 || type == 64 || type == 128; }

float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

}  // namespace

// ---- Device objects

HRESULT CONTROLLER_OBJECT::SetUp(IDirectInputDevice8*) { return DI_OK; }

// Runs from OpenDevice after the data format is set, because the range is addressed by the
// object's offset within that format.
HRESULT CONTROLLER_AXIS::SetUp(IDirectInputDevice8* device) {
  DIPROPRANGE range{};
  range.diph.dwSize = sizeof(DIPROPRANGE);
  range.diph.dwHeaderSize = sizeof(DIPROPHEADER);
  range.diph.dwObj = object.dwOfs;
  range.diph.dwHow = DIPH_BYOFFSET;
  range.lMin = 0;
  range.lMax = kAxisRangeMax;
  return device->SetProperty(DIPROP_RANGE, &range.diph);
}

uint32_t SortKey(const CONTROLLER_OBJECT& object) { return object.object.dwOfs; }
int32_t SortKey(const CONTROLLER& controller) { return controller.priority; }

// ---- The device list

void CONTROLLER::InitAll() {
  ReleaseAll();
  Check(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &g_direct_input, nullptr));
  Check(g_direct_input->EnumDevices(DI8DEVCLASS_ALL, &CONTROLLER::EnumDevicesCallback, nullptr, DIEDFL_ATTACHEDONLY));
  // Walks backwards so that a removal does not skip the next entry, and drops devices whose
  // creation failed in the constructor.
  for (int32_t i = Controllers.Count() - 1; i >= 0; --i) {
    if (!Controllers[i]->valid || !Controllers[i]->device) Controllers.RemoveAt(static_cast<uint32_t>(i));
  }
  Controllers.Sort(false);
  // Init runs after sorting, so when two keyboards or two mice exist, the last one initialised
  // becomes CurrentKeyboard or CurrentMouse.
  for (int32_t i = 0; i < Controllers.Count(); ++i) Controllers[i]->Init();
}

void CONTROLLER::ReleaseAll() {
  for (int32_t i = 0; i < Controllers.Count(); ++i) Controllers[i]->Release();
  Controllers.Reset();
  if (g_direct_input) {
    g_direct_input->Release();
    g_direct_input = nullptr;
  }
}

void CONTROLLER::UpdateAll() {
  for (int32_t i = 0; i < Controllers.Count(); ++i) Controllers[i]->Update();
}

BOOL CONTROLLER::EnumDevicesCallback(const DIDEVICEINSTANCE* instance, void*) {
  CONTROLLER* controller = nullptr;
  // Only the low byte of the type selects the class; any other device is skipped, and enumeration
  // always continues.
  switch (instance->dwDevType & 0xFF) {
    case DI8DEVTYPE_MOUSE:
      controller = TRACKED_NEW("CONTROLLER::EnumDevicesCallback") CONTROLLER_MOUSE(*instance);
      break;
    case DI8DEVTYPE_KEYBOARD:
      controller = TRACKED_NEW("CONTROLLER::EnumDevicesCallback") CONTROLLER_KEYBOARD(*instance);
      break;
    case DI8DEVTYPE_JOYSTICK:
    case DI8DEVTYPE_GAMEPAD:
      controller = TRACKED_NEW("CONTROLLER::EnumDevicesCallback") CONTROLLER_JOYSTICK(*instance);
      break;
    default:
      break;
  }
  if (controller) Controllers.AddItem(controller);
  return DIENUM_CONTINUE;
}

// The context is the controller that passed itself to EnumObjects in its constructor.
BOOL CONTROLLER::EnumObjectsCallback(const DIDEVICEOBJECTINSTANCE* object, void* context) {
  static_cast<CONTROLLER*>(context)->AddObject(*object);
  return DIENUM_CONTINUE;
}

void CONTROLLER::AddObject(const DIDEVICEOBJECTINSTANCE& object) {
  // Objects whose type fits none of the three groups are not kept.
  const DWORD type = object.dwType & 0xFF;
  if (IsAxisType(type)) {
    objects.AddItem(TRACKED_NEW("CONTROLLER::AddObject") CONTROLLER_AXIS(object));
  } else if (IsButtonType(type)) {
    objects.AddItem(TRACKED_NEW("CONTROLLER::AddObject") CONTROLLER_BUTTON(object));
  } else if (IsPovType(type)) {
    objects.AddItem(TRACKED_NEW("CONTROLLER::AddObject") CONTROLLER_POV(object));
  }
}

// ---- One device

void CONTROLLER::BuildName() {
  // "instance (product)"; long device names are cut to fit.
  size_t used = 0;
  // Copies at most limit characters, stops at a terminator, and always leaves one byte for the
  // final NUL, so a long name is cut rather than overrun.
  const auto append = [&](const char* text, size_t limit) {
    for (size_t i = 0; i < limit && text[i] && used + 1 < sizeof(name); ++i) name[used++] = text[i];
  };
  append(instance.tszInstanceName, sizeof(instance.tszInstanceName));
  append(" (", 2);
  append(instance.tszProductName, sizeof(instance.tszProductName));
  append(")", 1);
  name[used] = '\0';
}

CONTROLLER::CONTROLLER(const DIDEVICEINSTANCE& device_instance) : instance(device_instance), caps() {
  BuildName();
  const GUID& g = instance.guidInstance;
  std::snprintf(guid_text, sizeof(guid_text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  // Without a DirectInput object, or when creation fails, device stays null and valid is not set
  // here, so InitAll drops this controller.
  if (!g_direct_input || FAILED(g_direct_input->CreateDevice(instance.guidInstance, &device, nullptr))) {
    device = nullptr;
    return;
  }
  valid = 1;
  dead_zone = 0.3f;
  caps.dwSize = sizeof(caps);
  Check(device->GetCapabilities(&caps));
  Check(device->EnumObjects(&CONTROLLER::EnumObjectsCallback, this, DIDFT_ALL));
  objects.Sort(true);
  switch (instance.dwDevType & 0xFF) {
    case DI8DEVTYPE_MOUSE:
      priority = 0;
      break;
    case DI8DEVTYPE_KEYBOARD:
      priority = 10;
      break;
    case DI8DEVTYPE_JOYSTICK:
    case DI8DEVTYPE_GAMEPAD:
      // A joystick with 1 POV, 2 axes and 4 buttons gets 2 × (1 + 8 + 4) + 50 = 76, which is above
      // the mouse's 0 and the keyboard's 10.
      priority = static_cast<int32_t>(2 * (caps.dwPOVs + 4 * caps.dwAxes + caps.dwButtons) + 50);
      break;
    default:
      priority = -1;
      break;
  }
}

CONTROLLER::~CONTROLLER() {
  if (device) device->Release();
  device = nullptr;
}

void CONTROLLER::OpenDevice(const DIDATAFORMAT& format, DWORD cooperative_flags) {
  // The device made by the constructor is released and recreated, so Init can run again after
  // input was lost.
  if (device) {
    device->Release();
    device = nullptr;
  }
  if (!g_direct_input) FatalDirectInputError();
  Check(g_direct_input->CreateDevice(instance.guidInstance, &device, nullptr));
  Check(device->SetDataFormat(&format));
  for (int32_t i = 0; i < objects.Count(); ++i) Check(objects[i]->SetUp(device));
  // The application window is its own top-level ancestor.
  Check(device->SetCooperativeLevel(AppWindowHandle(), cooperative_flags));
}

void CONTROLLER::Update() {
  if (!valid || !device) return;
  // Polled devices only refresh their state when polled, so Poll comes before the read.
  if (caps.dwFlags & DIDC_POLLEDDEVICE) device->Poll();
  Read();
}

float CONTROLLER::GetValue(int32_t type, int32_t index) { return type == INPUT_KEY ? KeyValue(index) : 0.0f; }

float CONTROLLER::KeyValue(int32_t key) {
  // Every controller answers key queries from CurrentKeyboard, and the high bit of a key byte
  // marks the key as held.
  if (!CurrentKeyboard || key < 0 || key >= kKeyCount) return 0.0f;
  return (CurrentKeyboard->keys[key] & 0x80) ? 1.0f : 0.0f;
}

float CONTROLLER::IsKeyDown(int32_t key) { return KeyValue(key); }

bool CONTROLLER::KeyTriggered(int32_t key) {
  // Returns true once per press, because the consumed mark stays until the keyboard's Read sees
  // the key released. CurrentKeyboard is non-null at that point, since KeyValue returned nonzero.
  if (KeyValue(key) == 0.0f || CurrentKeyboard->consumed[key]) return false;
  CurrentKeyboard->consumed[key] = 1;
  return true;
}

// ---- Keyboard

CONTROLLER_KEYBOARD::CONTROLLER_KEYBOARD(const DIDEVICEINSTANCE& instance) : CONTROLLER(instance) { kind = KEYBOARD; }

void CONTROLLER_KEYBOARD::Init() {
  if (!device) return;
  OpenDevice(c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  CurrentKeyboard = this;
  std::memset(keys, 0, sizeof(keys));
  std::memset(consumed, 0, sizeof(consumed));
  device->Acquire();
}

void CONTROLLER_KEYBOARD::Release() {
  if (device) device->Unacquire();
  if (CurrentKeyboard == this) CurrentKeyboard = nullptr;
}

void CONTROLLER_KEYBOARD::Read() {
  const HRESULT result = device->GetDeviceState(sizeof(keys), keys);
  // On lost input every key reads as released, so the loop below also clears every consumed mark.
  if (InputLost(result)) {
    std::memset(keys, 0, sizeof(keys));
    device->Acquire();
  }
  for (int32_t key = 0; key < kKeyCount; ++key) {
    if (!(keys[key] & 0x80)) consumed[key] = 0;
  }
}

float CONTROLLER_KEYBOARD::GetValue(int32_t type, int32_t index) {
  return type == INPUT_KEY ? KeyValue(index) : 0.0f;
}

// ---- Mouse

CONTROLLER_MOUSE::CONTROLLER_MOUSE(const DIDEVICEINSTANCE& instance) : CONTROLLER(instance) { kind = MOUSE; }

void CONTROLLER_MOUSE::Init() {
  if (!device) return;
  OpenDevice(c_dfDIMouse, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  CurrentMouse = this;
  current = DIMOUSESTATE{};
  previous = DIMOUSESTATE{};
  device->Acquire();
}

void CONTROLLER_MOUSE::Release() {
  if (device) device->Unacquire();
  if (CurrentMouse == this) CurrentMouse = nullptr;
}

bool CONTROLLER_MOUSE::CursorInClient(POINT cursor, POINT origin, int32_t width, int32_t height) {
  return cursor.x >= origin.x && cursor.x < origin.x + width && cursor.y >= origin.y && cursor.y < origin.y + height;
}

void CONTROLLER_MOUSE::Read() {
  // previous keeps the last averaged state. Init on lost input zeroes both states, and any other
  // failure leaves current as it was.
  previous = current;
  DIMOUSESTATE fresh{};
  const HRESULT result = device->GetDeviceState(sizeof(fresh), &fresh);
  if (InputLost(result)) {
    Init();
    return;
  }
  if (FAILED(result)) return;

  POINT cursor{};
  GetCursorPos(&cursor);
  cursor_x = static_cast<float>(cursor.x);
  cursor_y = static_cast<float>(cursor.y);

  // Each reading is averaged with the last stored one, smoothing the motion.
  current.lX = (previous.lX + fresh.lX) / 2;
  // The integer halves truncate toward zero: a stored lX of 10 and a fresh 20 give 15, while 0 and
  // -3 give -1.
  current.lY = (previous.lY + fresh.lY) / 2;
  current.lZ = (previous.lZ + fresh.lZ) / 2;

  const APP_DISPLAY_MODE mode = AppDisplayMode();
  // Buttons are copied only in full screen, or when the cursor is inside the client rectangle,
  // taken as the display mode's size at the window's client origin; otherwise the previous buttons
  // stay.
  bool take_buttons = mode.full_screen;
  if (!take_buttons) {
    POINT origin{};
    ClientToScreen(AppWindowHandle(), &origin);
    take_buttons = CursorInClient(cursor, origin, mode.width, mode.height);
  }
  if (take_buttons) std::memcpy(current.rgbButtons, fresh.rgbButtons, sizeof(current.rgbButtons));
}

float CONTROLLER_MOUSE::GetValue(int32_t type, int32_t index) {
  switch (type) {
    case INPUT_KEY:
      return KeyValue(index);
    case INPUT_HALF_AXIS: {
      if (index < 0 || index >= kMouseHalfAxes) return 0.0f;
      const LONG axes[3] = {current.lX, current.lY, current.lZ};
      const float axis = static_cast<float>(axes[index / 2]);
      // Even indices read the negative direction of axis index / 2 and odd indices the positive
      // one; the result is cut off below at 0 but not above.
      const float value = (index % 2 == 0 ? -axis : axis) * sensitivity * kMouseScale;
      return value < 0.0f ? 0.0f : value;
    }
    case INPUT_BUTTON:
      return index >= 0 && index < kMouseButtons ? static_cast<float>(current.rgbButtons[index]) : 0.0f;
    default:
      return 0.0f;
  }
}

// ---- Joystick

CONTROLLER_JOYSTICK::CONTROLLER_JOYSTICK(const DIDEVICEINSTANCE& instance) : CONTROLLER(instance) {
  kind = JOYSTICK;
  ClearState();
}

void CONTROLLER_JOYSTICK::ClearState() {
  state = DIJOYSTATE{};
  // Axes and POVs start centred, so a joystick not yet read reports 0 on every half axis and every
  // POV.
  state.lX = state.lY = state.lZ = kAxisCentre;
  state.lRx = state.lRy = state.lRz = kAxisCentre;
  for (DWORD& pov : state.rgdwPOV) pov = kPovCentred;
}

void CONTROLLER_JOYSTICK::Init() {
  if (!device) return;
  OpenDevice(c_dfDIJoystick, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  ClearState();
  device->Acquire();
}

void CONTROLLER_JOYSTICK::Release() {
  if (device) device->Unacquire();
}

void CONTROLLER_JOYSTICK::Read() {
  DIJOYSTATE fresh{};
  const HRESULT result = device->GetDeviceState(sizeof(fresh), &fresh);
  if (InputLost(result)) {
    // Lost input re-initialises the device, which clears the state and re-acquires it; any other
    // failure keeps the last reading.
    Init();
  } else if (SUCCEEDED(result)) {
    state = fresh;
  }
}

float CONTROLLER_JOYSTICK::GetValue(int32_t type, int32_t index) {
  switch (type) {
    case INPUT_KEY:
      return KeyValue(index);
    case INPUT_HALF_AXIS: {
      if (index < 0 || index >= kJoystickHalfAxes) return 0.0f;
      const LONG axes[6] = {state.lX, state.lY, state.lZ, state.lRx, state.lRy, state.lRz};
      const LONG axis = axes[index / 2];
      const float v = static_cast<float>(index % 2 == 0 ? kAxisCentre - axis : axis - kAxisCentre);
      // The dead zone is removed and the rest rescaled. For negative X at lX = 16384, v / 32768 is
      // 0.5, giving (0.5 - 0.3) / 0.7 ≈ 0.286 with the default dead zone of 0.3.
      return Clamp01((v / 32768.0f - dead_zone) / (1.0f - dead_zone));
    }
    case INPUT_BUTTON:
      return index >= 0 && index < kJoystickButtons ? static_cast<float>(state.rgbButtons[index]) : 0.0f;
    case INPUT_POV: {
      if (index < 0 || index >= 4 * kJoystickPovs) return 0.0f;
      // index / 4 picks the POV and index % 4 picks one direction bit; each reading sets at most
      // one bit.
      const DWORD pov = state.rgdwPOV[index / 4];
      const uint32_t direction = 1u << (index % 4);
      uint32_t bits = 0;
      if (pov == kPovCentred) {
        bits = 0;
      } else if (pov < 9000 || pov > 27000) {
        bits = 1;
      } else if (pov == 9000) {
        bits = 4;
      } else if (pov == 27000) {
        bits = 8;
      } else {
        bits = 2;
      }
      return static_cast<float>(direction & bits);
    }
    default:
      return 0.0f;
  }
}
