#pragma once
// The plain race against the clock: no objects or rules of its own; its HUD
// shows the running time.
#include "game/race/game_logic.h"

class GameLogicRace : public GameLogic {
 public:
  explicit GameLogicRace(MENU_CONTROLLER* menus) : GameLogic(menus) {}
  ~GameLogicRace() override = default;

  void ModeInit(SCENE*, MeshGeom*) override {}
  void ModeFree() override {}
  void ModeUpdate(float) override {}
  void DrawHud(VECTOR4 eye) override;
};
