/*
 * Provides the DirectInput 8 interfaces on top of an InputBackend. DirectInput8Create takes the
 * backend given to SetInputBackend, or makes SDL's and owns it. DirectInput lists and creates
 * devices by asking the backend to describe each one. InputDevice keeps its data format,
 * cooperative flags, acquisition and joystick axis ranges, and reads the backend in
 * GetDeviceState. Each device holds a reference on its DirectInput, so the backend outlives every
 * device. A device must have SetDataFormat and Acquire called before GetDeviceState.
 */
#include "platform/dinput/dinput8.h"

#include <atomic>
#include <cstring>
#include <new>

#include "platform/dinput/input_backend.h"
#include "platform/win32/activation.h"

// SetDataFormat and GetDeviceState tell these formats apart by address; dwDataSize is the exact
// state size GetDeviceState demands.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 256};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIMOUSESTATE)};
const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIDATAFORMAT), sizeof(DIJOYSTATE)};

namespace platform::dinput {

// Compares the identifiers byte for byte.
bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

namespace {

constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr int kJoystickAxes = 8;
constexpr LONG kDefaultRangeMax = 65535;

// Each DirectInput8Create reads it and leaves it set, so one backend set for tests serves every
// interface made afterwards.
std::atomic<InputBackend*> g_backend_for_next_interface{nullptr};

class DirectInput final : public IDirectInput8 {
 public:
  // owns_backend_ is true only for a backend DirectInput8Create made itself, which the destructor
  // then deletes.
  DirectInput(InputBackend* backend, bool owns_backend) : backend_(backend), owns_backend_(owns_backend) {}

  ULONG AddRef() override { return ++references_; }
  // Testing the value the decrement returned, not a fresh read, means exactly one Release sees
  // zero and deletes.
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8** device, IUnknown* outer) override;
  HRESULT EnumDevices(DWORD device_class, LPDIENUMDEVICESCALLBACK callback, void* context, DWORD flags) override;

  InputBackend* backend() const { return backend_; }

 private:
  // Private, so only Release destroys the object.
  ~DirectInput() override {
    if (owns_backend_) delete backend_;
  }

  std::atomic<ULONG> references_{1};
  InputBackend* backend_;
  bool owns_backend_;
};

class InputDevice final : public IDirectInputDevice8 {
 public:
  InputDevice(DirectInput* owner, int32_t index, const InputDeviceDescription& description)
      : owner_(owner), index_(index), description_(description) {
    // The device keeps its owner, and so the backend, alive until the device's destructor releases
    // it.
    owner_->AddRef();
    // Every axis reads 0..65535 until SetProperty changes its range.
    for (int axis = 0; axis < kJoystickAxes; ++axis) {
      range_min_[axis] = 0;
      range_max_[axis] = kDefaultRangeMax;
    }
  }

  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetCapabilities(DIDEVCAPS* caps) override {
    if (!caps) return E_POINTER;
    *caps = description_.caps;
    return DI_OK;
  }

  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACK callback, void* context, DWORD flags) override {
    if (!callback) return DIERR_INVALIDPARAM;
    for (int32_t i = 0; i < description_.object_count; ++i) {
      const DIDEVICEOBJECTINSTANCE& object = description_.objects[i];
      // Objects are filtered by the low byte of their type: flags DIDFT_ABSAXIS | DIDFT_PSHBUTTON
      // pass absolute axes and push buttons, and DIDFT_ALL passes every object.
      if (flags != DIDFT_ALL && !(object.dwType & flags & 0xFF)) continue;
      if (callback(&object, context) == DIENUM_STOP) break;
    }
    return DI_OK;
  }

  HRESULT SetProperty(DWORD property, const DIPROPHEADER* header) override {
    // Only the range property is taken, and the header must begin a full DIPROPRANGE, so the cast
    // below reads real lMin and lMax fields.
    if (property != DIPROP_RANGE || !header || header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
    const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
    // Empty and reversed ranges are rejected, so the span Scale uses is always positive.
    if (range->lMin >= range->lMax) return DIERR_INVALIDPARAM;
    if (header->dwHow == DIPH_DEVICE) {
      for (int axis = 0; axis < kJoystickAxes; ++axis) SetRange(axis, *range);
      return DI_OK;
    }
    // By offset, dwObj must be one of the 4-byte axis offsets 0..28 of DIJOYSTATE: DIJOFS_RY, 16,
    // selects axis 4.
    if (header->dwHow != DIPH_BYOFFSET || header->dwObj % 4 != 0 || header->dwObj >= 4 * kJoystickAxes) {
      return DIERR_INVALIDPARAM;
    }
    SetRange(static_cast<int>(header->dwObj / 4), *range);
    return DI_OK;
  }

  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    // The format cannot change while acquired, since GetDeviceState reads with the current one.
    if (acquired_) return DIERR_ACQUIRED;
    if (format != &c_dfDIKeyboard && format != &c_dfDIMouse && format != &c_dfDIJoystick) return DIERR_INVALIDPARAM;
    format_ = format;
    return DI_OK;
  }

  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    const DWORD exclusivity = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
    const DWORD ground = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
    // Exactly one flag of each pair must be set.
    if (exclusivity == 0 || exclusivity == (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE)) return DIERR_INVALIDPARAM;
    if (ground == 0 || ground == (DISCL_FOREGROUND | DISCL_BACKGROUND)) return DIERR_INVALIDPARAM;
    cooperative_flags_ = flags;
    return DI_OK;
  }

  HRESULT Acquire() override {
    if (!format_) return DIERR_INVALIDPARAM;
    // Acquire checks the format first, then the foreground rule, and only then whether it is
    // already acquired.
    if (ForegroundOnly() && !IsAppActive()) return DIERR_OTHERAPPHASPRIO;
    if (acquired_) return DI_NOEFFECT;
    acquired_ = true;
    return DI_OK;
  }

  HRESULT Unacquire() override {
    if (!acquired_) return DI_NOEFFECT;
    acquired_ = false;
    return DI_OK;
  }

  HRESULT Poll() override { return acquired_ ? DI_OK : DIERR_NOTACQUIRED; }

  HRESULT GetDeviceState(DWORD size, void* state) override {
    if (!acquired_) return DIERR_NOTACQUIRED;
    // A foreground device loses its input when the application goes to the background.
    if (ForegroundOnly() && !IsAppActive()) return Lose();
    // The caller's size must match the format exactly: 256 bytes for the keyboard.
    if (!state || size != format_->dwDataSize) return DIERR_INVALIDPARAM;
    InputBackend* backend = owner_->backend();
    bool read = false;
    if (format_ == &c_dfDIKeyboard) {
      read = backend->ReadKeyboard(index_, static_cast<BYTE*>(state));
    } else if (format_ == &c_dfDIMouse) {
      read = backend->ReadMouse(index_, static_cast<DIMOUSESTATE*>(state));
    } else {
      read = ReadJoystick(static_cast<DIJOYSTATE*>(state));
    }
    // A failed backend read, a device gone, also drops acquisition.
    return read ? DI_OK : Lose();
  }

 private:
  ~InputDevice() override { owner_->Release(); }

  bool ForegroundOnly() const { return (cooperative_flags_ & DISCL_FOREGROUND) != 0; }

  // After this, GetDeviceState and Poll return DIERR_NOTACQUIRED until Acquire is called again.
  HRESULT Lose() {
    acquired_ = false;
    return DIERR_INPUTLOST;
  }

  void SetRange(int axis, const DIPROPRANGE& range) {
    range_min_[axis] = range.lMin;
    range_max_[axis] = range.lMax;
  }

  // Maps raw -32768..32767 linearly onto min..max, in 64 bits so span * 65535 cannot overflow:
  // with the default 0..65535, raw 0 gives 32768.
  LONG Scale(int axis, int32_t raw) const {
    const int64_t span = static_cast<int64_t>(range_max_[axis]) - range_min_[axis];
    return static_cast<LONG>(range_min_[axis] + (static_cast<int64_t>(raw) + 32768) * span / 65535);
  }

  bool ReadJoystick(DIJOYSTATE* state) {
    JoystickReading reading{};
    if (!owner_->backend()->ReadJoystick(index_, &reading)) return false;
    // This order matches both JoystickReading's axes and the axis index SetProperty derives from
    // an offset.
    LONG* axes[kJoystickAxes] = {&state->lX,  &state->lY,  &state->lZ,           &state->lRx,
                                 &state->lRy, &state->lRz, &state->rglSlider[0], &state->rglSlider[1]};
    for (int axis = 0; axis < kJoystickAxes; ++axis) *axes[axis] = Scale(axis, reading.axes[axis]);
    std::memcpy(state->rgdwPOV, reading.povs, sizeof(state->rgdwPOV));
    std::memcpy(state->rgbButtons, reading.buttons, sizeof(state->rgbButtons));
    return true;
  }

  std::atomic<ULONG> references_{1};
  DirectInput* owner_;
  int32_t index_;
  InputDeviceDescription description_;
  const DIDATAFORMAT* format_ = nullptr;
  // Nonexclusive and background by default, so Acquire ignores the foreground rule until
  // SetCooperativeLevel asks for it.
  DWORD cooperative_flags_ = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
  bool acquired_ = false;
  LONG range_min_[kJoystickAxes];
  LONG range_max_[kJoystickAxes];
};

HRESULT DirectInput::CreateDevice(const GUID& instance, IDirectInputDevice8** device, IUnknown*) {
  if (!device) return E_POINTER;
  *device = nullptr;
  // The description is reused for each device and zeroed before every Describe, so no field
  // carries over from the previous device.
  auto* description = new (std::nothrow) InputDeviceDescription;
  if (!description) return E_OUTOFMEMORY;
  // Stays DIERR_DEVICENOTREG when no device's instance GUID matches.
  HRESULT result = DIERR_DEVICENOTREG;
  for (int32_t i = 0; i < backend_->DeviceCount(); ++i) {
    std::memset(description, 0, sizeof(*description));
    backend_->Describe(i, description);
    if (SameGuid(description->instance.guidInstance, instance)) {
      *device = new (std::nothrow) InputDevice(this, i, *description);
      // The new device gets a copy of the description and the backend index, and takes its own
      // reference on this interface.
      result = *device ? DI_OK : E_OUTOFMEMORY;
      break;
    }
  }
  delete description;
  return result;
}

// POINTER matches only mice, GAMECTRL joysticks and gamepads, and any unknown class matches
// nothing.
bool InClass(DWORD type, DWORD device_class) {
  switch (device_class) {
    case DI8DEVCLASS_ALL:
      return true;
    case DI8DEVCLASS_POINTER:
      return type == DI8DEVTYPE_MOUSE;
    case DI8DEVCLASS_KEYBOARD:
      return type == DI8DEVTYPE_KEYBOARD;
    case DI8DEVCLASS_GAMECTRL:
      return type == DI8DEVTYPE_JOYSTICK || type == DI8DEVTYPE_GAMEPAD;
    default:
      return false;
  }
}

HRESULT DirectInput::EnumDevices(DWORD device_class, LPDIENUMDEVICESCALLBACK callback, void* context, DWORD) {
  if (!callback) return DIERR_INVALIDPARAM;
  auto* description = new (std::nothrow) InputDeviceDescription;
  if (!description) return E_OUTOFMEMORY;
  for (int32_t i = 0; i < backend_->DeviceCount(); ++i) {
    std::memset(description, 0, sizeof(*description));
    backend_->Describe(i, description);
    // The device type is the low byte of dwDevType.
    if (!InClass(description->instance.dwDevType & 0xFF, device_class)) continue;
    if (callback(&description->instance, context) == DIENUM_STOP) break;
  }
  delete description;
  // Stopping early through the callback still gives DI_OK.
  return DI_OK;
}

}  // namespace

// The backend is not owned; it must outlive every interface made with it.
void SetInputBackend(InputBackend* backend) { g_backend_for_next_interface.store(backend); }

}  // namespace platform::dinput

HRESULT DirectInput8Create(HINSTANCE, DWORD version, IDirectInput8** direct_input, IUnknown*) {
  if (!direct_input) return E_POINTER;
  *direct_input = nullptr;
  // Only DIRECTINPUT_VERSION is accepted.
  if (version != DIRECTINPUT_VERSION) return DIERR_INVALIDPARAM;
  platform::dinput::InputBackend* backend = platform::dinput::g_backend_for_next_interface.load();
  // Only a backend made here is owned; one that SetInputBackend gave stays the caller's.
  const bool owned = backend == nullptr;
  if (owned) backend = platform::dinput::CreateSdlInputBackend();
  if (!backend) return DIERR_NOTINITIALIZED;
  *direct_input = new (std::nothrow) platform::dinput::DirectInput(backend, owned);
  if (!*direct_input) {
    // A backend made here is freed when the interface cannot be allocated; one given by
    // SetInputBackend is left alone.
    if (owned) delete backend;
    return E_OUTOFMEMORY;
  }
  return DI_OK;
}
