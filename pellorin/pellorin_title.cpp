/*
 * Builds the snowboard title's GAME_TITLE record at compile time. PellorinRecord starts from a
 * value-initialised record and sets its names, layout numbers and colours. It also points the
 * record's hooks at the title's own code for list menus, level loading, slalom gates, tokens,
 * power-ups and ground fitting. PellorinTitle is the constant made from that record.
 */
#include "pellorin/pellorin_title.h"

#include "corvane/scene/entity.h"
#include "game/game_action.h"
#include "game/menus/result_menus.h"
#include "pellorin/pellorin_ground_fit.h"
#include "pellorin/pellorin_level_loading.h"
#include "pellorin/pellorin_menus.h"
#include "pellorin/pellorin_modes.h"

namespace {

constexpr GAME_TITLE PellorinRecord() {
  // Value-initialisation zeroes every field, so any field not assigned below keeps zero, false or
  // null.
  GAME_TITLE title{};
  title.name = "Pellorin";
  title.sport = 1;
  SetEach(title.token_dash_defaults, {2550, 6875, 6900});
  title.save_name = "Pellrn";
  title.full_title = "Pellorin";
  title.first_word = "Nimra";
  title.second_word = "Lorin";
  title.name_length = 9;
  title.title_drop = 32.0f;
  title.help_text_scale = 0.7f;
  title.options_bar_gap = 15.0f;
  title.list_items_large = true;
  title.wobble_scale = 0.01f;
  title.wobble_rotation = 0.26179939f;
  title.wobble_x = 4.0f;
  title.wobble_y = 4.0f;
  title.wobble_delay_lo = -0.02f;
  title.wobble_delay_hi = 0.02f;
  title.loading_word = "Loading";
  title.loading_word_colour = 0xFFFFFFFFu;
  title.loading_figure_top = 380.0f;
  title.loading_trail_top = 409.0f;
  title.loading_trail_colour = 0xFF000000u;
  // Addresses of free functions are constant expressions, so setting these hooks still lets the
  // whole record be built at compile time.
  title.draw_list = PellorinDrawListMenu;
  title.load_level = PellorinLoadLevel;
  title.countdown_large_font = true;
  title.race_hud_scale = 1.0f;
  title.race_time_x = 91.0f;
  title.model_names_exact = true;
  SetEach(title.player_grip_by_sport, {1.0f, 0.8f});
  title.jump_lift = 385.0f;
  title.jump_carry = 70.0f;
  title.place_slalom_gates = PellorinPlaceSlalomGates;
  title.create_tokens = PellorinCreateTokens;
  title.create_powerups = PellorinCreatePowerups;
  title.mode_hud_flash_scale = 1.2f;
  title.slalom_faults_x = 336.0f;
  title.slalom_fault_end_x = 320;
  title.slalom_penalty_end_x = 160;
  SetEach(title.score_columns, {57.0f, 147.0f, 347.0f, 492.0f});
  title.score_skip_action = ACTION_RIGHT;
  title.score_pulse_rate = 2.0f;
  title.score_pulse = BlackWhitePulse;
  title.tables_strip_scale = 1.0f;
  title.tables_strip_y = 386.0f;
  title.win_character_picture = "screens\\snowbrd%d.spr";
  title.win_text_scale = 1.0f;
  title.medal_tilt = -1.5707963f;
  title.medal_scale = 0.125f;
  // All three medal places are given the same position.
  SetEach(title.medal_positions[0], {0.0f, -20.0f, 80.0f});
  SetEach(title.medal_positions[1], {0.0f, -20.0f, 80.0f});
  SetEach(title.medal_positions[2], {0.0f, -20.0f, 80.0f});
  title.medal_place_y = 110.0f;
  title.medal_page_y = 418.0f;
  title.medal_page_scale = 1.0f;
  title.medal_pulse = GreyWhitePulse;
  SetEach(title.credit_names, {1, 1, 1, 3, 3, 1, 2});
  title.hierarchy_name_cases = HIERARCHY_NAME_CASES::NONE;
  title.drop_to_ground = PellorinDropToGround;
  return title;
}

}  // namespace

// The header's extern declaration, included above, gives this constexpr object external linkage,
// which a const at namespace scope would otherwise lack.
constexpr GAME_TITLE PellorinTitle = PellorinRecord();
