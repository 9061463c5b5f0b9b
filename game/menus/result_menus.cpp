#include "game/menus/result_menus.h"

#include <cstdio>

void RESULT_MENU::Init() {}
void RESULT_MENU::Update(bool active, float dt) {
  (void)active;
  (void)dt;
}
void RESULT_MENU::Draw() {}
int32_t RESULT_MENU::LineCount() const { return 1; }

void SCORE_MENU::Init() {}
void SCORE_MENU::Update(bool active, float dt) {
  (void)active;
  (void)dt;
}
void SCORE_MENU::Draw() {}
int32_t SCORE_MENU::RowsShown() const { return 0; }

void TABLES_MENU::Init() { LIST_MENU::Init(); }
bool TABLES_MENU::OnSelect(int32_t index) {
  (void)index;
  return true;
}
void TABLES_MENU::Draw() { LIST_MENU::Draw(); }
int32_t TABLES_MENU::ModeOfItem(int32_t index) { return index == 0 ? 2 : (index == 1 ? 1 : 0); }

void FormatRaceTime(float seconds, char* out, int32_t size) { std::snprintf(out, size_t(size), "00:00:00"); (void)seconds; }
