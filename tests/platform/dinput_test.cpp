/*
 * Checks the DirectInput layer built over SDL: the tables that turn SDL scancodes into key codes
 * and hat positions into POV angles, and, through a fake backend, device enumeration and creation,
 * acquisition as the application gains and loses focus, cooperative-level checks and joystick axis
 * scaling. The fixture adds one keyboard and one joystick to the fake backend before creating the
 * IDirectInput8 object. Tests then change the fake devices' state directly and read it back
 * through GetDeviceState. The application's active flag is global, so TearDown restores it. A last
 * test drives the real SDL backend with queued key events to check how changes between two reads
 * are reported.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/dinput/dinput8.h"
#include "platform/dinput/input_backend.h"
#include "platform/dinput/key_codes.h"
#include "platform/win32/activation.h"
#include "tests/support/fake_input.h"

// Each row pairs an SDL scancode with the key code it must become; the last three rows check that
// the unknown scancode, a negative value and one past the last scancode all give 0.
TEST(KeyCodes, SdlScancodesBecomeDirectInputKeyCodes) {
  const struct {
    int32_t scancode;
    int expected;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 1},      {SDL_SCANCODE_RETURN, 28},   {SDL_SCANCODE_A, 30},
      {SDL_SCANCODE_Z, 44},          {SDL_SCANCODE_LSHIFT, 42},   {SDL_SCANCODE_UP, 200},
      {SDL_SCANCODE_LEFT, 203},      {SDL_SCANCODE_RIGHT, 205},   {SDL_SCANCODE_DOWN, 208},
      {SDL_SCANCODE_SPACE, 57},      {SDL_SCANCODE_LCTRL, 29},    {SDL_SCANCODE_RCTRL, 157},
      {SDL_SCANCODE_KP_ENTER, 156},  {SDL_SCANCODE_F1, 59},       {SDL_SCANCODE_F12, 88},
      {SDL_SCANCODE_1, 2},           {SDL_SCANCODE_0, 11},        {SDL_SCANCODE_KP_0, 82},
      {SDL_SCANCODE_DELETE, 211},    {SDL_SCANCODE_RALT, 184},    {SDL_SCANCODE_UNKNOWN, 0},
      {-1, 0},                       {SDL_NUM_SCANCODES, 0},
  };
  // The scancode is streamed on failure so a wrong row can be found.
  for (const auto& c : cases) EXPECT_EQ(platform::dinput::KeyCodeFromSdlScancode(c.scancode), c.expected) << c.scancode;
}

// Counts how many scancodes map to each key code across the whole SDL range; code 0 means no
// mapping and is skipped by the if, and a uint8_t code always indexes inside the 256 counters.
TEST(KeyCodes, NoTwoKeysShareACodeExceptTheTwoBackslashes) {
  int owners[256] = {};
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    if (uint8_t code = platform::dinput::KeyCodeFromSdlScancode(scancode)) ++owners[code];
  }
  // Every code may have at most one owner, except DIK_BACKSLASH which may have two.
  for (int code = 0; code < 256; ++code) EXPECT_LE(owners[code], code == DIK_BACKSLASH ? 2 : 1) << code;
}

// POV values are hundredths of a degree clockwise from up, so right-up at 45 degrees reads 4500
// and left-up at 315 degrees reads 31500; the contradictory up-plus-down mask reads as centred,
// like no direction at all.
TEST(KeyCodes, HatPositionsBecomeHundredthsOfADegree) {
  const struct {
    uint8_t hat;
    DWORD pov;
  } cases[] = {
      {SDL_HAT_CENTERED, kPovCentred}, {SDL_HAT_UP, 0},        {SDL_HAT_RIGHTUP, 4500},
      {SDL_HAT_RIGHT, 9000},           {SDL_HAT_DOWN, 18000},  {SDL_HAT_LEFT, 27000},
      {SDL_HAT_LEFTUP, 31500},         {SDL_HAT_UP | SDL_HAT_DOWN, kPovCentred},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::dinput::PovFromHat(c.hat), c.pov) << int(c.hat);
}

namespace {

// Each test gets a fake backend holding a keyboard and then a joystick, in that order, and a fresh
// IDirectInput8; at most one device is opened, through Open, and TearDown releases it.
class DirectInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The indices returned here are what Open and backend_.device() take.
    keyboard_ = backend_.AddKeyboard();
    pad_ = backend_.AddJoystick(2, 4, 1);
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, &input_, nullptr), DI_OK);
  }
  void TearDown() override {
    if (device_) device_->Release();
    input_->Release();
    // The active flag is global; restoring it keeps a test that moves the application to the
    // background from breaking the next test.
    platform::SetAppActive(true);
  }

  // Finds the device by the GUID the fake backend gave it, then sets the data format before the
  // cooperative level; the device is kept in device_ so TearDown releases it, so each test calls
  // this once.
  IDirectInputDevice8* Open(int32_t index, const DIDATAFORMAT& format, DWORD flags) {
    EXPECT_EQ(input_->CreateDevice(backend_.device(index).description.instance.guidInstance, &device_, nullptr), DI_OK);
    EXPECT_EQ(device_->SetDataFormat(&format), DI_OK);
    EXPECT_EQ(device_->SetCooperativeLevel(nullptr, flags), DI_OK);
    return device_;
  }

  FakeInputBackend backend_;
  int32_t keyboard_ = 0;
  int32_t pad_ = 0;
  IDirectInput8* input_ = nullptr;
  IDirectInputDevice8* device_ = nullptr;
};

}  // namespace

TEST_F(DirectInputTest, EnumeratesInBackendOrderAndCreatesOnlyKnownDevices) {
  struct Seen {
    int count = 0;
    DWORD types[4] = {};
  } seen;
  // The callback is a captureless lambda, so it converts to the plain function pointer EnumDevices
  // takes; context carries the Seen record, whose four slots hold more than the two devices
  // expected.
  input_->EnumDevices(
      DI8DEVCLASS_ALL,
      [](const DIDEVICEINSTANCE* instance, void* context) {
        auto* record = static_cast<Seen*>(context);
        record->types[record->count++] = instance->dwDevType;
        return DIENUM_CONTINUE;
      },
      &seen, DIEDFL_ATTACHEDONLY);
  const DWORD* types = seen.types;
  // ASSERT stops the test before types is read if the count is wrong; the order checked next is
  // the order SetUp added the devices in.
  ASSERT_EQ(seen.count, 2);
  EXPECT_EQ(types[0], DI8DEVTYPE_KEYBOARD);
  EXPECT_EQ(types[1], DI8DEVTYPE_GAMEPAD);

  // A GUID with only Data1 set matches no fake device, and the failed CreateDevice must leave the
  // out pointer null.
  GUID unknown{};
  unknown.Data1 = 1234;
  IDirectInputDevice8* none = nullptr;
  EXPECT_EQ(input_->CreateDevice(unknown, &none, nullptr), DIERR_DEVICENOTREG);
  EXPECT_EQ(none, nullptr);
}

TEST_F(DirectInputTest, ForegroundKeyboardLosesItsInputInTheBackground) {
  IDirectInputDevice8* keyboard = Open(keyboard_, c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  BYTE keys[256] = {};
  // Reading before Acquire is refused.
  EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DIERR_NOTACQUIRED);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  backend_.device(keyboard_).keys[DIK_RETURN] = 0x80;
  ASSERT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
  EXPECT_EQ(keys[DIK_RETURN], 0x80);
  // The keyboard format takes a 256-byte buffer only; a buffer the size of a mouse state is
  // rejected.
  EXPECT_EQ(keyboard->GetDeviceState(sizeof(DIMOUSESTATE), keys), DIERR_INVALIDPARAM);

  // With DISCL_FOREGROUND, going to the background drops the acquisition: reads report lost input,
  // and acquiring again fails until the application is active again.
  platform::SetAppActive(false);
  EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DIERR_INPUTLOST);
  EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
  platform::SetAppActive(true);
  EXPECT_EQ(keyboard->Acquire(), DI_OK);
  // A detached device also reads as lost, even while acquired.
  backend_.device(keyboard_).attached = false;
  EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DIERR_INPUTLOST);
}

TEST_F(DirectInputTest, CooperativeLevelNeedsOneChoiceOfEachKind) {
  ASSERT_EQ(input_->CreateDevice(backend_.device(pad_).description.instance.guidInstance, &device_, nullptr), DI_OK);
  // Each set lacks or doubles one of the two choices: no flags at all, no foreground or background
  // choice, no exclusivity choice, both exclusivity flags, and both foreground and background.
  for (DWORD flags : {DWORD{0}, DISCL_EXCLUSIVE, DISCL_FOREGROUND, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND,
                      DISCL_EXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND}) {
    EXPECT_EQ(device_->SetCooperativeLevel(nullptr, flags), DIERR_INVALIDPARAM) << flags;
  }
  EXPECT_EQ(device_->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
}

TEST_F(DirectInputTest, JoystickAxesFollowTheRangeSetOnThem) {
  IDirectInputDevice8* pad = Open(pad_, c_dfDIJoystick, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  DIPROPRANGE range{};
  // Targets the Y axis by its byte offset in DIJOYSTATE; X keeps the default range.
  range.diph = {sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), DIJOFS_Y, DIPH_BYOFFSET};
  range.lMin = 0;
  range.lMax = 0x10000;
  ASSERT_EQ(pad->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
  // Offset 2 lands inside the four-byte lX field rather than at the start of an axis.
  range.diph.dwObj = 2;  // not an axis offset
  EXPECT_EQ(pad->SetProperty(DIPROP_RANGE, &range.diph), DIERR_INVALIDPARAM);
  ASSERT_EQ(pad->Acquire(), DI_OK);

  const struct {
    int32_t raw;
    LONG x;  // the default range 0..65535
    LONG y;  // 0..0x10000
  } cases[] = {{-32768, 0, 0}, {0, 32768, 32768}, {32767, 65535, 65536}};
  for (const auto& c : cases) {
    backend_.device(pad_).joystick.axes[0] = c.raw;
    backend_.device(pad_).joystick.axes[1] = c.raw;
    // The unset second POV must read as centred, and the button byte passes through as 0x80.
    backend_.device(pad_).joystick.povs[0] = 9000;
    backend_.device(pad_).joystick.buttons[3] = 0x80;
    DIJOYSTATE state{};
    ASSERT_EQ(pad->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, c.x) << c.raw;
    EXPECT_EQ(state.lY, c.y) << c.raw;
    EXPECT_EQ(state.rgdwPOV[0], 9000u);
    EXPECT_EQ(state.rgdwPOV[1], kPovCentred);
    EXPECT_EQ(state.rgbButtons[3], 0x80);
  }
}

namespace {

// Queues a keyboard event on SDL's event queue for the backend to read, with the pressed or
// released state matching the event type.
void PushKey(Uint32 type, SDL_Scancode scancode) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  SDL_PushEvent(&event);
}

}  // namespace

// Changes that both arrive between two reads (one long frame) are read one
// per read: a tap reads as down once, then up; a release and a new press of a
// held key read as up once, then down. Repeats change nothing.
TEST(SdlInputBackend, KeyChangesBetweenTwoReadsAreReadOnePerRead) {
  // SDL_PushEvent needs the events subsystem.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  platform::dinput::InputBackend* backend = platform::dinput::CreateSdlInputBackend();
  ASSERT_NE(backend, nullptr);
  BYTE keys[256] = {};
  // Each call does one full ReadKeyboard into keys and returns the requested key.
  auto read = [&](int key) {
    EXPECT_TRUE(backend->ReadKeyboard(0, keys));
    return keys[key];
  };
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_DOWN);
  PushKey(SDL_KEYUP, SDL_SCANCODE_DOWN);
  EXPECT_EQ(read(DIK_DOWN), 0x80);
  // Keys with no events stay up.
  EXPECT_EQ(keys[DIK_RETURN], 0);
  EXPECT_EQ(read(DIK_DOWN), 0);

  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
  // A second KEYDOWN for a held key changes nothing, so RETURN reads down on both reads.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);  // a repeat
  EXPECT_EQ(read(DIK_RETURN), 0x80);
  EXPECT_EQ(read(DIK_RETURN), 0x80);
  PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN);
  // A release and a new press within one frame read once as up, then as down.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
  EXPECT_EQ(read(DIK_RETURN), 0);
  EXPECT_EQ(read(DIK_RETURN), 0x80);
  PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN);
  EXPECT_EQ(read(DIK_RETURN), 0);
  EXPECT_EQ(read(DIK_RETURN), 0);
  // Flushing drops any unread events so they cannot reach a later test that starts the events
  // subsystem again.
  delete backend;
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
