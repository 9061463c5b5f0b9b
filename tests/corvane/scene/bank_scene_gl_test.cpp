// End to end on the OpenGL device (Mesa, offscreen): a bank written by the
// file writer with a lit textured mesh, a height map and a light is loaded,
// put in a scene and drawn through a view with a font's text over it; a few
// pixels are checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "corvane/render/current_view.h"
#include "corvane/render/font.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/scene.h"
#include "corvane/scene/view.h"
#include "tests/support/back_buffer.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"
#include "tests/support/gl_driver.h"
#include "tools/file_writer/model_bank_writer.h"
#include "tools/file_writer/sprite_bank_writer.h"

namespace {

constexpr D3DCOLOR kSky = 0xFF0000FF;

void PutFloats(BANK_BYTES& out, std::initializer_list<float> values) {
  for (float v : values) {
    uint8_t bytes[4];
    std::memcpy(bytes, &v, 4);
    out.insert(out.end(), bytes, bytes + 4);
  }
}

// A red textured square facing the camera at z = 50, flat ground below, and
// a white light shining along +z.
MODEL_BANK_WRITER LevelBank() {
  MODEL_BANK_WRITER bank;
  bank.textures.push_back(file_writer::MakeTexture(TEXFMT_A8R8G8B8, 4, 4, std::vector<uint32_t>(16, 0xFFFF2020u)));
  BANK_MATERIAL& paint = bank.AddMaterial("PAINT");
  paint.stages.push_back(BANK_STAGE{});
  bank.AddMaterial("GROUND");
  bank.AddEntity("ROOT", 1).children = {1, 2, 3};
  BANK_ENTITY& quad = bank.AddEntity("SIGN", 0);
  quad.flags = (1u << 4) | (1u << 8);  // normal, one texture pair
  quad.SetBox(VECTOR3(-10, 2, 50), VECTOR3(10, 18, 50));
  quad.vertex_count = 4;
  const float corners[4][2] = {{-10, 2}, {10, 2}, {10, 18}, {-10, 18}};
  for (const auto& c : corners) PutFloats(quad.vertex_data, {c[0], c[1], 50, 0, 0, -1, 0.5f, 0.5f});
  quad.indices = {0, 2, 1, 0, 3, 2};  // clockwise as the camera sees it
  BANK_MESH_GROUP group;
  group.index_count = 6;
  group.material = 0;
  quad.groups.push_back(group);
  BANK_ENTITY& map = bank.AddEntity("GROUND", 5);
  const int side = 64;
  map.SetU32(0x108, side).SetU32(0x10C, side).SetU32(0x134, 1);
  map.SetF32(0x110, 8).SetF32(0x118, 8);
  map.SetF32(0x11C, -256).SetF32(0x124, -10);
  map.SetF32(0x128, 256).SetF32(0x12C, 1).SetF32(0x130, 502);
  map.SetF32(0x138, 1).SetF32(0x13C, 1);
  for (int i = 0; i < (side + 1) * (side + 1); ++i) map.height_samples.insert(map.height_samples.end(), {0, 0, 1, 0});
  map.SetBox(VECTOR3(-256, 0, -10), VECTOR3(256, 1, 502));
  BANK_ENTITY& lamp = bank.AddEntity("LAMP", 2);
  lamp.SetU32(0x108, 0).SetF32(0x10C, 1).SetF32(0x110, 1).SetF32(0x114, 1).SetF32(0x134, 1);
  return bank;
}

file_writer::SpriteBankDesc BlockFont() {
  file_writer::SpriteBankDesc font;
  font.textures.push_back(file_writer::MakeTexture(TEXFMT_A8R8G8B8, 4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu)));
  for (int i = 0; i < 64; ++i) {
    file_writer::SpriteDesc s;
    s.advance = 24;
    s.line_height = 24;
    s.width = 20;
    s.height = 24;
    s.bu = 1;
    s.bv = 1;
    font.sprites.push_back(s);
  }
  return font;
}

class BankSceneOnGlDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KeepOpenGLDriverLoaded());
    Entities.Reset();
    card_ = graphics_.StartOpenGLWindow();
    ASSERT_NE(card_, nullptr);
    sandbox_ = std::make_unique<FILE_SYSTEM_SANDBOX>();
  }
  void TearDown() override {
    CurrentViewState = CURRENT_VIEW_STATE();
    Entities.Reset();
    sandbox_.reset();
  }
  // One frame of the bank's scene through a view cleared to the sky colour,
  // the camera at height 10 and depth z looking along +z; `overlay` draws
  // before the view ends. The frame is read back; free_instances_ holds the
  // scene's count of free instances.
  void DrawFrame(ENTITY_BANK& bank, float camera_z, const std::function<void()>& overlay = nullptr) {
    SCENE scene;
    scene.AddInstance(&bank, true);
    free_instances_ = scene.free_instances.Count();
    scene.UpdateTransforms();
    CAMERA camera;
    camera.SetPos(VECTOR4(0, 10, camera_z, 1));
    camera.LookAt(VECTOR3(0, 10, 50));
    VIEW view;
    view.SetTarget(0, -1);
    view.SetCamera(&camera);
    view.clear_flags |= VIEW_CLEAR_TARGET;
    view.clear_colour = kSky;
    view.far_plane = 1000.0f;
    view.Begin();
    scene.Update(0.0f);
    scene.Render();
    if (overlay) overlay();
    view.End();
    ReadBack();
  }
  void ReadBack() {
    BACK_BUFFER_PIXELS frame = ReadBackBuffer(card_->device);
    ASSERT_FALSE(frame.pixels.empty());
    width_ = frame.width;
    pixels_ = std::move(frame.pixels);
  }
  D3DCOLOR Pixel(UINT x, UINT y) const { return pixels_[y * width_ + x] | 0xFF000000u; }

  FAKE_GRAPHICS graphics_;
  std::unique_ptr<FILE_SYSTEM_SANDBOX> sandbox_;
  INTERFACE_SIZE_SCOPE interface_size_;
  VIDEO_CARD* card_ = nullptr;
  std::vector<D3DCOLOR> pixels_;
  UINT width_ = 0;
  int32_t free_instances_ = 0;
};

int Red(D3DCOLOR c) { return int((c >> 16) & 255); }
int Green(D3DCOLOR c) { return int((c >> 8) & 255); }
int Blue(D3DCOLOR c) { return int(c & 255); }

}  // namespace

TEST_F(BankSceneOnGlDevice, LitTexturedMeshHeightMapAndTextThroughAView) {
  sandbox_->folder.WriteFile("LEVEL.3DF", LevelBank().Write(BANK_PACKING::DEFLATE_BLOCKS).file);
  sandbox_->folder.WriteFile("FONT.SPR", file_writer::WriteSpriteBank(BlockFont()));
  ENTITY_BANK bank;
  bank.Load("LEVEL.3DF", false);
  bank.Init();
  bank.Free();
  FONT font;
  font.Load("FONT.SPR");
  font.Init(0);
  font.Free();
  const uint32_t green = 0xFF00FF00u;
  DrawFrame(bank, 0.0f, [&] { font.Print(VECTOR2(20, 20), "AAAA", 1, 0, &green, VECTOR2(1, 1), 0.0f); });
  EXPECT_EQ(free_instances_, 3);
  // The sign in the middle: lit red texture.
  const D3DCOLOR sign = Pixel(320, 240);
  EXPECT_GT(Red(sign), 150) << std::hex << sign;
  EXPECT_LT(Green(sign), 100) << std::hex << sign;
  // Sky above, ground below.
  EXPECT_EQ(Pixel(320, 60), kSky);
  const D3DCOLOR ground = Pixel(320, 460);
  EXPECT_NE(ground, kSky) << std::hex << ground;
  EXPECT_LT(Blue(ground) - Red(ground), 40) << std::hex << ground;
  // The text in the top left corner.
  const D3DCOLOR text = Pixel(30, 30);
  EXPECT_GT(Green(text), 200) << std::hex << text;
  EXPECT_LT(Red(text), 60) << std::hex << text;
  bank.Release();
  font.Release();
}

// A level's sky: a root marker with the sky flag holding a small box seen
// from inside. It follows the camera (the camera stands well away from the
// box's own place), is drawn first and writes no depth: the sign, ten times
// farther than the box's walls, is drawn over it, and the sky fills the top
// of the picture where the clear colour would show.
TEST_F(BankSceneOnGlDevice, SkyFollowsTheCameraBehindEverything) {
  constexpr D3DCOLOR kYellow = 0xFFFFFF00u;
  MODEL_BANK_WRITER bank_writer = LevelBank();
  BANK_MATERIAL& sky_paint = bank_writer.AddMaterial("SKYPAINT");
  sky_paint.colour = kYellow;
  sky_paint.grey = 0.0f;  // full ambient light alone gives the paint
  sky_paint.flags = 1;  // two-sided
  bank_writer.entities[0].children.push_back(static_cast<int32_t>(bank_writer.entities.size()));
  bank_writer.AddEntity("SKY", 1).flags = 1u << 16;
  bank_writer.entities.back().children = {static_cast<int32_t>(bank_writer.entities.size())};
  BANK_ENTITY& box = bank_writer.AddEntity("SKYBOX", 0);
  box.flags = 1u << 4;  // positions and normals
  box.SetBox(VECTOR3(-5, -5, -5), VECTOR3(5, 5, 5));
  box.vertex_count = 8;
  for (int i = 0; i < 8; ++i)
    PutFloats(box.vertex_data, {(i & 1) ? 5.0f : -5.0f, (i & 2) ? 5.0f : -5.0f, (i & 4) ? 5.0f : -5.0f, 0, 1, 0});
  box.indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
  BANK_MESH_GROUP group;
  group.index_count = 36;
  group.material = 2;
  box.groups.push_back(group);
  sandbox_->folder.WriteFile("LEVEL.3DF", bank_writer.Write(BANK_PACKING::DEFLATE_BLOCKS).file);
  ENTITY_BANK bank;
  bank.Load("LEVEL.3DF", false);
  bank.Init();
  bank.Free();
  DrawFrame(bank, -20.0f);
  EXPECT_EQ(Pixel(320, 20), kYellow) << std::hex << Pixel(320, 20);
  EXPECT_EQ(Pixel(20, 240), kYellow) << std::hex << Pixel(20, 240);
  const D3DCOLOR sign = Pixel(320, 240);
  EXPECT_GT(Red(sign), 150) << std::hex << sign;
  EXPECT_LT(Green(sign), 100) << std::hex << sign;
  const D3DCOLOR ground = Pixel(320, 460);
  EXPECT_NE(ground, kYellow) << std::hex << ground;
  bank.Release();
}
