/*
 * Exercises CONTROLLER_MAP, which turns bound device inputs into numbered action states once per
 * Update. The fixture builds a keyboard, a gamepad and a mouse through the fake backend. It binds
 * the keyboard as input 0 and the pad as input 1, and each test changes device state and then
 * calls Frame. IsDown, IsUp and Triggered query an action across all inputs. Flush makes held
 * inputs count as up until they are released, and GetChangedInput reports a newly changed device
 * input once a warm-up of frames has passed.
 */
#include <gtest/gtest.h>

#include "corvane/foundation/controller.h"
#include "corvane/foundation/controller_map.h"
#include "platform/dinput/key_codes.h"
#include "tests/support/fake_input.h"
#include "tests/support/virtual_clock.h"

namespace {

// Actions by number, as the game numbers its own: the map knows no names.
constexpr int32_t kActions = 14;
constexpr int32_t kLeft = 4;
constexpr int32_t kSelect = 8;
constexpr int32_t kAccelerate = 11;

// A keyboard, a gamepad and a mouse, bound in the control set-up's order
// (keyboard first). Frames read the devices' states as the test sets them.
class ControllerMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_.AddKeyboard();
    // Two axes, ten buttons and one hat. As the richest device, the pad sorts first and becomes
    // Controllers[0].
    backend_.AddJoystick(2, 10, 1);
    backend_.AddMouse();
    CONTROLLER::InitAll();
    ASSERT_EQ(Controllers.Count(), 3);
    pad_ = static_cast<CONTROLLER_JOYSTICK*>(Controllers[0]);
    mouse_ = CurrentMouse;
    keyboard_ = CurrentKeyboard;

    // Binding type 1 reads a key by DirectInput key code, type 2 a half-axis and type 3 a button;
    // the index picks which one.
    AddInput(keyboard_, {{kLeft, 1, DIK_LEFT}, {kSelect, 1, DIK_RETURN}, {kAccelerate, 1, DIK_A}});
    AddInput(pad_, {{kLeft, 2, 0}, {kSelect, 3, 0}, {kAccelerate, 3, 1}});
  }
  void TearDown() override { CONTROLLER::ReleaseAll(); }

  struct Binding {
    int32_t action;
    int32_t type;
    int32_t index;
  };

  void AddInput(CONTROLLER* device, std::initializer_list<Binding> bindings) {
    // Each input carries kActions action slots, and a snapshot is added alongside it, as
    // ValuesAreClampedToOne also does, so the two lists keep the same count.
    CONTROLLER_INPUT* input = map_.inputs.Add();
    input->device = device;
    input->actions.Add(kActions);
    for (const Binding& binding : bindings) {
      input->actions[binding.action]->input_type = binding.type;
      input->actions[binding.action]->input_index = binding.index;
    }
    map_.snapshots.Add();
  }

  // 0x80 is the high bit that DirectInput sets for a pressed key.
  void Key(uint8_t key, bool down) { keyboard_->keys[key] = down ? 0x80 : 0; }
  void Frame() { map_.Update(); }

  FakeInputBackend backend_;
  CONTROLLER_JOYSTICK* pad_ = nullptr;
  CONTROLLER_MOUSE* mouse_ = nullptr;
  CONTROLLER_KEYBOARD* keyboard_ = nullptr;
  CONTROLLER_MAP map_;
};

}  // namespace

TEST_F(ControllerMapTest, HeldKeyTriggersOnceAndAgainAfterARelease) {
  Key(DIK_RETURN, true);
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    EXPECT_TRUE(map_.IsDown(kSelect)) << frame;
    // Triggered is true only in the first frame the key is held; the later frames still read the
    // key as down.
    EXPECT_EQ(map_.Triggered(kSelect), frame == 0) << frame;
  }
  Key(DIK_RETURN, false);
  Frame();
  EXPECT_FALSE(map_.IsDown(kSelect));
  EXPECT_FALSE(map_.Triggered(kSelect));
  Key(DIK_RETURN, true);
  Frame();
  EXPECT_TRUE(map_.Triggered(kSelect));
}

TEST_F(ControllerMapTest, OnlyTheFirstAskerInAFrameGetsThePress) {
  Key(DIK_RETURN, true);
  pad_->state.rgbButtons[0] = 0x80;  // the same action held on both devices
  Frame();
  EXPECT_TRUE(map_.Triggered(kSelect));
  EXPECT_FALSE(map_.Triggered(kSelect));
  // The 0x81 on both inputs shows that the single Triggered call marked the press on every device
  // holding the action, which is why the second call returns false.
  EXPECT_EQ(map_.inputs[0]->actions[kSelect]->state, 0x81u);
  EXPECT_EQ(map_.inputs[1]->actions[kSelect]->state, 0x81u);
}

TEST_F(ControllerMapTest, FlushIgnoresWhatIsHeldUntilItIsReleased) {
  Key(DIK_RETURN, true);
  Frame();
  // After the flush, the key that is still held counts as up.
  map_.Flush();
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
    EXPECT_FALSE(map_.IsDown(kSelect)) << frame;
    EXPECT_FALSE(map_.Triggered(kSelect)) << frame;
  }
  Key(DIK_RETURN, false);
  Frame();
  EXPECT_FALSE(map_.IsDown(kSelect));
  Key(DIK_RETURN, true);
  Frame();
  EXPECT_TRUE(map_.IsDown(kSelect));
  EXPECT_TRUE(map_.Triggered(kSelect));
}

TEST_F(ControllerMapTest, DownMeansAboveOneHalf) {
  pad_->dead_zone = 0.0f;  // the half-axis value is then the plain deflection
  // With no dead zone, the −x half-axis reads (32768 − x) / 32768. So 16384 / 32768 = 0.5 is not
  // down, while 16712 / 32768 = 0.51 is: down means strictly above one half.
  const struct {
    LONG x;
    float value;
    bool down;
  } cases[] = {{32768 - 16384, 0.5f, false}, {32768 - 16712, 0.51f, true}, {0, 1.0f, true}, {32768, 0.0f, false}};
  for (const auto& c : cases) {
    pad_->state.lX = c.x;
    Frame();
    EXPECT_NEAR(map_.inputs[1]->actions[kLeft]->value, c.value, 1e-4) << c.x;
    EXPECT_EQ(map_.IsDown(kLeft), c.down) << c.x;
  }
}

TEST_F(ControllerMapTest, ValuesAreClampedToOne) {
  CONTROLLER_INPUT* input = map_.inputs.Add();
  input->device = mouse_;
  input->actions.Add(kActions);
  input->actions[0]->input_type = 2;
  input->actions[0]->input_index = 1;
  map_.snapshots.Add();
  mouse_->current.lX = 768;  // 3.0 before the clamp
  pad_->state.rgbButtons[1] = 0x80;  // the raw button byte, 128
  Frame();
  // A mouse movement of 768 / 256 = 3.0 and a raw button byte of 128 both come back from the map
  // as 1.0.
  EXPECT_EQ(input->actions[0]->value, 1.0f);
  EXPECT_EQ(map_.inputs[1]->actions[kAccelerate]->value, 1.0f);
}

TEST_F(ControllerMapTest, HeldOnOneOfTwoDevicesIsBothDownAndUp) {
  pad_->state.rgbButtons[1] = 0x80;
  Frame();
  // IsDown is true if any input holds the action, and IsUp is true if any input does not. With
  // only the pad holding it, both are true.
  EXPECT_TRUE(map_.IsDown(kAccelerate));
  EXPECT_TRUE(map_.IsUp(kAccelerate));
  Key(DIK_A, true);
  Frame();
  EXPECT_FALSE(map_.IsUp(kAccelerate));
}

TEST_F(ControllerMapTest, UnboundActionsAndInvalidDevices) {
  Frame();
  // Action 0 is bound on neither device, so it is never down and always up.
  EXPECT_FALSE(map_.IsDown(0));
  EXPECT_TRUE(map_.IsUp(0));

  Key(DIK_RETURN, true);
  Frame();
  keyboard_->valid = 0;  // readings stop: the last value stands
  Key(DIK_RETURN, false);
  Frame();
  EXPECT_TRUE(map_.IsDown(kSelect));
  keyboard_->valid = 1;
  // Once the keyboard is valid again, the next frame reads the released key.
  Frame();
  EXPECT_FALSE(map_.IsDown(kSelect));
}

TEST_F(ControllerMapTest, ReleaseTickIsTheLastFrameTheActionWasUp) {
  // The scope lets AdvanceSeconds move the tick that GetTickCount returns, so ticks can be
  // compared exactly.
  VirtualClockScope clock;
  Frame();
  const uint32_t up_tick = GetTickCount();
  EXPECT_EQ(map_.inputs[0]->actions[kSelect]->release_tick, up_tick);
  VirtualClockScope::AdvanceSeconds(1.0);
  Key(DIK_RETURN, true);
  Frame();
  // The press a second later leaves release_tick at the last frame the key was up, not at the time
  // of the press.
  EXPECT_EQ(map_.inputs[0]->actions[kSelect]->release_tick, up_tick);
}

TEST_F(ControllerMapTest, ChangedInputsAreReportedOnlyAfterTheWarmUp) {
  struct Script {
    const char* name;
    int press_frame;  // 1-based frame after the flush
    bool reported;
  };
  const Script scripts[] = {{"pressed in frame 1", 1, false}, {"pressed in frame 2", 2, false}, {"pressed in frame 3", 3, true}};
  for (const Script& script : scripts) {
    // Each script starts from a released Z and a fresh Flush, so earlier scripts leave no trace.
    Key(DIK_Z, false);
    map_.Flush();
    for (int frame = 1; frame <= 3; ++frame) {
      if (frame == script.press_frame) Key(DIK_Z, true);
      Frame();
    }
    int32_t input = -1, type = -1, index = -1;
    // Only a change made in the third frame after the flush is reported. A key pressed in frame 1
    // or 2 is still held, but it no longer counts as changed.
    EXPECT_EQ(map_.GetChangedInput(&input, &type, &index), script.reported) << script.name;
    if (script.reported) {
      EXPECT_EQ(input, 0);
      EXPECT_EQ(type, 1);
      EXPECT_EQ(index, DIK_Z);
    }
  }
}

TEST_F(ControllerMapTest, KeyboardIsSearchedBeforeTheJoystick) {
  // The flush plus two frames passes the warm-up, so the changes made in the next frame are
  // reported.
  map_.Flush();
  Frame();
  Frame();
  Key(DIK_Z, true);
  pad_->state.rgbButtons[4] = 0x80;
  Frame();
  int32_t input = -1, type = -1, index = -1;
  // Both Z and button 4 changed in the same frame; the keyboard input, bound first, is the one
  // reported.
  ASSERT_TRUE(map_.GetChangedInput(&input, &type, &index));
  EXPECT_EQ(input, 0);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(index, DIK_Z);

  // Once the key is back up it changed again but reads 0: the button is next.
  Key(DIK_Z, false);
  Frame();
  ASSERT_TRUE(map_.GetChangedInput(&input, &type, &index));
  EXPECT_EQ(input, 1);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(index, 4);

  pad_->state.rgbButtons[4] = 0;
  pad_->state.lY = 65535;  // +y: half-axis 3
  Frame();
  ASSERT_TRUE(map_.GetChangedInput(&input, &type, &index));
  EXPECT_EQ(type, 2);
  EXPECT_EQ(index, 3);
}
