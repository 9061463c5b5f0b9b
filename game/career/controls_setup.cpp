/*
 * Rebuilds a controller map from the saved bindings and names key codes for display.
 * CONTROLS_SETUP empties the map, adds a keyboard input whose actions take the saved key codes,
 * and, when a joystick is present, adds a second input bound to the saved joystick codes. KeyName
 * looks up a code in a fixed table.
 */
#include "game/career/controls_setup.h"

#include "corvane/foundation/controller.h"
#include "corvane/foundation/controller_map.h"
#include "game/career/game_save.h"
#include "game/game_action.h"

namespace {

// The keyboard binds the actions from steering on; the joystick's actions
// before select are half-axes, from select on buttons.
constexpr int kFirstKeyboardAction = ACTION_LEFT;
constexpr int kFirstButtonAction = ACTION_SELECT;

// Each input gets a snapshot added alongside it, so the two lists grow in step, and its actions
// are sized by kGameActions so callers can index them by action number.
CONTROLLER_INPUT* AddInput(CONTROLLER_MAP& map, CONTROLLER* device) {
  CONTROLLER_INPUT* input = map.inputs.Add();
  input->device = device;
  map.snapshots.Add();
  input->actions.Add(kGameActions);
  return input;
}

// Only the input type and code are set; the device comes from the owning input.
void Bind(CONTROLLER_ACTION* action, int32_t type, int32_t code) {
  action->input_type = type;
  action->input_index = code;
}

// The first joystick in Controllers order wins; with none, null is returned and the map holds only
// the keyboard.
CONTROLLER* FirstJoystick() {
  for (int32_t i = 0; i < Controllers.Count(); ++i) {
    if (Controllers[i]->kind == CONTROLLER::JOYSTICK) return Controllers[i];
  }
  return nullptr;
}

}  // namespace

void CONTROLS_SETUP(CONTROLLER_MAP& map) {
  // Both lists are emptied first so that calling this again rebuilds the map instead of appending
  // a second keyboard and joystick.
  map.inputs.Reset();
  map.snapshots.Reset();

  CONTROLLER_INPUT* keyboard = AddInput(map, CurrentKeyboard);
  // Actions below kFirstKeyboardAction are left as AddInput created them and get no key.
  for (int a = kFirstKeyboardAction; a < kGameActions; ++a) {
    Bind(keyboard->actions[a], CONTROLLER::INPUT_KEY, SaveImage.keys[a]);
  }
  if (CONTROLLER* device = FirstJoystick()) {
    CONTROLLER_INPUT* joystick = AddInput(map, device);
    for (int a = 0; a < kGameActions; ++a) {
      // For example, an action numbered below ACTION_SELECT reads a half-axis, while ACTION_SELECT
      // itself and every later action read a button.
      const int32_t type = a < kFirstButtonAction ? CONTROLLER::INPUT_HALF_AXIS : CONTROLLER::INPUT_BUTTON;
      Bind(joystick->actions[a], type, SaveImage.joystick[a]);
    }
  }
}

// A linear search of the table; codes it lacks, such as 84, give an empty string rather than null,
// so the result can always be printed.
const char* KeyName(int32_t code) {
  struct NAMED_KEY {
    int32_t code;
    const char* name;
  };
  static const NAMED_KEY kNames[] = {
      {1, "Escape"}, {2, "1"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {7, "6"}, {8, "7"}, {9, "8"}, {10, "9"},
      {11, "0"}, {12, "-"}, {13, "="}, {14, "Back Space"}, {15, "Tab"}, {16, "Q"}, {17, "W"}, {18, "E"},
      {19, "R"}, {20, "T"}, {21, "Y"}, {22, "U"}, {23, "I"}, {24, "O"}, {25, "P"}, {26, "["}, {27, "]"},
      {28, "Return"}, {29, "Left Control"}, {30, "A"}, {31, "S"}, {32, "D"}, {33, "F"}, {34, "G"}, {35, "H"},
      {36, "J"}, {37, "K"}, {38, "L"}, {39, ";"}, {40, "'"}, {41, "`"}, {42, "Left Shift"}, {43, "~"},
      {44, "Z"}, {45, "X"}, {46, "C"}, {47, "V"}, {48, "B"}, {49, "N"}, {50, "M"}, {51, ","}, {52, "."},
      {53, "/"}, {54, "Right Shift"}, {55, "* NumPad"}, {56, "Left Alt"}, {57, "Space"}, {58, "Caps Lock"},
      {59, "F1"}, {60, "F2"}, {61, "F3"}, {62, "F4"}, {63, "F5"}, {64, "F6"}, {65, "F7"}, {66, "F8"},
      {67, "F9"}, {68, "F10"}, {69, "Num Lock"}, {70, "Scroll Lock"}, {71, "7 NumPad"}, {72, "8 NumPad"},
      {73, "9 NumPad"}, {74, "- NumPad"}, {75, "4 NumPad"}, {76, "5 NumPad"}, {77, "6 NumPad"},
      {78, "+ NumPad"}, {79, "1 NumPad"}, {80, "2 NumPad"}, {81, "3 NumPad"}, {82, "0 NumPad"},
      {83, ". NumPad"}, {86, "\\"}, {87, "F11"}, {88, "F12"}, {100, "F13"}, {101, "F14"}, {102, "F15"},
      {141, "= NumPad"}, {156, "Enter"}, {157, "Right Control"}, {179, ", NumPad"}, {181, "/ NumPad"},
      {183, "SysReq"}, {184, "Right Alt"}, {197, "Pause"}, {199, "Home"}, {200, "Up"}, {201, "PgUp"},
      {203, "Left"}, {205, "Right"}, {207, "End"}, {208, "Down"}, {209, "PgDn"}, {210, "Insert"},
      {211, "Del"}, {219, "Left Windows"}, {220, "Right Windows"}, {221, "AppMenu"},
  };
  for (const NAMED_KEY& key : kNames) {
    if (key.code == code) return key.name;
  }
  return "";
}
