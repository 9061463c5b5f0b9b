// Streaming banks loaded through the file system on the fake device, with
// the loader stepped by hand unless a test needs its thread: a bank inside a
// packed archive, a read that fails part way through the load, the order
// in which the loader serves meshes and textures, a mesh whose streamed
// indices are corrupt, a loader thread that ended on an error, and eviction
// with two video cards.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvane/foundation/file_system.h"
#include "corvane/foundation/memory.h"
#include "corvane/foundation/thread.h"
#include "corvane/render/texture.h"
#include "corvane/render/vertex_buffer.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/object.h"
#include "corvane/scene/stream.h"
#include "tests/corvane/scene/stream_bank.h"
#include "tests/corvane/scene/stream_fixture.h"
#include "tests/support/archive_writer.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"
#include "tests/support/fatal.h"

namespace {

class StreamBankTest : public StreamFixture {
 protected:
  void SetUp() override {
    StreamFixture::SetUp();
    graphics_ = std::make_unique<FAKE_GRAPHICS>(std::vector<d3d8::AdapterConfig>(size_t(Cards()), d3d8::FakeAdapter()));
    std::string settings;
    for (int card = 0; card < Cards(); ++card) settings += FAKE_GRAPHICS::CardSection(card, "Active=1\nFullScreen=0\n");
    graphics_->WriteSettings(settings);
    graphics_->Start();
    sandbox_ = std::make_unique<FILE_SYSTEM_SANDBOX>();
  }
  virtual int Cards() const { return 1; }
  void TearDown() override {
    StreamFixture::TearDown();
    sandbox_.reset();
    graphics_.reset();
  }
  static bool MeshLoaded(const ENTITY_BANK& bank, int cell) {
    std::lock_guard<std::recursive_mutex> resident(Stream.resident_lock);
    return EntityAt(bank.first_entity + 1 + cell)->IsLoaded();
  }

  std::unique_ptr<FAKE_GRAPHICS> graphics_;
  std::unique_ptr<FILE_SYSTEM_SANDBOX> sandbox_;
};

// Truncates the bank file on disk when the loader takes the block for the
// bank's body, after the size check and before the read.
std::string g_truncated_file;
int32_t g_body_block_size = 0;

void* TruncatingAllocate(size_t size) {
  if (!g_truncated_file.empty() && size == size_t(g_body_block_size)) {
    std::filesystem::resize_file(g_truncated_file, 1000);
    g_truncated_file.clear();
  }
  return std::malloc(size);
}

}  // namespace

TEST_F(StreamBankTest, BankInsidePackedArchiveStreamsItsMeshes) {
  const BANK_BYTES file = StreamingLevelBank(3).Write().file;
  sandbox_->folder.WriteFile("PACK.OVK",
                             fixtures::BuildArchive({{"LEVEL.3DF", fixtures::StoredBlock(file), uint32_t(file.size())}}));
  FileSystem().AddPath("PACK.OVK");
  ENTITY_BANK bank;
  ASSERT_EQ(FatalMessage([&] { bank.Load("LEVEL.3DF", true); }), "<returned>");
  bank.Init();
  ASSERT_EQ(bank.streaming, 1);
  Stream.RequestEntity(bank.first_entity + 2);
  Drain();
  EXPECT_TRUE(MeshLoaded(bank, 1));
  EXPECT_TRUE(TextureIsLoaded(VideoCards[0]->textures[bank.first_texture + 1]));
  bank.Release();
}

TEST_F(StreamBankTest, ReadFailingAfterTheSizeCheckFreesItsBlock) {
  const BANK_IMAGE image = StreamingLevelBank(60).Write();  // a body far larger than the stdio buffer
  ENTITY_BANK bank;
  auto load_cut_at_the_body = [&] {
    sandbox_->folder.WriteFile("LEVEL.3DF", image.file);
    g_truncated_file = sandbox_->folder.Path() + "/LEVEL.3DF";
    g_body_block_size = int32_t(image.main_block.size());
    SetHeapAllocateForTests(&TruncatingAllocate);
    const std::string message = FatalMessage([&] { bank.Load("LEVEL.3DF", true); });
    SetHeapAllocateForTests(nullptr);
    EXPECT_TRUE(g_truncated_file.empty()) << "the body block was never taken";
    EXPECT_EQ(message, "ENTITY_BANK::Load(LEVEL.3DF) - FILE_HANDLE_DISK::Read, Unable to read file LEVEL.3DF");
  };
  // The first failure settles what the engine keeps from then on.
  load_cut_at_the_body();
  const TRACKED_MEMORY before = TrackedMemory();
  load_cut_at_the_body();
  EXPECT_EQ(TrackedMemory().blocks, before.blocks);
  EXPECT_EQ(TrackedMemory().bytes, before.bytes);
}

namespace {

// What each loader step brought in, step by step: "mesh n" or "texture n"
// for the mesh or texture of cell n ("-" for a step that loaded nothing).
std::vector<std::string> ServiceOrder(const ENTITY_BANK& bank, int cells, int steps) {
  auto resident = [&](int cell) {
    std::lock_guard<std::recursive_mutex> hold(Stream.resident_lock);
    return std::pair<bool, bool>(EntityAt(bank.first_entity + 1 + cell)->IsLoaded(),
                                 TextureIsLoaded(VideoCards[0]->textures[bank.first_texture + cell]));
  };
  std::vector<std::string> order;
  for (int step = 0; step < steps; ++step) {
    std::vector<std::pair<bool, bool>> before;
    for (int cell = 0; cell < cells; ++cell) before.push_back(resident(cell));
    Stream.Update();
    std::string loaded = "-";
    for (int cell = 0; cell < cells; ++cell) {
      const auto now = resident(cell);
      if (now.first && !before[size_t(cell)].first) loaded = "mesh " + std::to_string(cell);
      if (now.second && !before[size_t(cell)].second) loaded = "texture " + std::to_string(cell);
    }
    order.push_back(loaded);
  }
  return order;
}

}  // namespace

// One loader step serves one item: the mesh only when it was last used
// longer ago than the texture, so between equal last uses (nothing drawn
// yet) the texture goes first; each queue serves in request order; and the
// candidate passed over goes back to the front of its queue.
TEST_F(StreamBankTest, EqualLastUsesServeTheTextureFirstAndEachQueueInRequestOrder) {
  sandbox_->folder.WriteFile("LEVEL.3DF", StreamingLevelBank(3).Write().file);
  ENTITY_BANK bank;
  bank.Load("LEVEL.3DF", true);
  bank.Init();
  auto mesh_of_cell = [&](int cell) { return bank.first_entity + 1 + cell; };
  // Every cell's mesh, each asking for its texture.
  for (int cell : {2, 0, 1}) Stream.RequestEntity(mesh_of_cell(cell));
  EXPECT_EQ(ServiceOrder(bank, 3, 7), (std::vector<std::string>{"texture 2", "texture 0", "texture 1", "mesh 2",
                                                                 "mesh 0", "mesh 1", "-"}));
  bank.Release();
}

TEST_F(StreamBankTest, TheTexturePassedOverForAnOlderMeshKeepsItsPlaceAtTheFront) {
  sandbox_->folder.WriteFile("LEVEL.3DF", StreamingLevelBank(3).Write().file);
  ENTITY_BANK bank;
  bank.Load("LEVEL.3DF", true);
  bank.Init();
  // Cell 0's mesh (and so its texture), then the other two textures; the
  // textures were drawn a while after the start, the mesh never.
  Stream.RequestEntity(bank.first_entity + 1);
  for (int cell : {1, 2}) Stream.RequestTexture(bank.first_texture + cell);
  StreamUseCounter = 100;
  for (int cell = 0; cell < 3; ++cell) Stamp(VideoCards[0]->textures[bank.first_texture + cell]->last_use);
  EXPECT_EQ(ServiceOrder(bank, 3, 5),
            (std::vector<std::string>{"mesh 0", "texture 0", "texture 1", "texture 2", "-"}));
  bank.Release();
}

// The loader checks a mesh's indices every time it reads them: the failed
// load keeps nothing, and asking again fails again rather than drawing
// from unchecked data.
TEST_F(StreamBankTest, MeshWithCorruptStreamedIndicesFailsEveryTimeAndStaysUnloaded) {
  sandbox_->folder.WriteFile("LEVEL.3DF", StreamingLevelBank(2, 1).Write().file);
  ENTITY_BANK bank;
  bank.Load("LEVEL.3DF", true);
  bank.Init();
  for (int attempt = 0; attempt < 2; ++attempt) {
    Stream.RequestEntity(bank.first_entity + 2);
    // Stepped on a thread of its own, as the loader's: a fatal error on the
    // main thread would close every file.
    std::string message;
    std::thread([&] { message = FatalMessage([] { Drain(); }); }).join();
    EXPECT_EQ(message,
              "STREAM::Update(LEVEL.3DF) - Corrupt model bank: a mesh index 7 of 4 vertices")
        << "attempt " << attempt;
    EXPECT_FALSE(MeshLoaded(bank, 1)) << "attempt " << attempt;
    EXPECT_EQ(Stream.mesh_bytes.load(), 0) << "attempt " << attempt;
  }
  // The file is still served.
  Stream.RequestEntity(bank.first_entity + 1);
  Drain();
  EXPECT_TRUE(MeshLoaded(bank, 0));
  bank.Release();
}

TEST_F(StreamBankTest, LoaderThreadThatEndedOnAnErrorIsStartedAgainForTheNextBank) {
  Stream.EnableThread(true);
  sandbox_->folder.WriteFile("BAD.3DF", StreamingLevelBank(2, 1).Write().file);
  sandbox_->folder.WriteFile("GOOD.3DF", StreamingLevelBank(2).Write().file);
  ENTITY_BANK bad;
  bad.Load("BAD.3DF", true);
  bad.Init();
  ASSERT_TRUE(Stream.ThreadRunning());
  Stream.RequestEntity(bad.first_entity + 2);
  for (int i = 0; i < 500 && !ThreadErrorPending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(ThreadErrorPending());
  // A tool that catches the error carries on with the banks it has.
  EXPECT_EQ(FatalMessage([] { RethrowThreadError(); }),
            "STREAM::Update(BAD.3DF) - Corrupt model bank: a mesh index 7 of 4 vertices");
  EXPECT_FALSE(Stream.ThreadRunning());
  ENTITY_BANK good;
  good.Load("GOOD.3DF", true);
  good.Init();
  EXPECT_TRUE(Stream.ThreadRunning());
  Stream.RequestEntity(good.first_entity + 1);
  bool loaded = false;
  for (int i = 0; i < 500 && !loaded; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    loaded = MeshLoaded(good, 0);
  }
  EXPECT_TRUE(loaded);
  good.Release();
  bad.Release();
  EXPECT_FALSE(Stream.ThreadRunning());
}

// With two video cards a streamed mesh is loaded into both, and evicting it
// gives back both cards' buffers.
class StreamTwoCardsTest : public StreamBankTest {
 protected:
  int Cards() const override { return 2; }
};

TEST_F(StreamTwoCardsTest, EvictedMeshGivesBackTheBuffersOfEveryCard) {
  ASSERT_NE(VideoCards[1], nullptr);
  sandbox_->folder.WriteFile("LEVEL.3DF", StreamingLevelBank(2).Write().file);
  ENTITY_BANK bank;
  bank.Load("LEVEL.3DF", true);
  bank.Init();
  auto* mesh = static_cast<OBJECT*>(EntityAt(bank.first_entity + 1));
  auto holds_vertices = [&](int card) { return VideoCards[card]->vertex_buffers[mesh->vertex_buffer]->vertex_buffer != nullptr; };
  Stream.RequestEntity(bank.first_entity + 1);
  Drain();
  EXPECT_TRUE(holds_vertices(0));
  EXPECT_TRUE(holds_vertices(1));
  mesh->Unload();
  EXPECT_FALSE(holds_vertices(0));
  EXPECT_FALSE(holds_vertices(1));
  bank.Release();
}
