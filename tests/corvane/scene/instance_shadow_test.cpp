// The receiving side of a projected shadow on the recording fake device:
// the receiver pass draws the receiver's polygons clipped to the part of the
// shadow's picture the caster was drawn into, all of that part that lies on
// the receiver and nothing outside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corvane/render/interface_space.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/instance_shadow.h"
#include "corvane/scene/view.h"
#include "tests/corvane/scene/draw_fixture.h"
#include "tests/corvane/scene/mesh_bank.h"
#include "tests/corvane/scene/shadow_pair.h"

namespace {

// A flat grid of `cells` x `cells` square cells of `size` units in the plane
// y = 0 about the origin, both windings, normals up.
BANK_ENTITY& AddReceiverGrid(MODEL_BANK_WRITER& writer, const char* name, int cells, float size) {
  BANK_ENTITY& e = writer.AddEntity(name, ENTITY_TYPE_OBJECT);
  e.flags = 0x11;
  const float half = cells * size / 2.0f;
  for (int row = 0; row <= cells; ++row) {
    for (int column = 0; column <= cells; ++column) {
      PutFloats(e.vertex_data, {column * size - half, 0.0f, row * size - half});
      PutFloats(e.vertex_data, {0.0f, 1.0f, 0.0f});
    }
  }
  e.vertex_count = uint32_t((cells + 1) * (cells + 1));
  for (int row = 0; row < cells; ++row) {
    for (int column = 0; column < cells; ++column) {
      const uint16_t a = uint16_t(row * (cells + 1) + column), b = uint16_t(a + 1);
      const uint16_t d = uint16_t(a + cells + 1), c = uint16_t(d + 1);
      for (uint16_t i : {a, b, c, a, c, d, a, c, b, a, d, c}) e.indices.push_back(i);
    }
  }
  BANK_MESH_GROUP group;
  group.index_count = uint32_t(e.indices.size());
  group.material = 0;
  e.groups.push_back(group);
  e.SetBox(VECTOR3(-half, 0.0f, -half), VECTOR3(half, 0.0f, half));
  return e;
}

struct SHADOW_TRIANGLE {
  VECTOR3 corners[3];  // in the receiver's space
};

// Twice the signed area of (a, b, p) in the xz plane.
float EdgeSide(const VECTOR3& a, const VECTOR3& b, const VECTOR3& p) {
  return (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x);
}

bool InTriangleXZ(const SHADOW_TRIANGLE& t, const VECTOR3& p) {
  const float e0 = EdgeSide(t.corners[0], t.corners[1], p);
  const float e1 = EdgeSide(t.corners[1], t.corners[2], p);
  const float e2 = EdgeSide(t.corners[2], t.corners[0], p);
  const float eps = 1e-5f;
  return (e0 >= -eps && e1 >= -eps && e2 >= -eps) || (e0 <= eps && e1 <= eps && e2 <= eps);
}

class InstanceShadowTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    saved_interface_ = {InterfaceWidth, InterfaceHeight};
    InterfaceWidth = 640.0f;
    InterfaceHeight = 480.0f;
    ShadowLight = nullptr;
    view_ = std::make_unique<VIEW>();
    view_->SetTarget(0, 0);
    view_->SetCamera(&camera_);
    sun_ = std::make_unique<LIGHT>(nullptr);
    sun_->light.Type = D3DLIGHT_DIRECTIONAL;
    sun_->light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    sun_->light.Direction = D3DVECTOR{0.0f, -1.0f, 0.0f};
  }
  void TearDown() override {
    view_.reset();
    ShadowLight = nullptr;
    InterfaceWidth = saved_interface_.first;
    InterfaceHeight = saved_interface_.second;
    DrawTest::TearDown();
  }

  // One frame: the caster's shadow drawn, then the receiver and the caster;
  // the triangles of the receiver pass, in the receiver's space.
  std::vector<SHADOW_TRIANGLE> ReceiverPass(INSTANCE& receiver, INSTANCE& caster) {
    view_->Begin();
    view_->AddLight(sun_.get());  // the sun becomes the shadow light
    view_->End();
    caster.Update();
    Fake()->ClearCalls();
    view_->Begin();
    view_->AddLight(sun_.get());
    receiver.Render();
    caster.Render();
    view_->End();
    // The receiver pass is the draw after the shadow's texture transform.
    const std::string texture_transform = "SetTransform(" + std::to_string(int(D3DTS_TEXTURE0)) + ",";
    std::vector<SHADOW_TRIANGLE> triangles;
    bool after = false;
    for (const d3d8::FakeCall& call : Fake()->calls()) {
      if (call.text.rfind(texture_transform, 0) == 0) after = true;
      if (!after || call.text.rfind("DrawPrimitive(", 0) != 0) continue;
      after = false;
      constexpr size_t kStride = 20;  // position, one pair of texture coordinates
      for (size_t at = 0; at + 3 * kStride <= call.vertices.size(); at += 3 * kStride) {
        SHADOW_TRIANGLE t;
        for (size_t k = 0; k < 3; ++k) std::memcpy(&t.corners[k].x, call.vertices.data() + at + k * kStride, 12);
        triangles.push_back(t);
      }
    }
    return triangles;
  }

  CAMERA camera_;
  std::unique_ptr<VIEW> view_;
  std::unique_ptr<LIGHT> sun_;
  std::pair<float, float> saved_interface_;
};

TEST_F(InstanceShadowTest, TheReceiverPassDrawsOnlyWhereTheCasterIsInThePicture) {
  struct CASE {
    const char* name;
    VECTOR3 receiver_at, receiver_angles;
    VECTOR3 caster_at;
  } cases[] = {
      {"flat snow under the rider", VECTOR3(0, 0, 0), VECTOR3(0, 0, 0), VECTOR3(0.3f, 1.0f, -0.2f)},
      {"a rider high in a jump", VECTOR3(0, 0, 0), VECTOR3(0, 0, 0), VECTOR3(-0.6f, 5.0f, 0.4f)},
      {"a placed and turned slope", VECTOR3(4.0f, -1.0f, 3.0f), VECTOR3(0.25f, 0.6f, 0.0f), VECTOR3(4.2f, 0.5f, 2.7f)},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    Entities.Reset();
    Materials.Reset();
    MODEL_BANK_WRITER writer;
    writer.AddMaterial("white");
    AddReceiverGrid(writer, "snow", 40, 0.5f);  // 20 x 20 units of small cells
    BANK_ENTITY& body = AddReceiverGrid(writer, "body", 1, 0.6f);
    body.position = VECTOR3(0.0f, 0.2f, 0.0f);
    LOADED_BANK loaded(writer);
    INSTANCE receiver, caster;
    SetUpShadowPair(loaded, receiver, caster);
    MATRIX placed;
    placed.Compose(c.receiver_angles, VECTOR3(1, 1, 1), c.receiver_at);
    receiver.SetNodeMatrix(placed, 0);
    caster.SetNodePos(VECTOR4(c.caster_at.x, c.caster_at.y, c.caster_at.z), 0);
    caster.SetShadow(1.0f, 10.0f);
    ASSERT_TRUE(caster.flags & INSTANCE_CASTS_SHADOW);
    camera_.SetPos(VECTOR4(c.caster_at.x, c.caster_at.y + 3.0f, c.caster_at.z - 5.0f));
    camera_.LookAt(c.caster_at);

    const std::vector<SHADOW_TRIANGLE> drawn = ReceiverPass(receiver, caster);
    ASSERT_FALSE(drawn.empty());
    MATRIX to_texture;
    receiver.nodes[0]->node_matrix.Product(caster.shadow->texture_transform, to_texture);
    auto square_point = [&](const VECTOR3& local, float* u, float* v) {
      const VECTOR4 h = to_texture.TransformPoint(local);
      *u = h.x / h.w;
      *v = h.y / h.w;
      return h.w > 0.0f;
    };
    // The caster, 0.6 units wide, fills a small part of its picture, which
    // covers about 4 units of snow.
    const VECTOR4 area = caster.shadow->drawn_area;
    EXPECT_LT(area.z - area.x, 0.5f);
    EXPECT_LT(area.w - area.y, 0.5f);
    // Every corner drawn lies in that part, on the snow (the lift off it
    // aside).
    int outside = 0;
    std::string first_outside;
    for (const SHADOW_TRIANGLE& t : drawn) {
      for (const VECTOR3& corner : t.corners) {
        float u, v;
        const bool in_front = square_point(corner, &u, &v);
        const float eps = 1e-3f;
        if (in_front && u > area.x - eps && u < area.z + eps && v > area.y - eps && v < area.w + eps &&
            std::fabs(corner.y) < 0.01f)
          continue;
        if (outside++ == 0)
          first_outside = "(" + std::to_string(corner.x) + ", " + std::to_string(corner.y) + ", " +
                          std::to_string(corner.z) + ") at " + std::to_string(u) + ", " + std::to_string(v);
      }
    }
    EXPECT_EQ(outside, 0) << "first: " << first_outside;
    // Every point of the snow inside that part is drawn.
    int inside = 0, covered = 0;
    // (Sampled about the point of the snow under the caster.)
    MATRIX to_snow;
    receiver.nodes[0]->node_matrix.Inverse(to_snow);
    VECTOR3 under;
    to_snow.TransformPoint3(under, c.caster_at);
    for (float x = under.x - 2.0f; x <= under.x + 2.0f; x += 0.02f) {
      for (float z = under.z - 2.0f; z <= under.z + 2.0f; z += 0.02f) {
        const VECTOR3 p(x, 0.0f, z);
        float u, v;
        const float eps = 0.002f;
        if (!square_point(p, &u, &v) || u < area.x + eps || u > area.z - eps || v < area.y + eps || v > area.w - eps)
          continue;
        ++inside;
        for (const SHADOW_TRIANGLE& t : drawn) {
          if (InTriangleXZ(t, p)) {
            ++covered;
            break;
          }
        }
      }
    }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(covered, inside);
  }
}

}  // namespace
