// Both titles' records, value by value: every place where the snowboard
// title differs from the ski title is carried by its record, and selecting a
// title hands the engine the settings it keeps itself and each folder of the
// game the title's own code.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>

#include "corvane/scene/entity.h"
#include "game/game_action.h"
#include "game/menus/list_menu.h"
#include "game/menus/menu_title_hooks.h"
#include "game/menus/result_menus.h"
#include "game/race/game_logic.h"
#include "game/race/game_logic_slalom.h"
#include "game/race/game_logic_token_dash.h"
#include "game/race/race_title_hooks.h"
#include "game/title.h"
#include "game/world/spline.h"
#include "game/world/world_title_hooks.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_ground_fit.h"
#include "pellorin/pellorin_level_loading.h"
#include "pellorin/pellorin_menus.h"
#include "pellorin/pellorin_modes.h"
#include "pellorin/pellorin_title.h"

namespace {

// Single-precision pi, so kPi / 8, kPi / 12 and -kPi / 2 in the tables are float values that
// EXPECT_FLOAT_EQ matches against the record's floats within a few units in the last place.
constexpr float kPi = 3.14159265358979f;

// One row of expected front-end values for a title: record points at the GAME_TITLE under test,
// and name labels the parameterised test and its printed value. Each other field mirrors a record
// field of the same or nearly the same name, except wobble, which packs six separate record fields
// in the order its comment gives.
struct EXPECTED_TITLE {
  const GAME_TITLE* record;
  const char* name;
  int32_t sport;
  std::array<int32_t, 3> token_dash_defaults;
  const char *save_name, *full_title, *first_word, *second_word;
  int32_t name_length;
  float title_drop, help_text_scale, options_bar_gap;
  bool list_items_large;
  std::array<float, 6> wobble;  // scale, rotation, x, y, delay low, delay high
  const char* loading_word;
  uint32_t loading_word_colour;
  float loading_figure_top, loading_trail_top;
  uint32_t loading_trail_colour;
  void (*draw_list)(LIST_MENU&);
  // Expected both as the record's own field and, after SelectTitle, in the global
  // HierarchyNameCases.
  HIERARCHY_NAME_CASES hierarchy_name_cases;
};

// One row per title record. sport is 0 for KaltaroTitle and 1 for PellorinTitle, the same value
// the race test reads back from the record to choose a credits entry count of 27 or 25.
const EXPECTED_TITLE kTitles[] = {
    {&KaltaroTitle, "Kaltaro", 0, {2550, 6750, 6825}, "Kaltaro", "Kaltaro", "Kaltaro", "Veska", 6, 49.0f, 0.6f,
     10.0f, false, {0.006f, kPi / 8, 3.5f, 4.3f, -0.04f, 0.03f}, "LOADING", 0xFFFFD200u, 422.0f, 451.0f,
     0xFFFFFFFFu, DrawListMenu, HIERARCHY_NAME_CASES::UNLIT_NAMED_PARTS},
    {&PellorinTitle, "Pellorin", 1, {2550, 6875, 6900}, "Pellrn", "Pellorin", "Nimra", "Lorin", 9, 32.0f, 0.7f,
     15.0f, true, {0.01f, kPi / 12, 4.0f, 4.0f, -0.02f, 0.02f}, "Loading", 0xFFFFFFFFu, 380.0f, 409.0f,
     0xFF000000u, PellorinDrawListMenu, HIERARCHY_NAME_CASES::NONE},
};

// Found by argument-dependent lookup in this namespace, so googletest prints a failing parameter
// by its title name instead of dumping the struct's bytes.
void PrintTo(const EXPECTED_TITLE& title, std::ostream* out) { *out << title.name; }

class TitleRecordTest : public ::testing::TestWithParam<EXPECTED_TITLE> {
 protected:
  // SelectTitle changes state that every later test sees (CurrentTitle() and HierarchyNameCases),
  // so each test here ends with KaltaroTitle selected again, whichever parameter ran.
  void TearDown() override { SelectTitle(KaltaroTitle); }
};

// Compares the record field by field against the row. Strings are compared by content with
// EXPECT_STREQ, since the record and the table may hold different pointers to equal text, and
// floats with EXPECT_FLOAT_EQ.
TEST_P(TitleRecordTest, CarriesTheTitlesValues) {
  const EXPECTED_TITLE& want = GetParam();
  const GAME_TITLE& got = *want.record;
  EXPECT_STREQ(got.name, want.name);
  EXPECT_EQ(got.sport, want.sport);
  // The course index streamed after the check names which of the three defaults differed.
  for (int course = 0; course < 3; ++course) {
    EXPECT_EQ(got.token_dash_defaults[course], want.token_dash_defaults[course]) << course;
  }
  EXPECT_STREQ(got.save_name, want.save_name);
  EXPECT_STREQ(got.full_title, want.full_title);
  EXPECT_STREQ(got.first_word, want.first_word);
  EXPECT_STREQ(got.second_word, want.second_word);
  EXPECT_EQ(got.name_length, want.name_length);
  EXPECT_FLOAT_EQ(got.title_drop, want.title_drop);
  EXPECT_FLOAT_EQ(got.help_text_scale, want.help_text_scale);
  EXPECT_FLOAT_EQ(got.options_bar_gap, want.options_bar_gap);
  EXPECT_EQ(got.list_items_large, want.list_items_large);
  // Gathers the six separate wobble fields into one array in the order of EXPECTED_TITLE::wobble,
  // so one loop checks them and a failure reports the index.
  const float wobble[6] = {got.wobble_scale, got.wobble_rotation, got.wobble_x,
                           got.wobble_y,     got.wobble_delay_lo, got.wobble_delay_hi};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(wobble[i], want.wobble[i]) << "wobble " << i;
  EXPECT_STREQ(got.loading_word, want.loading_word);
  EXPECT_EQ(got.loading_word_colour, want.loading_word_colour);
  EXPECT_FLOAT_EQ(got.loading_figure_top, want.loading_figure_top);
  EXPECT_FLOAT_EQ(got.loading_trail_top, want.loading_trail_top);
  EXPECT_EQ(got.loading_trail_colour, want.loading_trail_colour);
  // Compared as function pointers: the record must point at exactly DrawListMenu or
  // PellorinDrawListMenu, not merely at something that draws alike.
  EXPECT_EQ(got.draw_list, want.draw_list);
  EXPECT_EQ(got.hierarchy_name_cases, want.hierarchy_name_cases);
}

TEST_P(TitleRecordTest, SelectingTheRecordSetsTheHierarchyNameCases) {
  const EXPECTED_TITLE& want = GetParam();
  // Start from the other title's setting, so the selection has to change it.
  HierarchyNameCases = want.hierarchy_name_cases == HIERARCHY_NAME_CASES::NONE
                           ? HIERARCHY_NAME_CASES::UNLIT_NAMED_PARTS
                           : HIERARCHY_NAME_CASES::NONE;
  // SelectTitle must both make this very record current, checked by address, and copy its
  // hierarchy_name_cases into the global. The opposite value preset above makes the second check
  // fail if no copy happens.
  SelectTitle(*want.record);
  EXPECT_EQ(&CurrentTitle(), want.record);
  EXPECT_EQ(HierarchyNameCases, want.hierarchy_name_cases);
}

// The race, its modes and the screens after it.
struct EXPECTED_RACE {
  const GAME_TITLE* record;
  const char* name;
  // decltype of the record's own hook fields gives these members exactly the record's pointer
  // types, so the table's function names must convert to them and EXPECT_EQ compares like with
  // like.
  decltype(GAME_TITLE::load_level) load_level;
  decltype(GAME_TITLE::drop_to_ground) drop_to_ground;
  decltype(GAME_TITLE::place_slalom_gates) place_slalom_gates;
  decltype(GAME_TITLE::create_tokens) create_tokens;
  decltype(GAME_TITLE::create_powerups) create_powerups;
  bool model_names_exact;
  bool countdown_large_font;
  float hud_scale, hud_flash_scale, hud_time_x, slalom_faults_x;
  int32_t slalom_fault_end_x, slalom_penalty_end_x;
  // Indexed by sport, 0 and 1, and matched against the record's player_grip_by_sport.
  std::array<float, 2> grip_by_sport;
  float jump_lift, jump_carry;
  std::array<float, 4> score_columns;
  GAME_ACTION score_skip_action;
  float score_pulse_rate;
  std::array<uint32_t, 2> score_pulse;  // at k 0 and 1, unfaded
  float tables_strip_scale, tables_strip_y;
  const char* win_character_picture;
  float win_text_scale;
  float medal_tilt, medal_scale;
  std::array<std::array<float, 3>, 3> medal_positions;
  float medal_place_y, medal_page_y, medal_page_scale;
  std::array<uint32_t, 2> medal_pulse;  // at k 0 and 1, unfaded
  // Name counts of the seven credits sections, in order. The test also rebuilds the total credits
  // entry count from them.
  std::array<int32_t, 7> credit_names;
};

// Rows in the same title order as kTitles. Each row names the title's level loader, ground drop,
// slalom gate, token and powerup functions, which the second test also expects to find in the
// hooks after selection.
const EXPECTED_RACE kRaces[] = {
    {&KaltaroTitle, "Kaltaro", LoadLevelWithSnowCache, DropToNearestGround, PlaceSlalomGates, CreateTokenModels,
     CreatePowerupModels, false, false, 0.7f, 0.84f, 96.0f, 346.0f, 330, 165, {0.8f, 0.8f}, 350.0f, 50.0f,
     {30.0f, 130.0f, 310.0f, 455.0f}, ACTION_SELECT, 4.0f, {0xFFFFFFFFu, 0xFFFC0000u}, 0.7f, 381.0f,
     "screens\\skier_%d.spr", 0.75f, 0.0f, 1.0f, {{{0, -1, 5}, {0, 1, 5}, {0, 1, 5}}}, 129.0f, 378.0f, 0.85f,
     {0xFFFFFFFFu, 0xFFFC0000u}, {1, 1, 1, 3, 5, 1, 2}},
    {&PellorinTitle, "Pellorin", PellorinLoadLevel, PellorinDropToGround, PellorinPlaceSlalomGates,
     PellorinCreateTokens, PellorinCreatePowerups, true, true, 1.0f, 1.2f, 91.0f, 336.0f, 320, 160, {1.0f, 0.8f},
     385.0f, 70.0f, {57.0f, 147.0f, 347.0f, 492.0f}, ACTION_RIGHT, 2.0f, {0xFF000000u, 0xFFFFFFFFu}, 1.0f, 386.0f,
     "screens\\snowbrd%d.spr", 1.0f, -kPi / 2, 0.125f, {{{0, -20, 80}, {0, -20, 80}, {0, -20, 80}}}, 110.0f,
     418.0f, 1.0f, {0xFF808080u, 0xFFFFFFFFu}, {1, 1, 1, 3, 3, 1, 2}},
};

// Prints a race row by its title name, as for EXPECTED_TITLE.
void PrintTo(const EXPECTED_RACE& title, std::ostream* out) { *out << title.name; }

class TitleRaceValuesTest : public ::testing::TestWithParam<EXPECTED_RACE> {};

TEST_P(TitleRaceValuesTest, CarriesTheTitlesRaceAndScreenValues) {
  const EXPECTED_RACE& want = GetParam();
  const GAME_TITLE& got = *want.record;
  EXPECT_EQ(got.load_level, want.load_level);
  EXPECT_EQ(got.drop_to_ground, want.drop_to_ground);
  EXPECT_EQ(got.place_slalom_gates, want.place_slalom_gates);
  EXPECT_EQ(got.create_tokens, want.create_tokens);
  EXPECT_EQ(got.create_powerups, want.create_powerups);
  EXPECT_EQ(got.model_names_exact, want.model_names_exact);
  EXPECT_EQ(got.countdown_large_font, want.countdown_large_font);
  // Several record fields differ in name from the row's: race_hud_scale, mode_hud_flash_scale and
  // race_time_x here, and player_grip_by_sport below.
  EXPECT_FLOAT_EQ(got.race_hud_scale, want.hud_scale);
  EXPECT_FLOAT_EQ(got.mode_hud_flash_scale, want.hud_flash_scale);
  EXPECT_FLOAT_EQ(got.race_time_x, want.hud_time_x);
  EXPECT_FLOAT_EQ(got.slalom_faults_x, want.slalom_faults_x);
  EXPECT_EQ(got.slalom_fault_end_x, want.slalom_fault_end_x);
  EXPECT_EQ(got.slalom_penalty_end_x, want.slalom_penalty_end_x);
  for (int sport = 0; sport < 2; ++sport) {
    EXPECT_FLOAT_EQ(got.player_grip_by_sport[sport], want.grip_by_sport[sport]) << sport;
  }
  EXPECT_FLOAT_EQ(got.jump_lift, want.jump_lift);
  EXPECT_FLOAT_EQ(got.jump_carry, want.jump_carry);
  for (int column = 0; column < 4; ++column) {
    EXPECT_FLOAT_EQ(got.score_columns[column], want.score_columns[column]) << column;
  }
  EXPECT_EQ(got.score_skip_action, want.score_skip_action);
  EXPECT_FLOAT_EQ(got.score_pulse_rate, want.score_pulse_rate);
  // score_pulse and medal_pulse are callables. Each is called with k first and 1.0f second, the
  // unfaded case the row's comments name, at k = 0 and k = 1, and must return the exact colour.
  EXPECT_EQ(got.score_pulse(0.0f, 1.0f), want.score_pulse[0]);
  EXPECT_EQ(got.score_pulse(1.0f, 1.0f), want.score_pulse[1]);
  EXPECT_FLOAT_EQ(got.tables_strip_scale, want.tables_strip_scale);
  EXPECT_FLOAT_EQ(got.tables_strip_y, want.tables_strip_y);
  EXPECT_STREQ(got.win_character_picture, want.win_character_picture);
  EXPECT_FLOAT_EQ(got.win_text_scale, want.win_text_scale);
  EXPECT_FLOAT_EQ(got.medal_tilt, want.medal_tilt);
  EXPECT_FLOAT_EQ(got.medal_scale, want.medal_scale);
  for (int place = 0; place < 3; ++place) {
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_FLOAT_EQ(got.medal_positions[place][axis], want.medal_positions[place][axis]) << place << " " << axis;
    }
  }
  EXPECT_FLOAT_EQ(got.medal_place_y, want.medal_place_y);
  EXPECT_FLOAT_EQ(got.medal_page_y, want.medal_page_y);
  EXPECT_FLOAT_EQ(got.medal_page_scale, want.medal_page_scale);
  EXPECT_EQ(got.medal_pulse(0.0f, 1.0f), want.medal_pulse[0]);
  EXPECT_EQ(got.medal_pulse(1.0f, 1.0f), want.medal_pulse[1]);
  // Each section adds a heading, its names, and a blank line after every section but the last. For
  // KaltaroTitle the names sum to 1+1+1+3+5+1+2 = 14, plus 7 headings and 6 blanks, giving 27. For
  // PellorinTitle the names sum to 12, giving 25.
  int32_t entries = 0;
  for (int section = 0; section < 7; ++section) {
    EXPECT_EQ(got.credit_names[section], want.credit_names[section]) << section;
    entries += 1 + got.credit_names[section] + (section < 6 ? 1 : 0);  // heading, names, blank line
  }
  // The expected total is chosen from the record's own sport, 0 for KaltaroTitle.
  EXPECT_EQ(entries, got.sport == 0 ? 27 : 25);
}

// Selecting a title hands the menus, the race and the world its own code,
// after the other title was selected.
TEST_P(TitleRaceValuesTest, SelectingTheTitleHandsEachFolderItsHooks) {
  const EXPECTED_RACE& want = GetParam();
  // Selecting the other title first puts different hooks in place, so the checks below cannot pass
  // merely because the wanted title was already current.
  const GAME_TITLE& other = want.record == &KaltaroTitle ? PellorinTitle : KaltaroTitle;
  SelectTitle(other);
  SelectTitle(*want.record);
  EXPECT_EQ(CurrentMenuHooks().draw_list, want.record->draw_list);
  // Shows that the two titles' list drawers differ, so the equality above cannot be met by hooks
  // left over from the other title.
  EXPECT_NE(CurrentMenuHooks().draw_list, other.draw_list);
  // Each folder gets its own part of the record: the menus get draw_list, the race gets the four
  // loaders, and the world gets drop_to_ground.
  EXPECT_EQ(CurrentRaceHooks().load_level, want.load_level);
  EXPECT_EQ(CurrentRaceHooks().place_slalom_gates, want.place_slalom_gates);
  EXPECT_EQ(CurrentRaceHooks().create_tokens, want.create_tokens);
  EXPECT_EQ(CurrentRaceHooks().create_powerups, want.create_powerups);
  EXPECT_EQ(CurrentWorldHooks().drop_to_ground, want.drop_to_ground);
}

// The name generator uses the title's name, so the instances are suffixed Kaltaro and Pellorin.
// These names must be unique, valid test-name characters, which both are.
INSTANTIATE_TEST_SUITE_P(BothTitles, TitleRaceValuesTest, ::testing::ValuesIn(kRaces),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(BothTitles, TitleRecordTest, ::testing::ValuesIn(kTitles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
