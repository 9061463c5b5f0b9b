/*
 * Turns SDL's keyboard, mouse and joystick input into DirectInput-style device descriptions and
 * state reads. Device indexes are fixed: 0 is the keyboard, 1 the mouse, and 2 onward the
 * joysticks opened when the backend is built. Key and wheel events arrive through an SDL event
 * watch and are queued in shared state, which the Read methods drain. Mouse motion, mouse buttons
 * and joystick values are polled from SDL at read time. Describe fills identity, capabilities and
 * object offsets that match what the Read methods write.
 */
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/dinput/input_backend.h"
#include "platform/dinput/key_codes.h"

namespace platform::dinput {

// Maps an SDL hat to a DirectInput point-of-view value in hundredths of a degree clockwise from
// up, so SDL_HAT_RIGHTDOWN gives 13500, which is 135 degrees. Centred, and any combination not
// listed, read as kPovCentred.
DWORD PovFromHat(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP:
      return 0;
    case SDL_HAT_RIGHTUP:
      return 4500;
    case SDL_HAT_RIGHT:
      return 9000;
    case SDL_HAT_RIGHTDOWN:
      return 13500;
    case SDL_HAT_DOWN:
      return 18000;
    case SDL_HAT_LEFTDOWN:
      return 22500;
    case SDL_HAT_LEFT:
      return 27000;
    case SDL_HAT_LEFTUP:
      return 31500;
    default:
      return kPovCentred;
  }
}

namespace {

// The fixed device index layout; with kMaxJoysticks at 8, DeviceCount is at most 10.
constexpr int32_t kKeyboardIndex = 0;
constexpr int32_t kMouseIndex = 1;
constexpr int32_t kFirstJoystickIndex = 2;
constexpr int32_t kMaxJoysticks = 8;
// ReadMouse multiplies the summed notches by this, so two notches read as an lZ of 240.
constexpr int32_t kWheelDelta = 120;  // one notch of the wheel
// Per-joystick limits on the axes, hats and buttons that are described and read; any extra ones on
// a device are ignored.
constexpr int32_t kAxes = 8;
constexpr int32_t kPovs = 4;
constexpr int32_t kButtons = 32;

// Only Data1 and Data2 vary with the arguments, so each tag and slot index pair always yields the
// same GUID and different slots yield different ones.
GUID DeviceGuid(uint32_t tag, int32_t index) {
  GUID guid{};
  guid.Data1 = tag;
  guid.Data2 = static_cast<uint16_t>(index);
  guid.Data3 = 0x11D9;
  std::memcpy(guid.Data4, "CORVANE", 8);
  return guid;
}

// Once kMaxInputObjects entries exist, further objects are silently dropped.
void AddObject(InputDeviceDescription* description, DWORD offset, DWORD type, const char* name) {
  if (description->object_count >= kMaxInputObjects) return;
  DIDEVICEOBJECTINSTANCE& object = description->objects[description->object_count++];
  object.dwSize = sizeof(object);
  object.dwOfs = offset;
  object.dwType = type;
  std::snprintf(object.tszName, sizeof(object.tszName), "%s", name);
}

// Both names are truncated to their fixed-size fields, and snprintf always terminates them.
void Name(DIDEVICEINSTANCE* instance, const char* instance_name, const char* product_name) {
  std::snprintf(instance->tszInstanceName, sizeof(instance->tszInstanceName), "%s", instance_name);
  std::snprintf(instance->tszProductName, sizeof(instance->tszProductName), "%s", product_name);
}

class SdlInputBackend final : public InputBackend {
 public:
  SdlInputBackend() {
    // A failed joystick init is not fatal: no joysticks are opened, but the keyboard and mouse
    // still work through the event watch.
    joystick_system_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
    if (joystick_system_) {
      const int count = SDL_NumJoysticks();
      // Opens joysticks in SDL's index order until 8 are held; a device that fails to open takes
      // no slot, so the slots stay packed from 0.
      for (int i = 0; i < count && joystick_count_ < kMaxJoysticks; ++i) {
        if (SDL_Joystick* joystick = SDL_JoystickOpen(i)) {
          // Records whether SDL has a game controller mapping for the device, which later selects
          // the gamepad device type.
          gamepad_[joystick_count_] = SDL_IsGameController(i) == SDL_TRUE;
          joysticks_[joystick_count_++] = joystick;
        }
      }
    }
    SDL_AddEventWatch(&SdlInputBackend::WatchEvents, this);
  }

  ~SdlInputBackend() override {
    // The watch is removed first so that no event callback can reach this object while it is torn
    // down.
    SDL_DelEventWatch(&SdlInputBackend::WatchEvents, this);
    for (int32_t i = 0; i < joystick_count_; ++i) SDL_JoystickClose(joysticks_[i]);
    // Quits the subsystem only when its init succeeded, which keeps SDL's init and quit calls
    // balanced.
    if (joystick_system_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  }

  int32_t DeviceCount() override { return kFirstJoystickIndex + joystick_count_; }

  void Describe(int32_t index, InputDeviceDescription* description) override {
    DIDEVICEINSTANCE& instance = description->instance;
    instance.dwSize = sizeof(instance);
    DIDEVCAPS& caps = description->caps;
    caps.dwSize = sizeof(caps);
    caps.dwFlags = DIDC_ATTACHED;
    if (index == kKeyboardIndex) {
      DescribeKeyboard(description);
    } else if (index == kMouseIndex) {
      DescribeMouse(description);
    } else if (index - kFirstJoystickIndex < joystick_count_) {
      DescribeJoystick(index - kFirstJoystickIndex, description);
    }
    // Copied after the branch has set the instance type, so the caps and the instance report the
    // same type.
    caps.dwDevType = instance.dwDevType;
  }

  // Keys follow SDL's key events, one change per read: a press and release
  // that both fall between two reads (a long frame) read as down once and
  // then up, and a release and new press between two reads read as up once
  // and then down, as the keyboard's own buffer would have kept them.
  bool ReadKeyboard(int32_t, BYTE keys[256]) override {
    // Starts with every key up; only keys that are down and map to a key code get 0x80.
    std::memset(keys, 0, 256);
    std::lock_guard<std::mutex> guard(key_lock_);
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
      KEY_STATE& key = keys_[scancode];
      // Pops the oldest queued change into down and shifts the remaining changes forward by one.
      if (key.pending > 0) {
        key.down = key.changes[0];
        for (int i = 1; i < key.pending; ++i) key.changes[i - 1] = key.changes[i];
        --key.pending;
      }
      if (!key.down) continue;
      // Scancodes with no key code (a result of 0) are skipped even while held.
      if (const uint8_t code = KeyCodeFromSdlScancode(scancode)) keys[code] = 0x80;
    }
    return true;
  }

  bool ReadMouse(int32_t, DIMOUSESTATE* state) override {
    int dx = 0, dy = 0;
    // Returns the motion since the previous call to SDL_GetRelativeMouseState, so each read
    // reports the delta since the last read.
    SDL_GetRelativeMouseState(&dx, &dy);
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    state->lX = dx;
    state->lY = dy;
    // Takes the summed notches and resets them in one atomic step, so notches added by the event
    // thread during the read are kept for the next read.
    state->lZ = wheel_.exchange(0) * kWheelDelta;
    // Buttons 0 to 3 are left, right, middle and the first extra button.
    const Uint32 masks[4] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK, SDL_BUTTON_X1MASK};
    for (int i = 0; i < 4; ++i) state->rgbButtons[i] = (buttons & masks[i]) ? 0x80 : 0;
    return true;
  }

  bool ReadJoystick(int32_t index, JoystickReading* state) override {
    const int32_t j = index - kFirstJoystickIndex;
    // A slot outside the opened range, or a joystick that has been unplugged, reads as a failure.
    if (j < 0 || j >= joystick_count_ || !SDL_JoystickGetAttached(joysticks_[j])) return false;
    SDL_Joystick* joystick = joysticks_[j];
    // Axes, hats and buttons the device lacks read as 0, centred and up, so every slot up to the
    // limits is written.
    for (int axis = 0; axis < kAxes; ++axis) {
      state->axes[axis] = axis < SDL_JoystickNumAxes(joystick) ? SDL_JoystickGetAxis(joystick, axis) : 0;
    }
    for (int pov = 0; pov < kPovs; ++pov) {
      state->povs[pov] = pov < SDL_JoystickNumHats(joystick) ? PovFromHat(SDL_JoystickGetHat(joystick, pov))
                                                             : kPovCentred;
    }
    for (int button = 0; button < kButtons; ++button) {
      const bool down = button < SDL_JoystickNumButtons(joystick) && SDL_JoystickGetButton(joystick, button);
      state->buttons[button] = down ? 0x80 : 0;
    }
    return true;
  }

 private:
  // Wheel notches are summed atomically, and flipped-direction events are negated so a positive
  // sum always means the same physical direction. Key events go through KEY_STATE::Change under
  // key_lock_. Every other event is ignored.
  static int WatchEvents(void* self, SDL_Event* event) {
    auto* backend = static_cast<SdlInputBackend*>(self);
    if (event->type == SDL_MOUSEWHEEL) {
      const int notches = event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y : event->wheel.y;
      backend->wheel_.fetch_add(notches);
    } else if (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) {
      const int scancode = event->key.keysym.scancode;
      // Scancode 0 and out-of-range values are ignored; the upper bound also keeps the index
      // inside keys_.
      if (scancode > 0 && scancode < SDL_NUM_SCANCODES) {
        std::lock_guard<std::mutex> guard(backend->key_lock_);
        backend->keys_[scancode].Change(event->type == SDL_KEYDOWN);
      }
    }
    return 1;
  }

  void DescribeKeyboard(InputDeviceDescription* description) {
    description->instance.guidInstance = DeviceGuid(0x4B455942, 0);
    description->instance.guidProduct = description->instance.guidInstance;
    description->instance.dwDevType = DI8DEVTYPE_KEYBOARD;
    Name(&description->instance, "Keyboard", "Keyboard");
    description->caps.dwButtons = 128;
  }

  void DescribeMouse(InputDeviceDescription* description) {
    description->instance.guidInstance = DeviceGuid(0x4D4F5553, 0);
    description->instance.guidProduct = description->instance.guidInstance;
    description->instance.dwDevType = DI8DEVTYPE_MOUSE;
    Name(&description->instance, "Mouse", "Mouse");
    description->caps.dwAxes = 3;
    description->caps.dwButtons = 4;
    AddObject(description, DIMOFS_X, DIDFT_RELAXIS, "X-axis");
    AddObject(description, DIMOFS_Y, DIDFT_RELAXIS, "Y-axis");
    AddObject(description, DIMOFS_Z, DIDFT_RELAXIS, "Wheel");
    for (DWORD b = 0; b < 4; ++b) AddObject(description, DIMOFS_BUTTON0 + b, DIDFT_PSHBUTTON, "Button");
  }

  // Each count is limited to kAxes, kPovs and kButtons, and a negative count from SDL gives no
  // objects; for example, 6 axes, 1 hat and 40 buttons are described as 6, 1 and 32. Axis and hat
  // offsets step by 4 bytes and button offsets by 1, following DirectInput's joystick state
  // layout.
  void DescribeJoystick(int32_t j, InputDeviceDescription* description) {
    SDL_Joystick* joystick = joysticks_[j];
    DIDEVICEINSTANCE& instance = description->instance;
    instance.guidInstance = DeviceGuid(0x4A4F5953, j);
    const SDL_JoystickGUID product = SDL_JoystickGetGUID(joystick);
    // The product GUID is SDL's joystick GUID copied byte for byte, while the instance GUID comes
    // from the slot.
    static_assert(sizeof(product.data) == sizeof(GUID), "SDL's joystick GUID fills a GUID");
    std::memcpy(&instance.guidProduct, product.data, sizeof(GUID));
    instance.dwDevType = gamepad_[j] ? DI8DEVTYPE_GAMEPAD : DI8DEVTYPE_JOYSTICK;
    const char* name = SDL_JoystickName(joystick);
    // A null name from SDL falls back to "Joystick" for both names.
    Name(&instance, name ? name : "Joystick", name ? name : "Joystick");

    const int axes = SDL_JoystickNumAxes(joystick) < kAxes ? SDL_JoystickNumAxes(joystick) : kAxes;
    const int povs = SDL_JoystickNumHats(joystick) < kPovs ? SDL_JoystickNumHats(joystick) : kPovs;
    const int buttons = SDL_JoystickNumButtons(joystick) < kButtons ? SDL_JoystickNumButtons(joystick) : kButtons;
    description->caps.dwFlags |= DIDC_POLLEDDEVICE;
    description->caps.dwAxes = static_cast<DWORD>(axes > 0 ? axes : 0);
    description->caps.dwPOVs = static_cast<DWORD>(povs > 0 ? povs : 0);
    description->caps.dwButtons = static_cast<DWORD>(buttons > 0 ? buttons : 0);
    for (int a = 0; a < axes; ++a) AddObject(description, DIJOFS_X + 4 * a, DIDFT_ABSAXIS, "Axis");
    for (int p = 0; p < povs; ++p) AddObject(description, DIJOFS_POV0 + 4 * p, DIDFT_POV, "Hat");
    for (int b = 0; b < buttons; ++b) AddObject(description, DIJOFS_BUTTON0 + b, DIDFT_PSHBUTTON, "Button");
  }

  // Whether the joystick subsystem init succeeded; the destructor needs this to balance it.
  bool joystick_system_ = false;
  SDL_Joystick* joysticks_[kMaxJoysticks] = {};
  bool gamepad_[kMaxJoysticks] = {};
  int32_t joystick_count_ = 0;
  // Wheel notches not yet read; atomic because the event thread adds to it while ReadMouse
  // exchanges it.
  std::atomic<int32_t> wheel_{0};
  // One key as read, and the changes its events made since that are still
  // to be read (a few at most: a long stall keeps the newest state).
  struct KEY_STATE {
    static constexpr int kMaxPending = 4;
    bool down = false;
    bool changes[kMaxPending] = {};
    int pending = 0;

    // Queues a change and drops repeats of the newest known state. For example, with down false,
    // [true, false, true, false] queued and a new press arriving, the first two entries are
    // dropped, leaving [true, false], and the press is then appended to give [true, false, true].
    void Change(bool now_down) {
      const bool last = pending > 0 ? changes[pending - 1] : down;
      if (last == now_down) return;  // a repeat
      if (pending == kMaxPending) {
        // Full: the oldest two changes cancel out, the order is kept.
        for (int i = 2; i < kMaxPending; ++i) changes[i - 2] = changes[i];
        pending -= 2;
      }
      changes[pending++] = now_down;
    }
  };
  // Events are watched on whichever thread pumps them.
  std::mutex key_lock_;
  // Indexed by SDL scancode, and read and written only under key_lock_.
  KEY_STATE keys_[SDL_NUM_SCANCODES];
};

}  // namespace

// Returns null instead of throwing when allocation fails.
InputBackend* CreateSdlInputBackend() { return new (std::nothrow) SdlInputBackend; }

}  // namespace platform::dinput
