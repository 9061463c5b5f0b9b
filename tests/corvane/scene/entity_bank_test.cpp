// Model banks written by the file writer, loaded through the file system and
// created on the fake graphics device: the same bank from plain, stored and
// DEFLATE files, slot relocation of children and special textures, the
// heads-only read of a streaming bank, and hostile files.
#include "corvane/scene/entity_bank.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "corvane/foundation/compressed_block.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/texture.h"
#include "corvane/render/vertex_buffer.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/marker.h"
#include "corvane/scene/material.h"
#include "corvane/scene/spatial_tree.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"
#include "tests/support/fatal.h"
#include "tools/file_writer/model_bank_writer.h"

namespace {

// Every test writes and loads the bank under this one name, and each expected fatal message
// carries it inside "ENTITY_BANK::Load(...)" or "ENTITY_BANK::Init(...)".
const char* kBankName = "BANK.3DF";

file_writer::TextureDesc SmallTexture(uint32_t argb) {
  // A 4 by 4 A8R8G8B8 picture whose 16 texels all hold the given colour, so texture width checks
  // can expect 4.
  return file_writer::MakeTexture(TEXFMT_A8R8G8B8, 4, 4, std::vector<uint32_t>(16, argb));
}

// A root with two children, one of them with a child, a light among them,
// two textures, a track and a grid.
MODEL_BANK_WRITER SampleBank() {
  MODEL_BANK_WRITER bank;
  BANK_ENTITY& root = bank.AddEntity("ROOT", 1);
  // Child lists hold bank-relative indices: ROOT (0) owns ARM (1) and LAMP (3), and ARM owns HAND
  // (2), so the hierarchy is three levels deep.
  root.children = {1, 3};
  root.position = VECTOR3(1, 2, 3);
  BANK_TRACK track;
  track.kind = 2;
  track.keys = {{0.0f, 1.0f, 3}, {2.0f, 5.0f, 3}};
  root.tracks.push_back(track);
  bank.AddEntity("ARM", 1).children = {2};
  bank.AddEntity("HAND", 1).SetBox(VECTOR3(-1, -1, -1), VECTOR3(1, 1, 1));
  bank.AddEntity("LAMP", 2).SetU32(0x108, 1);
  bank.textures = {SmallTexture(0xffff0000u), SmallTexture(0xff00ff00u)};
  // A 2 by 2 grid has four cells. Each cell value names a bank entity and must stay below the
  // entity count, which is 4 here; a cell of 5 in a two-entity bank is fatal.
  bank.grid_width = 2;
  bank.grid_depth = 2;
  bank.grid_origin = VECTOR3(-10, 0, -10);
  bank.grid_cell_size = VECTOR3(10, 10, 10);
  // Summarise reads the cells row by row as Cell(0,0), Cell(1,0), Cell(0,1), Cell(1,1), so a
  // loaded bank must give back {0, 2, 1, 2} in this order.
  bank.grid_cells = {0, 2, 1, 2};
  return bank;
}

// The sample bank with a painted mesh of one triangle, the root's child.
MODEL_BANK_WRITER SampleBankWithATriangle() {
  MODEL_BANK_WRITER writer = SampleBank();
  // The material gets one default stage. MESH's group keeps its default material index 0, which
  // names PAINT, so Init finds a material for the group.
  writer.AddMaterial("PAINT").stages.push_back(BANK_STAGE{});
  // MESH is added after the four sample entities, so its bank index is 4.
  writer.entities[0].children.push_back(4);
  BANK_ENTITY& mesh = writer.AddEntity("MESH", 0);
  mesh.flags = (1u << 4) | (1u << 8);
  mesh.vertex_count = 3;
  // Three vertices of 32 zero bytes each, which is one triangle's worth of data.
  mesh.vertex_data.assign(3 * 32, 0);
  mesh.indices = {0, 1, 2};
  BANK_MESH_GROUP group;
  // The group covers all three indices, which is the whole triangle.
  group.index_count = 3;
  mesh.groups.push_back(group);
  return writer;
}

// n markers named E0, E1, ...; entity 0 has the given children.
MODEL_BANK_WRITER Markers(int n, std::vector<int32_t> root_children = {}) {
  MODEL_BANK_WRITER bank;
  // Every entity is of type 1 and has no children unless the caller or a later step gives it some.
  for (int i = 0; i < n; ++i) bank.AddEntity("E" + std::to_string(i), 1);
  // Only entity 0 gets children here; Chain and the fault cases rewrite the other lists
  // afterwards.
  bank.entities[0].children = std::move(root_children);
  return bank;
}

// n markers, each the only child of the one before: a hierarchy n deep.
MODEL_BANK_WRITER Chain(int n) {
  MODEL_BANK_WRITER bank = Markers(n);
  // Entity i gets i + 1 as its only child, so the last entity is a leaf at depth n. Chain(4), for
  // example, links 0→1→2→3.
  for (int i = 0; i + 1 < n; ++i) bank.entities[size_t(i)].children = {i + 1};
  return bank;
}

// A link material: kind 2, count 0, standing for the bank's material target.
void MakeLink(BANK_MATERIAL& material, int32_t target) {
  // The bank writer marks a link by this kind together with a count of 0. The target is a
  // bank-relative material index, and the load checks that it is in range and that it leads to no
  // cycle.
  material.param4 = MATERIAL_KIND_LINK;
  material.param5 = 0;
  material.linked = target;
}

// Each test starts with an empty entity table, a newly started fake graphics device and a new
// sandbox file system. Loading goes through that sandbox.
class EntityBankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Entities.Reset();
    graphics_ = std::make_unique<FAKE_GRAPHICS>();
    graphics_->Start();
    sandbox_ = std::make_unique<FILE_SYSTEM_SANDBOX>();
  }
  void TearDown() override {
    Entities.Reset();
    // Loading a bank can set the global special-texture slots, and they outlive the bank objects,
    // so a test that leaves them set would leak into the next test.
    SpecialTexture1 = SpecialTexture2 = -1;
    // Teardown runs in the reverse order of SetUp: the sandbox goes first and the graphics device
    // last.
    sandbox_.reset();
    graphics_.reset();
  }

  void Write(const BANK_BYTES& bytes, const std::string& name = kBankName) { sandbox_->folder.WriteFile(name, bytes); }
  void Write(const MODEL_BANK_WRITER& bank, BANK_PACKING packing = BANK_PACKING::PLAIN,
             const std::string& name = kBankName) {
    // bank.Write returns an image whose file field holds the complete packed file bytes, and those
    // bytes go into the sandbox.
    Write(bank.Write(packing).file, name);
  }
  // The fatal message of loading (and initialising) the written file.
  std::string LoadFailure(const BANK_BYTES& bytes) {
    Write(bytes);
    // The bank is declared outside the lambda so the lambda can reach it by reference. The tests
    // take "<returned>" as the message of a Load and Init that both finished without a fatal
    // error.
    ENTITY_BANK bank;
    return FatalMessage([&] {
      bank.Load(kBankName, false);
      bank.Init();
    });
  }

  // The same from the file's bytes, with no file of the name to read.
  std::string LoadFailureFromBytes(const BANK_BYTES& bytes) {
    ENTITY_BANK bank;
    // LoadFromBytes takes a vector of uint8_t, so the file bytes are copied into one first. The
    // file in the sandbox is never read on this path.
    const std::vector<uint8_t> image(bytes.begin(), bytes.end());
    return FatalMessage([&] {
      bank.LoadFromBytes(kBankName, image);
      bank.Init();
    });
  }

  std::unique_ptr<FAKE_GRAPHICS> graphics_;
  std::unique_ptr<FILE_SYSTEM_SANDBOX> sandbox_;
};

// What a loaded bank made, in a form two banks can be compared by.
struct BANK_SUMMARY {
  std::vector<std::string> names;
  std::vector<uint32_t> types;
  // Each child is stored minus the bank's first_entity, so two banks placed at different table
  // slots give equal summaries.
  std::vector<std::vector<int32_t>> children;  // bank-relative
  std::vector<float> x;
  std::vector<int32_t> tracks;
  std::vector<uint16_t> cells;
  int32_t textures = 0;
  // x holds only position.x and textures holds only a count, so two banks compare equal when
  // names, types, child lists, x, track counts, grid cells and texture count all match.
  bool operator==(const BANK_SUMMARY& o) const {
    return names == o.names && types == o.types && children == o.children && x == o.x && tracks == o.tracks &&
           cells == o.cells && textures == o.textures;
  }
};

BANK_SUMMARY Summarise(const ENTITY_BANK& bank) {
  BANK_SUMMARY s;
  for (int i = 0; i < bank.entity_count; ++i) {
    const ENTITY* e = Entities[bank.first_entity + i];
    s.names.push_back(e->name);
    s.types.push_back(e->type);
    std::vector<int32_t> children;
    // Init leaves global table slots in the child lists. For example, with first_entity 100, a
    // child slot of 103 is stored as 3.
    for (int c = 0; c < e->child_count; ++c) children.push_back(e->children[c] - bank.first_entity);
    s.children.push_back(children);
    s.x.push_back(e->placement.prs.position.x);
    s.tracks.push_back(e->track_count);
  }
  // Rows run over grid_depth on the outside and columns over grid_width inside, which matches the
  // order of the grid_cells the writer was given.
  for (int row = 0; row < bank.grid_depth; ++row) {
    for (int column = 0; column < bank.grid_width; ++column) s.cells.push_back(bank.Cell(column, row));
  }
  s.textures = bank.texture_count;
  return s;
}

}  // namespace

TEST_F(EntityBankTest, PlainStoredAndDeflateFilesGiveTheSameBank) {
  BANK_SUMMARY summaries[3];
  const BANK_PACKING packings[3] = {BANK_PACKING::PLAIN, BANK_PACKING::STORED_BLOCKS, BANK_PACKING::DEFLATE_BLOCKS};
  // Entities.Reset is not called between packings, so each load takes later entity slots. The
  // bank-relative summary still lets the three loads be compared.
  for (int p = 0; p < 3; ++p) {
    Write(SampleBank(), packings[p]);
    ENTITY_BANK bank;
    bank.Load(kBankName, false);
    bank.Init();
    // Free runs before Summarise, so the entities and textures must still be in the global tables
    // after the file data is given back.
    bank.Free();
    summaries[p] = Summarise(bank);
    EXPECT_EQ(bank.file, nullptr);
    // The bank's first texture slot on card 0 holds a created texture, whichever packing was used.
    EXPECT_NE(VideoCards[0]->textures[bank.first_texture], nullptr);
  }
  const BANK_SUMMARY& plain = summaries[0];
  EXPECT_EQ(plain.names, (std::vector<std::string>{"ROOT", "ARM", "HAND", "LAMP"}));
  EXPECT_EQ(plain.types, (std::vector<uint32_t>{1, 1, 1, 2}));
  EXPECT_EQ(plain.children, (std::vector<std::vector<int32_t>>{{1, 3}, {2}, {}, {}}));
  EXPECT_EQ(plain.x[0], 1.0f);
  EXPECT_EQ(plain.tracks[0], 1);
  EXPECT_EQ(plain.cells, (std::vector<uint16_t>{0, 2, 1, 2}));
  EXPECT_EQ(plain.textures, 2);
  EXPECT_TRUE(summaries[1] == plain);
  EXPECT_TRUE(summaries[2] == plain);
}

// A bank loaded from its file's bytes read already is the bank its file
// gives, in every packing, without the file being there to read.
TEST_F(EntityBankTest, TheFilesBytesGiveTheBankTheFileGives) {
  for (BANK_PACKING packing : {BANK_PACKING::PLAIN, BANK_PACKING::STORED_BLOCKS, BANK_PACKING::DEFLATE_BLOCKS}) {
    const BANK_BYTES file = SampleBankWithATriangle().Write(packing).file;
    Write(file);
    BANK_SUMMARY from_file, from_bytes;
    {
      ENTITY_BANK bank;
      bank.Load(kBankName, false);
      bank.Init();
      from_file = Summarise(bank);
    }
    // The entity table is emptied so the byte-loaded bank starts at the same slots as the
    // file-loaded one.
    Entities.Reset();
    // The file on disk is overwritten with nothing. Any read of it by LoadFromBytes would then
    // give an empty bank instead of the five entities checked below.
    Write(BANK_BYTES{}, kBankName);  // the file now holds nothing
    const std::vector<uint8_t> image(file.begin(), file.end());
    ENTITY_BANK bank;
    bank.LoadFromBytes(kBankName, image);
    EXPECT_EQ(bank.file, nullptr);
    bank.Init();
    bank.Free();
    from_bytes = Summarise(bank);
    EXPECT_EQ(from_bytes.names, (std::vector<std::string>{"ROOT", "ARM", "HAND", "LAMP", "MESH"}));
    EXPECT_TRUE(from_bytes == from_file) << int(packing);
    EXPECT_NE(VideoCards[0]->textures[bank.first_texture], nullptr);
    // MESH is bank entity 4, and its vertex buffer is looked up at first_vbuffer + 4. That buffer
    // must exist after Free, even though the vertex block was given back.
    EXPECT_NE(VideoCards[0]->vertex_buffers[bank.first_vbuffer + 4]->vertex_buffer, nullptr);
    Entities.Reset();
  }
}

// InitAndFree gives back each block as soon as Init is done with it: the
// bank is the one Init then Free make (the sanitizer build sees any read of
// a block given back too early).
TEST_F(EntityBankTest, InitAndFreeMakesTheBankInitThenFreeMake) {
  for (BANK_PACKING packing : {BANK_PACKING::PLAIN, BANK_PACKING::DEFLATE_BLOCKS}) {
    Write(SampleBankWithATriangle(), packing);
    BANK_SUMMARY summaries[2];
    // Pass 0 runs Init and then Free, and pass 1 runs InitAndFree. Both must leave all three block
    // pointers null and give equal summaries.
    for (int freeing = 0; freeing < 2; ++freeing) {
      ENTITY_BANK bank;
      bank.Load(kBankName, false);
      if (freeing) {
        bank.InitAndFree();
      } else {
        bank.Init();
        bank.Free();
      }
      EXPECT_EQ(bank.main_block, nullptr);
      EXPECT_EQ(bank.vertex_block, nullptr);
      EXPECT_EQ(bank.texture_block, nullptr);
      summaries[freeing] = Summarise(bank);
      const TEXTURE* texture = VideoCards[0]->textures[bank.first_texture];
      ASSERT_NE(texture, nullptr);
      // Width 4 comes from SmallTexture, so the texture was actually built from the texture block
      // rather than just given a slot.
      EXPECT_EQ(texture->width, 4);
      // The table is emptied so the second pass takes the same slots as the first.
      Entities.Reset();
    }
    // The count of five includes MESH, so InitAndFree did not stop before the last entity.
    EXPECT_EQ(summaries[1].names.size(), 5u);
    EXPECT_TRUE(summaries[1] == summaries[0]) << int(packing);
  }
}

TEST_F(EntityBankTest, ReleaseEmptiesTheSlotsAndIsSafeTwice) {
  Write(SampleBank());
  ENTITY_BANK bank;
  bank.Load(kBankName, false);
  bank.Init();
  const int first = bank.first_entity;
  const int texture = bank.first_texture;
  // The second Release must find nothing left to free, with no fatal error and no double delete.
  bank.Release();
  bank.Release();
  // EntityAt is used for the check, because the slots are expected to be empty.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(EntityAt(first + i), nullptr);
  EXPECT_EQ(VideoCards[0]->textures[texture], nullptr);
  // Release sets first_entity back to -1 and entity_count back to 0, the same values an empty bank
  // has.
  EXPECT_EQ(bank.first_entity, -1);
  EXPECT_EQ(bank.entity_count, 0);
  ENTITY_BANK empty;
  // A bank that was never loaded can also be released.
  empty.Release();
}

TEST_F(EntityBankTest, ChildIndicesBecomeTableSlots) {
  // SetUp emptied the table, so Add returns 0 and slots 0 to 99 are taken. They are filled so the
  // bank cannot reuse them and must start at 100.
  const int taken = Entities.Add(100);
  for (int i = 0; i < 100; ++i) Entities[taken + i] = TRACKED_NEW("test") MARKER_ENTITY(nullptr);
  // Entity 0 of the bank lists bank-relative child 7, so Init must turn it into table slot 100 + 7
  // = 107.
  Write(Markers(10, {7}));
  ENTITY_BANK bank;
  bank.Load(kBankName, false);
  bank.Init();
  ASSERT_EQ(bank.first_entity, 100);
  ASSERT_EQ(Entities[100]->child_count, 1);
  EXPECT_EQ(Entities[100]->children[0], 107);
  // FindChild is asked for "e7" in lower case and finds the entity named E7, so the expected
  // result shows the name match ignores case.
  EXPECT_EQ(Entities[100]->FindChild("e7"), 107);
}

TEST_F(EntityBankTest, SpecialTextureIsBankRelativeAndResetOnlyByItsOwnBank) {
  // A first bank fills the card's table up to slot 40.
  MODEL_BANK_WRITER filler = Markers(1);
  // Graphics start-up may already have put textures on the card. The filler adds only as many as
  // are needed to reach 40; if 3 are there, it adds 37, at slots 3 to 39.
  const int before = VideoCards[0]->textures.Count();
  ASSERT_LT(before, 40);
  filler.textures.assign(size_t(40 - before), SmallTexture(0xffffffffu));
  Write(filler, BANK_PACKING::PLAIN, "FILLER.3DF");
  ENTITY_BANK first;
  first.Load("FILLER.3DF", false);
  first.Init();

  MODEL_BANK_WRITER special = Markers(1);
  special.textures.assign(5, SmallTexture(0xff0000ffu));
  // Special texture 1 is given as a bank-relative index: texture 3 of a bank whose first_texture
  // is 40 becomes global slot 43.
  special.special_texture_1 = 3;
  Write(special);
  ENTITY_BANK second;
  second.Load(kBankName, false);
  second.Init();
  ASSERT_EQ(second.first_texture, 40);
  EXPECT_EQ(SpecialTexture1, 43);
  // The bank names no second special texture, so that slot keeps the -1 set by TearDown.
  EXPECT_EQ(SpecialTexture2, -1);
  // Releasing another bank leaves the special slot alone; only the bank that set it resets it, as
  // the next Release shows.
  first.Release();
  EXPECT_EQ(SpecialTexture1, 43);
  second.Release();
  EXPECT_EQ(SpecialTexture1, -1);
}

TEST_F(EntityBankTest, StreamingReadsOnlyTheHeadsAndKeepsTheFileOpen) {
  MODEL_BANK_WRITER writer = SampleBank();
  const BANK_IMAGE image = writer.Write();
  Write(image.file);
  ENTITY_BANK bank;
  // The second argument asks for streaming. For a plain file the bank then keeps the file open and
  // reads only the heads, not the vertex and texture blocks.
  bank.Load(kBankName, true);
  EXPECT_EQ(bank.streaming, 1);
  // The sizes read are 4 × 12 = 48 and 2 × 32 = 64. These are the sizes of the heads of the four
  // entities and the two textures, not the sizes of the whole blocks.
  EXPECT_EQ(bank.vertex_size, 4u * 12u);
  EXPECT_EQ(bank.texture_size, 2u * 32u);
  EXPECT_NE(bank.file, nullptr);
  // Block positions are offsets in a plain file. The vertex block follows the main block, and the
  // texture block follows both, at main size plus vertex size.
  EXPECT_EQ(bank.vertex_block_position, int32_t(image.main_block.size()));
  EXPECT_EQ(bank.texture_block_position, int32_t(image.main_block.size() + image.vertex_block.size()));
  bank.Release();
  // Releasing a streaming bank also closes its file.
  EXPECT_EQ(bank.file, nullptr);
}

TEST_F(EntityBankTest, CompressedBankAskedToStreamIsLoadedWhole) {
  const BANK_IMAGE image = SampleBank().Write(BANK_PACKING::DEFLATE_BLOCKS);
  Write(image.file);
  ENTITY_BANK bank;
  // For a DEFLATE file the streaming request is dropped: the blocks are inflated whole, the file
  // is closed, and the sizes are those of the full unpacked blocks.
  bank.Load(kBankName, true);
  EXPECT_EQ(bank.streaming, 0);
  EXPECT_EQ(bank.file, nullptr);
  EXPECT_EQ(bank.vertex_size, image.vertex_block.size());
  EXPECT_EQ(bank.texture_size, image.texture_block.size());
}

TEST_F(EntityBankTest, EmptyBankNeedsNoVertexOrTextureBlock) {
  MODEL_BANK_WRITER writer;
  Write(writer);
  ENTITY_BANK bank;
  bank.Load(kBankName, false);
  bank.Init();
  EXPECT_EQ(bank.entity_count, 0);
  // A bank with no entities takes no slots, so first_entity stays at -1.
  EXPECT_EQ(bank.first_entity, -1);
}

TEST_F(EntityBankTest, FaultsInRecordsAreFatalAndNameTheFile) {
  struct Case {
    const char* what;
    MODEL_BANK_WRITER bank;
    const char* message;
  };
  std::vector<Case> cases;
  {
    MODEL_BANK_WRITER b = Markers(2, {1});
    // Type 4 is rejected as unknown, and the message names the type that was found.
    b.entities[1].type = 4;
    cases.push_back({"type 4", b, "ENTITY_BANK::Load(BANK.3DF) - Unknown entity type 4"});
  }
  {
    MODEL_BANK_WRITER b = Markers(2);
    b.entities[1].type = 9;
    cases.push_back({"type 9", b, "ENTITY_BANK::Load(BANK.3DF) - Unknown entity type 9"});
  }
  {
    MODEL_BANK_WRITER b = Markers(2);
    // Only the transform kinds the loader knows are allowed; kind 2 is fatal.
    b.entities[1].transform_kind = 2;
    cases.push_back({"transform", b, "ENTITY_BANK::Load(BANK.3DF) - Unknown transform type"});
  }
  {
    // The cycle runs 0 → 1 → 2 → 0, and the message names entity 0 as its own ancestor.
    MODEL_BANK_WRITER b = Markers(3, {1});
    b.entities[1].children = {2};
    b.entities[2].children = {0};
    cases.push_back({"cycle", b, "ENTITY_BANK::Load(BANK.3DF) - Corrupt model bank: entity 0 is its own ancestor"});
  }
  {
    // An entity that lists itself as a child is the shortest cycle, and it gets the same message.
    MODEL_BANK_WRITER b = Markers(2, {0});
    cases.push_back({"own child", b, "ENTITY_BANK::Load(BANK.3DF) - Corrupt model bank: entity 0 is its own ancestor"});
  }
  {
    // Valid children of a two-entity bank are 0 and 1, so child 2 is out of range.
    MODEL_BANK_WRITER b = Markers(2, {2});
    cases.push_back({"child outside", b, "ENTITY_BANK::Load(BANK.3DF) - Corrupt model bank: child 2 of 2 entities"});
  }
  {
    MODEL_BANK_WRITER b = Markers(2);
    // A single grid cell naming entity 5 in a two-entity bank is fatal.
    b.grid_width = b.grid_depth = 1;
    b.grid_cells = {5};
    cases.push_back({"grid cell", b, "ENTITY_BANK::Load(BANK.3DF) - Corrupt model bank: grid cell beyond the entities"});
  }
  {
    MODEL_BANK_WRITER b = Markers(1);
    b.textures = {SmallTexture(0)};
    // Special indices are bank-relative and must be below the texture count. With one texture only
    // 0 is valid.
    b.special_texture_2 = 1;
    cases.push_back({"special", b, "ENTITY_BANK::Load(BANK.3DF) - Corrupt model bank: special texture 1 of 1 textures"});
  }
  {
    // Entity 2 is the child of both 0 and 1, so it would have two parents.
    MODEL_BANK_WRITER b = Markers(3, {1, 2});
    b.entities[1].children = {2};
    cases.push_back({"shared child", b, "ENTITY_BANK::Load(BANK.3DF) - Corrupt model bank: entity 2 has more than one parent"});
  }
  {
    // The same child listed twice by one parent counts as a second parent too.
    MODEL_BANK_WRITER b = Markers(2, {1, 1});
    cases.push_back({"child listed twice", b, "ENTITY_BANK::Load(BANK.3DF) - Corrupt model bank: entity 1 has more than one parent"});
  }
  {
    // The chain is one level deeper than allowed. Its deepest entity, index 256, is the one the
    // message names.
    MODEL_BANK_WRITER b = Chain(ENTITY_BANK::kMaxHierarchyDepth + 1);
    cases.push_back({"too deep", b, "ENTITY_BANK::Load(BANK.3DF) - Corrupt model bank: entity 256 is deeper than 256 levels"});
  }
  {
    MODEL_BANK_WRITER b = Markers(1);
    for (int i = 0; i < 2; ++i) b.AddMaterial("M" + std::to_string(i));
    // A bank with two materials allows links to 0 and 1 only.
    MakeLink(b.materials[1], 2);
    cases.push_back({"link outside", b, "ENTITY_BANK::Load(BANK.3DF) - Corrupt model bank: material 1 links to material 2 of 2"});
  }
  {
    // Material 0 is no link (0 names none): the cycle runs through 1, 2, 3.
    MODEL_BANK_WRITER b = Markers(1);
    for (int i = 0; i < 4; ++i) b.AddMaterial("M" + std::to_string(i));
    MakeLink(b.materials[1], 2);
    MakeLink(b.materials[2], 3);
    MakeLink(b.materials[3], 1);
    cases.push_back({"link cycle", b, "ENTITY_BANK::Load(BANK.3DF) - Corrupt model bank: material 1 links into a cycle"});
  }
  {
    MODEL_BANK_WRITER b = Markers(1);
    // Particle-system faults come from Init, not from Load, so the message prefix changes.
    // Material index 0 is out of range when the bank has no materials.
    b.AddEntity("SPARKS", ENTITY_TYPE_PARTICLE_SYSTEM).SetU32(0x114, 0);
    cases.push_back({"particles in a bank without materials", b,
                     "ENTITY_BANK::Init(BANK.3DF) - Corrupt model bank: a particle system names material 0 of 0"});
  }
  {
    MODEL_BANK_WRITER b = Markers(1);
    b.AddMaterial("ONLY");
    b.AddEntity("SPARKS", ENTITY_TYPE_PARTICLE_SYSTEM).SetU32(0x114, 1);
    cases.push_back({"particles past the materials", b,
                     "ENTITY_BANK::Init(BANK.3DF) - Corrupt model bank: a particle system names material 1 of 1"});
  }
  for (int materials : {0, 1}) {
    MODEL_BANK_WRITER b = Markers(1);
    if (materials) b.AddMaterial("ONLY");
    // Both cases get a single default group whose material index equals the material count, so the
    // index is always one past the end.
    b.AddEntity("MESH", ENTITY_TYPE_OBJECT).groups = {BANK_MESH_GROUP{}};
    b.entities[1].groups[0].material = uint32_t(materials);
    cases.push_back({"mesh group", b,
                     materials ? "ENTITY_BANK::Init(BANK.3DF) - Corrupt model bank: a mesh group names material 1 of 1"
                               : "ENTITY_BANK::Init(BANK.3DF) - Corrupt model bank: a mesh group names material 0 of 0"});
  }
  {
    MODEL_BANK_WRITER b = Markers(1);
    b.AddMaterial("ONLY");
    BANK_ENTITY& ground = b.AddEntity("GROUND", ENTITY_TYPE_OBJECT);
    ground.tree.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    BANK_TREE_POLYGON polygon;
    polygon.vertices = {0, 2, 1};
    // With one material only index 0 is valid; the polygon names 1. Its three vertices and the
    // leaf node are themselves valid, so only the material index is wrong.
    polygon.material = 1;
    ground.tree.polygons = {polygon};
    BANK_TREE_NODE leaf;
    leaf.polygons = {0};
    leaf.max = VECTOR3(1, 1, 1);
    ground.tree.nodes = {leaf};
    cases.push_back({"octree polygon", b,
                     "ENTITY_BANK::Init(BANK.3DF) - Corrupt model bank: an octree polygon names material 1 of 1"});
  }
  for (const Case& c : cases) {
    // Each case must give the same message from a plain file and from a DEFLATE file.
    EXPECT_EQ(LoadFailure(c.bank.Write().file), c.message) << c.what;
    EXPECT_EQ(LoadFailure(c.bank.Write(BANK_PACKING::DEFLATE_BLOCKS).file), c.message) << c.what;
    int32_t left = 0;
    // Once a load has failed, no entity slot may still be filled; a failed load leaves nothing
    // behind in the table.
    for (int32_t i = 0; i < Entities.Count(); ++i) left += Entities[i] != nullptr;
    EXPECT_EQ(left, 0) << c.what;
  }
}

TEST_F(EntityBankTest, MissingBlocksUseTheirOwnMessages) {
  BANK_BYTES no_vertices = Markers(1).Write().file;
  // These four bytes are the word the deflate test reads as the vertex block's length. Setting it
  // to zero gives the "No vertex data" message, which ends in a newline.
  for (int b = 0; b < 4; ++b) no_vertices[0x18 + b] = 0;
  EXPECT_EQ(LoadFailure(no_vertices), "ENTITY_BANK::Load(BANK.3DF) - No vertex data in file for this platform\n");
  MODEL_BANK_WRITER textured = Markers(1);
  textured.textures = {SmallTexture(0)};
  BANK_BYTES no_textures = textured.Write().file;
  // These four bytes are the word the deflate test checks as the texture block's size. Zeroing it
  // in a bank that has a texture gives the texture message.
  for (int b = 0; b < 4; ++b) no_textures[0x94 + b] = 0;
  EXPECT_EQ(LoadFailure(no_textures), "ENTITY_BANK::Load(BANK.3DF) - No texture data in file for this platform\n");
}

TEST_F(EntityBankTest, HeightMapMustBeSquareWithAPowerOfTwoSide) {
  struct Case {
    int width, depth;
    bool good;
  };
  // The cases are 4×4, which is good; 4×8, which is not square; 6×6, which is not a power of two;
  // and 0×0, which is rejected as well.
  for (const Case c : {Case{4, 4, true}, Case{4, 8, false}, Case{6, 6, false}, Case{0, 0, false}}) {
    MODEL_BANK_WRITER b = Markers(1);
    b.AddMaterial("GROUND");
    BANK_ENTITY& map = b.AddEntity("MAP", 5);
    map.SetU32(0x108, uint32_t(c.width)).SetU32(0x10C, uint32_t(c.depth));
    // There are (width + 1) × (depth + 1) samples of four floats each. For 4×4 that is 25 × 4 =
    // 100 floats.
    map.height_samples.assign(size_t(c.width + 1) * size_t(c.depth + 1) * 4, 0.0f);
    const std::string message = LoadFailure(b.Write().file);
    if (c.good) {
      // "<returned>" means Load and Init both finished, so the good map must raise no fatal error.
      EXPECT_EQ(message, "<returned>") << c.width << " x " << c.depth;
    } else {
      EXPECT_NE(message.find("is not square with a power-of-two side"), std::string::npos) << c.width;
    }
  }
}

// Every cut of a file, plain and compressed, and random damage to the bytes
// after the header end in the loader's fatal error or in a good load, never
// in a read outside the blocks (the sanitizer build checks that).
TEST_F(EntityBankTest, TruncatedAndDamagedFilesAreFatal) {
  // The sample bank with a textured mesh and a small height map added.
  MODEL_BANK_WRITER writer = SampleBankWithATriangle();
  // MAP will be bank entity 5, after the five entities of SampleBankWithATriangle.
  writer.entities[0].children.push_back(5);
  BANK_ENTITY& map = writer.AddEntity("MAP", 5);
  map.SetU32(0x108, 2).SetU32(0x10C, 2);
  // A 2×2 map needs (2 + 1) × (2 + 1) = 9 samples of four floats each.
  map.height_samples.assign(9 * 4, 0.0f);
  for (BANK_PACKING packing : {BANK_PACKING::PLAIN, BANK_PACKING::DEFLATE_BLOCKS}) {
    const BANK_BYTES file = writer.Write(packing).file;
    // The whole file must load cleanly, so every failure below comes from the cut or the damage
    // alone.
    ASSERT_EQ(LoadFailure(file), "<returned>");
    Entities.Reset();
    // Every cut length up to 420 is tried. The heads and the start of the body at 400 are covered
    // byte by byte; after that, every seventh length is tried to keep the run short.
    for (size_t cut = 0; cut < file.size(); cut += (cut < 420 ? 1 : 7)) {
      const BANK_BYTES shorter(file.begin(), file.begin() + long(cut));
      const std::string message = LoadFailure(shorter);
      // A truncated file must fail in Load, with a message that starts with the Load prefix; rfind
      // with position 0 checks for that prefix.
      EXPECT_EQ(message.rfind("ENTITY_BANK::Load(BANK.3DF) - ", 0), 0u) << cut << ": " << message;
      Entities.Reset();
      // The same bytes already read end in the same fault.
      EXPECT_EQ(LoadFailureFromBytes(shorter), message) << cut;
      Entities.Reset();
    }
    // A fixed seed makes the 300 damage patterns the same on every run.
    std::mt19937 random(1234);
    for (int trial = 0; trial < 300; ++trial) {
      BANK_BYTES damaged = file;
      for (int k = 0; k < 4; ++k) {
        // Four random bytes at offsets from 0x100 up to the end are overwritten, so the first
        // 0x100 bytes always stay intact.
        const size_t at = 0x100 + random() % (damaged.size() - 0x100);
        damaged[at] = uint8_t(random());
      }
      const std::string message = LoadFailure(damaged);
      Entities.Reset();
      // A damaged bank can get through far enough to set the special slots, so they are reset
      // before the next load.
      SpecialTexture1 = SpecialTexture2 = -1;
      EXPECT_EQ(LoadFailureFromBytes(damaged), message) << trial;
      // Damage may go unnoticed. When it is noticed, the fault can come from either Load or Init.
      if (message != "<returned>") {
        EXPECT_TRUE(message.rfind("ENTITY_BANK::Load(BANK.3DF) - ", 0) == 0 ||
                    message.rfind("ENTITY_BANK::Init(BANK.3DF) - ", 0) == 0)
            << trial << ": " << message;
      }
      Entities.Reset();
      SpecialTexture1 = SpecialTexture2 = -1;
    }
    // After all the failed and released loads, the last material slot is either missing or empty.
    EXPECT_EQ(Materials.Count() == 0 || MaterialAt(Materials.Count() - 1) == nullptr, true);
  }
}

// A compressed bank's vertex and texture blocks inflate on threads of their
// own: a damaged block's fault still ends the load with the loader's own
// message, and with faults in several blocks the body's is the one named,
// then the vertex block's, as when the blocks were inflated in turn.
TEST_F(EntityBankTest, ABlockInflatedBesideTheBodyReportsItsOwnFault) {
  MODEL_BANK_WRITER writer = SampleBankWithATriangle();
  const BANK_BYTES file = writer.Write(BANK_PACKING::DEFLATE_BLOCKS).file;
  auto u32 = [&file](size_t at) {
    // Reads a little-endian 32-bit word from the file at the given offset.
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 | uint32_t(file[at + 3]) << 24;
  };
  // The body starts at 400. Its packed length is the word at 0x14, and the vertex block's length
  // is the word at 0x18; the texture block runs to the end of the file.
  const size_t body = 400, vertices = body + u32(0x14), textures = vertices + u32(0x18);
  ASSERT_GT(u32(0x94), 16u) << "the sample bank holds a texture block";
  // The fault of one block alone, as its inflate reports it.
  auto fault_of = [](const BANK_BYTES& bytes, size_t from, size_t to) {
    std::vector<uint8_t> block(bytes.begin() + long(from), bytes.begin() + long(to));
    // The output buffer is one byte longer than the unpacked size the block's header reports, but
    // only the unpacked size is passed as the length.
    std::vector<uint8_t> out(size_t(CompressedBlockUnpackedSize(block.data(), int32_t(block.size()))) + 1);
    return FatalMessage([&] { DecompressBlock(out.data(), int32_t(out.size()) - 1, block.data(), int32_t(block.size())); });
  };
  // The deflate data of a block made unreadable (its stored header kept).
  auto spoil = [](BANK_BYTES& bytes, size_t block) {
    // Bytes 16 to 23 of the block are set to 0xFF, and the first 16 bytes are kept.
    for (size_t i = block + 16; i < block + 24; ++i) bytes[i] = 0xFF;
  };
  BANK_BYTES bad_vertices = file, bad_textures = file, bad_all = file;
  spoil(bad_vertices, vertices);
  spoil(bad_textures, textures);
  spoil(bad_all, body);
  spoil(bad_all, vertices);
  spoil(bad_all, textures);
  const std::string prefix = "ENTITY_BANK::Load(BANK.3DF) - ";
  const std::string vertex_fault = fault_of(bad_vertices, vertices, textures);
  const std::string texture_fault = fault_of(bad_textures, textures, file.size());
  const std::string body_fault = fault_of(bad_all, body, vertices);
  ASSERT_NE(vertex_fault, "<returned>");
  ASSERT_NE(texture_fault, "<returned>");
  ASSERT_NE(body_fault, "<returned>");
  // A fault in one block alone must come out as that block's own inflate message behind the Load
  // prefix.
  EXPECT_EQ(LoadFailure(bad_vertices), prefix + vertex_fault);
  Entities.Reset();
  EXPECT_EQ(LoadFailure(bad_textures), prefix + texture_fault);
  Entities.Reset();
  // With all three blocks spoiled, the body's fault is the one reported.
  EXPECT_EQ(LoadFailure(bad_all), prefix + body_fault);
  Entities.Reset();
  BANK_BYTES bad_late = file;
  spoil(bad_late, vertices);
  spoil(bad_late, textures);
  // With only the vertex and texture blocks spoiled, the vertex block's fault wins.
  EXPECT_EQ(LoadFailure(bad_late), prefix + vertex_fault);
  Entities.Reset();
  // The spoiling was done on copies, so the original file still loads.
  EXPECT_EQ(LoadFailure(file), "<returned>");
}

TEST_F(EntityBankTest, TreePolygonsAndMaterialBaseNameGlobalMaterialSlots) {
  Materials.Reset();
  // This fixture does not empty the materials table, so it is emptied here. The five taken slots
  // are filled, so the bank's two materials land at taken + 5 and taken + 6.
  const int taken = Materials.Add(5);
  for (int i = 0; i < 5; ++i) Materials[taken + i] = TRACKED_NEW("test") MATERIAL();
  MODEL_BANK_WRITER writer = Markers(2);
  writer.AddMaterial("A");
  writer.AddMaterial("B");
  BANK_TREE& tree = writer.entities[1].tree;
  tree.vertices = {VECTOR3(0, 0, 0), VECTOR3(1, 0, 0), VECTOR3(0, 0, 1)};
  BANK_TREE_POLYGON polygon;
  polygon.vertices = {0, 1, 2};
  // Polygon material 1 is bank-relative. Init must turn it into global slot first + 1, which is
  // the material named "B".
  polygon.material = 1;
  tree.polygons = {polygon};
  BANK_TREE_NODE node;
  node.polygons = {0};
  node.min = VECTOR3(0, 0, 0);
  node.max = VECTOR3(1, 1, 1);
  tree.nodes = {node};
  Write(writer);
  ENTITY_BANK bank;
  bank.Load(kBankName, false);
  bank.Init();
  const int first = taken + 5;
  ASSERT_EQ(bank.first_material, first);
  EXPECT_STREQ(Materials[first + 1]->name, "B");
  const ENTITY* entity = Entities[bank.first_entity + 1];
  // material_base holds the bank's first global material slot, so the entity's bank-relative
  // indices can be turned into global slots.
  EXPECT_EQ(entity->material_base, first);
  ASSERT_NE(entity->tree, nullptr);
  ASSERT_EQ(entity->tree->polygons.Count(), 1);
  EXPECT_EQ(entity->tree->polygons[0].material, first + 1);
  bank.Release();
  // Release empties the bank's material slots but leaves the filler before them in place.
  EXPECT_EQ(MaterialAt(first + 1), nullptr);
  EXPECT_NE(MaterialAt(first - 1), nullptr);
  // TearDown does not empty the materials table, so it is emptied here to keep the filler from
  // reaching other tests.
  Materials.Reset();
}

// The deepest hierarchy a bank may hold is placed and searched like any
// other; the walks recurse once per level.
TEST_F(EntityBankTest, DeepestAllowedHierarchyLoadsAndIsWalked) {
  Write(Chain(ENTITY_BANK::kMaxHierarchyDepth));
  ENTITY_BANK bank;
  bank.Load(kBankName, false);
  bank.Init();
  {
    INSTANCE instance;
    instance.SetEntity(bank.first_entity, 0.0f);
    // Each of the 256 levels gives one node, so the instance holds kMaxHierarchyDepth nodes.
    EXPECT_EQ(instance.nodes.Count(), ENTITY_BANK::kMaxHierarchyDepth);
    // Both this transform update and the FindChild below go all the way down the chain.
    instance.UpdateTransforms();
    // A search from the root finds E255, the deepest entity, at first_entity + 255.
    EXPECT_EQ(Entities[bank.first_entity]->FindChild("E255"), bank.first_entity + 255);
  }
  bank.Release();
}

TEST_F(EntityBankTest, LinkChainEndingOnAPlainMaterialLoads) {
  MODEL_BANK_WRITER writer = Markers(1);
  for (int i = 0; i < 4; ++i) writer.AddMaterial("M" + std::to_string(i));
  // The chain is 1 → 2 → 3, and material 3 is no link, so the chain ends and the load passes the
  // cycle check.
  MakeLink(writer.materials[1], 2);
  MakeLink(writer.materials[2], 3);
  Write(writer);
  ENTITY_BANK bank;
  bank.Load(kBankName, false);
  bank.Init();
  bool followed = false;
  // Resolve follows both links from material 1 to material 3. It also fills followed through its
  // pointer argument.
  EXPECT_EQ(Materials[bank.first_material + 1]->Resolve(&followed), Materials[bank.first_material + 3]);
  bank.Release();
}

// With two active cards a bank's objects and textures keep one slot number
// for every card: the bank takes a run that is free on both, and neither
// uses nor frees what the other tables hold there.
TEST(EntityBankTwoCards, BankTakesSlotsFreeOnEveryCard) {
  // This test uses no fixture, so it sets up and empties the entity table itself.
  Entities.Reset();
  FAKE_GRAPHICS graphics({d3d8::FakeAdapter(), d3d8::FakeAdapter()});
  // Both cards are made active and windowed, so Start creates a card in both VideoCards[0] and
  // VideoCards[1].
  graphics.WriteSettings(FAKE_GRAPHICS::CardSection(0, "Active=1\nFullScreen=0\n") +
                         FAKE_GRAPHICS::CardSection(1, "Active=1\nFullScreen=0\n"));
  graphics.Start();
  VIDEO_CARD* first = VideoCards[0];
  VIDEO_CARD* second = VideoCards[1];
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  FILE_SYSTEM_SANDBOX sandbox;
  // A polygon list's buffer on the first card only, a texture on the second only.
  const int32_t buffer_slot = first->vertex_buffers.Add(1);
  VERTEX_BUFFER* list_buffer = first->vertex_buffers[buffer_slot] = new VERTEX_BUFFER();
  const int32_t texture_slot = second->textures.Add(1);
  TEXTURE* other_texture = new TEXTURE();
  second->textures.Set(texture_slot, other_texture);

  MODEL_BANK_WRITER writer;
  writer.AddEntity("MESH", ENTITY_TYPE_OBJECT).children = {1};
  writer.AddEntity("MARK", 1);
  writer.textures = {SmallTexture(0xffff0000u)};
  sandbox.folder.WriteFile(kBankName, writer.Write().file);
  ENTITY_BANK bank;
  bank.Load(kBankName, false);
  bank.Init();
  for (VIDEO_CARD* card : {first, second}) {
    ASSERT_GT(card->vertex_buffers.Count(), bank.first_vbuffer);
    EXPECT_NE(card->vertex_buffers[bank.first_vbuffer], nullptr);
    // The bank's slot must be neither empty nor the one the other card's table already holds.
    EXPECT_NE(card->vertex_buffers[bank.first_vbuffer], list_buffer);
    ASSERT_GT(card->textures.Count(), bank.first_texture);
    EXPECT_NE(card->textures[bank.first_texture], nullptr);
    EXPECT_NE(card->textures[bank.first_texture], other_texture);
  }
  bank.Release();
  // Releasing the bank leaves the slots it never took alone, on both cards.
  EXPECT_EQ(first->vertex_buffers[buffer_slot], list_buffer);
  EXPECT_EQ(second->textures[texture_slot], other_texture);
  Entities.Reset();
}
