// Scenes drawn on the OpenGL device, headless (SDL's offscreen driver on
// Mesa): a whole graphics start-up on a 640 x 480 window, one frame drawn
// through a view, the back buffer read back.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "corvane/render/current_view.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/prim_buffer.h"
#include "corvane/render/render_switches.h"
#include "corvane/render/texture.h"
#include "corvane/render/texture_info.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/instance_shadow.h"
#include "corvane/scene/view.h"
#include "tests/corvane/scene/mesh_bank.h"
#include "tests/corvane/scene/shadow_pair.h"
#include "tests/support/back_buffer.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/gl_driver.h"
#include "tests/support/screen_rect.h"

namespace {

int Brightness(D3DCOLOR c) { return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255); }

// The name holds "GlDevice" so that the test program's leak-checker settings
// for the GL driver apply when this test runs on its own.
class SceneOnGlDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KeepOpenGLDriverLoaded());
    Entities.Reset();
    Materials.Reset();
    ShadowLight = nullptr;
    card_ = graphics_.StartOpenGLWindow();
    ASSERT_NE(card_, nullptr);
    view_ = std::make_unique<VIEW>();
    view_->SetTarget(0, 0);
    view_->clear_flags |= VIEW_CLEAR_TARGET;
    view_->clear_colour = 0xFF000000;
    view_->ambient = 0xFF000000;
    view_->SetCamera(&camera_);
  }
  void TearDown() override {
    view_.reset();
    ShadowLight = nullptr;
    Entities.Reset();
    Materials.Reset();
    CurrentView = nullptr;
    CurrentViewState = CURRENT_VIEW_STATE();
  }

  void DrawFrame(const std::function<void()>& submit) {
    view_->Begin();
    submit();
    view_->End();
    ReadBack();
  }

  void ReadBack() {
    BACK_BUFFER_PIXELS frame = ReadBackBuffer(card_->device);
    ASSERT_FALSE(frame.pixels.empty());
    width_ = frame.width;
    pixels_ = std::move(frame.pixels);
  }

  D3DCOLOR Pixel(UINT x, UINT y) const { return pixels_[y * width_ + x]; }

  // The screen point of a world point, through the view's camera.
  VECTOR2 Project(const VECTOR3& p) const {
    MATRIX vp;
    camera_.view_matrix.Product(camera_.projection_matrix, vp);
    const VECTOR4 c = vp.TransformPoint(p);
    return VECTOR2((c.x / c.w * 0.5f + 0.5f) * 640.0f, (0.5f - c.y / c.w * 0.5f) * 480.0f);
  }

  LIGHT* DirectionalLight(const VECTOR3& direction) {
    light_ = std::make_unique<LIGHT>(nullptr);
    light_->light.Type = D3DLIGHT_DIRECTIONAL;
    light_->light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    light_->light.Direction = D3DVECTOR{direction.x, direction.y, direction.z};
    return light_.get();
  }

  FAKE_GRAPHICS graphics_;
  INTERFACE_SIZE_SCOPE interface_size_;
  VIDEO_CARD* card_ = nullptr;
  CAMERA camera_;
  std::unique_ptr<VIEW> view_;
  std::unique_ptr<LIGHT> light_;
  std::vector<D3DCOLOR> pixels_;
  UINT width_ = 0;
};

// A quad of two triangles around (cx, 0, z) facing the camera (-z), with
// normals; skinned quads carry one blend weight.
BANK_ENTITY& AddQuad(MODEL_BANK_WRITER& writer, const char* name, float cx, float half, float z, bool skinned,
                     float weight) {
  BANK_ENTITY& e = writer.AddEntity(name, ENTITY_TYPE_OBJECT);
  e.flags = skinned ? 0x12 : 0x11;
  const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  for (const auto& c : corners) {
    PutFloats(e.vertex_data, {cx + c[0], c[1], z});
    if (skinned) PutFloats(e.vertex_data, {weight});
    PutFloats(e.vertex_data, {0.0f, 0.0f, -1.0f});
  }
  e.vertex_count = 4;
  // Clockwise as seen from the camera: front faces under CCW culling.
  e.indices = {0, 3, 2, 0, 2, 1};
  BANK_MESH_GROUP group;
  group.index_count = 6;
  group.values = {{1, 2, 0, 0, 0, 0, 0, 0}};
  e.groups.push_back(group);
  e.SetBox(VECTOR3(cx - half, -half, z), VECTOR3(cx + half, half, z));
  return e;
}

TEST_F(SceneOnGlDevice, FogClearsToTheFogColour) {
  const uint32_t grey = 0xFF808080;
  view_->SetFog(1.0f, 10.0f, &grey);
  DrawFrame([] {});
  EXPECT_NEAR(Brightness(Pixel(320, 240)), 3 * 0x80, 6);
  EXPECT_NEAR(Brightness(Pixel(5, 5)), 3 * 0x80, 6);
}

TEST_F(SceneOnGlDevice, LitMeshIsBrighterFacingTheLight) {
  MODEL_BANK_WRITER writer;
  writer.AddMaterial("white").grey = 0.0f;  // no emissive light of its own
  AddQuad(writer, "quad", 0.0f, 1.0f, 5.0f, false, 0.0f);
  LOADED_BANK loaded(writer);
  INSTANCE instance;
  instance.SetEntity(loaded.slots.first_entity, 0.0f);
  instance.flags |= INSTANCE_NEVER_CULLED;
  int brightness[2];
  const VECTOR3 directions[2] = {VECTOR3(0.0f, 0.0f, 1.0f), VECTOR3(0.0f, 0.0f, -1.0f)};
  for (int i = 0; i < 2; ++i) {
    LIGHT* light = DirectionalLight(directions[i]);
    DrawFrame([&] {
      view_->AddLight(light);
      instance.Render();
    });
    brightness[i] = Brightness(Pixel(320, 240));
    ShadowLight = nullptr;
  }
  EXPECT_GT(brightness[0], 600) << "lit from the front";
  EXPECT_LT(brightness[1], 60) << "lit from behind";
}

TEST_F(SceneOnGlDevice, TwoBoneSkinnedMeshDrawsAtTheBonesMidpoint) {
  MODEL_BANK_WRITER writer;
  writer.AddMaterial("white");
  BANK_ENTITY& skin = AddQuad(writer, "skin", 0.0f, 0.5f, 5.0f, true, 0.5f);
  skin.children = {1, 2};
  MATRIX identity;
  BANK_ENTITY& a = writer.AddEntity("bonea", ENTITY_TYPE_MARKER);
  a.position = VECTOR3(-2.0f, 0.0f, 0.0f);
  a.SetRows(0x10C, identity);
  BANK_ENTITY& b = writer.AddEntity("boneb", ENTITY_TYPE_MARKER);
  b.position = VECTOR3(4.0f, 0.0f, 0.0f);
  b.SetRows(0x10C, identity);
  LOADED_BANK loaded(writer);
  INSTANCE instance;
  instance.SetEntity(loaded.slots.first_entity, 0.0f);
  instance.flags |= INSTANCE_NEVER_CULLED | INSTANCE_NO_AMBIENT;
  DrawFrame([&] { instance.Render(); });
  const VECTOR2 mid = Project(VECTOR3(1.0f, 0.0f, 5.0f));
  const VECTOR2 rest = Project(VECTOR3(0.0f, 0.0f, 5.0f));
  EXPECT_GT(Brightness(Pixel(UINT(mid.x), UINT(mid.y))), 600);
  EXPECT_LT(Brightness(Pixel(UINT(rest.x) - 20, UINT(rest.y))), 60);
}

TEST_F(SceneOnGlDevice, ParticleDrawsAtItsProjectedPoint) {
  const int32_t slot = Entities.Add(1);
  auto* system = new PARTICLE_SYSTEM();
  Entities[slot] = system;
  system->particle_count = 1;
  system->spawn_interval = 0.01f;
  system->lifetime = 0.03f;
  system->grow_time = system->shrink_time = 0.001f;
  system->size_base = 1.0f;
  INSTANCE instance;
  instance.SetEntity(slot, 0.0f);
  instance.flags |= INSTANCE_NEVER_CULLED;
  MATRIX at;
  at.Translation(1.0f, 0.5f, 5.0f);
  instance.SetNodeMatrix(at, 0);
  auto* emitter = static_cast<PARTICLE_EMITTER*>(instance.Node(0));
  emitter->Update(0.015f, at);
  emitter->SetSpawnInterval(FLT_MAX);
  emitter->Update(0.01f, at);
  ASSERT_EQ(emitter->LiveCount(), 1);
  DrawFrame([&] { instance.Render(); });
  const VECTOR2 p = Project(VECTOR3(1.0f, 0.5f, 5.0f));
  EXPECT_GT(Brightness(Pixel(UINT(p.x), UINT(p.y))), 600);
  EXPECT_LT(Brightness(Pixel(UINT(p.x) + 40, UINT(p.y))), 30);
  EXPECT_LT(Brightness(Pixel(320, 240)), 30);
}

TEST_F(SceneOnGlDevice, ParticleFarBelowAPixelIsNotDrawn) {
  const int32_t slot = Entities.Add(1);
  auto* system = new PARTICLE_SYSTEM();
  Entities[slot] = system;
  system->particle_count = 1;
  system->spawn_interval = 0.01f;
  system->lifetime = 0.03f;
  system->grow_time = system->shrink_time = 0.001f;
  system->size_base = 0.001f;  // a few hundredths of a pixel at this distance
  INSTANCE instance;
  instance.SetEntity(slot, 0.0f);
  instance.flags |= INSTANCE_NEVER_CULLED;
  MATRIX at;
  at.Translation(0.0f, 0.0f, 5.0f);
  instance.SetNodeMatrix(at, 0);
  auto* emitter = static_cast<PARTICLE_EMITTER*>(instance.Node(0));
  emitter->Update(0.015f, at);
  emitter->SetSpawnInterval(FLT_MAX);
  emitter->Update(0.01f, at);
  DrawFrame([&] { instance.Render(); });
  int lit = 0;
  for (UINT y = 230; y < 250; ++y)
    for (UINT x = 310; x < 330; ++x) lit += Brightness(Pixel(x, y)) > 30;
  int left = 640, right = 0;
  for (UINT x = 0; x < 640; ++x)
    if (Brightness(Pixel(x, 240)) > 30) left = std::min(left, int(x)), right = std::max(right, int(x));
  EXPECT_EQ(lit, 0) << left << ".." << right;
}

}  // namespace

namespace {

// A flat square in the plane y = height, both windings, with normals up.
BANK_ENTITY& AddFloor(MODEL_BANK_WRITER& writer, const char* name, float half, float height, uint32_t material) {
  BANK_ENTITY& e = writer.AddEntity(name, ENTITY_TYPE_OBJECT);
  e.flags = 0x11;
  const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  for (const auto& c : corners) {
    PutFloats(e.vertex_data, {c[0], height, c[1]});
    PutFloats(e.vertex_data, {0.0f, 1.0f, 0.0f});
  }
  e.vertex_count = 4;
  e.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  BANK_MESH_GROUP group;
  group.index_count = 12;
  group.material = material;
  e.groups.push_back(group);
  e.SetBox(VECTOR3(-half, height, -half), VECTOR3(half, height, half));
  return e;
}

}  // namespace

TEST_F(SceneOnGlDevice, ShadowCasterDarkensTheReceiverUnderItOnly) {
  MODEL_BANK_WRITER writer;
  writer.AddMaterial("white");  // emissive white: the floor is white unlit
  AddFloor(writer, "floor", 2.0f, 0.0f, 0);
  AddFloor(writer, "box", 0.3f, 0.0f, 0).position = VECTOR3(0.0f, 0.2f, 0.0f);
  LOADED_BANK loaded(writer);
  INSTANCE receiver, caster;
  SetUpShadowPair(loaded, receiver, caster);
  caster.SetShadow(1.0f, 10.0f);
  ASSERT_TRUE(caster.flags & INSTANCE_CASTS_SHADOW);
  camera_.SetPos(VECTOR4(0.0f, 4.0f, -4.0f));
  camera_.LookAt(VECTOR3(0.0f, 0.0f, 0.0f));
  LIGHT* sun = DirectionalLight(VECTOR3(0.0f, -1.0f, 0.0f));

  DrawFrame([&] { view_->AddLight(sun); });  // the sun becomes the shadow light
  ASSERT_EQ(ShadowLight, sun);
  caster.Update();
  DrawFrame([&] {
    view_->AddLight(sun);
    receiver.Render();
    caster.Render();
  });
  const VECTOR2 under = Project(VECTOR3(0.0f, 0.0f, -0.25f));
  // Points of the floor in front of the caster, so that it hides neither.
  const VECTOR2 beside = Project(VECTOR3(1.5f, 0.0f, -0.25f));
  const int bright_under = Brightness(Pixel(UINT(under.x), UINT(under.y)));
  const int bright_beside = Brightness(Pixel(UINT(beside.x), UINT(beside.y)));
  EXPECT_GT(bright_beside, 600);
  EXPECT_LT(bright_under, bright_beside - 100);
}

// The receiver draws only where its caster lies in the shadow's picture: a
// caster of two parts (a body and a child part beside it) darkens the same
// pixels as when the receiver covers the whole picture.
TEST_F(SceneOnGlDevice, ShadowClippedToTheCasterDarkensWhatTheWholePictureDoes) {
  MODEL_BANK_WRITER writer;
  writer.AddMaterial("white");
  AddFloor(writer, "floor", 3.0f, 0.0f, 0);
  AddFloor(writer, "body", 0.2f, 0.0f, 0).position = VECTOR3(0.0f, 0.3f, 0.0f);
  AddFloor(writer, "arm", 0.15f, 0.0f, 0).position = VECTOR3(0.9f, 0.1f, 0.4f);
  writer.entities[1].children = {2};
  LOADED_BANK loaded(writer);
  INSTANCE receiver, caster;
  SetUpShadowPair(loaded, receiver, caster);
  caster.SetShadow(1.0f, 10.0f);
  camera_.SetPos(VECTOR4(0.0f, 3.0f, -3.0f));
  camera_.LookAt(VECTOR3(0.0f, 0.0f, 0.0f));
  LIGHT* sun = DirectionalLight(VECTOR3(0.0f, -1.0f, 0.0f));
  DrawFrame([&] { view_->AddLight(sun); });
  ASSERT_EQ(ShadowLight, sun);

  enum { kNoShadow, kClipped, kWholePicture };
  auto frame = [&](int kind) {
    caster.Update();
    if (kind == kWholePicture) caster.shadow->drawn_area = VECTOR4(0.0f, 0.0f, 1.0f, 1.0f);
    receiver.flags = kind == kNoShadow ? receiver.flags & ~INSTANCE_RECEIVES_SHADOWS
                                       : receiver.flags | INSTANCE_RECEIVES_SHADOWS;
    DrawFrame([&] {
      view_->AddLight(sun);
      receiver.Render();
      caster.Render();
    });
    return pixels_;
  };
  const std::vector<D3DCOLOR> plain = frame(kNoShadow);
  const std::vector<D3DCOLOR> clipped = frame(kClipped);
  const std::vector<D3DCOLOR> whole = frame(kWholePicture);
  int darkened = 0, differing = 0;
  for (size_t i = 0; i < whole.size(); ++i) {
    darkened += Brightness(whole[i]) + 24 < Brightness(plain[i]);
    for (int shift : {0, 8, 16})
      if (std::abs(int((whole[i] >> shift) & 255) - int((clipped[i] >> shift) & 255)) > 2) {
        ++differing;
        break;
      }
  }
  EXPECT_GT(darkened, 200) << "the two parts' shadows";
  EXPECT_EQ(differing, 0);
}

// A clamped 4 x 1 A8R8G8B8 texture of the card: red, red, green, green.
int32_t RedGreenTexture(VIDEO_CARD* card) {
  static const std::vector<uint8_t> texels = {0, 0, 255, 255, 0, 0, 255, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  TEXTURE_FRAME_DATA data = {texels.data(), uint32_t(texels.size())};
  TEXTURE_INFO info;
  info.format = TEXFMT_A8R8G8B8;
  info.width = 4;
  info.height = 1;
  info.mip_levels = 1;
  info.frame_data = &data;
  const int32_t slot = card->textures.Add(1);
  EXPECT_TRUE(card->CreateTexture(slot, &info, false));
  card->textures[slot]->flags |= TEXTURE_FLAG_CLAMP;
  return slot;
}

TEST_F(SceneOnGlDevice, TextureOffsetRowAndAddedStageReachThePixels) {
  const int32_t slot = RedGreenTexture(card_);
  struct VERTEX {
    float x, y, z;
    float uv[4];  // two pairs, one for each stage
  };
  // u = 0.25 everywhere (red); the stage's offset row adds 0.5 (green).
  VERTEX quad[6] = {{-1, -1, 5, {}}, {-1, 1, 5, {}}, {1, 1, 5, {}}, {-1, -1, 5, {}}, {1, 1, 5, {}}, {1, -1, 5, {}}};
  for (VERTEX& v : quad) v.uv[0] = v.uv[2] = 0.25f, v.uv[1] = v.uv[3] = 0.5f;
  auto draw = [&](MATERIAL& material) {
    DrawFrame([&] {
      IDirect3DDevice8* device = card_->device;
      material.flags |= MATERIAL_TWO_SIDED;
      material.SetEmissive(0xFFFFFFFF);
      material.Apply(-1);
      card_->SetRenderState(D3DRS_LIGHTING, FALSE);
      const MATRIX identity;
      device->SetTransform(D3DTS_WORLDMATRIX(0), reinterpret_cast<const D3DMATRIX*>(&identity));
      device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX2);
      ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(VERTEX)), D3D_OK);
    });
  };
  MATERIAL plain;
  plain.AddStage(slot);
  draw(plain);
  EXPECT_GT((Pixel(320, 240) >> 16) & 255, 200u) << std::hex << Pixel(320, 240);
  MATERIAL moved;
  moved.AddStage(slot);
  moved.stages[0]->flags = STAGE_ANIMATED;
  moved.stages[0]->matrix.m[2][0] = 0.5f;
  draw(moved);
  EXPECT_GT((Pixel(320, 240) >> 8) & 255, 200u) << std::hex << Pixel(320, 240);
  EXPECT_LT((Pixel(320, 240) >> 16) & 255, 60u) << std::hex << Pixel(320, 240);
  // A second stage added to the first: red + green.
  MATERIAL added;
  added.AddStage(slot);
  added.AddStage(slot);
  added.stages[1]->flags = STAGE_ANIMATED | STAGE_ADD;
  added.stages[1]->matrix.m[2][0] = 0.5f;
  draw(added);
  EXPECT_GT((Pixel(320, 240) >> 8) & 255, 200u) << std::hex << Pixel(320, 240);
  EXPECT_GT((Pixel(320, 240) >> 16) & 255, 200u) << std::hex << Pixel(320, 240);
}

TEST_F(SceneOnGlDevice, SphereMappedStageReadsNormalsWithLightingOff) {
  // A sphere map turns the camera-space normal's x into u = 0.5 + x / 2.
  const int32_t slot = RedGreenTexture(card_);

  // Lighting off, one stage generating coordinates from camera-space normals
  // turned towards +x: u = 0.5 + 0.8 / 2 = 0.9, a green texel.
  struct VERTEX {
    float x, y, z, nx, ny, nz;
  };
  const VERTEX quad[6] = {{-1, -1, 5, 0.8f, 0, -0.6f}, {-1, 1, 5, 0.8f, 0, -0.6f}, {1, 1, 5, 0.8f, 0, -0.6f},
                          {-1, -1, 5, 0.8f, 0, -0.6f}, {1, 1, 5, 0.8f, 0, -0.6f},  {1, -1, 5, 0.8f, 0, -0.6f}};
  DrawFrame([&] {
    IDirect3DDevice8* device = card_->device;
    MATERIAL material;
    material.AddStage(slot);
    material.stages[0]->flags = STAGE_SPHERE_MAP;
    material.flags |= MATERIAL_TWO_SIDED;
    material.Apply(-1);
    card_->SetRenderState(D3DRS_LIGHTING, FALSE);
    const MATRIX identity;
    device->SetTransform(D3DTS_WORLDMATRIX(0), reinterpret_cast<const D3DMATRIX*>(&identity));
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(VERTEX)), D3D_OK);
  });
  const D3DCOLOR centre = Pixel(320, 240);
  EXPECT_GT((centre >> 8) & 255, 200u) << std::hex << centre;
  EXPECT_LT((centre >> 16) & 255, 60u) << std::hex << centre;
}

// The sky (in the view's first list, its depth neither tested nor written) is
// the background: it shows wherever nothing opaque is drawn, under what is
// translucent, and nowhere under what is opaque, even where it lies nearer
// than the scene.
TEST_F(SceneOnGlDevice, SkyShowsOnlyWhereNothingOpaqueCoversIt) {
  MODEL_BANK_WRITER writer;
  // Unlit (no emissive grey): each shows its colour under the full ambient.
  const std::pair<const char*, uint32_t> materials[] = {
      {"sky", 0xFF0000FF}, {"ground", 0xFFFF0000}, {"mist", 0x80FFFFFF}};
  for (const auto& m : materials) {
    BANK_MATERIAL& material = writer.AddMaterial(m.first);
    material.colour = m.second;
    material.grey = 0.0f;
  }
  AddQuad(writer, "sky", 0.0f, 20.0f, 3.0f, false, 0.0f).groups[0].material = 0;
  AddQuad(writer, "ground", 0.0f, 1.0f, 8.0f, false, 0.0f).groups[0].material = 1;
  AddQuad(writer, "mist", 2.5f, 0.5f, 4.0f, false, 0.0f).groups[0].material = 2;
  LOADED_BANK loaded(writer);
  INSTANCE sky, ground, mist;
  sky.SetEntity(loaded.slots.first_entity, 0.0f);
  ground.SetEntity(loaded.slots.first_entity + 1, 0.0f);
  mist.SetEntity(loaded.slots.first_entity + 2, 0.0f);
  sky.flags |= INSTANCE_NO_ZWRITE | INSTANCE_NO_ZTEST | INSTANCE_NEVER_CULLED | INSTANCE_NO_AMBIENT |
               INSTANCE_UNSORTED;
  ground.flags |= INSTANCE_NEVER_CULLED | INSTANCE_NO_AMBIENT;
  mist.flags |= INSTANCE_NEVER_CULLED | INSTANCE_NO_AMBIENT;
  ASSERT_TRUE(mist.flags & INSTANCE_TRANSLUCENT);
  DrawFrame([&] {
    sky.Render();
    ground.Render();
    mist.Render();
  });
  const VECTOR2 centre = Project(VECTOR3(0.0f, 0.0f, 8.0f));
  const VECTOR2 mist_at = Project(VECTOR3(2.5f, 0.0f, 4.0f));
  const D3DCOLOR on_ground = Pixel(UINT(centre.x), UINT(centre.y));
  const D3DCOLOR on_sky = Pixel(5, 5);
  const D3DCOLOR on_mist = Pixel(UINT(mist_at.x), UINT(mist_at.y));
  EXPECT_EQ(on_ground & 0xFFFFFF, Pixel(UINT(centre.x) + 10, UINT(centre.y)) & 0xFFFFFF);
  EXPECT_GT((on_ground >> 16) & 255, 200u) << std::hex << on_ground;
  EXPECT_LT(on_ground & 255, 20u) << std::hex << on_ground;
  EXPECT_GT(on_sky & 255, 200u) << std::hex << on_sky;
  EXPECT_LT((on_sky >> 16) & 255, 20u) << std::hex << on_sky;
  // Half white over the sky's blue.
  EXPECT_GT(on_mist & 255, 200u) << std::hex << on_mist;
  EXPECT_NEAR(int((on_mist >> 16) & 255), 128, 16) << std::hex << on_mist;
}

// A view of screen layers only, that clears the depth buffer at its start:
// told that nothing after it reads its depth, it draws them without the
// depth test, and shows the very pixels it shows with it. Cleared nearer than
// the far layers, it keeps the test, which hides them.
TEST_F(SceneOnGlDevice, ScreenLayersShowTheSamePixelsWithTheDepthTestLeftOut) {
  auto rect = AddScreenRect;
  auto frame = [&](float clear_depth, bool depth_read_after) {
    VIEW view;
    view.SetTarget(0, 0);
    view.clear_flags = VIEW_CLEAR_TARGET | VIEW_CLEAR_DEPTH | VIEW_CLEAR_STENCIL;
    view.clear_colour = 0xFF102030;
    view.clear_depth = clear_depth;
    view.depth_read_after = depth_read_after;
    view.Begin();
    rect(20, 0, 0, 640, 480, 0xFFFF0000);          // far: the whole screen
    rect(18, 100, 0, 500, 300, 0x8000FF00);        // far, see-through
    rect(5, 50, 50, 300, 300, 0xFF0000FF);         // near, two in one layer
    rect(5, 200, 100, 400, 400, 0xFFFFFF00);
    rect(2, 0, 200, 640, 260, 0x60FFFFFF);         // nearest, see-through
    view.End();
    ReadBack();
    return pixels_;
  };
  for (float clear_depth : {1.0f, 0.5f}) {
    SCOPED_TRACE(clear_depth);
    const std::vector<D3DCOLOR> tested = frame(clear_depth, true);
    const std::vector<D3DCOLOR> left_out = frame(clear_depth, false);
    EXPECT_TRUE(left_out == tested);
    EXPECT_EQ(Pixel(600, 400) == 0xFFFF0000u, clear_depth == 1.0f) << "the far layer shows behind the others";
  }
}
