// Instances through a view with a camera on the recording fake device: the
// node matrices of a hierarchy, culling, the fade's alpha and shadow
// registration, the order the opaque list is drawn in, and the render
// switches that reach the device's states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "corvane/render/interface_space.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/instance_shadow.h"
#include "corvane/scene/marker.h"
#include "corvane/scene/view.h"
#include "tests/corvane/scene/draw_fixture.h"
#include "tests/support/maths_expect.h"

namespace {

constexpr float kQuarterTurn = 1.5707964f;

// A marker that, when drawn, applies its material and keeps what the draw
// saw: the colour's alpha and the device's depth function and ambient.
class PROBE_ENTITY : public MARKER_ENTITY {
 public:
  PROBE_ENTITY() : MARKER_ENTITY(nullptr) {}
  void Render(INSTANCE*, int*) override {
    ++draws;
    if (sequence) sequence->push_back(this);
    alpha = RenderColour[3];
    if (!material) return;
    material->Apply(-1);
    VIDEO_CARD* card = CurrentView->card;
    card->device->GetRenderState(D3DRS_ZFUNC, &z_function);
    card->device->GetRenderState(D3DRS_AMBIENT, &ambient);
  }
  MATERIAL* material = nullptr;
  std::vector<const PROBE_ENTITY*>* sequence = nullptr;  // where each draw is listed
  int draws = 0;
  float alpha = -1.0f;
  DWORD z_function = 0, ambient = 0;
};

class InstanceDrawTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    saved_interface_ = {InterfaceWidth, InterfaceHeight};
    InterfaceWidth = 640.0f;
    InterfaceHeight = 480.0f;
    view_ = std::make_unique<VIEW>();
    view_->SetTarget(0, 0);
    view_->SetCamera(&camera_);  // at the origin, looking down +z
  }
  void TearDown() override {
    view_.reset();
    InterfaceWidth = saved_interface_.first;
    InterfaceHeight = saved_interface_.second;
    DrawTest::TearDown();
  }

  // A probe entity in the table; its slot.
  int AddProbe(PROBE_ENTITY** probe = nullptr) {
    const int slot = Entities.Add(1);
    auto* made = new PROBE_ENTITY();
    Entities[slot] = made;
    if (probe) *probe = made;
    return slot;
  }
  // An instance of a new probe placed at `position`.
  INSTANCE* AddInstance(const VECTOR4& position, PROBE_ENTITY** probe = nullptr) {
    instances_.push_back(std::make_unique<INSTANCE>());
    INSTANCE* instance = instances_.back().get();
    instance->SetEntity(AddProbe(probe), 0.0f);
    instance->SetNodePos(position, 0);
    return instance;
  }
  static std::vector<INSTANCE*> Filed(const ARRAY<RENDER_OBJECT>& list) {
    std::vector<INSTANCE*> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]->instance);
    return out;
  }

  CAMERA camera_;
  std::unique_ptr<VIEW> view_;
  std::vector<std::unique_ptr<INSTANCE>> instances_;
  std::pair<float, float> saved_interface_;
};

// A child node's matrix is its own placement times its parent's node matrix
// (the parent's turn carries the child's offset round); a marker's skin
// matrix is its marker matrix times its node matrix.
TEST_F(InstanceDrawTest, ChildNodesComposeTheirPlacementBeforeTheParentsAndMarkersTheirMatrixFirst) {
  auto* hip = new MARKER_ENTITY(nullptr);
  auto* knee = new MARKER_ENTITY(nullptr);
  const int parent = Entities.Add(1);
  Entities[parent] = hip;
  const int child = Entities.Add(1);
  Entities[child] = knee;
  hip->SetChildren(&child, 1);
  knee->marker_matrix.Scaling(1.0f, 2.0f, 1.0f);
  knee->marker_matrix.m[3][0] = 5.0f;

  INSTANCE instance;
  instance.SetEntity(parent, 0.0f);
  instance.SetNodePos(VECTOR4(10.0f, 0.0f, 0.0f), 0);
  instance.SetNodeRot(VECTOR4(0.0f, kQuarterTurn, 0.0f), 0);
  instance.SetNodePos(VECTOR4(0.0f, 2.0f, 3.0f), 1);
  instance.SetNodeRot(VECTOR4(0.3f, 0.0f, 0.0f), 1);
  instance.UpdateTransforms();

  MATRIX hip_local, knee_local;
  hip_local.Compose(VECTOR3(0.0f, kQuarterTurn, 0.0f), VECTOR3(1, 1, 1), VECTOR3(10, 0, 0));
  knee_local.Compose(VECTOR3(0.3f, 0.0f, 0.0f), VECTOR3(1, 1, 1), VECTOR3(0, 2, 3));
  const MATRIX knee_world = Times(knee_local, hip_local);
  // The fixture tells the two orders apart.
  ASSERT_FALSE(MatrixNear(knee_world, Times(hip_local, knee_local), 1e-3f));
  ASSERT_FALSE(MatrixNear(Times(knee->marker_matrix, knee_world), Times(knee_world, knee->marker_matrix), 1e-3f));
  ASSERT_EQ(instance.NodeCount(), 2);

  EXPECT_TRUE(MatrixNear(instance.Node(0)->node_matrix, hip_local, 1e-5f));
  EXPECT_TRUE(MatrixNear(instance.Node(1)->node_matrix, knee_world, 1e-5f));
  // The knee's origin: 3 ahead of the hip turned a quarter to the side.
  EXPECT_NEAR(instance.Node(1)->node_matrix.m[3][0], 13.0f, 1e-4f);
  EXPECT_NEAR(instance.Node(1)->node_matrix.m[3][2], 0.0f, 1e-4f);
  EXPECT_TRUE(MatrixNear(instance.Node(1)->skin_matrix, Times(knee->marker_matrix, knee_world), 1e-5f));
  EXPECT_TRUE(MatrixNear(instance.Node(0)->skin_matrix, hip_local, 1e-5f));
}

// Only instances inside the camera's frustum are filed and drawn; an
// instance flagged never-culled is drawn wherever it is.
TEST_F(InstanceDrawTest, InstancesOutsideTheFrustumAreNeitherFiledNorDrawn) {
  struct CASE {
    const char* name;
    VECTOR4 position;
    uint32_t flags;
    bool drawn;
  } cases[] = {
      {"ahead", VECTOR4(0, 0, 10), 0, true},
      {"behind", VECTOR4(0, 0, -10), 0, false},
      {"far to the side", VECTOR4(40, 0, 10), 0, false},
      {"beyond the far plane", VECTOR4(0, 0, 600), 0, false},
      {"behind, never culled", VECTOR4(0, 0, -10), INSTANCE_NEVER_CULLED, true},
  };
  std::vector<PROBE_ENTITY*> probes;
  view_->Begin();
  for (const CASE& c : cases) {
    PROBE_ENTITY* probe = nullptr;
    INSTANCE* instance = AddInstance(c.position, &probe);
    instance->flags |= c.flags;
    probes.push_back(probe);
    instance->Render();
  }
  std::vector<INSTANCE*> filed = Filed(view_->sort_list);
  view_->End();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const bool is_filed = std::find(filed.begin(), filed.end(), instances_[i].get()) != filed.end();
    EXPECT_EQ(is_filed, cases[i].drawn) << cases[i].name;
    EXPECT_EQ(probes[i]->draws, cases[i].drawn ? 1 : 0) << cases[i].name;
  }
}

// Between the fade distances an instance is drawn with its colour's alpha
// times the fade, and casts its shadow only while the fade is above 0.01.
TEST_F(InstanceDrawTest, TheFadeScalesTheDrawnAlphaAndDecidesTheShadow) {
  struct CASE {
    float distance;
    float alpha;  // -1: not drawn
    bool shadow;
  } cases[] = {
      {5.0f, 0.8f, true},
      {15.0f, 0.8f * (400.0f - 225.0f) / 300.0f, true},
      {19.9f, 0.8f * (400.0f - 19.9f * 19.9f) / 300.0f, true},  // fade 0.0133
      {19.95f, -1.0f, false},                                   // fade 0.0067
      {25.0f, -1.0f, false},
  };
  for (const CASE& c : cases) {
    PROBE_ENTITY* probe = nullptr;
    INSTANCE* instance = AddInstance(VECTOR4(0, 0, c.distance), &probe);
    instance->fade_near_squared = 100.0f;
    instance->fade_far_squared = 400.0f;
    instance->colour.w = 0.8f;
    instance->flags |= INSTANCE_CASTS_SHADOW;
    instance->shadow = new INSTANCE_SHADOW();  // the instance owns it
    view_->Begin();
    instance->Render();
    const int shadows = view_->shadow_list.Count();
    const INSTANCE* shadowed = shadows > 0 ? view_->shadow_list[0]->instance : nullptr;
    view_->End();
    EXPECT_EQ(shadows, c.shadow ? 1 : 0) << "distance " << c.distance;
    if (c.shadow) {
      EXPECT_EQ(shadowed, instance) << "distance " << c.distance;
    }
    if (c.alpha < 0.0f) {
      EXPECT_EQ(probe->draws, 0) << "distance " << c.distance;
    } else {
      EXPECT_EQ(probe->draws, 1) << "distance " << c.distance;
      EXPECT_NEAR(probe->alpha, c.alpha, 1e-4f) << "distance " << c.distance;
    }
    EXPECT_EQ(RenderColour[3], 1.0f) << "reset after the draw";
  }
}

// Where the target has a depth buffer, the opaque list is drawn near to far
// in stretches: an instance that does not test and write its depth (a
// particle system, or one flagged so) keeps its place between the farther
// ones drawn before it and the nearer ones drawn after it. A shadow pass
// draws far to near, as the list is filed.
TEST_F(InstanceDrawTest, OpaqueInstancesDrawNearFirstBetweenThoseThatWriteNoDepth) {
  struct CASE {
    const char* name;
    uint32_t flags_at_30;  // of the instance 30 units ahead
    bool shadow_pass;
    std::vector<int> order;  // the distances, as drawn
  } cases[] = {
      {"every one tests and writes depth", 0, false, {10, 20, 30, 40}},
      {"one writes no depth", INSTANCE_NO_ZWRITE, false, {40, 30, 10, 20}},
      {"one tests no depth", INSTANCE_NO_ZTEST, false, {40, 30, 10, 20}},
      {"one holds particles", INSTANCE_HAS_PARTICLES, false, {40, 30, 10, 20}},
      {"a shadow pass", 0, true, {40, 30, 20, 10}},
  };
  ASSERT_TRUE(card_->has_depth);
  for (const CASE& c : cases) {
    std::vector<const PROBE_ENTITY*> sequence;
    std::vector<std::pair<const PROBE_ENTITY*, int>> distances;
    std::vector<INSTANCE*> filed;
    for (int distance : {20, 40, 10, 30}) {
      PROBE_ENTITY* probe = nullptr;
      INSTANCE* instance = AddInstance(VECTOR4(0, 0, float(distance)), &probe);
      if (distance == 30) instance->flags |= c.flags_at_30;
      probe->sequence = &sequence;
      distances.emplace_back(probe, distance);
      filed.push_back(instance);
    }
    ShadowPass = c.shadow_pass ? 1 : 0;
    view_->Begin();
    for (INSTANCE* instance : filed) instance->Render();
    view_->End();
    ShadowPass = 0;
    std::vector<int> order;
    for (const PROBE_ENTITY* drawn : sequence)
      for (const auto& [probe, distance] : distances)
        if (probe == drawn) order.push_back(distance);
    EXPECT_EQ(order, c.order) << c.name;
  }
}

// The instance's depth-test and ambient flags reach the device through the
// render switches that its materials read.
TEST_F(InstanceDrawTest, DepthTestAndAmbientFlagsReachTheDevice) {
  struct CASE {
    uint32_t flags;
    DWORD z_function;
    DWORD ambient;
  } cases[] = {
      {0, D3DCMP_LESSEQUAL, 0xFF304050u},
      {INSTANCE_NO_ZTEST, D3DCMP_ALWAYS, 0xFF304050u},
      {INSTANCE_NO_AMBIENT, D3DCMP_LESSEQUAL, 0xFFFFFFFFu},
      {INSTANCE_NO_ZTEST | INSTANCE_NO_AMBIENT, D3DCMP_ALWAYS, 0xFFFFFFFFu},
  };
  const uint32_t ambient = 0xFF304050u;
  view_->SetAmbient(&ambient);
  MATERIAL* material = AddMaterial();
  for (const CASE& c : cases) {
    PROBE_ENTITY* probe = nullptr;
    INSTANCE* instance = AddInstance(VECTOR4(0, 0, 10), &probe);
    probe->material = material;
    instance->flags |= c.flags;
    view_->Begin();
    instance->Render();
    view_->End();
    ASSERT_EQ(probe->draws, 1) << "flags " << c.flags;
    EXPECT_EQ(probe->z_function, c.z_function) << "flags " << c.flags;
    EXPECT_EQ(probe->ambient, c.ambient) << "flags " << c.flags;
  }
}

}  // namespace
