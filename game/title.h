#pragma once
// The title record: everything in which the two games built from this tree
// differ. Each program selects its record at start-up; the shared game code
// reads the values through CurrentTitle() and has no build-time switch.
// Where a title brings code of its own, the folder of the game that calls it
// declares those hooks beside itself, and the program selects them with the
// record as one title (game/game_title.h).
#include <cstddef>
#include <cstdint>

#include "game/game_action.h"

enum class HIERARCHY_NAME_CASES : uint8_t;

struct TITLE_RECORD {
  const char* name;         // the program's name
  int32_t sport;            // 0 skiing, 1 snowboarding: the profile's table index
  int32_t token_dash_defaults[3];  // default token-dash row-0 scores per course

  // Save system: file name, full title and its two words.
  const char* save_name;
  const char* full_title;
  const char* first_word;
  const char* second_word;

  int32_t name_length;  // letters of the name entry

  // Menu layout.
  float title_drop;         // the title line's centre below the band's centre
  float help_text_scale;    // the help bar's text
  float options_bar_gap;    // between a volume item's text and its bar
  bool list_items_large;    // list items in the 60-pixel font at 1.0 (else 30 at 1.5)

  // The pickers' wobble: ranges of the scale, rotation, x and y offsets and
  // of the random part of the next change's delay.
  float wobble_scale, wobble_rotation, wobble_x, wobble_y, wobble_delay_lo, wobble_delay_hi;

  // Loading screen.
  const char* loading_word;
  uint32_t loading_word_colour;
  float loading_figure_top;
  float loading_trail_top;
  uint32_t loading_trail_colour;

  // Race: the countdown's font (60 pixels, else 30), and the race mode's
  // time text (scale and the x of the time).
  bool countdown_large_font;
  float race_hud_scale;
  float race_time_x;
  // Animated models: whether binding a model by name compares letter case.
  bool model_names_exact;

  // Player: the grip scale as a factor of the race's grip for each sport
  // (0 ski, 1 snowboard), and the jump's lift and forward carry per unit of
  // charged strength.
  float player_grip_by_sport[2];
  float jump_lift;
  float jump_carry;

  // Slalom and token dash: the HUD's flashing text scale (the plain one is
  // the race's), the x of the faults text and where the flying fault and
  // penalty land.
  float mode_hud_flash_scale;
  float slalom_faults_x;
  int32_t slalom_fault_end_x;
  int32_t slalom_penalty_end_x;

  // Post-race screens: the score table's columns (place, name, value, rank),
  // the action that cuts its reveal short and its own row's pulse; the tables
  // strip; the win screen's character picture and text scale; the medal's
  // placement (tilt about x, scale, position of each place) and page texts;
  // how many names each section of the credits lists.
  float score_columns[4];
  GAME_ACTION score_skip_action;
  float score_pulse_rate;
  uint32_t (*score_pulse)(float k, float fade);
  float tables_strip_scale;
  float tables_strip_y;
  const char* win_character_picture;
  float win_text_scale;
  float medal_tilt;
  float medal_scale;
  float medal_positions[3][3];
  float medal_place_y;
  float medal_page_y;
  float medal_page_scale;
  uint32_t (*medal_pulse)(float k, float fade);
  int32_t credit_names[7];

  // Hierarchy drawing: the engine's name cases, set when the record is selected.
  HIERARCHY_NAME_CASES hierarchy_name_cases;
};

// Sets an array field of a record built field by field (at compile time):
// SetEach(title.score_columns, {30.0f, 130.0f, 310.0f, 455.0f}).
template <typename T, size_t N>
constexpr void SetEach(T (&field)[N], const T (&values)[N]) {
  for (size_t i = 0; i < N; ++i) field[i] = values[i];
}

// The record the program selected; a fatal error before any is selected.
const TITLE_RECORD& CurrentTitle();
// Selects the record every later call of CurrentTitle() returns, and hands
// the engine the settings it keeps itself (the hierarchy drawing's name
// cases). Programs and tests select a whole title (SelectTitle in
// game/game_title.h), which calls this.
void SelectTitleRecord(const TITLE_RECORD& title);

// Ends the program with the fatal error of a title not selected yet.
[[noreturn]] void NoTitleSelected();

// One folder's selection of the title's hooks (HOOKS, declared by the folder
// that calls them), set with the title record.
template <typename HOOKS>
class TITLE_HOOKS_SELECTION {
 public:
  const HOOKS& Current() const {
    if (!current_) NoTitleSelected();
    return *current_;
  }
  void Select(const HOOKS& hooks) { current_ = &hooks; }

 private:
  const HOOKS* current_ = nullptr;
};
