/*
 * Runs the controller list end to end over a fake DirectInput backend, and checks each device
 * kind's GetValue on its own. InitAll enumerates devices, sorts them by priority and sets
 * CurrentKeyboard and CurrentMouse. UpdateAll reads every device each frame, taking app activation
 * and the display mode into account, and ReleaseAll empties the list. GetValue takes a binding
 * type (1 key, 2 half-axis, 3 button, 4 hat) and an index, and returns 0 for indices out of range.
 * The fixture restores activation and the display mode after each test because both are global and
 * some tests change them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "corvane/foundation/controller.h"
#include "corvane/foundation/window.h"
#include "platform/dinput/key_codes.h"
#include "platform/win32/activation.h"
#include "tests/support/fake_input.h"

namespace {

// Only the device type is set; every other field stays zero, which the constructors in the value
// tests accept.
DIDEVICEINSTANCE Instance(DWORD type) {
  DIDEVICEINSTANCE instance{};
  instance.dwDevType = type;
  return instance;
}

// Devices through the whole DirectInput path, fed by a fake backend.
class ControllerListTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CONTROLLER::ReleaseAll();
    platform::SetAppActive(true);
    SetAppDisplayMode(0, 0, false);
  }
  FakeInputBackend backend_;
};

}  // namespace

TEST_F(ControllerListTest, RicherJoysticksFirstThenKeyboardThenMouse) {
  const int32_t keyboard = backend_.AddKeyboard();
  const int32_t mouse = backend_.AddMouse();
  const int32_t pad = backend_.AddJoystick(2, 10, 1);
  const int32_t stick = backend_.AddJoystick(6, 12, 1, DI8DEVTYPE_JOYSTICK);
  backend_.device(backend_.AddKeyboard()).description.instance.dwDevType = 0x17;  // neither kind: skipped
  CONTROLLER::InitAll();

  // The device of unknown type is skipped, leaving four.
  ASSERT_EQ(Controllers.Count(), 4);
  // Both joystick priorities fit 2 × (hats + 4 × axes + buttons) + 50. The pad gives 2 × (1 + 8 +
  // 10) + 50 = 88 and the stick 2 × (1 + 24 + 12) + 50 = 124. So the stick sorts first, then the
  // pad, then the keyboard at 10 and the mouse at 0.
  const struct {
    int32_t device;
    int32_t kind;
    int32_t priority;
  } expected[] = {
      {stick, CONTROLLER::JOYSTICK, 2 * (1 + 4 * 6 + 12) + 50},
      {pad, CONTROLLER::JOYSTICK, 88},
      {keyboard, CONTROLLER::KEYBOARD, 10},
      {mouse, CONTROLLER::MOUSE, 0},
  };
  for (int i = 0; i < 4; ++i) {
    const CONTROLLER& controller = *Controllers[i];
    EXPECT_EQ(controller.kind, expected[i].kind) << i;
    EXPECT_EQ(controller.priority, expected[i].priority) << i;
    // Devices are matched by instance GUID, because sorting reorders the list and the backend's
    // indices no longer line up with it.
    EXPECT_TRUE(platform::dinput::SameGuid(controller.instance.guidInstance,
                                   backend_.device(expected[i].device).description.instance.guidInstance))
        << i;
  }
  EXPECT_EQ(CurrentKeyboard, Controllers[2]);
  EXPECT_EQ(CurrentMouse, Controllers[3]);
  EXPECT_STREQ(Controllers[1]->name, "Fake pad 3 (Fake pad)");
  EXPECT_STREQ(Controllers[1]->guid_text, "{fa000003-0000-0000-0000-00000000005a}");

  // The pad's objects, listed buttons first, are kept in data-offset order.
  const CONTROLLER& pad_controller = *Controllers[1];
  // Two axes, one hat and ten buttons make 13 objects.
  ASSERT_EQ(pad_controller.objects.Count(), 13);
  EXPECT_EQ(pad_controller.objects[0]->object.dwOfs, DIJOFS_X);
  EXPECT_EQ(pad_controller.objects[1]->object.dwOfs, DIJOFS_Y);
  EXPECT_EQ(pad_controller.objects[2]->object.dwOfs, DIJOFS_POV0);
  EXPECT_EQ(pad_controller.objects[3]->object.dwOfs, DIJOFS_BUTTON0);
  // Each object is kept as its own subclass, so dynamic_cast tells axes and hats apart.
  EXPECT_NE(dynamic_cast<CONTROLLER_AXIS*>(pad_controller.objects[0]), nullptr);
  EXPECT_NE(dynamic_cast<CONTROLLER_POV*>(pad_controller.objects[2]), nullptr);

  CONTROLLER::ReleaseAll();
  EXPECT_EQ(Controllers.Count(), 0);
  EXPECT_EQ(CurrentKeyboard, nullptr);
  EXPECT_EQ(CurrentMouse, nullptr);
}

TEST_F(ControllerListTest, KeyTriggeredReportsEachPressOnce) {
  const int32_t keyboard = backend_.AddKeyboard();
  CONTROLLER::InitAll();
  BYTE* keys = backend_.device(keyboard).keys;

  keys[DIK_RETURN] = 0x80;
  CONTROLLER::UpdateAll();
  EXPECT_EQ(CONTROLLER::IsKeyDown(DIK_RETURN), 1.0f);
  EXPECT_FALSE(CONTROLLER::KeyTriggered(DIK_ESCAPE));
  // KeyTriggered is true once per press. A second call in the same frame returns false, and so
  // does a call after a further frame of holding.
  EXPECT_TRUE(CONTROLLER::KeyTriggered(DIK_RETURN));
  EXPECT_FALSE(CONTROLLER::KeyTriggered(DIK_RETURN));
  CONTROLLER::UpdateAll();  // still held
  EXPECT_FALSE(CONTROLLER::KeyTriggered(DIK_RETURN));

  // Releasing the key for one frame and pressing it again makes a new press.
  keys[DIK_RETURN] = 0;
  CONTROLLER::UpdateAll();
  keys[DIK_RETURN] = 0x80;
  CONTROLLER::UpdateAll();
  EXPECT_TRUE(CONTROLLER::KeyTriggered(DIK_RETURN));
  // Key codes outside 0..255 are rejected rather than read.
  EXPECT_FALSE(CONTROLLER::KeyTriggered(-1));
  EXPECT_FALSE(CONTROLLER::KeyTriggered(256));
}

TEST_F(ControllerListTest, InTheBackgroundKeysAreUpAndJoysticksCentred) {
  const int32_t keyboard = backend_.AddKeyboard();
  const int32_t pad = backend_.AddJoystick(2, 4, 1);
  CONTROLLER::InitAll();
  backend_.device(keyboard).keys[DIK_UP] = 0x80;
  // The backend axis starts at −32768, and the state stores it shifted by 32768. So full left
  // reads as lX 0, and centred reads as 32768.
  backend_.device(pad).joystick.axes[0] = -32768;
  backend_.device(pad).joystick.buttons[0] = 0x80;
  CONTROLLER::UpdateAll();
  auto* joystick = static_cast<CONTROLLER_JOYSTICK*>(Controllers[0]);
  EXPECT_EQ(CONTROLLER::IsKeyDown(DIK_UP), 1.0f);
  EXPECT_EQ(joystick->state.lX, 0);

  // While the app is inactive, every key reads up and the joystick state is reset to a centred
  // axis and released buttons; a second update keeps it that way.
  platform::SetAppActive(false);
  CONTROLLER::UpdateAll();
  EXPECT_EQ(CONTROLLER::IsKeyDown(DIK_UP), 0.0f);
  joystick = static_cast<CONTROLLER_JOYSTICK*>(Controllers[0]);
  EXPECT_EQ(joystick->state.lX, 32768);
  EXPECT_EQ(joystick->state.rgbButtons[0], 0);
  CONTROLLER::UpdateAll();
  EXPECT_EQ(CONTROLLER::IsKeyDown(DIK_UP), 0.0f);

  platform::SetAppActive(true);
  for (int frame = 0; frame < 2; ++frame) CONTROLLER::UpdateAll();  // re-acquired, then read
  EXPECT_EQ(CONTROLLER::IsKeyDown(DIK_UP), 1.0f);
  EXPECT_EQ(joystick->state.lX, 0);
}

TEST_F(ControllerListTest, MouseMotionIsSmoothedAndButtonsNeedTheCursorOnTheWindow) {
  const int32_t mouse = backend_.AddMouse();
  CONTROLLER::InitAll();
  ASSERT_NE(CurrentMouse, nullptr);
  DIMOUSESTATE& fresh = backend_.device(mouse).mouse;

  // In fullscreen, the fresh button press comes through to the current state.
  SetAppDisplayMode(640, 480, true);
  fresh.lX = 100;
  fresh.rgbButtons[0] = 0x80;
  // Each frame averages the last smoothed value with the fresh one, truncating: (0 + 100) / 2 =
  // 50, then (50 + 100) / 2 = 75. With the fresh value then set to 0, 75 / 2 = 37.
  const LONG expected_x[] = {50, 75, 37};
  for (LONG x : expected_x) {
    CONTROLLER::UpdateAll();
    EXPECT_EQ(CurrentMouse->current.lX, x);
    fresh.lX = x == 75 ? 0 : 100;
  }
  EXPECT_EQ(CurrentMouse->current.rgbButtons[0], 0x80);

  // Windowed, with the cursor off the (empty) client area, buttons keep their last state.
  SetAppDisplayMode(0, 0, false);
  fresh.rgbButtons[0] = 0;
  CONTROLLER::UpdateAll();
  EXPECT_EQ(CurrentMouse->current.rgbButtons[0], 0x80);
}

TEST(ControllerMouse, CursorInClientIncludesTheTopLeftOnly) {
  const POINT origin{100, 50};
  const struct {
    POINT cursor;
    bool inside;
  } cases[] = {
      {{100, 50}, true}, {{739, 529}, true}, {{740, 100}, false}, {{200, 530}, false}, {{99, 60}, false}, {{150, 49}, false},
  };
  // Inside means origin ≤ cursor < origin + size on each axis. With 100 + 640 = 740 and 50 + 480 =
  // 530, the point 739, 529 is inside, while x 740 or y 530 is outside.
  for (const auto& c : cases) {
    EXPECT_EQ(CONTROLLER_MOUSE::CursorInClient(c.cursor, origin, 640, 480), c.inside) << c.cursor.x << "," << c.cursor.y;
  }
}

TEST(ControllerValue, JoystickAxesButtonsAndHats) {
  CONTROLLER_JOYSTICK pad(Instance(DI8DEVTYPE_GAMEPAD));
  EXPECT_EQ(pad.valid, 0);  // no DirectInput: no device, but the state logic stands
  // Half-axes 0 and 1 are −x and +x. The 0.65 and 9503 cases fit a dead zone of 0.3 with the rest
  // rescaled: (0.65 − 0.3) / 0.7 = 0.5, while 9503 / 32768 ≈ 0.29 falls inside the zone. Buttons
  // return the raw byte, 128. Each hat takes four indices (up, down, right, left) that read 1, 2,
  // 4 or 8 when pressed, and the diagonals 4500 and 31500 count as up.
  const struct {
    const char* name;
    LONG x;
    DWORD pov;
    int32_t type;
    int32_t index;
    float expected;
  } cases[] = {
      {"x full left, towards -x", 0, kPovCentred, 2, 0, 1.0f},
      {"x full left, towards +x", 0, kPovCentred, 2, 1, 0.0f},
      {"x centred, -x", 32768, kPovCentred, 2, 0, 0.0f},
      {"x centred, +x", 32768, kPovCentred, 2, 1, 0.0f},
      {"x at 0.65 right", 32768 + 21299, kPovCentred, 2, 1, 0.5f},
      {"x just inside the dead zone", 32768 - 9503, kPovCentred, 2, 0, 0.0f},
      {"x far right, clamped", 65536, kPovCentred, 2, 1, 1.0f},
      {"y centred", 0, kPovCentred, 2, 3, 0.0f},
      {"half-axis 12", 0, kPovCentred, 2, 12, 0.0f},
      {"half-axis -1", 0, kPovCentred, 2, -1, 0.0f},
      {"button 5", 0, kPovCentred, 3, 5, 128.0f},
      {"button 6", 0, kPovCentred, 3, 6, 0.0f},
      {"button 32", 0, kPovCentred, 3, 32, 0.0f},
      {"button -1", 0, kPovCentred, 3, -1, 0.0f},
      {"hat 4500 up", 0, 4500, 4, 0, 1.0f},
      {"hat 4500 down", 0, 4500, 4, 1, 0.0f},
      {"hat 18000 down", 0, 18000, 4, 1, 2.0f},
      {"hat 9000 right", 0, 9000, 4, 2, 4.0f},
      {"hat 9000 up", 0, 9000, 4, 0, 0.0f},
      {"hat 27000 left", 0, 27000, 4, 3, 8.0f},
      {"hat 31500 up", 0, 31500, 4, 0, 1.0f},
      {"hat centred", 0, kPovCentred, 4, 0, 0.0f},
      {"second hat, centred", 0, 0, 4, 4, 0.0f},
      {"hat index 16", 0, 0, 4, 16, 0.0f},
      {"hat index -1", 0, 0, 4, -1, 0.0f},
      {"unbound type 0", 0, 0, 0, 0, 0.0f},
      {"unknown type 7", 0, 0, 7, 0, 0.0f},
  };
  for (const auto& c : cases) {
    // Each case starts from the cleared state, in which the second hat reads centred; button 5 is
    // then set as held.
    pad.ClearState();
    pad.state.lX = c.x;
    pad.state.rgdwPOV[0] = c.pov;
    pad.state.rgbButtons[5] = 0x80;
    EXPECT_NEAR(pad.GetValue(c.type, c.index), c.expected, 1e-4) << c.name;
  }
}

TEST(ControllerValue, MouseHalfAxesScaleMovementWithoutCap) {
  // Mouse half-axes divide movement by 256 with no cap: −512 gives 2.0 on −x, 64 gives 0.25 on +y,
  // and a wheel movement of 120 shows on index 5. Sensitivity multiplies the result: 2 × 2.0 =
  // 4.0.
  CONTROLLER_MOUSE mouse(Instance(DI8DEVTYPE_MOUSE));
  mouse.current.lX = -512;
  mouse.current.lY = 64;
  mouse.current.lZ = 120;
  mouse.current.rgbButtons[1] = 0x80;
  const struct {
    int32_t type;
    int32_t index;
    float expected;
  } cases[] = {
      {2, 0, 2.0f}, {2, 1, 0.0f}, {2, 2, 0.0f}, {2, 3, 0.25f}, {2, 5, 120.0f / 256.0f}, {2, 6, 0.0f}, {2, -1, 0.0f},
      {3, 1, 128.0f}, {3, 0, 0.0f}, {3, 4, 0.0f}, {4, 0, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(mouse.GetValue(c.type, c.index), c.expected) << c.type << "/" << c.index;
  }
  mouse.sensitivity = 2.0f;
  EXPECT_FLOAT_EQ(mouse.GetValue(2, 0), 4.0f);
}

TEST(ControllerValue, KeysReadTheCurrentKeyboardFromEveryKind) {
  CONTROLLER_KEYBOARD keyboard(Instance(DI8DEVTYPE_KEYBOARD));
  CONTROLLER_JOYSTICK pad(Instance(DI8DEVTYPE_GAMEPAD));
  CONTROLLER_MOUSE mouse(Instance(DI8DEVTYPE_MOUSE));
  keyboard.keys[DIK_A] = 0x80;

  // Key bindings read CurrentKeyboard whichever controller is asked, and they read 0 while it is
  // null.
  EXPECT_EQ(pad.GetValue(1, DIK_A), 0.0f);  // no current keyboard yet
  CurrentKeyboard = &keyboard;
  for (CONTROLLER* controller : {static_cast<CONTROLLER*>(&keyboard), static_cast<CONTROLLER*>(&pad),
                                 static_cast<CONTROLLER*>(&mouse)}) {
    EXPECT_EQ(controller->GetValue(1, DIK_A), 1.0f) << controller->kind;
    EXPECT_EQ(controller->GetValue(1, DIK_Z), 0.0f) << controller->kind;
    EXPECT_EQ(controller->GetValue(1, 256), 0.0f) << controller->kind;
    EXPECT_EQ(controller->GetValue(1, -1), 0.0f) << controller->kind;
  }
  EXPECT_EQ(keyboard.GetValue(2, 0), 0.0f);
  EXPECT_EQ(keyboard.GetValue(3, 0), 0.0f);
  // CurrentKeyboard is global and would otherwise keep pointing at a local that is about to go out
  // of scope.
  CurrentKeyboard = nullptr;
}

TEST(ControllerSdl, KeyboardComesBeforeMouse) {
  // With no FakeInputBackend, this runs on whatever devices InitAll finds. It requires a keyboard
  // and checks that a mouse follows it directly and comes last.
  CONTROLLER::InitAll();
  int32_t keyboard = -1, mouse = -1;
  for (int32_t i = 0; i < Controllers.Count(); ++i) {
    if (Controllers[i]->kind == CONTROLLER::KEYBOARD) keyboard = i;
    if (Controllers[i]->kind == CONTROLLER::MOUSE) mouse = i;
  }
  ASSERT_GE(keyboard, 0);
  EXPECT_EQ(mouse, keyboard + 1);
  EXPECT_EQ(mouse, Controllers.Count() - 1);
  CONTROLLER::UpdateAll();
  EXPECT_EQ(CONTROLLER::IsKeyDown(DIK_ESCAPE), 0.0f);
  CONTROLLER::ReleaseAll();
}
