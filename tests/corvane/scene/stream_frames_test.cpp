// A streaming level drawn through real frames on the fake device: the scene
// asks for the cells under the camera, the loader thread reads them, and
// the video card's Flip ends each frame. As the camera travels along the
// row, the bank stays inside its budget by evicting the cells left behind;
// the graphics shut-down stops the loader and empties the tables while the
// bank is still loaded.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "corvane/render/current_view.h"
#include "corvane/render/engine_startup.h"
#include "corvane/render/texture.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/material.h"
#include "corvane/scene/scene.h"
#include "corvane/scene/stream.h"
#include "corvane/scene/view.h"
#include "tests/corvane/scene/stream_bank.h"
#include "tests/corvane/scene/stream_fixture.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"
#include "tests/support/virtual_clock.h"

namespace {

constexpr int kCells = 12;
// A cell's mesh (4 vertices of 32 bytes and 6 indices) and its 4 x 4 texture.
constexpr int32_t kCellBytes = 4 * 32 + 6 * 2 + 4 * 4 * 4;
constexpr int kBudgetCells = 8;

class StreamFramesTest : public StreamFixture {
 protected:
  void SetUp() override {
    StreamFixture::SetUp();
    Stream.EnableThread(true);
    graphics_ = std::make_unique<FAKE_GRAPHICS>();
    graphics_->Start();
    sandbox_ = std::make_unique<FILE_SYSTEM_SANDBOX>();
  }
  void TearDown() override {
    StreamFixture::TearDown();
    CurrentViewState = CURRENT_VIEW_STATE();
    sandbox_.reset();
    graphics_.reset();
  }

  bool CellLoaded(int cell) const {
    std::lock_guard<std::recursive_mutex> resident(Stream.resident_lock);
    return EntityAt(bank_.first_entity + 1 + cell)->IsLoaded() &&
           TextureIsLoaded(VideoCards[0]->textures[bank_.first_texture + cell]);
  }
  // Both counts at one moment: the loader changes them under its resident lock.
  static int32_t LoadedBytes() {
    std::lock_guard<std::recursive_mutex> hold(Stream.resident_lock);
    return Stream.mesh_bytes.load() + Stream.texture_bytes.load();
  }

  VirtualClockScope clock_;
  std::unique_ptr<FAKE_GRAPHICS> graphics_;
  std::unique_ptr<FILE_SYSTEM_SANDBOX> sandbox_;
  ENTITY_BANK bank_;
};

}  // namespace

TEST_F(StreamFramesTest, TravellingCameraKeepsTheBankInBudgetAndShutDownStopsTheLoader) {
  sandbox_->folder.WriteFile("LEVEL.3DF", StreamingLevelBank(kCells).Write().file);
  Stream.budget = kBudgetCells * kCellBytes;
  bank_.Load("LEVEL.3DF", true);
  bank_.Init();
  ASSERT_EQ(EntityAt(bank_.first_entity + 1)->memory_size + int32_t(VideoCards[0]->textures[bank_.first_texture]->data_size),
            kCellBytes);
  ASSERT_TRUE(Stream.ThreadRunning());
  int32_t peak = 0;
  {
    SCENE scene;
    scene.AddInstance(&bank_, false);
    scene.UpdateTransforms();
    CAMERA camera;
    VIEW view;
    view.SetTarget(0, -1);
    view.SetCamera(&camera);
    view.far_plane = 25.0f;
    for (float z = 0.0f; z <= (kCells - 4) * kStreamCellSize; z += kStreamCellSize / 2) {
      camera.SetPos(VECTOR4(0, 5, z, 1));
      camera.LookAt(VECTOR3(0, 5, z + 10));
      // The cell two rows ahead is always under the view: frames are drawn
      // until it has come in.
      const int ahead = int(z / kStreamCellSize) + 2;
      int frames = 0;
      for (; frames < 1000 && !CellLoaded(ahead); ++frames) {
        view.Begin();
        scene.Render();
        view.End();
        VideoCards[0]->Flip();
        peak = std::max(peak, LoadedBytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_TRUE(CellLoaded(ahead)) << "camera at " << z << " after " << frames << " frames";
    }
  }
  // The loader never went over its budget; what was left behind went, the
  // oldest first, and what is ahead is in.
  EXPECT_LE(peak, Stream.budget);
  EXPECT_EQ(Stream.over_budget_loads.load(), 0);
  for (int cell = 0; cell < 3; ++cell) EXPECT_FALSE(CellLoaded(cell)) << "cell " << cell;
  for (int cell = kCells - 3; cell < kCells - 1; ++cell) EXPECT_TRUE(CellLoaded(cell)) << "cell " << cell;

  GraphicsShutdown();
  EXPECT_FALSE(Stream.ThreadRunning());
  EXPECT_FALSE(Stream.Active());
  EXPECT_EQ(Entities.Count(), 0);
  EXPECT_EQ(Materials.Count(), 0);
  // The bank released after the shut-down finds its slots gone.
  bank_.Release();
  EXPECT_EQ(bank_.file, nullptr);
}
