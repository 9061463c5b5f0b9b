#pragma once
// The title record: everything in which the two games built from this tree
// differ. Each program selects its record at start-up; the shared game code
// reads the values through CurrentTitle() and has no build-time switch.
#include <cstdint>

class LIST_MENU;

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

  // The vertical lists' drawing (the second title has its own).
  void (*draw_list)(LIST_MENU& menu);

  // Animated models: whether binding a model by name compares letter case.
  bool model_names_exact;
  // Post-race screens: the score table's columns (place, name, value, rank),
  // the action that cuts its reveal short and its own row's pulse; the tables
  // strip; the win screen's character picture and text scale; the medal's
  // placement (tilt about x, scale, position of each place) and page texts;
  // how many names each section of the credits lists.
  float score_columns[4];
  int32_t score_skip_action;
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
};

extern const TITLE_RECORD KaltaroTitle;

const TITLE_RECORD& CurrentTitle();
// Selects the record every later call of CurrentTitle() returns.
void SelectTitle(const TITLE_RECORD& title);
