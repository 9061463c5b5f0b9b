// The effects drawn on the OpenGL device (Mesa, offscreen) through a view at
// 640 x 480, with the generated data's pictures: a trail on the ground with
// a gap, fireworks in the interface space, flare smoke, and an animated
// model where its matrix puts it. A few pixels of the back buffer are read.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "corvane/render/current_view.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/material.h"
#include "corvane/scene/particle_system.h"
#include "corvane/scene/view.h"
#include "game/effects/fireworks.h"
#include "game/effects/mersenne_twister.h"
#include "game/effects/particle_effect.h"
#include "game/effects/trail.h"
#include "game/game_resources.h"
#include "game/world/animated_model.h"
#include "tests/support/back_buffer.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"
#include "tests/support/gl_driver.h"
#include "tools/file_writer/model_bank_writer.h"

namespace {

int Brightness(D3DCOLOR c) { return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255); }
int Red(D3DCOLOR c) { return int((c >> 16) & 255); }
int Green(D3DCOLOR c) { return int((c >> 8) & 255); }
int Blue(D3DCOLOR c) { return int(c & 255); }

class EffectsOnGlDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KeepOpenGLDriverLoaded());
    Entities.Reset();
    Materials.Reset();
    card_ = graphics_.StartOpenGLWindow();
    ASSERT_NE(card_, nullptr);
    sandbox_ = std::make_unique<FILE_SYSTEM_SANDBOX>();
    namespace fs = std::filesystem;
    fs::copy(fs::path(FRONT_END_DATA_ROOT) / "kaltaro" / "part", fs::path(sandbox_->folder.Path()) / "part",
             fs::copy_options::recursive);
    view_ = std::make_unique<VIEW>();
    view_->SetTarget(0, 0);
    view_->clear_flags |= VIEW_CLEAR_TARGET;
    view_->clear_colour = 0xFF000000;
    view_->ambient = 0xFF000000;
    view_->SetCamera(&camera_);
  }
  void TearDown() override {
    view_.reset();
    CurrentView = nullptr;
    CurrentViewState = CURRENT_VIEW_STATE();
    Entities.Reset();
    Materials.Reset();
    sandbox_.reset();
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
    height_ = frame.height;
    pixels_ = std::move(frame.pixels);
  }

  D3DCOLOR Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= int(width_) || y >= int(height_)) return 0;
    return pixels_[size_t(y) * width_ + size_t(x)];
  }
  // Pixels brighter than the threshold in the square of half-size r around (x, y).
  int LitAround(const VECTOR2& p, int r, int threshold = 60) const {
    int lit = 0;
    for (int y = int(p.y) - r; y <= int(p.y) + r; ++y)
      for (int x = int(p.x) - r; x <= int(p.x) + r; ++x) lit += Brightness(Pixel(x, y)) > threshold;
    return lit;
  }
  int LitTotal(int threshold = 60) const {
    int lit = 0;
    for (D3DCOLOR c : pixels_) lit += Brightness(c) > threshold;
    return lit;
  }

  // The screen point of a world point, through the view's camera.
  VECTOR2 Project(const VECTOR3& p) const {
    MATRIX vp;
    camera_.view_matrix.Product(camera_.projection_matrix, vp);
    const VECTOR4 c = vp.TransformPoint(p);
    return VECTOR2((c.x / c.w * 0.5f + 0.5f) * 640.0f, (0.5f - c.y / c.w * 0.5f) * 480.0f);
  }

  FAKE_GRAPHICS graphics_;
  std::unique_ptr<FILE_SYSTEM_SANDBOX> sandbox_;
  INTERFACE_SIZE_SCOPE interface_size_;
  VIDEO_CARD* card_ = nullptr;
  CAMERA camera_;
  std::unique_ptr<VIEW> view_;
  std::vector<D3DCOLOR> pixels_;
  UINT width_ = 0, height_ = 0;
};

TEST_F(EffectsOnGlDevice, TrailLiesOnTheGroundWithAGapWhereTheRiderFlew) {
  camera_.SetPos(VECTOR4(0.0f, 3.0f, -2.0f));
  camera_.LookAt(VECTOR3(0.0f, 0.0f, 6.0f));
  TRAIL trail;
  trail.Init(TRAIL_TRACKS);
  trail.SetWidth(0.6f);
  // Riding toward the camera from z = 12 to z = 1, airborne over 7 .. 5.
  for (int z = 12; z >= 1; --z) {
    trail.AddPoint(z <= 7 && z >= 5 ? 0 : 1, VECTOR4(0.0f, 0.0f, float(z)));
    trail.Update(0.04f);
  }
  DrawFrame([&] { trail.Draw(); });
  // Across the ribbon at a point of a ridden segment, and in the gap.
  auto across = [&](float z) {
    int lit = 0;
    const VECTOR2 left = Project(VECTOR3(-0.6f, 0.0f, z)), right = Project(VECTOR3(0.6f, 0.0f, z));
    for (int x = int(left.x); x <= int(right.x); ++x) lit += Brightness(Pixel(x, int(left.y))) > 40;
    return lit;
  };
  EXPECT_GT(across(3.5f), 3);   // ridden, a few segments behind the head
  EXPECT_EQ(across(6.5f), 0);   // the airborne stretch
  EXPECT_GT(across(9.5f), 0);   // ridden before the jump, fading toward the tail
  EXPECT_EQ(LitAround(Project(VECTOR3(3.0f, 0.0f, 3.5f)), 4), 0);  // beside the ribbon
  trail.Release();
}

TEST_F(EffectsOnGlDevice, FireworksShowTheirColoursWhereTheyAreAndFadeOut) {
  FIREWORKS fireworks;
  fireworks.Init();
  fireworks.Emit(160, 140, 0, 0, 0xFFFF0000u, FIREWORK_SPARK, 1.0f, 0);   // sprite 0, red
  fireworks.Emit(480, 140, 0, 0, 0xFF00FF00u, FIREWORK_SPARK, 1.0f, 0);   // sprite 1, green
  fireworks.Emit(320, 360, 0, 0, 0xFF0000FFu, FIREWORK_SPARK, 1.0f, 0);   // sprite 2, blue
  fireworks.Emit(480, 360, 0, 0, 0xFFFFFFFFu, FIREWORK_SPARK, 0.01f, 0);  // almost gone
  DrawFrame([&] { fireworks.Draw(); });
  const D3DCOLOR red = Pixel(160, 140), green = Pixel(480, 140), blue = Pixel(320, 360);
  EXPECT_GT(Red(red), 150);
  EXPECT_LT(Green(red) + Blue(red), 60);
  EXPECT_GT(Green(green), 150);
  EXPECT_LT(Red(green) + Blue(green), 60);
  EXPECT_GT(Blue(blue), 150);
  EXPECT_LT(Red(blue) + Green(blue), 60);
  EXPECT_LT(Brightness(Pixel(480, 360)), 60);  // alpha trunc(0.01 x 5 x 255) = 12
  EXPECT_EQ(LitAround(VECTOR2(320, 140), 20), 0);
  // A whole show from the fixed seed: sparks all over, but never beyond the
  // screen's sides.
  EffectsRandom.Seed(4357);
  EffectsRandom.Generate();
  fireworks.Init();
  fireworks.Start();
  fireworks.Update(0.2f);
  for (int i = 0; i < 40; ++i) fireworks.Update(0.04f);
  DrawFrame([&] { fireworks.Draw(); });
  EXPECT_GT(LitTotal(), 200);
  fireworks.Release();
}

TEST_F(EffectsOnGlDevice, FlareSmokeRisesFromWhereItStarted) {
  if (!GameResources.flare1) GameResources.flare1 = new SPRITE_BANK;  // released by an earlier test
  SPRITE_BANK& flare = *GameResources.flare1;
  flare.Load("part\\flare1.spr");
  flare.Init();
  flare.Free();
  camera_.SetPos(VECTOR4(0.0f, 1.0f, -6.0f));
  camera_.LookAt(VECTOR3(0.0f, 1.0f, 0.0f));
  {
    PARTICLE_EFFECT smoke;
    smoke.Create(PARTICLE_EFFECT_FLARE_SMOKE_1);
    smoke.StartAt(VECTOR4(-2.0f, 0.0f, 0.0f));
    for (int i = 0; i < 25; ++i) smoke.Update(0.04f);
    DrawFrame([&] { smoke.Draw(); });
    const int above = LitAround(Project(VECTOR3(-2.0f, 1.0f, 0.0f)), 12);
    EXPECT_GT(above, 20);
    EXPECT_EQ(LitAround(Project(VECTOR3(2.0f, 1.0f, 0.0f)), 12), 0);
    smoke.Hide();
    DrawFrame([&] { smoke.Draw(); });
    EXPECT_EQ(LitTotal(), 0);
  }
  flare.Release();
}

TEST_F(EffectsOnGlDevice, AnimatedModelDrawsWhereItsMatrixPutsIt) {
  MODEL_BANK_WRITER writer;
  writer.AddMaterial("WHITE");  // emissive white: drawn white unlit
  writer.AddEntity("ROOT", 1).children = {1};
  BANK_ENTITY& quad = writer.AddEntity("SIGN", 0);
  quad.flags = 1u << 4;  // positions and normals
  const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (const auto& c : corners) {
    for (float v : {c[0], c[1], 0.0f, 0.0f, 0.0f, -1.0f}) {
      uint8_t b[4];
      std::memcpy(b, &v, 4);
      quad.vertex_data.insert(quad.vertex_data.end(), b, b + 4);
    }
  }
  quad.vertex_count = 4;
  quad.indices = {0, 2, 1, 0, 3, 2};
  BANK_MESH_GROUP group;
  group.index_count = 6;
  quad.groups.push_back(group);
  quad.SetBox(VECTOR3(-0.5f, -0.5f, 0.0f), VECTOR3(0.5f, 0.5f, 0.0f));
  sandbox_->folder.WriteFile("SIGN.3DF", writer.Write().file);
  ENTITY_BANK bank;
  bank.Load("SIGN.3DF", false);
  bank.Init();
  bank.Free();
  {
    ANIMATED_MODEL model;
    model.Bind(bank, "sign");
    MATRIX at;
    at.Translation(-1.5f, 0.0f, 6.0f);
    model.SetMatrix(at);
    DrawFrame([&] { model.Draw(); });
    EXPECT_GT(Brightness(Pixel(int(Project(VECTOR3(-1.5f, 0, 6)).x), int(Project(VECTOR3(-1.5f, 0, 6)).y))), 600);
    EXPECT_LT(Brightness(Pixel(int(Project(VECTOR3(1.5f, 0, 6)).x), int(Project(VECTOR3(1.5f, 0, 6)).y))), 30);
    at.Translation(1.5f, 0.0f, 6.0f);
    model.SetMatrix(at);
    DrawFrame([&] { model.Draw(); });
    EXPECT_GT(Brightness(Pixel(int(Project(VECTOR3(1.5f, 0, 6)).x), int(Project(VECTOR3(1.5f, 0, 6)).y))), 600);
    EXPECT_LT(Brightness(Pixel(int(Project(VECTOR3(-1.5f, 0, 6)).x), int(Project(VECTOR3(-1.5f, 0, 6)).y))), 30);
    // Bound to a name the bank lacks: nothing at all.
    model.Bind(bank, "NOSUCH");
    DrawFrame([&] { model.Draw(); });
    EXPECT_EQ(LitTotal(30), 0);
  }
  bank.Release();
}

}  // namespace
