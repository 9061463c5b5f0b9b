// Model banks (.3df): read and checked, then their engine objects built and
// released, stored plain and in compressed blocks.
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "tools/file_writer/model_bank_writer.h"
#include "tools/fuzz/fuzz_target.h"

namespace {

MODEL_BANK_WRITER SmallLevel() {
  MODEL_BANK_WRITER bank;
  bank.AddMaterial("SNOW");
  bank.AddEntity("ROOT", 1).children = {1, 2, 3};
  BANK_ENTITY& path = bank.AddEntity("TrackCentre", 1);
  BANK_TRACK x;
  x.keys = {{0.0f, 0.0f}, {1.0f, 10.0f}};
  path.tracks = {x};
  BANK_ENTITY& ground = bank.AddEntity("GROUND", 0);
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
  return bank;
}

Bytes AsBytes(const BANK_BYTES& bytes) { return Bytes(bytes.begin(), bytes.end()); }

}  // namespace

std::vector<Bytes> FuzzSeeds() {
  const MODEL_BANK_WRITER bank = SmallLevel();
  return {AsBytes(bank.Write().file), AsBytes(bank.Write(BANK_PACKING::DEFLATE_BLOCKS).file)};
}

void FuzzInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("FUZZ.3DF", data, size);
  ENTITY_BANK bank;
  bank.Load("fuzz.3df", false);
  bank.Init();
  bank.Release();
  Entities.Reset();
}
