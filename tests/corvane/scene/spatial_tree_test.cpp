/*
 * Checks the octree built over triangles: how the root cube is sized, when a node splits, which
 * leaves keep a polygon, and what Query and FindLeaf return. MESH gathers triangles with their
 * materials and hands them to AddTriangles, after which each test calls Build. QueryAll runs Query
 * into a shared buffer, and BruteForce walks the built nodes directly, so random queries can be
 * checked against it. The last tests feed the tree from entities through AddEntity, with
 * SQUARE_MESH supplying its triangles through GetTriangles.
 */
#include "corvane/scene/spatial_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "corvane/scene/entity.h"
#include "tests/support/fatal.h"
#include "tests/support/maths_expect.h"

namespace {

// Every triangle gets three fresh vertices, so positions and indices grow by three and materials
// by one per triangle, matching the counts AddTriangles is given.
struct MESH {
  std::vector<VECTOR3> positions;
  std::vector<uint16_t> indices;
  std::vector<uint16_t> materials;

  void Triangle(const VECTOR3& a, const VECTOR3& b, const VECTOR3& c, uint16_t material = 0) {
    for (const VECTOR3& v : {a, b, c}) {
      indices.push_back(static_cast<uint16_t>(positions.size()));
      positions.push_back(v);
    }
    materials.push_back(material);
  }
  // A small triangle near a point.
  void Near(const VECTOR3& p, float size = 0.01f) { Triangle(p, p + VECTOR3(size, 0, 0), p + VECTOR3(0, size, size)); }
  void AddTo(SPATIALTREE& tree) const {
    tree.AddTriangles(positions.data(), int32_t(positions.size()), indices.data(), int32_t(materials.size()),
                      materials.data());
  }
};

std::vector<uint16_t> QueryAll(SPATIALTREE& tree, const VECTOR3& lo, const VECTOR3& hi) {
  // Static storage keeps the 65536 entries off the stack. Each call overwrites the buffer, and the
  // returned vector copies the first count entries.
  static uint16_t out[65536];
  int count = -1;
  // Query returns true only when all matches fit in the room given, so a false here fails the
  // test.
  EXPECT_TRUE(tree.Query(lo, hi, &count, out, 65536));
  return std::vector<uint16_t>(out, out + count);
}

// The comparisons are strict, so a box that only touches a node's face does not overlap it, the
// same rule Query shows in ABoxTouchingANodeOnlyOnItsFaceDoesNotCollectIt.
bool Overlaps(const VECTOR3& lo, const VECTOR3& hi, const SPATIALTREE_NODE& node) {
  return lo.x < node.maximum.x && hi.x > node.minimum.x && lo.y < node.maximum.y && hi.y > node.minimum.y &&
         lo.z < node.maximum.z && hi.z > node.minimum.z;
}

// Every polygon of every leaf that the box, clamped to the root, overlaps
// along with all the leaf's ancestors. (A child's box reaches 0.0001 past its
// octant, so a box can graze a leaf without overlapping its parent.)
void CollectOverlapping(const SPATIALTREE_NODE& node, const VECTOR3& lo, const VECTOR3& hi, std::set<uint16_t>& found) {
  if (!Overlaps(lo, hi, node)) return;
  for (int32_t k = 0; k < node.polygons.Count(); ++k) found.insert(node.polygons[k]);
  for (const SPATIALTREE_NODE* child : node.children)
    if (child) CollectOverlapping(*child, lo, hi, found);
}

std::set<uint16_t> BruteForce(const SPATIALTREE& tree, VECTOR3 lo, VECTOR3 hi) {
  const SPATIALTREE_NODE& root = *tree.nodes[0];
  // A box wholly outside the root comes out of the clamp inverted (for example lo.x 3 against hi.x
  // 2), so it overlaps nothing.
  lo = VECTOR3(std::max(lo.x, root.minimum.x), std::max(lo.y, root.minimum.y), std::max(lo.z, root.minimum.z));
  hi = VECTOR3(std::min(hi.x, root.maximum.x), std::min(hi.y, root.maximum.y), std::min(hi.z, root.maximum.z));
  std::set<uint16_t> found;
  CollectOverlapping(root, lo, hi, found);
  return found;
}

// Counts the nodes whose own polygon list names the polygon.
int LeavesHolding(const SPATIALTREE& tree, uint16_t polygon) {
  int leaves = 0;
  for (int32_t i = 0; i < tree.nodes.Count(); ++i) {
    const SPATIALTREE_NODE& node = *tree.nodes[i];
    for (int32_t k = 0; k < node.polygons.Count(); ++k) leaves += node.polygons[k] == polygon;
  }
  return leaves;
}

TEST(SpatialTree, AnEmptyTreeHasOneRootOfSizeZeroAndFindsNothing) {
  SPATIALTREE tree;
  tree.Build();
  ASSERT_EQ(tree.nodes.Count(), 1);
  EXPECT_TRUE(Vector3Near(tree.nodes[0]->minimum, VECTOR3(0, 0, 0), 0));
  EXPECT_TRUE(Vector3Near(tree.nodes[0]->maximum, VECTOR3(0, 0, 0), 0));
  EXPECT_TRUE(QueryAll(tree, VECTOR3(-1, -1, -1), VECTOR3(1, 1, 1)).empty());
  // The zero-size root contains its single point, since faces belong to the box, so FindLeaf
  // returns the root.
  EXPECT_EQ(tree.FindLeaf(VECTOR3(0, 0, 0)), tree.nodes[0]);
}

TEST(SpatialTree, TheRootIsTheCubeAroundTheVertices) {
  MESH mesh;
  mesh.Triangle(VECTOR3(0, 0, 0), VECTOR3(4, 1, 0), VECTOR3(2, 0, 2));
  SPATIALTREE tree;
  mesh.AddTo(tree);
  tree.Build();
  // The vertices span 4 in x, 1 in y and 2 in z. The root is a cube of side 4 around their centre
  // (2, 0.5, 1), so y runs from -1.5 to 2.5 and z from -1 to 3.
  EXPECT_TRUE(Vector3Near(tree.nodes[0]->minimum, VECTOR3(0, -1.5f, -1), 0));
  EXPECT_TRUE(Vector3Near(tree.nodes[0]->maximum, VECTOR3(4, 2.5f, 3), 0));
}

TEST(SpatialTree, NinePolygonsSplitTheRootAndEightDoNot) {
  for (int count : {8, 9}) {
    MESH mesh;
    for (int i = 0; i < count; ++i) mesh.Near(VECTOR3(float(i % 3), float(i / 3), float(i % 2)), 0.1f);
    SPATIALTREE tree;
    mesh.AddTo(tree);
    tree.Build();
    // Eight polygons stay in the root; the ninth makes it split, after which the root keeps none
    // of its own.
    if (count == 8) {
      EXPECT_EQ(tree.nodes.Count(), 1);
      EXPECT_EQ(tree.nodes[0]->polygons.Count(), 8);
    } else {
      EXPECT_GT(tree.nodes.Count(), 1);
      EXPECT_EQ(tree.nodes[0]->polygons.Count(), 0);
      EXPECT_TRUE(tree.nodes[0]->HasChildren());
    }
  }
}

// Eight polygons in each corner of a 2-unit cube and one across its middle.
MESH CornersAndStraddler() {
  MESH mesh;
  for (int octant = 0; octant < 8; ++octant)
    for (int k = 0; k < 2; ++k)
      mesh.Near(VECTOR3(octant & 1 ? 1.8f : 0.1f, octant & 2 ? 1.8f : 0.1f, octant & 4 ? 1.8f : 0.1f) +
                VECTOR3(0, 0.05f * k, 0));
  // Polygon 16 runs from x 0.5 to 1.5 across the root's middle, and its material 7 is checked at
  // the end of the straddle test.
  mesh.Triangle(VECTOR3(0.5f, 0.2f, 0.2f), VECTOR3(1.5f, 0.2f, 0.2f), VECTOR3(1.0f, 0.3f, 0.3f), 7);
  return mesh;
}

TEST(SpatialTree, APolygonAcrossAnOctantBorderIsHeldTwiceAndReturnedOnce) {
  const MESH mesh = CornersAndStraddler();
  SPATIALTREE tree;
  mesh.AddTo(tree);
  tree.Build();
  const uint16_t straddler = 16;
  // The straddler sits in both the lower-x and upper-x leaves, yet the full query must return it
  // only once among its 17 results.
  EXPECT_EQ(LeavesHolding(tree, straddler), 2);
  const std::vector<uint16_t> found = QueryAll(tree, VECTOR3(0, 0, 0), VECTOR3(2, 2, 2));
  EXPECT_EQ(found.size(), 17u);
  EXPECT_EQ(std::count(found.begin(), found.end(), straddler), 1);
  EXPECT_EQ(std::set<uint16_t>(found.begin(), found.end()).size(), found.size());
  EXPECT_EQ(tree.polygons[straddler].material, 7);
}

TEST(SpatialTree, StampsAreNeverClearedSoTheNextQueryFindsTheSamePolygons) {
  const MESH mesh = CornersAndStraddler();
  SPATIALTREE tree;
  mesh.AddTo(tree);
  tree.Build();
  const std::vector<uint16_t> first = QueryAll(tree, VECTOR3(0, 0, 0), VECTOR3(1.2f, 1.2f, 1.2f));
  EXPECT_FALSE(first.empty());
  // The same box queried twice must give the same list in the same order. So whatever marks a
  // polygon as already returned within one query must not hide it from the next.
  EXPECT_EQ(QueryAll(tree, VECTOR3(0, 0, 0), VECTOR3(1.2f, 1.2f, 1.2f)), first);
}

TEST(SpatialTree, ABoxTouchingANodeOnlyOnItsFaceDoesNotCollectIt) {
  const MESH mesh = CornersAndStraddler();
  SPATIALTREE tree;
  mesh.AddTo(tree);
  tree.Build();
  // The upper-x children begin just below the middle (their boxes are enlarged).
  const SPATIALTREE_NODE* upper = tree.nodes[0]->children[1];
  ASSERT_NE(upper, nullptr);
  // Ending exactly at the upper child's minimum x only touches it. So the result is the lower
  // leaf's polygons 0 and 1, plus the straddler 16 that this leaf also holds.
  const std::vector<uint16_t> touching = QueryAll(tree, VECTOR3(0, 0, 0), VECTOR3(upper->minimum.x, 0.5f, 0.5f));
  EXPECT_EQ(std::set<uint16_t>(touching.begin(), touching.end()), std::set<uint16_t>({0, 1, 16}));
  const std::vector<uint16_t> crossing =
      QueryAll(tree, VECTOR3(0, 0, 0), VECTOR3(upper->minimum.x + 0.001f, 0.5f, 0.5f));
  // A thousandth further overlaps the upper-x child, which adds polygons 2 and 3 although they lie
  // near x 1.8, far outside the box. Queries return whole leaves, not triangles tested against the
  // box.
  EXPECT_EQ(std::set<uint16_t>(crossing.begin(), crossing.end()), std::set<uint16_t>({0, 1, 2, 3, 16}));
}

TEST(SpatialTree, ABoxOutsideTheRootFindsNothing) {
  const MESH mesh = CornersAndStraddler();
  SPATIALTREE tree;
  mesh.AddTo(tree);
  tree.Build();
  EXPECT_TRUE(QueryAll(tree, VECTOR3(3, 3, 3), VECTOR3(4, 4, 4)).empty());
  EXPECT_TRUE(QueryAll(tree, VECTOR3(-4, -4, -4), VECTOR3(-3, -3, -3)).empty());
  EXPECT_TRUE(QueryAll(tree, VECTOR3(0.5f, 0.5f, -4), VECTOR3(1, 1, -3)).empty());
}

TEST(SpatialTree, FindLeafDescendsToTheDeepestNodeHoldingThePoint) {
  const MESH mesh = CornersAndStraddler();
  SPATIALTREE tree;
  mesh.AddTo(tree);
  tree.Build();
  const SPATIALTREE_NODE& root = *tree.nodes[0];
  // A point a hundredth past a face of the root lies in no node, so FindLeaf gives null.
  EXPECT_EQ(tree.FindLeaf(root.maximum + VECTOR3(0.01f, 0, 0)), nullptr);
  EXPECT_EQ(tree.FindLeaf(root.minimum - VECTOR3(0, 0.01f, 0)), nullptr);
  const SPATIALTREE_NODE* corner = tree.FindLeaf(root.maximum);  // the faces belong to the box
  ASSERT_NE(corner, nullptr);
  EXPECT_GT(corner->polygons.Count(), 0);
  EXPECT_GE(corner->minimum.x, 0.9f);
  // Child boxes reach 0.0001 past their octant, so the corner leaf's maximum x is exactly the
  // root's plus 0.0001.
  EXPECT_EQ(corner->maximum.x, root.maximum.x + 0.0001f);
}

TEST(SpatialTree, FindLeafStopsAboveAnOctantWithoutPolygons) {
  MESH mesh;
  // Nine triangles near the origin force a split, and the tenth at (2, 2, 2) stretches the root
  // that far, which leaves octants such as the low-x, high-y, low-z one empty.
  for (int i = 0; i < 9; ++i) mesh.Near(VECTOR3(0.01f * i, 0, 0));
  mesh.Near(VECTOR3(2, 2, 2));
  SPATIALTREE tree;
  mesh.AddTo(tree);
  tree.Build();
  const SPATIALTREE_NODE* root = tree.nodes[0];
  ASSERT_NE(root->children[0], nullptr);
  ASSERT_EQ(root->children[2], nullptr);
  // (0.2, 1.8, 0.2) falls in octant 2, which has no child, so the descent stops at the root.
  EXPECT_EQ(tree.FindLeaf(VECTOR3(0.2f, 1.8f, 0.2f)), root);
  EXPECT_EQ(tree.FindLeaf(VECTOR3(2, 2, 2)), root->children[7]);
}

TEST(SpatialTree, AFullOutputStopsTheQueryAndSaysSo) {
  const MESH mesh = CornersAndStraddler();
  SPATIALTREE tree;
  mesh.AddTo(tree);
  tree.Build();
  const std::vector<uint16_t> all = QueryAll(tree, VECTOR3(0, 0, 0), VECTOR3(2, 2, 2));
  ASSERT_EQ(all.size(), 17u);
  // One spare slot filled with 0xFFFF shows whether Query writes past the limit it was given.
  std::vector<uint16_t> out(17 + 1, 0xFFFF);
  int count = -1;
  // With room for 5 the query stops, returns false and count 5. Those 5 are the first 5 of the
  // full query, in the same order.
  EXPECT_FALSE(tree.Query(VECTOR3(0, 0, 0), VECTOR3(2, 2, 2), &count, out.data(), 5));
  EXPECT_EQ(count, 5);
  EXPECT_TRUE(std::equal(all.begin(), all.begin() + 5, out.begin()));
  EXPECT_EQ(out[5], 0xFFFF);
  // Room for exactly 17 is enough: the query returns true and slot 17 stays untouched.
  EXPECT_TRUE(tree.Query(VECTOR3(0, 0, 0), VECTOR3(2, 2, 2), &count, out.data(), 17));
  EXPECT_EQ(count, 17);
  EXPECT_EQ(out[17], 0xFFFF);
}

TEST(SpatialTree, AQueryReachesLeavesPastEmptyOctants) {
  // Two occupied octants meet only along an edge: no face neighbour links
  // them, so the flood from the first cannot reach the second.
  MESH mesh;
  // Five triangles at low x and high y (octant 2), then five at high x and low y (octant 1),
  // diagonal to each other.
  for (int i = 0; i < 5; ++i) mesh.Near(VECTOR3(0.05f * i, 1.9f, 0.1f));
  for (int i = 0; i < 5; ++i) mesh.Near(VECTOR3(1.7f + 0.05f * i, 0.1f, 0.1f));
  SPATIALTREE tree;
  mesh.AddTo(tree);
  tree.Build();
  const SPATIALTREE_NODE& root = *tree.nodes[0];
  ASSERT_NE(root.children[2], nullptr);
  ASSERT_NE(root.children[1], nullptr);
  EXPECT_EQ(root.children[2]->neighbours[SIDE_POSITIVE_X], nullptr);
  EXPECT_EQ(root.children[2]->neighbours[SIDE_NEGATIVE_Y], nullptr);
  const std::vector<uint16_t> found = QueryAll(tree, root.minimum, root.maximum);
  // The flood's own leaf first, then what the descent from the root adds.
  EXPECT_EQ(found, std::vector<uint16_t>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(SpatialTree, QueriesMatchABruteForceSearchOnRandomMeshes) {
  // A fixed seed makes every run build the same meshes and queries, so the mesh and query numbers
  // in a failure message can be reproduced.
  std::mt19937 random(12);
  for (int mesh_index = 0; mesh_index < 8; ++mesh_index) {
    MESH mesh;
    // Each mesh has from 20 to 819 triangles, whose other two corners lie within 10 × spread of
    // the first on each axis.
    const int triangles = 20 + int(random() % 800);
    const float spread = Uniform(random, 0.02f, 0.5f);
    for (int i = 0; i < triangles; ++i) {
      const VECTOR3 a = UniformVector(random, -10, 10);
      mesh.Triangle(a, a + UniformVector(random, -spread, spread) * 10,
                    a + UniformVector(random, -spread, spread) * 10);
    }
    SPATIALTREE tree;
    mesh.AddTo(tree);
    tree.Build();
    for (int q = 0; q < 600; ++q) {
      const VECTOR3 a = UniformVector(random, -12, 12);
      // Box sizes vary with q % 2 and q % 3, so both thin and wide spans in x and y are tried.
      const VECTOR3 size = VECTOR3(Uniform(random, 0, q % 2 ? 3.0f : 15.0f), Uniform(random, 0, q % 3 ? 0.5f : 15.0f),
                                   Uniform(random, 0, 6.0f));
      const VECTOR3 lo = a, hi = a + size;
      const std::vector<uint16_t> found = QueryAll(tree, lo, hi);
      const std::set<uint16_t> unique(found.begin(), found.end());
      // No polygon may come back twice, and the set must equal the brute-force walk over
      // overlapping nodes.
      ASSERT_EQ(unique.size(), found.size()) << "mesh " << mesh_index << " query " << q;
      ASSERT_EQ(unique, BruteForce(tree, lo, hi)) << "mesh " << mesh_index << " query " << q;
    }
  }
}

TEST(SpatialTree, KeptNodesFollowTheirDescendantsWithTheRootFirst) {
  const MESH mesh = CornersAndStraddler();
  SPATIALTREE tree;
  mesh.AddTo(tree);
  tree.Build();
  for (int32_t i = 0; i < tree.nodes.Count(); ++i)
    for (const SPATIALTREE_NODE* child : tree.nodes[i]->children) {
      if (!child) continue;
      int32_t child_index = -1;
      for (int32_t k = 0; k < tree.nodes.Count(); ++k)
        if (tree.nodes[k] == child) child_index = k;
      // No node lists the root as a child. Below the root, a child's index is smaller than its
      // parent's.
      EXPECT_GT(child_index, 0);
      if (i > 0) {
        EXPECT_LT(child_index, i);
      }
    }
}

}  // namespace

namespace {

// A stand-in for a mesh entity: a unit square of two triangles at height y.
class SQUARE_MESH : public ENTITY {
 public:
  // extra_indices appends that many zero indices after the six real ones, so the index count no
  // longer matches the two materials.
  explicit SQUARE_MESH(float y, size_t extra_indices = 0) : y_(y), extra_indices_(extra_indices) {}
  void Render(INSTANCE*, int*) override {}
  // Gives a 4-vertex square as two triangles sharing the corner 0 to corner 2 diagonal, with
  // materials 12 and 13.
  void GetTriangles(ENTITY_TRIANGLES& out) const override {
    for (const VECTOR3& v : {VECTOR3(0, y_, 0), VECTOR3(1, y_, 0), VECTOR3(1, y_, 1), VECTOR3(0, y_, 1)})
      out.positions.Add(v);
    for (uint16_t index : {0, 1, 2, 0, 2, 3}) out.indices.Add(index);
    for (size_t i = 0; i < extra_indices_; ++i) out.indices.Add(0);
    out.materials.Add(12);
    out.materials.Add(13);
  }

 private:
  float y_;
  size_t extra_indices_;
};

TEST(SpatialTreeEntity, AnEntityWithTrianglesGivesThemWithTheirMaterials) {
  const SQUARE_MESH low(0.0f), high(2.0f);
  SPATIALTREE tree;
  tree.AddEntity(&low);
  tree.AddEntity(&high);
  tree.Build();
  ASSERT_EQ(tree.polygons.Count(), 4);
  EXPECT_EQ(tree.vertices.Count(), 8);
  EXPECT_EQ(tree.polygons[3].material, 13);
  // The second square's vertices follow the first square's four, so its second triangle's third
  // index, 3, becomes 7. Vertex 7 is that square's (0, 2, 1) corner.
  EXPECT_EQ(tree.polygons[3].vertices[2], 4 + 3);
  EXPECT_TRUE(Vector3Near(tree.vertices[7], VECTOR3(0, 2, 1), 0));
  // Four polygons stay in the root: a query gives the whole leaf.
  const std::vector<uint16_t> found = QueryAll(tree, VECTOR3(0.2f, 1.5f, 0.2f), VECTOR3(0.8f, 2.5f, 0.8f));
  EXPECT_EQ(std::set<uint16_t>(found.begin(), found.end()), std::set<uint16_t>({0, 1, 2, 3}));
}

TEST(SpatialTreeEntity, OtherEntitiesAddNothing) {
  // An entity that does not override GetTriangles adds no polygons, nor does a null entity, so
  // Build leaves only the root.
  struct PLAIN : ENTITY {
    void Render(INSTANCE*, int*) override {}
  } plain;
  SPATIALTREE tree;
  tree.AddEntity(&plain);
  tree.AddEntity(nullptr);
  tree.Build();
  EXPECT_EQ(tree.polygons.Count(), 0);
  EXPECT_EQ(tree.nodes.Count(), 1);
}

TEST(SpatialTreeEntity, ATriangleListWithStrayIndicesIsFatal) {
  const SQUARE_MESH odd(0.0f, 2);
  SPATIALTREE tree;
  // Two extra indices give 8 where two triangles need 6, so AddEntity ends in a fatal error that
  // names both numbers.
  EXPECT_FATAL(tree.AddEntity(&odd), "SPATIALTREE::AddEntity - 8 indices for 2 triangles");
}

}  // namespace
