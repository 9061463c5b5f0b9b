// The streaming loader stepped by hand (no thread): queueing, the order of
// service, eviction of what was not used in the last two frames, and loading
// over budget when nothing can be evicted.
#include "corvane/scene/stream.h"

#include <gtest/gtest.h>

#include "corvane/foundation/memory.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "tests/corvane/scene/stream_fixture.h"

namespace {

// A mesh whose geometry streaming loads and unloads.
class STREAMED_MESH : public ENTITY {
 public:
  explicit STREAMED_MESH(int32_t bytes) {
    type = 0;
    memory_size = bytes;
  }
  void Render(INSTANCE*, int*) override {}
  bool IsLoaded() override { return loaded; }
  void StreamIn(FILE_HANDLE*) override {
    loaded = true;
    ++loads;
  }
  void Unload() override { loaded = false; }
  void RequestTextures() override { ++texture_requests; }
  bool loaded = false;
  int loads = 0;
  int texture_requests = 0;
};

class StreamTest : public StreamFixture {
 protected:
  void SetUp() override {
    StreamFixture::SetUp();
    bank_.first_entity = Entities.Add(4);
    bank_.entity_count = 4;
    for (int i = 0; i < 4; ++i) {
      meshes_[i] = TRACKED_NEW("test") STREAMED_MESH(1000);
      Entities[bank_.first_entity + i] = meshes_[i];
    }
    Stream.AddBank(&bank_);
  }
  void TearDown() override {
    StreamFixture::TearDown();
    bank_.first_entity = -1;
    bank_.entity_count = 0;
  }

  ENTITY_BANK bank_;
  STREAMED_MESH* meshes_[4] = {};
};

}  // namespace

TEST_F(StreamTest, EntityRequestedTwiceIsQueuedOnceButAsksForTexturesTwice) {
  Stream.RequestEntity(bank_.first_entity + 1);
  Stream.RequestEntity(bank_.first_entity + 1);
  EXPECT_EQ(Stream.mesh_queue.Count(), 1);
  EXPECT_EQ(meshes_[1]->texture_requests, 2);
  Drain();
  EXPECT_EQ(meshes_[1]->loads, 1);
  EXPECT_EQ(Stream.mesh_bytes.load(), 1000);
}

TEST_F(StreamTest, OldestUnusedMeshIsEvictedToStayInBudget) {
  Stream.budget = 2500;
  Stream.RequestEntity(bank_.first_entity + 0);
  Stream.RequestEntity(bank_.first_entity + 1);
  Drain();
  // Three frames pass; mesh 1 is used again in the last one.
  Stream.NewFrame();
  Stream.NewFrame();
  Stamp(meshes_[1]->last_use);
  Stream.NewFrame();
  Stream.RequestEntity(bank_.first_entity + 2);
  Drain();
  // Mesh 0 was last used before the last two frames and goes.
  EXPECT_FALSE(meshes_[0]->loaded);
  EXPECT_TRUE(meshes_[1]->loaded);
  EXPECT_TRUE(meshes_[2]->loaded);
  EXPECT_EQ(Stream.mesh_bytes.load(), 2000);
  // Meshes 1 and 2 are too recent to go: mesh 3 is loaded over budget.
  Stream.RequestEntity(bank_.first_entity + 3);
  Drain();
  EXPECT_TRUE(meshes_[1]->loaded);
  EXPECT_TRUE(meshes_[3]->loaded);
  EXPECT_EQ(Stream.mesh_bytes.load(), 3000);
  EXPECT_EQ(Stream.over_budget_loads.load(), 1);
}

TEST_F(StreamTest, NothingEvictableLoadsOverBudgetInsteadOfSpinning) {
  Stream.budget = 1500;
  Stream.RequestEntity(bank_.first_entity + 0);
  Stream.RequestEntity(bank_.first_entity + 1);
  Drain();  // the second load finds nothing used before two frames back
  EXPECT_TRUE(meshes_[0]->loaded);
  EXPECT_TRUE(meshes_[1]->loaded);
  EXPECT_EQ(Stream.over_budget_loads.load(), 1);
}

TEST_F(StreamTest, NewFrameWithoutBanksOnlyShiftsStamps) {
  Stream.Release();
  StreamUseCounter = 7;
  Stream.NewFrame();
  StreamUseCounter = 9;
  Stream.NewFrame();
  EXPECT_EQ(Stream.frame_stamps[0], 9u);
  EXPECT_EQ(Stream.frame_stamps[1], 7u);
  Stream.RequestEntity(bank_.first_entity);
  EXPECT_TRUE(Stream.Update());
  EXPECT_EQ(Stream.mesh_queue.Count(), 0);
}
