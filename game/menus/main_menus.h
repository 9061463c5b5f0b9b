#pragma once
// From the main menu to a race: the main menu, and the character, mode and
// course pickers, each writing its choice into the game's race set-up.
#include <cstdint>

#include "game/menus/list_menu.h"

class MAIN_MENU : public LIST_MENU_OF<5, 34, 35, 40> {
 public:
  enum : int32_t { ITEM_CONTINUE, ITEM_NEW_GAME, ITEM_HIGH_SCORES, ITEM_OPTIONS, ITEM_QUIT };
  // The question the box asks, if any.
  enum : int32_t { QUESTION_NONE, QUESTION_NEW_CAREER, QUESTION_DAMAGED_SAVE };
  static constexpr int32_t kNewCareerQuestion = 45;
  static constexpr int32_t kDamagedSaveQuestion = 166;
  void Init() override;
  bool IsItemEnabled(int32_t index) override;
  bool OnSelect(int32_t index) override;
  void Update(bool active, float dt) override;
  void Draw() override;

  int32_t question = QUESTION_NONE;
  QUESTION_BOX box;

 private:
  // Yes keeps the damaged save file beside the save and goes on without a
  // career; no leaves the game with the file as it was.
  void AnswerDamagedSave(int32_t answer);
};

class CHARACTER_MENU : public PICK_MENU_OF<5, 61, 0, 1, 67> {
 public:
  bool OnSelect(int32_t index) override;
  void DrawItemOverlay(int32_t index, const RECT2D& cell, float fade) override;
};

class MODE_MENU : public PICK_MENU_OF<3, 72, 6, 7, 76> {
 public:
  bool OnSelect(int32_t index) override;
};

class LEVEL_MENU : public PICK_MENU_OF<3, 79, 10, 11, 83> {
 public:
  bool OnSelect(int32_t index) override;
  void DrawItemOverlay(int32_t index, const RECT2D& cell, float fade) override;
  // "levels\level<course + 1><suffix>" with the mode's suffix.
  static void LevelName(int32_t mode, int32_t course, char* out, int32_t size);
};
