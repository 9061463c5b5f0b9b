// Light entities: record kinds to Direct3D types, unclamped colours, placing
// by a node's matrix, what reaches the device, and the shadow light.
#include "corvane/scene/light.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/corvane/scene/fake_device_fixture.h"
#include "tests/corvane/scene/scene_fixture.h"
#include "tests/support/fatal.h"
#include "tests/support/maths_expect.h"

namespace {

namespace lr = light_record;

// Colour (1, 0.5, 0) and intensity 2 make the diffuse values below easy to trace. The kind is part
// of the name, so lights of different kinds get different names.
BANK_ENTITY& AddLight(MODEL_BANK_WRITER& bank, uint32_t kind) {
  BANK_ENTITY& e = bank.AddEntity("LAMP" + std::to_string(kind), ENTITY_TYPE_LIGHT);
  e.SetU32(lr::kKind, kind);
  e.SetF32(lr::kColour, 1.0f).SetF32(lr::kColour + 4, 0.5f).SetF32(lr::kColour + 8, 0.0f);
  e.SetF32(lr::kIntensity, 2.0f);
  return e;
}

// record is local to this call, so the test relies on LIGHT reading what it needs while it is
// being built.
std::unique_ptr<LIGHT> LightOf(const WRITTEN_BANK& image, size_t i) {
  const BANK_RECORD record = image.Entity(i);
  return std::unique_ptr<LIGHT>(TRACKED_NEW("LightOf") LIGHT(&record));
}

class LightTest : public SceneTest {
 protected:
  void TearDown() override {
    // ShadowLight is global; resetting it keeps one test's light out of the next.
    ShadowLight = nullptr;
    SceneTest::TearDown();
  }
};

TEST_F(LightTest, RecordKindsBecomeDirect3DTypes) {
  const struct {
    uint32_t kind;
    D3DLIGHTTYPE type;
    bool device_light;
  } cases[] = {{0, D3DLIGHT_DIRECTIONAL, true}, {1, D3DLIGHT_POINT, true},   {2, D3DLIGHT_SPOT, true},
               {3, D3DLIGHTTYPE(0), false},     {7, D3DLIGHTTYPE(0), false}, {0xFFFFFFFF, D3DLIGHTTYPE(0), false}};
  for (const auto& c : cases) {
    MODEL_BANK_WRITER bank;
    AddLight(bank, c.kind);
    const WRITTEN_BANK image(bank.Write());
    const auto light = LightOf(image, 0);
    EXPECT_EQ(light->type, uint32_t(ENTITY_TYPE_LIGHT));
    EXPECT_EQ(light->light.Type, c.type) << c.kind;
    EXPECT_EQ(light->IsDeviceLight(), c.device_light) << c.kind;
  }
}

TEST_F(LightTest, TheRecordsValuesWithAnUnclampedDiffuse) {
  MODEL_BANK_WRITER bank;
  BANK_ENTITY& e = AddLight(bank, 2);
  e.SetF32(lr::kRange, 50).SetF32(lr::kFalloff, 1.5f).SetF32(lr::kTheta, 0.25f).SetF32(lr::kPhi, 0.75f);
  e.SetF32(lr::kGlareInner, 0.1f).SetF32(lr::kGlareOuter, 0.3f).SetU32(lr::kGlareColour, 0xFF8040FF);
  e.SetF32(0x11C, 99).SetF32(0x120, 99).SetF32(0x124, 99);  // not read
  e.flags = ENTITY_FLAG_LIGHT_GLARE;
  const WRITTEN_BANK image(bank.Write());
  const auto light = LightOf(image, 0);
  const D3DLIGHT8& d = light->light;
  // Diffuse is colour times intensity, (1, 0.5, 0) * 2 = (2, 1, 0), with alpha 1 and no clamp to
  // 1; the colour field keeps the unscaled values.
  EXPECT_EQ(d.Diffuse.r, 2.0f);
  EXPECT_EQ(d.Diffuse.g, 1.0f);
  EXPECT_EQ(d.Diffuse.b, 0.0f);
  EXPECT_EQ(d.Diffuse.a, 1.0f);
  EXPECT_EQ(d.Specular.r + d.Specular.g + d.Specular.b + d.Specular.a, 0.0f);
  EXPECT_EQ(d.Ambient.r + d.Ambient.g + d.Ambient.b + d.Ambient.a, 0.0f);
  EXPECT_EQ(d.Range, 50.0f);
  EXPECT_EQ(d.Falloff, 1.5f);
  EXPECT_EQ(d.Theta, 0.25f);
  EXPECT_EQ(d.Phi, 0.75f);
  EXPECT_EQ(d.Attenuation0, 0.0f);
  EXPECT_EQ(d.Attenuation1, 1.0f);
  EXPECT_EQ(d.Attenuation2, 0.0f);
  EXPECT_TRUE(Vector4Near(light->colour, VECTOR4(1, 0.5f, 0, 1), 0));
  EXPECT_EQ(light->intensity, 2.0f);
  EXPECT_EQ(light->glare_inner, 0.1f);
  EXPECT_EQ(light->glare_outer, 0.3f);
  EXPECT_EQ(light->glare_colour, 0xFF8040FFu);
  EXPECT_EQ(light->flags, ENTITY_FLAG_LIGHT_GLARE);
}

TEST_F(LightTest, UpdatePlacesTheLightByItsNodesMatrix) {
  MODEL_BANK_WRITER bank;
  AddLight(bank, 1);
  const WRITTEN_BANK image(bank.Write());
  const auto light = LightOf(image, 0);
  INSTANCE instance;
  instance.nodes.Add(2);
  MATRIX& m = instance.nodes[1]->node_matrix;
  m.m[0][0] = 0, m.m[0][2] = -1;
  m.m[2][0] = 1, m.m[2][2] = 0;  // row 2 = (1, 0, 0)
  m.m[3][0] = 7, m.m[3][1] = 8, m.m[3][2] = 9;
  light->SetAnimatedIntensity(0.5f);
  // Position comes from row 3 of node 1's matrix and direction from row 2. The animated intensity
  // 0.5 replaces the record's 2, so diffuse r = 1 * 0.5 and g = 0.5 * 0.5 = 0.25.
  light->Update(&instance, 1);
  const D3DLIGHT8& d = light->light;
  EXPECT_TRUE(Vector3Near(VECTOR3(d.Position.x, d.Position.y, d.Position.z), VECTOR3(7, 8, 9), 0));
  EXPECT_TRUE(Vector3Near(VECTOR3(d.Direction.x, d.Direction.y, d.Direction.z), VECTOR3(1, 0, 0), 0));
  EXPECT_EQ(d.Diffuse.r, 0.5f);
  EXPECT_EQ(d.Diffuse.g, 0.25f);
  EXPECT_EQ(d.Diffuse.a, 1.0f);
}

TEST_F(LightTest, ReleasingTheShadowLightClearsIt) {
  MODEL_BANK_WRITER bank;
  AddLight(bank, 0);
  AddLight(bank, 0);
  const WRITTEN_BANK image(bank.Write());
  const auto sun = LightOf(image, 0);
  auto other = LightOf(image, 1);
  ShadowLight = sun.get();
  // Releasing a light that is not the shadow light leaves ShadowLight alone; releasing the shadow
  // light clears it.
  other->Release();
  EXPECT_EQ(ShadowLight, sun.get());
  sun->Release();
  EXPECT_EQ(ShadowLight, nullptr);
  sun->Release();  // a second release does nothing more
  // Deleting the shadow light without a release does not leave it dangling.
  ShadowLight = other.get();
  other.reset();
  EXPECT_EQ(ShadowLight, nullptr);
}

TEST_F(LightTest, ATruncatedRecordIsFatal) {
  MODEL_BANK_WRITER bank;
  AddLight(bank, 0);
  WRITTEN_BANK image(bank.Write());
  const uint32_t offset = image.image.entity_offsets[0];
  // The 4-byte glare colour is cut to 3 bytes, so the last field the light reads runs off the
  // block.
  image.image.main_block.resize(offset + lr::kGlareColour + 3);
  const BANK_BLOCK cut(image.image.main_block.data(), image.image.main_block.size());
  EXPECT_CORRUPT_BANK(BANK_RECORD record(cut, offset, entity_record::kSize, "entity"); LIGHT light(&record));
}

class LightDeviceTest : public FakeDeviceTest {};

TEST_F(LightDeviceTest, ApplySendsALightAndSwitchesItOn) {
  D3DLIGHT8 copy{};
  copy.Type = D3DLIGHT_DIRECTIONAL;
  copy.Diffuse = {2, 1, 0, 1};
  copy.Direction.z = 1;
  // Apply returns true, sends SetLight with the fake's type 3 (the D3D8 value for directional),
  // then enables the same index. GetLight reads back the stored copy.
  EXPECT_TRUE(LIGHT::Apply(device_, 3, copy));
  EXPECT_EQ(fake_->CallTexts("SetLight").size(), 1u);
  EXPECT_EQ(fake_->CallTexts("SetLight")[0].rfind("SetLight(3, type 3, diffuse 2 1 0 1", 0), 0u);
  EXPECT_EQ(fake_->CallTexts("LightEnable"), std::vector<std::string>{"LightEnable(3, 1)"});
  D3DLIGHT8 set{};
  ASSERT_EQ(device_->GetLight(3, &set), D3D_OK);
  EXPECT_EQ(set.Diffuse.r, 2.0f);
}

TEST_F(LightDeviceTest, ALightOfNoKindNeverReachesTheDevice) {
  D3DLIGHT8 copy{};
  copy.Type = D3DLIGHTTYPE(0);
  copy.Diffuse = {1, 1, 1, 1};
  // Type 0 is not a device light: Apply returns false before making any device call.
  EXPECT_FALSE(LIGHT::Apply(device_, 0, copy));
  EXPECT_EQ(fake_->CountCalls("SetLight"), 0u);
  EXPECT_EQ(fake_->CountCalls("LightEnable"), 0u);
}

}  // namespace
