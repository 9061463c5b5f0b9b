// The first title's record: the ski game.
#include "kaltaro/kaltaro_title.h"

#include "corvane/scene/entity.h"
#include "game/game_action.h"
#include "game/menus/list_menu.h"
#include "game/menus/result_menus.h"
#include "game/race/game_logic.h"
#include "game/race/game_logic_slalom.h"
#include "game/race/game_logic_token_dash.h"
#include "game/world/spline.h"

namespace {

// constexpr, so the record is built at compile time and KaltaroTitle needs no start-up code.
constexpr GAME_TITLE KaltaroRecord() {
  GAME_TITLE title{};
  title.name = "Kaltaro";
  title.sport = 0;
  // SetEach fills an array field from a list, here the three token-dash defaults.
  SetEach(title.token_dash_defaults, {2550, 6750, 6825});
  title.save_name = "Kaltaro";
  title.full_title = "Kaltaro";
  title.first_word = "Kaltaro";
  title.second_word = "Veska";
  title.name_length = 6;
  title.title_drop = 49.0f;
  title.help_text_scale = 0.6f;
  title.options_bar_gap = 10.0f;
  title.list_items_large = false;
  title.wobble_scale = 0.006f;
  title.wobble_rotation = 0.39269908f;
  title.wobble_x = 3.5f;
  title.wobble_y = 4.3f;
  title.wobble_delay_lo = -0.04f;
  title.wobble_delay_hi = 0.03f;
  title.loading_word = "LOADING";
  title.loading_word_colour = 0xFFFFD200u;
  title.loading_figure_top = 422.0f;
  title.loading_trail_top = 451.0f;
  title.loading_trail_colour = 0xFFFFFFFFu;
  title.draw_list = DrawListMenu;
  title.load_level = LoadLevelWithSnowCache;
  title.countdown_large_font = false;
  title.race_hud_scale = 0.7f;
  title.race_time_x = 96.0f;
  title.model_names_exact = false;
  // Both sport entries get the same grip, 0.8.
  SetEach(title.player_grip_by_sport, {0.8f, 0.8f});
  title.jump_lift = 350.0f;
  title.jump_carry = 50.0f;
  title.place_slalom_gates = PlaceSlalomGates;
  title.create_tokens = CreateTokenModels;
  title.create_powerups = CreatePowerupModels;
  title.mode_hud_flash_scale = 0.84f;
  title.slalom_faults_x = 346.0f;
  title.slalom_fault_end_x = 330;
  title.slalom_penalty_end_x = 165;
  SetEach(title.score_columns, {30.0f, 130.0f, 310.0f, 455.0f});
  title.score_skip_action = ACTION_SELECT;
  title.score_pulse_rate = 4.0f;
  title.score_pulse = RedPulse;
  title.tables_strip_scale = 0.7f;
  title.tables_strip_y = 381.0f;
  // A format string: the %d is filled with a number to pick the picture file.
  title.win_character_picture = "screens\\skier_%d.spr";
  title.win_text_scale = 0.75f;
  title.medal_tilt = 0.0f;
  title.medal_scale = 1.0f;
  // The first medal sits at y -1, the other two at y 1, all at z 5.
  SetEach(title.medal_positions[0], {0.0f, -1.0f, 5.0f});
  SetEach(title.medal_positions[1], {0.0f, 1.0f, 5.0f});
  SetEach(title.medal_positions[2], {0.0f, 1.0f, 5.0f});
  title.medal_place_y = 129.0f;
  title.medal_page_y = 378.0f;
  title.medal_page_scale = 0.85f;
  title.medal_pulse = RedPulse;
  SetEach(title.credit_names, {1, 1, 1, 3, 5, 1, 2});
  title.hierarchy_name_cases = HIERARCHY_NAME_CASES::UNLIT_NAMED_PARTS;
  // This title's track lines fit to the nearer surface above or below each point, not to the
  // surface below first.
  title.drop_to_ground = DropToNearestGround;
  return title;
}

}  // namespace

// Initialised from the record function at compile time; the header exposes it as an extern
// constant.
constexpr GAME_TITLE KaltaroTitle = KaltaroRecord();
