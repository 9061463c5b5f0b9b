// The cells of a depth buffer a kept-back clear has not reached yet, and the
// rectangles a draw takes of them.
#include "platform/d3d8/kept_depth_clear.h"

#include <gtest/gtest.h>

#include <vector>

namespace d3d8 = platform::d3d8;

namespace {

constexpr LONG kCell = d3d8::KeptDepthClear::kCell;

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A 100 x 70 buffer: 4 x 3 cells, the last column 4 pixels wide and the last
// row 6 pixels high.
d3d8::KeptDepthClear Kept() { return d3d8::KeptDepthClear(7, 100, 70, D3DCLEAR_ZBUFFER, 1.0f, 0); }

}  // namespace

TEST(KeptDepthClear, ADrawTakesTheWaitingCellsUnderItOnce) {
  struct Case {
    const char* name;
    std::vector<RECT> wanted;
    std::vector<RECT> taken;
  };
  const Case cases[] = {
      {"inside one cell", {{3, 4, 10, 9}}, {{0, 0, kCell, kCell}}},
      {"across a corner: two rows of two cells, one rectangle", {{30, 30, 40, 40}}, {{0, 0, 2 * kCell, 2 * kCell}}},
      {"the far corner, clipped to the buffer", {{97, 65, 300, 300}}, {{3 * kCell, 2 * kCell, 100, 70}}},
      {"rows of different runs stay apart",
       {{0, 0, 10, 10}, {0, 40, 70, 50}},
       {{0, 0, kCell, kCell}, {0, kCell, 3 * kCell, 2 * kCell}}},
      {"wholly outside", {{-50, -50, -1, -1}, {100, 0, 120, 10}}, {}},
      {"empty", {{20, 20, 20, 40}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d3d8::KeptDepthClear kept = Kept();
    for (const RECT& r : c.wanted) kept.Want(r);
    std::vector<RECT> taken;
    kept.Take(&taken);
    ASSERT_EQ(taken.size(), c.taken.size());
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_TRUE(Same(taken[i], c.taken[i])) << i;
    // The same draw again finds its cells cleared.
    for (const RECT& r : c.wanted) kept.Want(r);
    kept.Take(&taken);
    EXPECT_TRUE(taken.empty());
    EXPECT_FALSE(kept.done());
  }
}

TEST(KeptDepthClear, TheRestGoesWholeAndANewClearWaitsEverywhereAgain) {
  d3d8::KeptDepthClear kept = Kept();
  kept.Want(RECT{0, 0, 10, 10});
  std::vector<RECT> taken;
  kept.Take(&taken);
  kept.WantAll();
  kept.Take(&taken);
  // Every cell but the first: the first row from the second cell on, then
  // the two rows below whole.
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_TRUE(Same(taken[0], RECT{kCell, 0, 100, kCell}));
  EXPECT_TRUE(Same(taken[1], RECT{0, kCell, 100, 70}));
  EXPECT_TRUE(kept.done());

  kept.Start(100, 70, D3DCLEAR_ZBUFFER, 0.5f, 3);
  EXPECT_FALSE(kept.done());
  EXPECT_EQ(kept.z(), 0.5f);
  EXPECT_EQ(kept.stencil(), 3u);
  kept.WantAll();
  kept.Take(&taken);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(Same(taken[0], RECT{0, 0, 100, 70}));
  EXPECT_TRUE(kept.done());
}
