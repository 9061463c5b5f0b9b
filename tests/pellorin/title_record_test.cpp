// Both titles' records, value by value: every place where the snowboard
// title differs from the ski title is carried by its record, and selecting a
// record hands the engine the settings it keeps itself.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "corvane/scene/entity.h"
#include "game/menus/list_menu.h"
#include "game/title.h"
#include "pellorin/pellorin_menus.h"
#include "pellorin/pellorin_title.h"

namespace {

constexpr float kPi = 3.14159265358979f;

struct EXPECTED_TITLE {
  const TITLE_RECORD* record;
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
  HIERARCHY_NAME_CASES hierarchy_name_cases;
};

const EXPECTED_TITLE kTitles[] = {
    {&KaltaroTitle, "Kaltaro", 0, {2550, 6750, 6825}, "Kaltaro", "Kaltaro", "Kaltaro", "Veska", 6, 49.0f, 0.6f,
     10.0f, false, {0.006f, kPi / 8, 3.5f, 4.3f, -0.04f, 0.03f}, "LOADING", 0xFFFFD200u, 422.0f, 451.0f,
     0xFFFFFFFFu, DrawListMenu, HIERARCHY_NAME_CASES::UNLIT_NAMED_PARTS},
    {&PellorinTitle, "Pellorin", 1, {2550, 6875, 6900}, "Pellrn", "Pellorin", "Nimra", "Lorin", 9, 32.0f, 0.7f,
     15.0f, true, {0.01f, kPi / 12, 4.0f, 4.0f, -0.02f, 0.02f}, "Loading", 0xFFFFFFFFu, 380.0f, 409.0f,
     0xFF000000u, PellorinDrawListMenu, HIERARCHY_NAME_CASES::NONE},
};

class TitleRecordTest : public ::testing::TestWithParam<EXPECTED_TITLE> {
 protected:
  void TearDown() override { SelectTitle(KaltaroTitle); }
};

TEST_P(TitleRecordTest, CarriesTheTitlesValues) {
  const EXPECTED_TITLE& want = GetParam();
  const TITLE_RECORD& got = *want.record;
  EXPECT_STREQ(got.name, want.name);
  EXPECT_EQ(got.sport, want.sport);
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
  const float wobble[6] = {got.wobble_scale, got.wobble_rotation, got.wobble_x,
                           got.wobble_y,     got.wobble_delay_lo, got.wobble_delay_hi};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(wobble[i], want.wobble[i]) << "wobble " << i;
  EXPECT_STREQ(got.loading_word, want.loading_word);
  EXPECT_EQ(got.loading_word_colour, want.loading_word_colour);
  EXPECT_FLOAT_EQ(got.loading_figure_top, want.loading_figure_top);
  EXPECT_FLOAT_EQ(got.loading_trail_top, want.loading_trail_top);
  EXPECT_EQ(got.loading_trail_colour, want.loading_trail_colour);
  EXPECT_EQ(got.draw_list, want.draw_list);
  EXPECT_EQ(got.hierarchy_name_cases, want.hierarchy_name_cases);
}

TEST_P(TitleRecordTest, SelectingTheRecordSetsTheHierarchyNameCases) {
  const EXPECTED_TITLE& want = GetParam();
  // Start from the other title's setting, so the selection has to change it.
  HierarchyNameCases = want.hierarchy_name_cases == HIERARCHY_NAME_CASES::NONE
                           ? HIERARCHY_NAME_CASES::UNLIT_NAMED_PARTS
                           : HIERARCHY_NAME_CASES::NONE;
  SelectTitle(*want.record);
  EXPECT_EQ(&CurrentTitle(), want.record);
  EXPECT_EQ(HierarchyNameCases, want.hierarchy_name_cases);
}

INSTANTIATE_TEST_SUITE_P(BothTitles, TitleRecordTest, ::testing::ValuesIn(kTitles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
