// Model banks (.3df): read and checked, then used as the game uses them on
// the recording fake device: the scene's instances and one instance for each
// entity, keyframes at a few times, a frame drawn through a view (every node
// drawn, seen or not), the hierarchy searched and the octrees queried. Seeds:
// small banks of each entity type, and the generator's own rider, gate and
// pick-up banks of both titles.
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "corvane/render/current_view.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/prs.h"
#include "corvane/scene/scene.h"
#include "corvane/scene/spatial_tree.h"
#include "corvane/scene/view.h"
#include "tests/support/fake_graphics.h"
#include "tools/datagen/model_banks.h"
#include "tools/file_writer/model_bank_writer.h"
#include "tools/file_writer/texture_writer.h"
#include "tools/fuzz/fuzz_target.h"

namespace {

// Instances beyond this many entities are not made: each input stays short.
constexpr int32_t kMaxInstances = 64;
constexpr float kTimes[] = {0.0f, 0.4f, 2.5f};

void PutFloats(BANK_BYTES& out, std::initializer_list<float> values) {
  for (float v : values) {
    uint8_t bytes[4];
    std::memcpy(bytes, &v, 4);
    out.insert(out.end(), bytes, bytes + 4);
  }
}

// A level in small: a textured mesh with an octree, a height map, a light, a
// particle system, an animated marker, a linked material and a grid.
MODEL_BANK_WRITER SmallLevel() {
  MODEL_BANK_WRITER bank;
  bank.textures.push_back(file_writer::MakeTexture(TEXFMT_A8R8G8B8, 4, 4, std::vector<uint32_t>(16, 0xFF808080u)));
  BANK_MATERIAL& snow = bank.AddMaterial("SNOW");
  snow.stages.push_back(BANK_STAGE{});
  bank.AddMaterial("SPARK").flags = 1u << 3;
  BANK_MATERIAL& link = bank.AddMaterial("LINK");
  link.param4 = 2;
  link.linked = 1;
  bank.AddEntity("ROOT", 1).children = {1, 2, 3, 4, 5};
  BANK_ENTITY& path = bank.AddEntity("TrackCentre", 1);
  BANK_TRACK x;
  x.keys = {{0.0f, 0.0f}, {1.0f, 10.0f}};
  path.tracks = {x};
  BANK_ENTITY& ground = bank.AddEntity("GROUND", 0);
  ground.flags = (1u << 4) | (1u << 8);  // normal, one texture pair
  ground.vertex_count = 3;
  const float corners[3][2] = {{0, 0}, {10, 0}, {10, 10}};
  for (const auto& c : corners) PutFloats(ground.vertex_data, {c[0], 0, c[1], 0, 1, 0, 0.5f, 0.5f});
  ground.indices = {0, 2, 1};
  BANK_MESH_GROUP group;
  group.index_count = 3;
  group.material = 2;
  ground.groups = {group};
  ground.tree.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}};
  BANK_TREE_POLYGON polygon;
  polygon.vertices = {0, 2, 1};
  ground.tree.polygons = {polygon};
  BANK_TREE_NODE leaf;
  leaf.polygons = {0};
  leaf.max = VECTOR3(10, 1, 10);
  ground.tree.nodes = {leaf};
  ground.SetBox(VECTOR3(0, 0, 0), VECTOR3(10, 0, 10));
  bank.AddEntity("LAMP", 2).SetU32(0x108, 1);
  BANK_ENTITY& sparks = bank.AddEntity("SPARKS", 6);
  sparks.SetU32(0x114, 1);
  BANK_ENTITY& field = bank.AddEntity("FIELD", 5);
  const int side = 4;
  field.SetU32(0x108, side).SetU32(0x10C, side).SetF32(0x110, 2).SetF32(0x118, 2);
  for (int i = 0; i < (side + 1) * (side + 1); ++i) field.height_samples.insert(field.height_samples.end(), {0, 0, 1, 0});
  field.SetBox(VECTOR3(0, 0, 0), VECTOR3(8, 1, 8));
  bank.AddEntity("PIECE", 1);
  bank.grid_width = 2;
  bank.grid_depth = 1;
  bank.grid_cell_size = VECTOR3(10, 10, 10);
  bank.grid_cells = {6, 0};
  return bank;
}

// A mesh drawn with the first of a chain of three link materials; the last
// is of the link kind but counts 1, so it stands for itself: one byte away
// from a cycle of links.
MODEL_BANK_WRITER LinkedMaterials() {
  MODEL_BANK_WRITER bank;
  bank.AddMaterial("NONE");
  for (int m = 1; m <= 3; ++m) {
    BANK_MATERIAL& material = bank.AddMaterial("CHAIN" + std::to_string(m));
    material.param4 = 2;
    material.param5 = m == 3 ? 1 : 0;
    material.linked = m == 3 ? 1 : m + 1;
  }
  BANK_ENTITY& mesh = bank.AddEntity("MESH", 0);
  mesh.flags = 1u << 4;  // position and normal
  mesh.vertex_count = 3;
  const float corners[3][2] = {{0, 0}, {1, 0}, {1, 1}};
  for (const auto& c : corners) PutFloats(mesh.vertex_data, {c[0], 0, c[1], 0, 1, 0});
  mesh.indices = {0, 2, 1};
  BANK_MESH_GROUP group;
  group.index_count = 3;
  group.material = 1;
  mesh.groups = {group};
  mesh.SetBox(VECTOR3(0, 0, 0), VECTOR3(1, 0, 1));
  return bank;
}

Bytes AsBytes(const BANK_BYTES& bytes) { return Bytes(bytes.begin(), bytes.end()); }


void QueryTree(const ENTITY& entity) {
  SPATIALTREE* tree = entity.tree;
  if (!tree) return;
  uint16_t found[256];
  int count = 0;
  tree->Query(VECTOR3(-1e6f, -1e6f, -1e6f), VECTOR3(1e6f, 1e6f, 1e6f), &count, found, 256);
  tree->Query(VECTOR3(-1, -1, -1), VECTOR3(1, 1, 1), &count, found, 4);
  tree->FindLeaf(VECTOR3(0.5f, 0.5f, 0.5f));
}

// One frame: the scene and every instance through a view, then every node of
// every instance drawn whether the view saw it or not.
void DrawFrame(SCENE& scene, const std::vector<std::unique_ptr<INSTANCE>>& instances) {
  CAMERA camera;
  camera.SetPos(VECTOR4(0, 10, -20, 1));
  camera.LookAt(VECTOR3(0, 0, 0));
  // The card's screen (slot 0) as the game's views have it: a shadow drawn on
  // the way leaves its own target, and the view's begin takes the screen back.
  VIEW view;
  view.SetTarget(0, 0);
  view.SetCamera(&camera);
  // A frame that ends in the fatal error leaves no scene open on the device
  // for the next input.
  struct CloseScene {
    VIEW& view;
    bool ended = false;
    ~CloseScene() {
      if (!ended) view.card->device->EndScene();
    }
  } close{view};
  view.Begin();
  scene.Update(0.1f);
  scene.Render();
  for (const auto& instance : instances) instance->Render();
  for (const auto& instance : instances) {
    for (int n = 0; n < instance->NodeCount(); ++n) instance->nodes[n]->flags |= PRS_VISIBLE;
    instance->Draw();
  }
  close.ended = true;
  view.End();
}

void UseBank(ENTITY_BANK& bank) {
  SCENE scene;
  scene.AddInstance(&bank, true);
  std::vector<std::unique_ptr<INSTANCE>> instances;
  for (int32_t e = 0; e < bank.entity_count && e < kMaxInstances; ++e) {
    instances.emplace_back(new INSTANCE());
    instances.back()->SetEntity(bank.first_entity + e, 0.0f);
    QueryTree(*Entities[bank.first_entity + e]);
  }
  if (ENTITY* root = EntityAt(bank.first_entity)) root->FindChild("no such entity");
  float previous = 0.0f;
  for (float t : kTimes) {
    bank.SetTime(t - previous);
    previous = t;
    for (const auto& instance : instances) {
      instance->SetTime(t);
      instance->Update();
      instance->Advance(0.1f, false);
      instance->UpdateTransforms();
    }
    DrawFrame(scene, instances);
  }
  instances.clear();
  scene.Clear();
}

}  // namespace

std::vector<Bytes> FuzzSeeds() {
  const MODEL_BANK_WRITER level = SmallLevel();
  std::vector<Bytes> seeds = {AsBytes(level.Write().file), AsBytes(level.Write(BANK_PACKING::DEFLATE_BLOCKS).file),
                              AsBytes(LinkedMaterials().Write().file)};
  // The generator's banks, compressed so that they fit the fuzzer's length limit.
  for (TITLE title : {TITLE::kKaltaro, TITLE::kPellorin}) {
    for (const NAMED_BANK& named : ObjectBanks(title)) {
      seeds.push_back(AsBytes(named.bank.Write(BANK_PACKING::DEFLATE_BLOCKS).file));
    }
  }
  return seeds;
}

void FuzzInput(const uint8_t* data, size_t size) {
  VIDEO_CARD* card = FuzzFakeCard();
  FAKE_GRAPHICS::Fake(card)->ClearCalls();  // the device records every call
  CurrentViewState = CURRENT_VIEW_STATE();
  CurrentViewState.card = card;
  FuzzWriteFile("FUZZ.3DF", data, size);
  ENTITY_BANK bank;
  try {
    bank.Load("fuzz.3df", false);
    bank.Init();
    UseBank(bank);
  } catch (...) {
    bank.Release();
    Entities.Reset();
    throw;
  }
  bank.Release();
  Entities.Reset();
}
