/*
 * Checks that CONTROLS_SETUP fills a CONTROLLER_MAP from the fake devices and the bindings in the
 * global SaveImage, and that KeyName turns key codes into names. Each test adds devices, calls
 * CONTROLLER::InitAll, then CONTROLS_SETUP.
 */
#include "game/career/controls_setup.h"

#include <gtest/gtest.h>

#include "corvane/foundation/controller.h"
#include "corvane/foundation/controller_map.h"
#include "game/career/game_save.h"
#include "game/game_action.h"
#include "platform/dinput/key_codes.h"
#include "tests/support/fake_input.h"

namespace {

struct CONTROLS_FIXTURE : ::testing::Test {
  FakeInputBackend backend;
  CONTROLLER_MAP map;
  // Releases the controllers and resets the global SaveImage, so no test sees another's devices or
  // bindings.
  ~CONTROLS_FIXTURE() override {
    CONTROLLER::ReleaseAll();
    SaveImage = GAME_SAVE();
  }
};

TEST_F(CONTROLS_FIXTURE, KeyboardAloneGivesOneInputWithTheSavedKeys) {
  backend.AddKeyboard();
  CONTROLLER::InitAll();
  SaveImage.keys[ACTION_JUMP] = DIK_SPACE;
  CONTROLS_SETUP(map);
  ASSERT_EQ(map.inputs.Count(), 1);
  ASSERT_EQ(map.snapshots.Count(), 1);
  const CONTROLLER_INPUT* keyboard = map.inputs[0];
  EXPECT_EQ(keyboard->device, CurrentKeyboard);
  ASSERT_EQ(keyboard->actions.Count(), kGameActions);
  // The default saved keys of actions 0 to 3 are 0, and these actions come out with input type 0.
  for (int a = 0; a < 4; ++a) EXPECT_EQ(keyboard->actions[a]->input_type, 0) << a;
  EXPECT_EQ(keyboard->actions[4]->input_type, CONTROLLER::INPUT_KEY);
  EXPECT_EQ(keyboard->actions[4]->input_index, DIK_LEFT);
  EXPECT_EQ(keyboard->actions[13]->input_index, DIK_SPACE);
}

TEST_F(CONTROLS_FIXTURE, FirstJoystickGetsHalfAxesThenButtonsAndARebuildReplaces) {
  backend.AddKeyboard();
  backend.AddJoystick(2, 10, 0);
  backend.AddJoystick(6, 12, 1, DI8DEVTYPE_JOYSTICK);  // richer: first in the list
  CONTROLLER::InitAll();
  CONTROLS_SETUP(map);
  // Called twice, yet two inputs remain: a second call replaces the map's inputs rather than
  // adding to them.
  CONTROLS_SETUP(map);
  ASSERT_EQ(map.inputs.Count(), 2);
  const CONTROLLER_INPUT* pad = map.inputs[1];
  EXPECT_EQ(pad->device, Controllers[0]);
  EXPECT_EQ(pad->actions[5]->input_type, CONTROLLER::INPUT_HALF_AXIS);
  // Half-axis 1 and button 9 are the default joystick bindings of actions 5 and 10.
  EXPECT_EQ(pad->actions[5]->input_index, 1);
  EXPECT_EQ(pad->actions[10]->input_type, CONTROLLER::INPUT_BUTTON);
  EXPECT_EQ(pad->actions[10]->input_index, 9);
}

TEST(KeyNames, NamedAndUnnamedCodes) {
  EXPECT_STREQ(KeyName(1), "Escape");
  EXPECT_STREQ(KeyName(86), "\\");
  EXPECT_STREQ(KeyName(221), "AppMenu");
  // Unnamed codes and codes out of range on either side give an empty string.
  EXPECT_STREQ(KeyName(84), "");
  EXPECT_STREQ(KeyName(-3), "");
  EXPECT_STREQ(KeyName(4096), "");
}

}  // namespace
