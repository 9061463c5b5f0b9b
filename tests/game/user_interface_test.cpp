/*
 * Draws interface shapes into the primitive buffer and checks what lands on the chosen layer.
 * SetUp clears the view state and initialises the buffer, TearDown releases it, and the loops
 * reset the buffer between draws so each read sees one draw. Only returns a layer's single prim,
 * and Vertex reads its vertices as screen vertices without UVs.
 */
#include "game/user_interface.h"

#include <gtest/gtest.h>

#include <cmath>

#include "corvane/render/current_view.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/sprite_bank.h"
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
  // Reads slot 1 of the layer's list and expects exactly one prim there, with nothing chained
  // after it.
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
  // The rectangle is given as left, right, top, bottom: x runs 10 to 20 and y 30 to 40, as the
  // expected corners show.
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
    // Ten triangles plus n - 1 per corner: for radius 10, 3 * (10 + 4 * 5) = 90 vertices.
    EXPECT_EQ(prim->vertex_count, 3u * (10 + 4 * (c.per_corner - 1))) << c.radius;
  }
  // Radius 129 would need more vertices than the draw allows and must stop with this fatal
  // message.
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
    // Half the absolute cross product is the triangle's area whatever its winding.
    area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
  }
  // The rectangle less the four corners outside their arcs, with chords for arcs.
  const double fan = 5 * 0.5 * 100.0 * std::sin(3.14159265 / 10.0);  // five slices of a 10-unit arc
  // Each corner's 10 by 10 square less its fan: the fan is about 250 * 0.309 = 77.25, so the four
  // corners cut about 91 from the 200 by 100 rectangle.
  const double corners = 4.0 * (100.0 - fan);
  EXPECT_NEAR(area, 200.0 * 100.0 - corners, 1.0);
}

TEST_F(UserInterfaceTest, SpritePartStretchesTheChosenFractionAndSkipsWhatIsOffScreen) {
  // The interface size is global; it is saved here and restored at the end so later tests see the
  // old values.
  const float width = InterfaceWidth, height = InterfaceHeight;
  InterfaceWidth = 640.0f;
  InterfaceHeight = 480.0f;
  SPRITE sprite;
  sprite.au = 0.0f;
  sprite.av = 0.0f;
  sprite.bu = 1.0f;
  sprite.bv = 0.5f;
  const struct {
    RECT2D rect;
    float fu0, fv0, fu1, fv1;
    bool drawn;
    float u_max, v_max;
  } cases[] = {
      {{10, 110, 20, 60}, 0, 0, 0.5f, 1, true, 0.5f, 0.5f},
      {{-50, 0, 20, 60}, 0, 0, 1, 1, true, 1.0f, 0.5f},
      {{-50, -0.1f, 20, 60}, 0, 0, 1, 1, false, 0, 0},
      {{640, 700, 20, 60}, 0, 0, 1, 1, false, 0, 0},
  };
  for (const auto& c : cases) {
    PRIM_BUFFER::Reset(nullptr);
    USER_INTERFACE::DrawSpritePart(sprite, c.rect, 4, 0xFFFFFFFFu, 0, 0, c.fu0, c.fv0, c.fu1, c.fv1);
    PRIM* prim = nullptr;
    // Keeps the first non-null list entry of layer 4, wherever the prim landed.
    for (PRIM* list : PrimBuffer.lists[4]) prim = prim ? prim : list;
    // A rect ending at 0 is still drawn; one ending at -0.1 or starting at 640, the interface
    // width, is skipped.
    EXPECT_EQ(prim != nullptr, c.drawn) << c.rect.left << ".." << c.rect.right;
    if (!prim || !c.drawn) continue;
    ASSERT_EQ(prim->vertex_count, 6u);
    float u_max = 0, v_max = 0, x_min = 1e9f;
    for (int i = 0; i < 6; ++i) {
      const auto& v = static_cast<const PRIM_SCREEN_UV_VERTEX*>(prim->vertices)[i];
      u_max = std::fmax(u_max, v.u);
      v_max = std::fmax(v_max, v.v);
      x_min = std::fmin(x_min, v.x);
    }
    // The fractions scale into the sprite's own range: fu1 0.5 over u 0 to 1 gives 0.5, and fv1 1
    // over v 0 to 0.5 gives 0.5.
    EXPECT_FLOAT_EQ(u_max, c.u_max);
    EXPECT_FLOAT_EQ(v_max, c.v_max);
    EXPECT_FLOAT_EQ(x_min, c.rect.left - 0.5f);  // widened by half a unit
  }
  InterfaceWidth = width;
  InterfaceHeight = height;
}

}  // namespace
