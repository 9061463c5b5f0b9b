#include "game/user_interface.h"

#include <gtest/gtest.h>

#include <cmath>

#include "corvane/render/current_view.h"
#include "corvane/render/prim_buffer.h"
#include "tests/support/fatal.h"

namespace {

class UserInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentViewState = CURRENT_VIEW_STATE();
    PRIM_BUFFER::Init();
  }
  void TearDown() override { PRIM_BUFFER::Release(); }
  static PRIM* Only(uint32_t layer) {
    PRIM* prim = PrimBuffer.lists[layer][1];
    EXPECT_NE(prim, nullptr);
    if (prim) {
      EXPECT_EQ(prim->next, nullptr);
    }
    return prim;
  }
  static const PRIM_SCREEN_VERTEX& Vertex(const PRIM* prim, int i) {
    return static_cast<const PRIM_SCREEN_VERTEX*>(prim->vertices)[i];
  }
};

TEST_F(UserInterfaceTest, RectIsTwoTrianglesOfOneColour) {
  USER_INTERFACE::DrawRect(RECT2D{10, 20, 30, 40}, 15, 0x80000000);
  PRIM* prim = Only(15);
  ASSERT_EQ(prim->vertex_count, 6u);
  const float expected[6][2] = {{10, 30}, {20, 30}, {20, 40}, {10, 30}, {20, 40}, {10, 40}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Vertex(prim, i).x, expected[i][0]) << i;
    EXPECT_EQ(Vertex(prim, i).y, expected[i][1]) << i;
    EXPECT_EQ(Vertex(prim, i).colour, 0x80000000u);
  }
}

TEST_F(UserInterfaceTest, RoundRectVertexCountsAndLimits) {
  const struct {
    float radius;
    int32_t per_corner;
  } cases[] = {{1.0f, 2}, {3.1f, 2}, {10.0f, 6}, {128.9f, 80}};
  for (const auto& c : cases) {
    EXPECT_EQ(USER_INTERFACE::CornerVertexCount(c.radius), c.per_corner) << c.radius;
    PRIM_BUFFER::Reset(nullptr);
    USER_INTERFACE::DrawRoundRect(RECT2D{100, 500, 100, 400}, c.radius, 3, 0xffffffff);
    PRIM* prim = Only(3);
    ASSERT_NE(prim, nullptr);
    EXPECT_EQ(prim->vertex_count, 3u * (10 + 4 * (c.per_corner - 1))) << c.radius;
  }
  EXPECT_FATAL(USER_INTERFACE::DrawRoundRect(RECT2D{0, 640, 0, 480}, 129.0f, 3, 0),
               "USER_INTERFACE::DrawRoundRect - Too many vertices");
}

TEST_F(UserInterfaceTest, RoundRectCoversItsRectangleAndKeepsInside) {
  const RECT2D r{100, 300, 50, 150};
  USER_INTERFACE::DrawRoundRect(r, 10.0f, 0, 0xffffffff);
  PRIM* prim = Only(0);
  double area = 0.0;
  for (uint32_t t = 0; t < prim->vertex_count; t += 3) {
    const PRIM_SCREEN_VERTEX &a = Vertex(prim, t), &b = Vertex(prim, t + 1), &c = Vertex(prim, t + 2);
    for (const PRIM_SCREEN_VERTEX* v : {&a, &b, &c}) {
      EXPECT_GE(v->x, r.left - 1e-3f);
      EXPECT_LE(v->x, r.right + 1e-3f);
      EXPECT_GE(v->y, r.top - 1e-3f);
      EXPECT_LE(v->y, r.bottom + 1e-3f);
    }
    area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
  }
  // The rectangle less the four corners outside their arcs, with chords for arcs.
  const double fan = 5 * 0.5 * 100.0 * std::sin(3.14159265 / 10.0);  // five slices of a 10-unit arc
  const double corners = 4.0 * (100.0 - fan);
  EXPECT_NEAR(area, 200.0 * 100.0 - corners, 1.0);
}

}  // namespace
