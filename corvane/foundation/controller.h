#pragma once
// Input devices: every keyboard, mouse, joystick and gamepad attached at
// start-up, each a CONTROLLER over a DirectInput device, in one global list
// sorted by priority. The input map reads them all through GetValue:
//   type 1 key (index 0..255, the DirectInput key code),
//   type 2 half-axis (joystick 0..11, mouse 0..5),
//   type 3 button (joystick 0..31, mouse 0..3),
//   type 4 POV hat direction (joystick, 4 x hat + direction).
// Indexes come from the save file: any index or type out of range reads 0.
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "platform/dinput/dinput8.h"

class CONTROLLER_OBJECT {
 public:
  explicit CONTROLLER_OBJECT(const DIDEVICEOBJECTINSTANCE& instance) : object(instance) {}
  virtual ~CONTROLLER_OBJECT() = default;
  // Prepares the object on a freshly created device.
  virtual HRESULT SetUp(IDirectInputDevice8* device);

  DIDEVICEOBJECTINSTANCE object;
};

class CONTROLLER_AXIS : public CONTROLLER_OBJECT {
 public:
  using CONTROLLER_OBJECT::CONTROLLER_OBJECT;
  // The axis reports 0..0x10000, centred on 32768.
  HRESULT SetUp(IDirectInputDevice8* device) override;
};

class CONTROLLER_BUTTON : public CONTROLLER_OBJECT {
 public:
  using CONTROLLER_OBJECT::CONTROLLER_OBJECT;
};

class CONTROLLER_POV : public CONTROLLER_OBJECT {
 public:
  using CONTROLLER_OBJECT::CONTROLLER_OBJECT;
};

uint32_t SortKey(const CONTROLLER_OBJECT& object);

class CONTROLLER {
 public:
  enum Kind : int32_t { KEYBOARD = 0, MOUSE = 1, JOYSTICK = 2 };
  enum InputType : int32_t { INPUT_KEY = 1, INPUT_HALF_AXIS = 2, INPUT_BUTTON = 3, INPUT_POV = 4 };

  // Creates the device from an enumerated instance; valid when that worked.
  explicit CONTROLLER(const DIDEVICEINSTANCE& instance);
  virtual ~CONTROLLER();
  CONTROLLER(const CONTROLLER&) = delete;
  CONTROLLER& operator=(const CONTROLLER&) = delete;

  virtual void Init() {}
  virtual void Release() {}
  // Polls when the device needs it, then reads it.
  virtual void Update();
  virtual void Read() {}
  virtual float GetValue(int32_t type, int32_t index);

  static void InitAll();
  static void ReleaseAll();
  static void UpdateAll();
  static BOOL EnumDevicesCallback(const DIDEVICEINSTANCE* instance, void* context);
  static BOOL EnumObjectsCallback(const DIDEVICEOBJECTINSTANCE* object, void* context);
  void AddObject(const DIDEVICEOBJECTINSTANCE& object);

  // The current keyboard's key: 1 when down, else 0 (0 without a keyboard).
  static float IsKeyDown(int32_t key);
  // True once per press: the key is down and this press was not yet
  // consumed; consumes it. The press stays consumed until the key is released.
  static bool KeyTriggered(int32_t key);

  IDirectInputDevice8* device = nullptr;
  uint8_t valid = 0;
  int32_t priority = -1;
  int32_t kind = -1;
  float dead_zone = 0.3f;
  DIDEVICEINSTANCE instance;
  DIDEVCAPS caps;
  char name[256];
  char guid_text[64];
  ARRAY<CONTROLLER_OBJECT> objects;

 protected:
  // Creates the device again with the data format, the objects' set-up and
  // the cooperative level; any failure is fatal.
  void OpenDevice(const DIDATAFORMAT& format, DWORD cooperative_flags);
  void BuildName();
  // Type 1 on every kind reads the current keyboard.
  static float KeyValue(int32_t key);
};

int32_t SortKey(const CONTROLLER& controller);

class CONTROLLER_KEYBOARD : public CONTROLLER {
 public:
  explicit CONTROLLER_KEYBOARD(const DIDEVICEINSTANCE& instance);
  void Init() override;
  void Release() override;
  void Read() override;
  float GetValue(int32_t type, int32_t index) override;

  BYTE keys[256] = {};
  // Per key: the press now held was reported by KeyTriggered.
  uint8_t consumed[256] = {};
};

class CONTROLLER_MOUSE : public CONTROLLER {
 public:
  explicit CONTROLLER_MOUSE(const DIDEVICEINSTANCE& instance);
  void Init() override;
  void Release() override;
  void Read() override;
  float GetValue(int32_t type, int32_t index) override;

  // Whether a cursor at this screen point lies on the client area whose
  // top-left corner is origin and whose size is the display mode's.
  static bool CursorInClient(POINT cursor, POINT origin, int32_t width, int32_t height);

  DIMOUSESTATE current = {};
  DIMOUSESTATE previous = {};
  float cursor_x = 0.0f;
  float cursor_y = 0.0f;
  float sensitivity = 1.0f;
};

class CONTROLLER_JOYSTICK : public CONTROLLER {
 public:
  explicit CONTROLLER_JOYSTICK(const DIDEVICEINSTANCE& instance);
  void Init() override;
  void Release() override;
  void Read() override;
  float GetValue(int32_t type, int32_t index) override;

  // Axes and hats centred, buttons up.
  void ClearState();

  DIJOYSTATE state = {};
};

// Every device, highest priority first: joysticks (the richest first), the
// keyboard, the mouse.
extern ARRAY<CONTROLLER> Controllers;
extern CONTROLLER_KEYBOARD* CurrentKeyboard;
extern CONTROLLER_MOUSE* CurrentMouse;
