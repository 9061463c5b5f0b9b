// A height map from a written bank drawn on the OpenGL device (Mesa,
// offscreen): white hilly terrain on a black clear, seen from a camera whose
// view spans both levels of detail. Every pixel is terrain, so a black pixel
// is a crack between patches of different levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "corvane/foundation/memory.h"
#include "corvane/render/current_view.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/heightmap.h"
#include "corvane/scene/instance.h"
#include "tests/support/back_buffer.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"
#include "tests/support/gl_driver.h"
#include "tools/file_writer/model_bank_writer.h"

namespace {

// Opaque black. The checks below mask off the alpha byte, so a pixel counts as background whenever
// its colour bits are all zero.
constexpr D3DCOLOR kBackground = 0xFF000000;
constexpr int kSide = 128;
constexpr float kCell = 2.0f;

// Sine and cosine stay within -1 and 1, so every height lies between -6 and 6.
float Height(int column, int row) { return 6.0f * std::sin(column * 0.8f) * std::cos(row * 0.7f); }

MODEL_BANK_WRITER TerrainBank() {
  MODEL_BANK_WRITER bank;
  bank.AddMaterial("GROUND");
  BANK_ENTITY& map = bank.AddEntity("TERRAIN", 5);
  map.SetU32(0x108, kSide).SetU32(0x10C, kSide);
  map.SetF32(0x110, kCell).SetF32(0x118, kCell);
  map.SetF32(0x11C, 0).SetF32(0x120, -6).SetF32(0x124, 0);
  map.SetF32(0x128, kSide * kCell).SetF32(0x12C, 6).SetF32(0x130, kSide * kCell);
  map.SetF32(0x138, 1).SetF32(0x13C, 1);
  // Both loops run to kSide inclusive, so there is one sample per grid corner: 129 by 129 = 16641
  // groups of four floats, with the height first.
  for (int row = 0; row <= kSide; ++row) {
    for (int column = 0; column <= kSide; ++column) {
      map.height_samples.insert(map.height_samples.end(), {Height(column, row), 0.0f, 1.0f, 0.0f});
    }
  }
  return bank;
}

class HeightMapOnGlDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KeepOpenGLDriverLoaded());
    // The entity table is emptied here and again in TearDown, so the bank loads into an empty
    // table and leaves nothing behind for later tests.
    Entities.Reset();
    card_ = graphics_.StartOpenGLWindow();
    ASSERT_NE(card_, nullptr);
    sandbox_ = std::make_unique<FILE_SYSTEM_SANDBOX>();
  }
  void TearDown() override {
    // DrawTerrain leaves CurrentViewState pointing at card_, so it is reset before the other
    // members are released.
    CurrentViewState = CURRENT_VIEW_STATE();
    bank_.Release();
    Entities.Reset();
    sandbox_.reset();
  }

  // Draws the terrain from the eye towards the target and reads it back.
  void DrawTerrain(HEIGHTMAP* map, const VECTOR3& eye, const VECTOR3& target) {
    CAMERA camera;
    camera.SetPos(VECTOR4(eye.x, eye.y, eye.z, 1));
    camera.LookAt(target);
    CAMERA_VIEW view;
    view.device = card_->device;
    view.viewport = RECT2D{0, 640, 0, 480};
    view.projection = view.viewport;
    view.far_plane = 2000.0f;
    IDirect3DDevice8* device = card_->device;
    // Clearing to black with depth 1.0 means any pixel the terrain does not cover stays black and
    // is counted by the test as a crack.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    camera.Update(view);
    // A fresh state is built first so that fields from an earlier draw do not carry over into this
    // one.
    CurrentViewState = CURRENT_VIEW_STATE();
    CurrentViewState.card = card_;
    CurrentViewState.has_camera = true;
    CurrentViewState.camera_view = camera.view_matrix;
    CurrentViewState.camera_texture_projection = camera.texture_projection;
    card_->SetRenderState(D3DRS_LIGHTING, FALSE);
    // With culling off, triangles of either winding are drawn, so a black pixel can only come from
    // a real gap between patches.
    card_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    card_->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetTexture(0, nullptr);
    INSTANCE instance;
    // The instance gets a single node made by the map, pointing at the map's table slot with an
    // identity matrix, so the terrain is drawn at its own coordinates.
    PRS* node = instance.nodes.AddItem(map->CreateNode());
    node->entity = map->TableIndex();
    node->node_matrix.Identity();
    int index = 0;
    map->Render(&instance, &index);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ReadBack();
  }

  void ReadBack() {
    BACK_BUFFER_PIXELS frame = ReadBackBuffer(card_->device);
    // An empty pixel list means the read-back failed, and the checks on pixels_ would index past
    // its end.
    ASSERT_FALSE(frame.pixels.empty());
    width_ = frame.width;
    height_ = frame.height;
    pixels_ = std::move(frame.pixels);
  }

  FAKE_GRAPHICS graphics_;
  std::unique_ptr<FILE_SYSTEM_SANDBOX> sandbox_;
  INTERFACE_SIZE_SCOPE interface_size_;
  VIDEO_CARD* card_ = nullptr;
  ENTITY_BANK bank_;
  std::vector<D3DCOLOR> pixels_;
  UINT width_ = 0, height_ = 0;
};

}  // namespace

TEST_F(HeightMapOnGlDevice, TerrainAcrossLevelBoundariesHasNoCracks) {
  sandbox_->folder.WriteFile("TERRAIN.3DF", TerrainBank().Write(BANK_PACKING::DEFLATE_BLOCKS).file);
  bank_.Load("TERRAIN.3DF", false);
  bank_.Init();
  bank_.Free();
  // The cast yields null if the first loaded entity is not a height map; the assert then stops the
  // test before it is used.
  auto* map = dynamic_cast<HEIGHTMAP*>(Entities[bank_.first_entity]);
  ASSERT_NE(map, nullptr);
  // The camera is 100 units up: the ground right under it is within 150
  // (level 2), the far part of the view beyond (level 3).
  DrawTerrain(map, VECTOR3(128, 100, 60), VECTOR3(128, 0, 110));
  // Zero flushes means the whole visible terrain fit into one batch.
  EXPECT_EQ(map->batch->flushes, 0);
  int black = 0;
  for (UINT y = 0; y < height_; ++y) {
    for (UINT x = 0; x < width_; ++x) black += (pixels_[y * width_ + x] & 0xFFFFFF) == 0;
  }
  EXPECT_EQ(black, 0);
  // The centre pixel, (320, 240) of the 640 by 480 frame, lies on the terrain and must be fully
  // white.
  EXPECT_EQ(pixels_[240 * width_ + 320] & 0xFFFFFF, 0xFFFFFFu);
}
