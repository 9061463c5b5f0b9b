// Where the lists put their rows: clear of the help bar whatever the count,
// and the options menu's volume bars on the rows of their items.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "corvane/render/prim_buffer.h"
#include "game/career/game_save.h"
#include "game/menus/list_menu.h"
#include "game/menus/pause_menus.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "pellorin/pellorin_title.h"
#include "tests/support/fake_graphics.h"

namespace {

class MENU_LAYOUT : public ::testing::TestWithParam<const GAME_TITLE*> {
 protected:
  void SetUp() override {
    SelectTitle(*GetParam());
    graphics.Start();
  }
  void TearDown() override {
    SelectTitle(KaltaroTitle);
    PRIM_BUFFER::Reset(nullptr);
  }
  FAKE_GRAPHICS graphics;
};

// Each title's own spacing while the rows fit; a list that would reach the
// help bar (the second title's five rows) closes up to end just above it.
TEST_P(MENU_LAYOUT, ListRowsEndAboveTheHelpBar) {
  const bool second = GetParam() == &PellorinTitle;
  const float spacing = second ? 70.0f : 60.0f;
  for (int32_t rows = 1; rows <= 5; ++rows) {
    SCOPED_TRACE(rows);
    const float first = ListFirstRowTop(rows, spacing);
    const float used = ListRowSpacing(rows, first, spacing);
    EXPECT_LE(used, spacing);
    EXPECT_LE(first + used * float(rows - 1) + ListItemHeight(), 408.0f + 1e-3f);
    if (rows <= 3) {
      EXPECT_EQ(used, spacing) << "rows that fit keep the title's spacing";
    }
  }
  EXPECT_LT(ListRowSpacing(5, 97.5f, 70.0f), 70.0f) << "five rows of the second title's size do not fit";
  EXPECT_EQ(ListItemHeight(), second ? 60.0f : 45.0f);
}

// The bar's segments are centred on the middle of the item's text line,
// which hangs from the item's position.
TEST_P(MENU_LAYOUT, VolumeBarsSitOnTheirItemsRows) {
  PRIM_BUFFER::Reset(nullptr);
  OPTIONS_MENU menu;
  const float row_top = 150.0f;
  menu.DrawItem(OPTIONS_MENU::ITEM_MUSIC, 95, VECTOR2(30.0f, row_top), 0xFFFFFFFFu);
  float top = std::numeric_limits<float>::max(), bottom = std::numeric_limits<float>::lowest();
  int32_t prims = 0;
  for (int32_t layer : {14, 15}) {
    for (PRIM* prim = PrimBuffer.lists[layer][PRIM_SCREEN_TRIANGLES]; prim; prim = prim->next) {
      const auto* vertices = static_cast<const PRIM_SCREEN_VERTEX*>(prim->vertices);
      for (uint32_t i = 0; i < prim->vertex_count; ++i) {
        top = std::min(top, vertices[i].y);
        bottom = std::max(bottom, vertices[i].y);
      }
      ++prims;
    }
  }
  ASSERT_GT(prims, 0) << "the bar was drawn";
  EXPECT_NEAR((top + bottom) * 0.5f, row_top + ListItemHeight() * 0.5f, 0.5f);
  EXPECT_NEAR(bottom - top, 39.0f, 0.5f) << "the black rim of a segment";
}

INSTANTIATE_TEST_SUITE_P(BothTitles, MENU_LAYOUT, ::testing::Values(&KaltaroTitle, &PellorinTitle),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
