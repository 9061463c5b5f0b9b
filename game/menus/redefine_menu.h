#pragma once
// The redefine menu: the bindings of the six button-like actions, rebound by
// pressing a new key or joystick button.
#include <cstdint>

#include "game/game_action.h"
#include "game/menus/menu.h"

class REDEFINE_MENU : public MENU {
 public:
  static constexpr int32_t kRows = 6;
  struct ROW {
    GAME_ACTION action;
    const char* name;
    bool keyboard_rebindable;
    bool joystick_rebindable;
    int32_t joystick_label;  // 0 "Axis", 1 "Button"
  };
  static const ROW kRowTable[kRows];

  void Init() override;
  void Update(bool active, float dt) override;
  void Draw() override;
  void CaptureInput();

  int32_t row = 0;
  uint8_t waiting = 0;
};
