// Trees stored with a model bank's entity record: read back exactly, and
// hostile records end in the engine's fatal error.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "corvane/scene/bank_block.h"
#include "corvane/scene/spatial_tree.h"
#include "tests/support/byte_writer.h"
#include "tests/support/fatal.h"

namespace {

// The entity record sits at this offset in every image built here. The 368 zero bytes written in
// front of the tables cover the header and that whole record, so the first table begins at byte
// 768.
constexpr uint32_t kRecord = 400;

// A main block: the header, one entity record at 400 and the tree's tables
// behind it (vertices, values, polygons, node polygon lists, nodes).
struct TREE_IMAGE {
  Bytes bytes;
  uint32_t nodes = 0;  // offset of the node table
  BANK_BLOCK Block() const { return BANK_BLOCK(bytes.data(), bytes.size()); }
  // Each node record is NODE_RECORD_SIZE bytes (88, as the node-table error below shows). The
  // polygon count is at +0 and the list offset at +4. The minimum and maximum are at +8 and +20,
  // the eight child indices at +32 and the six neighbour indices at +64.
  uint32_t Node(int index) const { return nodes + SPATIALTREE::NODE_RECORD_SIZE * index; }
};

// Writes a built tree in the stored layout, table after table, then patches the record with their
// counts and offsets, so reading the image back should give the same tree. With with_values it
// adds one float per vertex, 0.5 times its index; otherwise the values offset stays 0.
TREE_IMAGE StoreTree(const SPATIALTREE& tree, bool with_values) {
  // Nodes point at each other in memory, but the image links them by their position in tree.nodes.
  // A null link is stored as -1, and at() throws for a node missing from the table.
  std::map<const SPATIALTREE_NODE*, int32_t> index_of;
  for (int32_t i = 0; i < tree.nodes.Count(); ++i) index_of[tree.nodes[i]] = i;
  const auto stored_index = [&](const SPATIALTREE_NODE* node) { return node ? index_of.at(node) : -1; };

  BYTE_WRITER w;
  w.Append(Bytes(kRecord + 368, 0));
  const uint32_t vertices = uint32_t(w.Size());
  for (int32_t i = 0; i < tree.vertices.Count(); ++i)
    w.F32(tree.vertices[i].x), w.F32(tree.vertices[i].y), w.F32(tree.vertices[i].z);
  const uint32_t values = with_values ? uint32_t(w.Size()) : 0;
  if (with_values)
    for (int32_t i = 0; i < tree.vertices.Count(); ++i) w.F32(0.5f * i);
  const uint32_t polygons = uint32_t(w.Size());
  for (int32_t i = 0; i < tree.polygons.Count(); ++i) {
    const SPATIALTREE_POLYGON& p = tree.polygons[i];
    // Each polygon takes 8 bytes: three 16-bit vertex indices, then one word with the flags in the
    // low two bits and the material shifted above them, which leaves 14 bits for a material.
    w.U16(p.vertices[0]).U16(p.vertices[1]).U16(p.vertices[2]).U16(uint16_t(p.flags | (p.material << 2)));
  }
  // Holds each node's list offset. The lists are written before the node table so that the node
  // records can point back at them.
  std::vector<uint32_t> lists;
  for (int32_t i = 0; i < tree.nodes.Count(); ++i) {
    lists.push_back(uint32_t(w.Size()));
    const SPATIALTREE_NODE& node = *tree.nodes[i];
    for (int32_t k = 0; k < node.polygons.Count(); ++k) w.U16(node.polygons[k]);
  }
  TREE_IMAGE image;
  image.nodes = uint32_t(w.Size());
  for (int32_t i = 0; i < tree.nodes.Count(); ++i) {
    const SPATIALTREE_NODE& node = *tree.nodes[i];
    // A node without polygons stores offset 0 for its list. When the count is nonzero, the reader
    // wants a real table (see the "has no table" errors below).
    w.U32(uint32_t(node.polygons.Count())).U32(node.polygons.Count() ? lists[i] : 0);
    for (const VECTOR3& v : {node.minimum, node.maximum}) w.F32(v.x), w.F32(v.y), w.F32(v.z);
    for (const SPATIALTREE_NODE* child : node.children) w.U32(uint32_t(stored_index(child)));
    for (const SPATIALTREE_NODE* neighbour : node.neighbours) w.U32(uint32_t(stored_index(neighbour)));
  }
  image.bytes = w.Get();
  // The record's counts and offsets are patched in only once all the tables are written. The
  // vertex and polygon counts are 16-bit fields.
  PatchU32(image.bytes, kRecord + 0xF0, uint32_t(tree.nodes.Count()));
  PatchU16(image.bytes, kRecord + 0xF4, uint16_t(tree.vertices.Count()));
  PatchU16(image.bytes, kRecord + 0xF6, uint16_t(tree.polygons.Count()));
  PatchU32(image.bytes, kRecord + 0xF8, image.nodes);
  PatchU32(image.bytes, kRecord + 0xFC, vertices);
  PatchU32(image.bytes, kRecord + 0x100, values);
  PatchU32(image.bytes, kRecord + 0x104, polygons);
  return image;
}

// Sixteen polygons in the corners of a cube, one across its middle, materials 0 to 16.
void BuildSample(SPATIALTREE& tree) {
  std::vector<VECTOR3> positions;
  std::vector<uint16_t> indices, materials;
  const auto triangle = [&](const VECTOR3& a, const VECTOR3& b, const VECTOR3& c) {
    for (const VECTOR3& v : {a, b, c}) {
      indices.push_back(uint16_t(positions.size()));
      positions.push_back(v);
    }
    // Each triangle gets its own material number, 0 for the first through 16 for the last, so a
    // read-back material shows which polygon it belongs to.
    materials.push_back(uint16_t(materials.size()));
  };
  // Two triangles go at each octant corner, at 0.1 or 1.8 on each axis. In the lower-y octants, k
  // lifts the second triangle by 0.05 in y; in the upper-y octants both start at y 1.8.
  for (int octant = 0; octant < 8; ++octant)
    for (int k = 0; k < 2; ++k) {
      const VECTOR3 p(octant & 1 ? 1.8f : 0.1f, octant & 2 ? 1.8f : 0.1f + 0.05f * k, octant & 4 ? 1.8f : 0.1f);
      triangle(p, p + VECTOR3(0.01f, 0, 0), p + VECTOR3(0, 0.01f, 0.01f));
    }
  // Polygon 16 spans x from 0.5 to 1.5, across the middle of the cube. This gives 17 triangles and
  // 51 vertices in all, the counts that appear in the error messages below.
  triangle(VECTOR3(0.5f, 0.2f, 0.2f), VECTOR3(1.5f, 0.2f, 0.2f), VECTOR3(1.0f, 0.3f, 0.3f));
  tree.AddTriangles(positions.data(), int32_t(positions.size()), indices.data(), int32_t(materials.size()),
                    materials.data());
  tree.Build();
}

class StoredTreeTest : public ::testing::Test {
 protected:
  // Every test starts from the same sample, built and then stored with its value table.
  void SetUp() override {
    BuildSample(built_);
    image_ = StoreTree(built_, true);
  }
  std::string LoadFailure() const {
    // Builds a tree from the current image at the record offset and returns the message of the
    // fatal error that the load ends in.
    return FatalMessage([&] { SPATIALTREE tree(image_.Block(), kRecord); });
  }

  SPATIALTREE built_;
  TREE_IMAGE image_;
};

TEST_F(StoredTreeTest, IsReadBackAsBuilt) {
  const SPATIALTREE tree(image_.Block(), kRecord);
  ASSERT_EQ(tree.vertices.Count(), built_.vertices.Count());
  ASSERT_EQ(tree.polygons.Count(), built_.polygons.Count());
  ASSERT_EQ(tree.nodes.Count(), built_.nodes.Count());
  ASSERT_EQ(tree.values.Count(), built_.vertices.Count());
  // Value 3 was written as 0.5 × 3 = 1.5, which is exact in a float, so plain equality holds.
  EXPECT_EQ(tree.values[3], 1.5f);
  for (int32_t i = 0; i < tree.polygons.Count(); ++i) {
    EXPECT_EQ(tree.polygons[i].material, built_.polygons[i].material);
    EXPECT_EQ(tree.polygons[i].vertices[2], built_.polygons[i].vertices[2]);
  }
  // Loaded nodes are new objects, so links are compared by their position in each table, with null
  // mapped to -1 on both sides.
  std::map<const SPATIALTREE_NODE*, int32_t> built_index, read_index;
  for (int32_t i = 0; i < tree.nodes.Count(); ++i) built_index[built_.nodes[i]] = i, read_index[tree.nodes[i]] = i;
  built_index[nullptr] = read_index[nullptr] = -1;
  for (int32_t i = 0; i < tree.nodes.Count(); ++i) {
    const SPATIALTREE_NODE& a = *built_.nodes[i];
    const SPATIALTREE_NODE& b = *tree.nodes[i];
    EXPECT_EQ(a.polygons.Count(), b.polygons.Count());
    // Comparing the 12 bytes of three floats demands that the bounds come back bit for bit, not
    // just close.
    EXPECT_EQ(std::memcmp(&a.minimum, &b.minimum, 12), 0);
    EXPECT_EQ(std::memcmp(&a.maximum, &b.maximum, 12), 0);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(built_index[a.children[k]], read_index[b.children[k]]) << i << " " << k;
    for (int k = 0; k < 6; ++k) EXPECT_EQ(built_index[a.neighbours[k]], read_index[b.neighbours[k]]) << i << " " << k;
  }
}

TEST_F(StoredTreeTest, FlagsAreTheLowTwoBitsAndTheMaterialTheRest) {
  // Reads the low 16 bits of the little-endian polygon-table offset, which is enough while the
  // image stays under 65536 bytes.
  const uint32_t polygons = image_.bytes[kRecord + 0x104] | image_.bytes[kRecord + 0x105] << 8;
  // Bytes 6 and 7 of polygon 5's 8-byte record are its flags-and-material word. Setting every bit
  // must give flags 3 and material 0x3FFF.
  PatchU16(image_.bytes, polygons + 8 * 5 + 6, uint16_t(0xFFFF));
  const SPATIALTREE tree(image_.Block(), kRecord);
  EXPECT_EQ(tree.polygons[5].flags, 3);
  EXPECT_EQ(tree.polygons[5].material, 0x3FFF);
}

TEST_F(StoredTreeTest, WithoutAValueTableNoValuesAreRead) {
  // Stored without values, the record's values offset is 0, which the reader takes as no table.
  image_ = StoreTree(built_, false);
  const SPATIALTREE tree(image_.Block(), kRecord);
  EXPECT_EQ(tree.values.Count(), 0);
}

TEST_F(StoredTreeTest, HostileRecordsAreFatal) {
  const Bytes good = image_.bytes;
  const int32_t node_count = built_.nodes.Count();
  // Each case restores the untouched image and changes one 32-bit field, so a single error is all
  // it can produce.
  const auto patched = [&](uint32_t offset, uint32_t value) {
    image_.bytes = good;
    PatchU32(image_.bytes, offset, value);
    return LoadFailure();
  };
  const std::string size = std::to_string(good.size());

  // Cut to 700 bytes, the 368-byte record starting at 400 would end at 768, past the block.
  image_.bytes.resize(kRecord + 300);
  EXPECT_EQ(LoadFailure(), "Corrupt model bank: entity record (368 bytes at 400) lies outside its block of 700 bytes");
  // One node too many makes the table 88 × (count + 1) bytes, reaching past the end of the image.
  EXPECT_EQ(patched(kRecord + 0xF0, node_count + 1),
            "Corrupt model bank: octree nodes (" + std::to_string(88 * (node_count + 1)) + " bytes at " +
                std::to_string(image_.nodes) + ") lies outside its block of " + size + " bytes");
  // The count is read as a signed 32-bit number, so 0x80000000 shows up as -2147483648.
  EXPECT_EQ(patched(kRecord + 0xF0, 0x80000000u), "Corrupt model bank: octree nodes has a count of -2147483648");
  EXPECT_EQ(patched(kRecord + 0xF8, 0),
            "Corrupt model bank: octree nodes of " + std::to_string(node_count) + " entries has no table");
  // The 51 vertices of 12 bytes make 612 bytes, which cannot fit in the last 8 bytes. The value
  // table, at 4 bytes per vertex, gives the 204 bytes in the next case.
  EXPECT_EQ(patched(kRecord + 0xFC, uint32_t(good.size() - 8)), "Corrupt model bank: octree vertices (612 bytes at " +
                                                                    std::to_string(good.size() - 8) +
                                                                    ") lies outside its block of " + size + " bytes");
  EXPECT_EQ(patched(kRecord + 0x100, uint32_t(good.size() - 8)),
            "Corrupt model bank: octree vertex values (204 bytes at " + std::to_string(good.size() - 8) +
                ") lies outside its block of " + size + " bytes");
  EXPECT_EQ(patched(kRecord + 0x104, 0), "Corrupt model bank: octree polygons of 17 entries has no table");
  // A polygon's vertex index past the vertices.
  const uint32_t polygons = good[kRecord + 0x104] | good[kRecord + 0x105] << 8;
  image_.bytes = good;
  // Offset +2 is the second vertex of polygon 4, and 51 is one past the last of the 51 vertices.
  PatchU16(image_.bytes, polygons + 8 * 4 + 2, 51);
  EXPECT_EQ(LoadFailure(), "Corrupt model bank: octree polygon 4 uses vertex 51 of 51");
  // Node 1 is a leaf (children are stored before their parents, the root first).
  ASSERT_GT(built_.nodes[1]->polygons.Count(), 0);
  // Reads node 1's list offset, again as its low 16 bits. Its first entry is then set to 17, one
  // past the last polygon.
  const uint32_t list = good[image_.Node(1) + 4] | good[image_.Node(1) + 5] << 8;
  image_.bytes = good;
  PatchU16(image_.bytes, list, 17);
  EXPECT_EQ(LoadFailure(), "Corrupt model bank: octree node 1 holds polygon 17 of 17");
  // A count of 0x10000 entries of 2 bytes each asks for 131072 bytes starting at node 1's list.
  EXPECT_EQ(patched(image_.Node(1), 0x10000), "Corrupt model bank: octree node polygons (131072 bytes at " +
                                                  std::to_string(list) + ") lies outside its block of " + size +
                                                  " bytes");
  EXPECT_EQ(patched(image_.Node(1) + 4, 0), "Corrupt model bank: octree node polygons of " +
                                                std::to_string(built_.nodes[1]->polygons.Count()) +
                                                " entries has no table");
  // Sets child slot 3 of the root to node_count, one past the last node.
  EXPECT_EQ(patched(image_.Node(0) + 32 + 4 * 3, uint32_t(node_count)),
            "Corrupt model bank: octree node 0 links to node " + std::to_string(node_count) + " of " +
                std::to_string(node_count));
  // Sets neighbour slot 5 of node 2 to -2; only -1 is read as no link.
  EXPECT_EQ(patched(image_.Node(2) + 64 + 4 * 5, uint32_t(-2)),
            "Corrupt model bank: octree node 2 links to node -2 of " + std::to_string(node_count));
  // A node with two parents (one of them itself), the root as a child.
  EXPECT_EQ(patched(image_.Node(1) + 32, 1), "Corrupt model bank: octree node 1 is the child of 2 nodes");
  // Making the root a child of node 1 gives the root a parent, which the reader refuses even
  // though there is only one.
  EXPECT_EQ(patched(image_.Node(1) + 32, 0), "Corrupt model bank: octree node 0 is the child of 1 nodes");
}

// Nodes 1 and 2 each have exactly one parent, the other, so the parent count alone passes them;
// they fail because no walk down from the root reaches them. The root's first neighbour is node 1
// and the error still comes, so neighbour links do not count toward hanging from the root.
TEST(SpatialTreeRecord, ACycleOfChildrenAwayFromTheRootIsFatal) {
  // Root alone, nodes 1 and 2 each other's child: neither ever ends a walk.
  BYTE_WRITER w;
  w.Append(Bytes(kRecord + 368, 0));
  const uint32_t nodes = uint32_t(w.Size());
  const int32_t children[3][8] = {
      {-1, -1, -1, -1, -1, -1, -1, -1}, {2, -1, -1, -1, -1, -1, -1, -1}, {1, -1, -1, -1, -1, -1, -1, -1}};
  for (int i = 0; i < 3; ++i) {
    w.U32(0).U32(0);
    // k / 3 is integer division, so every node gets a minimum of (0, 0, 0) and a maximum of (1, 1,
    // 1).
    for (int k = 0; k < 6; ++k) w.F32(float(k / 3));
    for (int k = 0; k < 8; ++k) w.U32(uint32_t(children[i][k]));
    for (int k = 0; k < 6; ++k) w.U32(uint32_t(i == 0 && k == 0 ? 1 : -1));
  }
  Bytes bytes = w.Get();
  PatchU32(bytes, kRecord + 0xF0, 3);
  PatchU32(bytes, kRecord + 0xF8, nodes);
  const BANK_BLOCK block(bytes.data(), bytes.size());
  EXPECT_FATAL(SPATIALTREE tree(block, kRecord), "Corrupt model bank: 2 octree nodes do not hang from the root");
}

TEST(SpatialTreeRecord, TrianglesAddedByCodeKeepTheirMaterialsAndRefuseBadIndices) {
  const VECTOR3 positions[4] = {VECTOR3(0, 0, 0), VECTOR3(1, 0, 0), VECTOR3(0, 1, 0), VECTOR3(0, 0, 1)};
  const uint16_t indices[6] = {0, 1, 2, 1, 2, 3};
  const uint16_t materials[2] = {40, 41};
  SPATIALTREE tree;
  tree.AddTriangles(positions, 4, indices, 2, materials);
  // The second call appends, and its indices are offset by the 4 vertices already held. So polygon
  // 3's first vertex, index 1 of the second batch, becomes 5.
  tree.AddTriangles(positions, 4, indices, 2, materials);
  ASSERT_EQ(tree.polygons.Count(), 4);
  EXPECT_EQ(tree.vertices.Count(), 8);
  EXPECT_EQ(tree.polygons[3].vertices[0], 5);
  EXPECT_EQ(tree.polygons[3].material, 41);
  const uint16_t bad[3] = {0, 1, 4};
  EXPECT_FATAL(tree.AddTriangles(positions, 4, bad, 1, materials), "SPATIALTREE::AddTriangles - index 4 of 4 vertices");
  // 65528 new vertices plus the 8 already held make 65536, one more than the limit, so the call is
  // fatal. The last check shows that it adds none.
  std::vector<VECTOR3> many(65535 - 7);
  EXPECT_FATAL(tree.AddTriangles(many.data(), int32_t(many.size()), indices, 0, materials),
               "SPATIALTREE::AddTriangles - more than 65535 vertices or polygons");
  EXPECT_EQ(tree.vertices.Count(), 8);
}

}  // namespace
