#pragma once
// The pause menu over a paused race, the options menu (volumes, controls,
// save, credits) and the invisible step that saves when a race is left.
#include <cstdint>

#include "game/career/game_save.h"
#include "game/menus/list_menu.h"

class PAUSE_MENU : public LIST_MENU_OF<3, 86, 87, 90> {
 public:
  enum : int32_t { ITEM_RESUME, ITEM_OPTIONS, ITEM_QUIT };
  // The question the box asks, if any.
  enum : int32_t { QUESTION_NONE, QUESTION_QUIT };
  static constexpr int32_t kQuitQuestion = 93;
  void Init() override;
  bool OnSelect(int32_t index) override;
  void OnBack() override;
  void Update(bool active, float dt) override;
  void Draw() override;

  int32_t question = QUESTION_NONE;
  QUESTION_BOX box;
};

class OPTIONS_MENU : public LIST_MENU_OF<5, 94, 95, 100> {
 public:
  enum : int32_t { ITEM_MUSIC, ITEM_EFFECTS, ITEM_CONTROLS, ITEM_SAVE, ITEM_CREDITS };
  void Init() override;
  bool OnSelect(int32_t index) override;
  void OnBack() override;
  void UpdateItem(int32_t index) override;
  void DrawItem(int32_t index, int32_t text_id, const VECTOR2& position, uint32_t colour) override;
  void Update(bool active, float dt) override;
  void Draw() override;

  // One step of ten down or up, kept in 0..1.
  static float StepVolume(float volume, int direction);

  GAME_SAVE backup;
  uint8_t saved = 0;
  // Set while the box says that the save failed and asks to try again.
  uint8_t save_failed = 0;
  QUESTION_BOX box;

 private:
  void Save();
};

class SAVE_QUIT_MENU : public MENU {
 public:
  void Update(bool active, float dt) override;
};

// Over the course menu after a race whose career could not be saved: says so
// and asks whether to try again. Yes saves again (and closes once the save is
// written), no closes it with the save still pending for the next chance.
class SAVE_FAILED_MENU : public MENU {
 public:
  static constexpr int32_t kMessage = 167;
  void Init() override;
  void Update(bool active, float dt) override;
  void Draw() override;

  QUESTION_BOX box;
};
