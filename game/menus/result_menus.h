#pragma once
// The screens after a race and the high-score tables: the result screen
// (the run's figures revealed line by line, the score or total counted up),
// the score screen (the course's table revealed row by row, the new entry
// pulsing; it also decides what follows the race) and the tables menu that
// browses the same score screen from the main menu.
#include <cstdint>

#include "game/menus/list_menu.h"

class RESULT_MENU : public MENU {
 public:
  // The timer's value once the count-up has finished.
  static constexpr float kCountDone = 300.0f;

  void Init() override;
  void Update(bool active, float dt) override;
  void Draw() override;

  // The figure lines of the mode: 1 in a race (the time), 3 in token dash and
  // slalom; the score or total line follows them.
  int32_t LineCount() const;

  int32_t revealed = 0;
  float timer = 0.0f;
  int32_t last_score = 0;
  float last_total = 0.0f;
  uint8_t toggle = 0;
};

// What a score screen is for.
enum SCORE_MENU_USE : uint8_t {
  SCORE_AFTER_RACE = 0,  // the table the race entered; it decides what follows the race
  SCORE_BROWSING = 1,    // a course's table, from the tables menu; left and right change the course
};

class SCORE_MENU : public MENU {
 public:
  explicit SCORE_MENU(SCORE_MENU_USE use, int32_t course = 0) : browse_flag(use), course(course) {}

  void Init() override;
  void Update(bool active, float dt) override;
  void Draw() override;

  // The rows shown so far (0..6) and how far the last of them has faded in.
  int32_t RowsShown() const;
  // The end of the row-by-row reveal.
  float RevealEnd() const { return 6.0f / speed; }

  float timer = 0.0f;
  float speed = 2.5f;
  uint8_t browse_flag = 0;
  int32_t course = 0;
};

class TABLES_MENU : public LIST_MENU_OF<3, 46, 47, 50> {
 public:
  enum : int32_t { ITEM_SLALOM, ITEM_TOKEN_DASH, ITEM_RACE };
  void Init() override;
  bool OnSelect(int32_t index) override;
  void Draw() override;

  // The mode an item browses.
  static int32_t ModeOfItem(int32_t index);
};

// The pulses of a highlighted line, k from 0 to 1, with the fade's alpha:
// white to red, black to white and mid grey to white.
uint32_t RedPulse(float k, float fade);
uint32_t BlackWhitePulse(float k, float fade);
uint32_t GreyWhitePulse(float k, float fade);
