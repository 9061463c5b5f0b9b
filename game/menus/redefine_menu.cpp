/*
 * Lists six actions from kRowTable with their key and joystick button from SaveImage and rebinds
 * the selected row in two steps. Select flushes the input map and sets waiting; from then on each
 * active Update calls CaptureInput until a changed input of the right kind arrives. A captured key
 * or button is written into SaveImage, the map is set up again and flushed, and the list takes
 * input again.
 */
#include "game/menus/redefine_menu.h"

#include <algorithm>
#include <cstdio>

#include "corvane/foundation/controller.h"
#include "corvane/foundation/controller_map.h"
#include "corvane/render/interface_space.h"
#include "game/career/controls_setup.h"
#include "game/career/game_save.h"
#include "game/game_action.h"
#include "game/game_resources.h"
#include "game/menus/list_menu.h"
#include "game/menus/menu_host.h"
#include "game/menus/menu_text.h"
#include "game/user_interface.h"

// With this table every row's key and joystick button can be rebound, and the joystick column
// reads "Button" followed by the code.
const REDEFINE_MENU::ROW REDEFINE_MENU::kRowTable[kRows] = {
    {ACTION_SELECT, "Select", false, true, 1},          {ACTION_BACK, "Back", false, true, 1},
    {ACTION_PAUSE, "Pause", false, true, 1},            {ACTION_ACCELERATE, "Accelerate", true, true, 1},
    {ACTION_DECELERATE, "Deccelerate", true, true, 1}, {ACTION_JUMP, "Jump", true, true, 1},
};

namespace {
const char* const kJoystickLabels[2] = {"Axis", "Button"};
}  // namespace

// Only the wait is cleared; the selected row keeps its value.
void REDEFINE_MENU::Init() { waiting = 0; }

void REDEFINE_MENU::Update(bool active, float dt) {
  (void)dt;
  if (!active) return;
  // While waiting every input goes to capture: moving, back and select are not read.
  if (waiting) {
    CaptureInput();
    return;
  }
  if (Pressed(ACTION_UP)) {
    PlaySound(SOUND_MOVE);
    --row;
  }
  if (Pressed(ACTION_DOWN)) {
    PlaySound(SOUND_MOVE);
    ++row;
  }
  // Clamped, not wrapped: up on the first row stays there, though the move sound still plays.
  row = std::clamp(row, 0, kRows - 1);
  if (Pressed(ACTION_BACK)) {
    PlaySound(SOUND_BACK);
    Controller().Pop(TRANSITION_BACK);
    return;
  }
  if (Pressed(ACTION_SELECT)) {
    PlaySound(SOUND_SELECT);
    // The map is flushed before the wait, so the select press that started it is not reported as
    // the changed input.
    GetGame().GetInput()->Flush();
    waiting = 1;
  }
}

void REDEFINE_MENU::CaptureInput() {
  CONTROLLER_MAP* map = GetGame().GetInput();
  int32_t input = -1, type = 0, code = 0;
  if (!map->GetChangedInput(&input, &type, &code)) return;
  // An index outside the map's inputs, or one with no device, is ignored and the wait goes on.
  if (input < 0 || input >= map->inputs.count || !map->inputs[input]->device) return;
  const CONTROLLER* device = map->inputs[input]->device;
  const ROW& entry = kRowTable[row];
  // Only a keyboard key or a joystick button ends the wait; any other input is ignored. A key of
  // 0..255 or a button of 0..31 is written only where the row can be rebound on that device;
  // otherwise the wait still ends with nothing written.
  if (device->kind == CONTROLLER::KEYBOARD && type == CONTROLLER::INPUT_KEY) {
    if (entry.keyboard_rebindable && code >= 0 && code < 256) SaveImage.keys[entry.action] = code;
  } else if (device->kind == CONTROLLER::JOYSTICK && type == CONTROLLER::INPUT_BUTTON) {
    if (entry.joystick_rebindable && code >= 0 && code < 32) SaveImage.joystick[entry.action] = code;
  } else {
    return;
  }
  PlaySound(SOUND_SELECT);
  waiting = 0;
  // A temporary CONTROLS_SETUP is built over the map after SaveImage changed, and the map is
  // flushed so the captured press is not read again.
  CONTROLS_SETUP(*map);
  map->Flush();
}

void REDEFINE_MENU::Draw() {
  const float fade = Fade();
  const float w = InterfaceWidth, h = InterfaceHeight;
  // Black panel at alpha 128 scaled by the fade, from about w * 0.056 to w * 0.944 wide and 120
  // units tall around the centre.
  USER_INTERFACE::DrawRect(RECT2D{w * 0.5f - w * 0.4444444f, w * 0.9444444f, h * 0.5f - 60, h * 0.5f + 60}, UI_LAYER_MENU_UNDER,
                           uint32_t(128.0f * fade) << 24);
  const uint32_t white = FadeColour(fade, 0xFFFFFF), grey = FadeColour(fade, 0x808080),
                 dark = FadeColour(fade, 0x404040);
  float y = h * 0.5f - 50;
  // Six rows 20 units apart, from 50 above the centre to 50 below it.
  for (int32_t i = 0; i < kRows; ++i, y += 20) {
    const ROW& entry = kRowTable[i];
    const uint32_t colour = i == row ? white : grey;
    MenuPrint(GameResources.font16, VECTOR2(w * 0.125f, y), entry.name, UI_LAYER_MENU, 1, colour, 1.0f);
    const float key_x = 80 + w / 3;
    MenuPrint(GameResources.font16, VECTOR2(key_x, y), KeyName(SaveImage.keys[entry.action]), UI_LAYER_MENU, 1,
              entry.keyboard_rebindable ? colour : dark, 1.0f);
    char text[32];
    std::snprintf(text, sizeof text, "%s %d", kJoystickLabels[entry.joystick_label],
                  int(SaveImage.joystick[entry.action]));
    MenuPrint(GameResources.font16, VECTOR2(key_x + w / 4, y), text, UI_LAYER_MENU, 1,
              entry.joystick_rebindable ? colour : dark, 1.0f);
  }
  if (waiting) {
    DrawMenuHelpBar(Controller(), "Select New Control", HINT_NONE, white);
  } else {
    DrawMenuHelpBar(Controller(), "Redefine Control", HINT_BACK | HINT_SELECT, white);
  }
}
