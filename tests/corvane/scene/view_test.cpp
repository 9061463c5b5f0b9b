/*
 * Tests VIEW's bookkeeping, both on its own and through the fake device. ViewLists passes
 * instances to AddRenderObject, then reads back which of the sorted, translucent and unsorted
 * lists each one lands in, and in what order; Keys and Instances flatten a list so it can be
 * compared. ViewLights runs on the draw fixture's card and makes lights that the fixture owns. It
 * checks their priority order, the eight-slot limit, the global ShadowLight, glare, fog, light
 * switching in End and the device viewport. Globals the tests touch (ShadowLight, CurrentView and
 * the interface size) are reset or restored, so that one test's values do not reach the next.
 */
#include "corvane/scene/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "corvane/render/interface_space.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/instance.h"
#include "corvane/foundation/error.h"
#include "corvane/scene/light.h"
#include "tests/support/fatal.h"
#include "tests/corvane/scene/draw_fixture.h"

namespace {

std::vector<float> Keys(const ARRAY<RENDER_OBJECT>& list) {
  std::vector<float> keys;
  for (int i = 0; i < list.Count(); ++i) keys.push_back(list[i]->key);
  return keys;
}

std::vector<INSTANCE*> Instances(const ARRAY<RENDER_OBJECT>& list) {
  std::vector<INSTANCE*> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]->instance);
  return out;
}

class ViewLists : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each instance starts fully faded in; a fade below 1 sends an instance to the translucent
    // list, as the 0.999 case below shows.
    for (auto& i : instances_) i.fade = 1.0f;
  }
  VIEW view_;
  INSTANCE instances_[4];
};

TEST_F(ViewLists, OpaqueInstancesRunFarToNearWithNewOnesBeforeEqualKeys) {
  view_.AddRenderObject(&instances_[0], 5.0f);
  view_.AddRenderObject(&instances_[1], 9.0f);
  view_.AddRenderObject(&instances_[2], 5.0f);
  // Keys run in descending order, and the later of two equal keys goes first: instance 2 (key 5,
  // added third) precedes instance 0 (key 5, added first).
  EXPECT_EQ(Instances(view_.sort_list), (std::vector<INSTANCE*>{&instances_[1], &instances_[2], &instances_[0]}));
  EXPECT_EQ(view_.trans_list.Count(), 0);
}

TEST_F(ViewLists, AFadedViewSendsEverythingNearFirstToTheTranslucentList) {
  // A view alpha below 1 puts every instance in the translucent list, here ordered 5, 5, 9, with
  // the later of the equal keys again first.
  view_.colour[3] = 0.5f;
  view_.AddRenderObject(&instances_[0], 5.0f);
  view_.AddRenderObject(&instances_[1], 9.0f);
  view_.AddRenderObject(&instances_[2], 5.0f);
  EXPECT_EQ(Instances(view_.trans_list), (std::vector<INSTANCE*>{&instances_[2], &instances_[0], &instances_[1]}));
  EXPECT_EQ(view_.sort_list.Count(), 0);
}

TEST_F(ViewLists, UnsortedFlagFadeAndTranslucencyChooseTheList) {
  instances_[0].flags |= INSTANCE_UNSORTED;
  instances_[1].flags |= INSTANCE_UNSORTED;
  instances_[2].fade = 0.999f;
  instances_[3].flags |= INSTANCE_TRANSLUCENT;
  view_.AddRenderObject(&instances_[0], 1.0f);
  view_.AddRenderObject(&instances_[2], 2.0f);
  view_.AddRenderObject(&instances_[1], 7.0f);
  view_.AddRenderObject(&instances_[3], 3.0f);
  // Unsorted instances keep their add order in render_list. Instance 2 (fade 0.999) and instance 3
  // (translucent flag) both go to trans_list, which is expected to hold key 3 before key 2.
  EXPECT_EQ(Instances(view_.render_list), (std::vector<INSTANCE*>{&instances_[0], &instances_[1]}));
  EXPECT_EQ(Keys(view_.trans_list), (std::vector<float>{3.0f, 2.0f}));
  EXPECT_EQ(view_.sort_list.Count(), 0);
}

TEST(ViewRect, DisabledWhenTheViewportShowsNothing) {
  VIEW view;
  // RECT2D is read here as left, right, top, bottom. A rect half a pixel wide disables the view,
  // one 1.5 wide does not, and one lying wholly above the top edge does.
  view.SetViewportRect(RECT2D{100.0f, 100.5f, 0.0f, 480.0f});
  EXPECT_TRUE(view.disabled);
  view.SetViewportRect(RECT2D{0.0f, 1.5f, 0.0f, 480.0f});
  EXPECT_FALSE(view.disabled);
  view.SetViewportRect(RECT2D{0.0f, 640.0f, -10.0f, -1.0f});
  EXPECT_TRUE(view.disabled);
}

TEST(ViewColour, ScaleColourTruncatesEachByte) {
  uint32_t c = 0xFF8040FF;
  ScaleColour(&c, 0.5f);
  // Each byte is scaled and truncated: 0xFF * 0.5 = 127.5 gives 0x7F, 0x80 gives 0x40 and 0x40
  // gives 0x20. Scaling 0x10 by 100 gives 1600, which is held at 0xFF.
  EXPECT_EQ(c, 0x7F40207Fu);
  c = 0x10101010;
  ScaleColour(&c, 100.0f);
  EXPECT_EQ(c, 0xFFFFFFFFu);
}

// ---- Lights ----

class ViewLights : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    // ShadowLight is a global that AddLight sets, so it is cleared both before and after every
    // test.
    ShadowLight = nullptr;
  }
  void TearDown() override {
    ShadowLight = nullptr;
    DrawTest::TearDown();
  }
  LIGHT* Make(D3DLIGHTTYPE type) {
    // The fixture owns each light, so the pointers the view stores stay valid for the whole test.
    lights_.push_back(std::make_unique<LIGHT>(nullptr));
    lights_.back()->light.Type = type;
    return lights_.back().get();
  }
  std::vector<LIGHT*> Order() const {
    std::vector<LIGHT*> out;
    for (int i = 0; i < view_.lights.Count(); ++i) out.push_back(view_.lights[i]->light);
    return out;
  }
  std::vector<std::unique_ptr<LIGHT>> lights_;
  VIEW view_;
};

TEST_F(ViewLights, PriorityOrderSwapsTheDisplacedLightToTheEnd) {
  LIGHT* spot = Make(D3DLIGHT_SPOT);
  LIGHT* point = Make(D3DLIGHT_POINT);
  LIGHT* directional = Make(D3DLIGHT_DIRECTIONAL);
  view_.AddLight(spot);
  view_.AddLight(point);
  view_.AddLight(directional);
  // Trace: spot goes in alone. Point outranks it, takes slot 0, and spot moves to the end.
  // Directional then takes slot 0, and point moves to the end.
  EXPECT_EQ(Order(), (std::vector<LIGHT*>{directional, spot, point}));
  EXPECT_EQ(view_.lights[0]->priority, LIGHT_PRIORITY_DIRECTIONAL);
  EXPECT_EQ(view_.lights[2]->priority, LIGHT_PRIORITY_POINT);
}

TEST_F(ViewLights, NinthLightIsIgnoredUnlessItOutranksOne) {
  std::vector<LIGHT*> points;
  for (int i = 0; i < 8; ++i) {
    points.push_back(Make(D3DLIGHT_POINT));
    view_.AddLight(points.back());
  }
  // With all eight slots full, a ninth light of equal rank is dropped.
  view_.AddLight(Make(D3DLIGHT_POINT));
  EXPECT_EQ(Order(), points);
  LIGHT* directional = Make(D3DLIGHT_DIRECTIONAL);
  // A directional light outranks a point, so it takes slot 0; the first point it displaces has no
  // free slot to move to and is dropped.
  view_.AddLight(directional);
  ASSERT_EQ(view_.lights.Count(), 8);
  EXPECT_EQ(Order()[0], directional);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(Order()[i], points[i]);
}

TEST_F(ViewLights, FirstDirectionalLightStaysTheShadowLight) {
  LIGHT* first = Make(D3DLIGHT_DIRECTIONAL);
  LIGHT* second = Make(D3DLIGHT_DIRECTIONAL);
  view_.AddLight(Make(D3DLIGHT_POINT));
  EXPECT_EQ(ShadowLight, nullptr);
  view_.AddLight(first);
  view_.AddLight(second);
  // Only the first directional light becomes the shadow light, and another view adding a second
  // directional light does not replace it.
  EXPECT_EQ(ShadowLight, first);
  VIEW other;
  other.AddLight(second);
  EXPECT_EQ(ShadowLight, first);
}

TEST_F(ViewLights, UnknownKindIsFiledButNeverSentToTheDevice) {
  view_.card = card_;
  LIGHT* unknown = Make(D3DLIGHTTYPE(0));
  view_.AddLight(Make(D3DLIGHT_POINT));
  view_.AddLight(unknown);
  ASSERT_EQ(view_.lights.Count(), 2);
  EXPECT_EQ(view_.lights[1]->priority, LIGHT_PRIORITY_OTHER);
  Fake()->ClearCalls();
  // Only the point light in slot 0 reaches the device through SetLight; the unknown kind in slot 1
  // is never enabled.
  view_.ApplyLights();
  EXPECT_EQ(Fake()->CountCalls("SetLight("), 1u);
  EXPECT_EQ(Fake()->CountCalls("LightEnable(1"), 0u);
}

TEST_F(ViewLights, GlareFactorRisesFromTheOuterToTheInnerAngle) {
  CAMERA camera;
  camera.forward = VECTOR4(0.0f, 0.0f, 1.0f);
  view_.camera = &camera;
  LIGHT* point = Make(D3DLIGHT_POINT);
  point->flags |= ENTITY_FLAG_LIGHT_GLARE;
  point->placement.prs.position = VECTOR4(0.0f, 0.0f, 10.0f);
  point->glare_inner = 0.1745f;  // 10 degrees
  point->glare_outer = 0.5f;
  // The camera looks along +z and the light sits straight ahead, 0 rad off the forward axis and so
  // inside the inner angle.
  EXPECT_FLOAT_EQ(view_.GlareFactor(*point), 1.0f);
  // At the outer angle the factor is 0.
  point->placement.prs.position = VECTOR4(std::sin(0.5f) * 10.0f, 0.0f, std::cos(0.5f) * 10.0f);
  EXPECT_NEAR(view_.GlareFactor(*point), 0.0f, 1e-5);
  // Equal angles: full inside, nothing outside, never a division by zero.
  point->glare_inner = point->glare_outer = 0.3f;
  point->placement.prs.position = VECTOR4(0.0f, 0.0f, 10.0f);
  EXPECT_FLOAT_EQ(view_.GlareFactor(*point), 1.0f);
  // Here the light is about 84 degrees off the axis, well outside 0.3 rad.
  point->placement.prs.position = VECTOR4(10.0f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(view_.GlareFactor(*point), 0.0f);
}

TEST_F(ViewLights, BeginSetsFogAndClearsToTheFogColour) {
  VIEW view;
  view.SetTarget(0, 0);
  const uint32_t grey = 0xFF808080;
  view.SetFog(1.0f, 10.0f, &grey);
  Fake()->ClearCalls();
  view.Begin();
  EXPECT_EQ(CurrentView, &view);
  EXPECT_EQ(State(D3DRS_FOGENABLE), DWORD(TRUE));
  EXPECT_EQ(State(D3DRS_FOGCOLOR), grey);
  // Render states carry floats as their bit patterns, so the fog start is compared through BitsOf.
  EXPECT_EQ(State(D3DRS_FOGSTART), BitsOf(1.0f));
  EXPECT_EQ(Fake()->CountCalls("Clear("), 1u);
  view.End();
  EXPECT_EQ(CurrentView, nullptr);
}

// End switches off each light the pass used, by its index, and no other.
TEST_F(ViewLights, EndSwitchesOffEveryLightOfThePass) {
  CAMERA camera;
  VIEW view;
  view.SetTarget(0, 0);
  view.SetCamera(&camera);
  view.Begin();
  for (D3DLIGHTTYPE type : {D3DLIGHT_DIRECTIONAL, D3DLIGHT_POINT, D3DLIGHT_SPOT}) view.AddLight(Make(type));
  Fake()->ClearCalls();
  // The captured calls show End itself enabling slots 0 to 2 and then switching the same three
  // off; afterwards the device reports each of them disabled.
  view.End();
  EXPECT_EQ(Fake()->CallTexts("LightEnable("),
            (std::vector<std::string>{"LightEnable(0, 1)", "LightEnable(1, 1)", "LightEnable(2, 1)",
                                      "LightEnable(0, 0)", "LightEnable(1, 0)", "LightEnable(2, 0)"}));
  for (DWORD i = 0; i < 3; ++i) {
    BOOL enabled = TRUE;
    card_->device->GetLightEnable(i, &enabled);
    EXPECT_FALSE(enabled) << "light " << i;
  }
}

// The viewport reaches the device in target pixels; its right and bottom
// edges are raised to at least 2 pixels, every edge kept in the target (the
// card's 800 x 600 back buffer, as wide as the interface here).
TEST_F(ViewLights, TheViewportIsClampedToTheTargetAndAtLeastTwoPixels) {
  // For {-50, 100, 10, 900}, the left edge is held at 0 and the bottom at 600, giving a width of
  // 100 and a height of 590. For {700, 1000}, x stays at 700 and the right edge is cut to 800,
  // giving a width of 100.
  struct CASE {
    RECT2D rect;
    DWORD x, y, width, height;
  } cases[] = {
      {RECT2D{0, 640, 0, 480}, 0, 0, 640, 480},
      {RECT2D{0, 1.5f, 0, 480}, 0, 0, 2, 480},
      {RECT2D{0, 640, 0, 1.2f}, 0, 0, 640, 2},
      {RECT2D{-50, 100, 10, 900}, 0, 10, 100, 590},
      {RECT2D{700, 1000, 0, 480}, 700, 0, 100, 480},
      {RECT2D{0.5f, 1.9f, 0, 480}, 0, 0, 2, 480},
  };
  const std::pair<float, float> interface{InterfaceWidth, InterfaceHeight};
  // The interface is set to the back buffer's size so that rect units are target pixels; the old
  // size is put back at the end because it is global.
  InterfaceWidth = 800.0f;
  InterfaceHeight = 600.0f;
  for (const CASE& c : cases) {
    VIEW view;
    view.SetTarget(0, 0);
    view.SetViewportRect(c.rect);
    ASSERT_FALSE(view.disabled) << c.rect.left << " " << c.rect.right;
    view.Begin();
    D3DVIEWPORT8 viewport{};
    card_->device->GetViewport(&viewport);
    view.End();
    EXPECT_EQ(viewport.X, c.x) << c.rect.left << " " << c.rect.right << " " << c.rect.top << " " << c.rect.bottom;
    EXPECT_EQ(viewport.Y, c.y) << c.rect.left << " " << c.rect.right << " " << c.rect.top << " " << c.rect.bottom;
    EXPECT_EQ(viewport.Width, c.width) << c.rect.left << " " << c.rect.right;
    EXPECT_EQ(viewport.Height, c.height) << c.rect.top << " " << c.rect.bottom;
  }
  InterfaceWidth = interface.first;
  InterfaceHeight = interface.second;
}

TEST_F(ViewLights, BeginWithoutACardIsFatal) {
  VIEW view;
  EXPECT_EQ(FatalMessage([&] { view.Begin(); }), "VIDEO_CARD not associated to VIEW");
  // CurrentView is cleared so that no later test begins with it set.
  CurrentView = nullptr;
}

}  // namespace

// A pass that ends in the fatal error between Begin and End leaves no
// pointer to its destroyed view behind for whoever caught the error.
TEST_F(ViewLights, ViewDestroyedInsideItsPassIsNoLongerCurrent) {
  const std::string message = FatalMessage([] {
    VIEW view;
    view.SetTarget(0, 0);
    view.Begin();
    Error("a fault while drawing");
  });
  EXPECT_EQ(message, "a fault while drawing");
  EXPECT_EQ(CurrentView, nullptr);
  // End never ran for this pass, so the scene it began is ended here by hand.
  card_->device->EndScene();
}
