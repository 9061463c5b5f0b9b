// Height-map terrain geometry: levels from distance, the stitched border of
// a leaf, a watertight surface across level boundaries, culling, and a batch
// that is drawn and refilled when it runs out of room.
#include "corvane/scene/heightmap_patches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace {

// A flat square map of side cells, one unit a cell, origin at 0.
HEIGHTMAP_PATCHES FlatMap(int side) {
  HEIGHTMAP_PATCHES map;
  map.width = map.depth = side;
  map.minimum = VECTOR4(0, 0, 0, 1);
  map.maximum = VECTOR4(float(side), 1, float(side), 1);
  map.samples.assign(size_t(side + 1) * size_t(side + 1) * 4, 0.0f);
  for (size_t i = 0; i < map.samples.size(); i += 4) {
    map.samples[i] = 0.5f;
    map.samples[i + 2] = 1.0f;
  }
  return map;
}

// Maps the whole map into the clip volume 0 <= x, y, z <= w.
MATRIX ShowAll(int side) { return MATRIX().Scaling(1.0f / float(side), 1.0f, 1.0f / float(side)); }

// Every triangle of the batches, as three positions (x, z).
using CORNER = std::pair<float, float>;
struct TRIANGLES {
  std::vector<std::array<CORNER, 3>> list;
  void Add(const HEIGHTMAP_BATCH& batch) {
    for (size_t i = 0; i + 2 < batch.indices.size(); i += 3) {
      std::array<CORNER, 3> t;
      for (int k = 0; k < 3; ++k) {
        const HEIGHTMAP_VERTEX& v = batch.vertices.at(batch.indices[i + k]);
        t[k] = {v.x, v.z};
      }
      list.push_back(t);
    }
  }
};

TRIANGLES Draw(const HEIGHTMAP_PATCHES& map, const MATRIX& clip, const VECTOR4& camera, HEIGHTMAP_BATCH& batch) {
  TRIANGLES triangles;
  batch.draw = [&](const HEIGHTMAP_BATCH& b) { triangles.Add(b); };
  map.Render(clip, camera, batch);
  return triangles;
}

// Twice the signed area of a triangle in x, z.
float Area2(const std::array<CORNER, 3>& t) {
  return (t[1].first - t[0].first) * (t[2].second - t[0].second) -
         (t[2].first - t[0].first) * (t[1].second - t[0].second);
}

}  // namespace

TEST(HeightMapPatches, LevelFromDistance) {
  struct Case {
    float d;
    int minimum;
    int level;
  };
  for (const Case c : {Case{22500.0f, 0, 2}, Case{22500.5f, 0, 3}, Case{10000.0f, 0, 1}, Case{10000.5f, 0, 2},
                       Case{2500.0f, 0, 0}, Case{2500.5f, 0, 1}, Case{0.0f, 0, 0}, Case{0.0f, 2, 2},
                       Case{2500.0f, 2, 2}, Case{1e9f, 2, 3}}) {
    EXPECT_EQ(HEIGHTMAP_PATCHES::GetLod(c.d, c.minimum), c.level) << c.d << " " << c.minimum;
  }
}

TEST(HeightMapPatches, LeafWithOneCoarserSideIsSevenTriangles) {
  // A level-2 leaf of 8 cells: 3 x 3 vertices; its X0 side is at level 3.
  const int32_t edges[4] = {3, 2, 2, 2};
  std::vector<uint16_t> indices;
  HEIGHTMAP_PATCHES::BuildPatchIndices(edges, 2, 2, 2, 0, indices);
  ASSERT_EQ(indices.size(), 21u);
  // Every triangle touches the centre vertex (4), none uses the X0 side's
  // middle vertex (3), and the seven cover the leaf exactly once.
  float area = 0;
  for (size_t i = 0; i < indices.size(); i += 3) {
    const uint16_t* t = &indices[i];
    EXPECT_TRUE(t[0] == 4 || t[1] == 4 || t[2] == 4) << i;
    EXPECT_FALSE(t[0] == 3 || t[1] == 3 || t[2] == 3) << i;
    std::array<CORNER, 3> p;
    for (int k = 0; k < 3; ++k) p[k] = {float(t[k] % 3), float(t[k] / 3)};
    area += std::abs(Area2(p)) / 2;
  }
  EXPECT_FLOAT_EQ(area, 4.0f);
}

// With the camera over one corner of a 128-cell map, leaves near it are at
// level 2 and far ones at level 3. The surface must be closed: every edge
// inside the map is shared by exactly two triangles and the triangles cover
// the map once.
TEST(HeightMapPatches, SurfaceAcrossLevelBoundariesHasNoCracks) {
  const int side = 128;
  const HEIGHTMAP_PATCHES map = FlatMap(side);
  HEIGHTMAP_BATCH batch;
  const TRIANGLES triangles = Draw(map, ShowAll(side), VECTOR4(10, 0, 10, 1), batch);
  std::map<std::pair<CORNER, CORNER>, int> edges;
  double area = 0;
  bool both_levels[2] = {false, false};
  for (const auto& t : triangles.list) {
    area += std::abs(Area2(t)) / 2;
    EXPECT_LT(Area2(t), 0.0f) << "one winding";
    for (int k = 0; k < 3; ++k) {
      CORNER a = t[k], b = t[(k + 1) % 3];
      if (b < a) std::swap(a, b);
      ++edges[{a, b}];
      const float length = std::max(std::abs(a.first - b.first), std::abs(a.second - b.second));
      if (length == 4.0f) both_levels[0] = true;
      if (length == 8.0f) both_levels[1] = true;
    }
  }
  EXPECT_TRUE(both_levels[0] && both_levels[1]);
  EXPECT_DOUBLE_EQ(area, double(side) * side);
  for (const auto& [edge, uses] : edges) {
    const auto on_border = [&](const CORNER& p, const CORNER& q) {
      return (p.first == q.first && (p.first == 0 || p.first == side)) ||
             (p.second == q.second && (p.second == 0 || p.second == side));
    };
    EXPECT_EQ(uses, on_border(edge.first, edge.second) ? 1 : 2)
        << edge.first.first << "," << edge.first.second << " - " << edge.second.first << "," << edge.second.second;
  }
}

// The first texture pair steps by 1 / ((width + 1) >> level) along a row and
// by -1 / ((depth + 1) >> level) from row to row, from the leaf's corner; the
// second pair is the first times the repeats.
TEST(HeightMapPatches, TextureCoordinatesStepByTheSamplesOfTheLevel) {
  const int side = 16;
  for (const int level : {0, 1, 2}) {
    HEIGHTMAP_PATCHES map = FlatMap(side);
    map.minimum_level = level;
    map.repeat_u = 3.0f;
    map.repeat_v = 5.0f;
    HEIGHTMAP_BATCH batch;
    std::vector<HEIGHTMAP_VERTEX> vertices;
    batch.draw = [&](const HEIGHTMAP_BATCH& b) { vertices.insert(vertices.end(), b.vertices.begin(), b.vertices.end()); };
    map.Render(ShowAll(side), VECTOR4(8, 0, 8, 1), batch);
    const int n = 8 >> level;  // segments of a leaf's side at this level
    const size_t leaf_vertices = size_t((n + 1) * (n + 1));
    ASSERT_EQ(vertices.size(), 4 * leaf_vertices) << "level " << level;
    const float step = float(1 << level);
    const float du = 1.0f / float((side + 1) >> level);
    const float dv = -1.0f / float((side + 1) >> level);
    for (size_t i = 0; i < vertices.size(); ++i) {
      const HEIGHTMAP_VERTEX& v = vertices[i];
      const int row = int(i % leaf_vertices) / (n + 1);
      const int column = int(i % leaf_vertices) % (n + 1);
      const float corner_x = v.x - float(column) * step;
      const float corner_z = v.z - float(row) * step;
      const float u0 = corner_x / float(side) + float(column) * du;
      const float v0 = 1.0f - corner_z / float(side) + float(row) * dv;
      EXPECT_NEAR(v.u0, u0, 1e-5f) << "level " << level << " vertex " << i;
      EXPECT_NEAR(v.v0, v0, 1e-5f) << "level " << level << " vertex " << i;
      EXPECT_NEAR(v.u1, u0 * 3.0f, 1e-4f) << "level " << level << " vertex " << i;
      EXPECT_NEAR(v.v1, v0 * 5.0f, 1e-4f) << "level " << level << " vertex " << i;
    }
  }
}

TEST(HeightMapPatches, PatchesOutsideTheViewWriteNothing) {
  const int side = 64;
  const HEIGHTMAP_PATCHES map = FlatMap(side);
  HEIGHTMAP_BATCH batch;
  // Every point of the map lands beyond x = w.
  MATRIX beyond = ShowAll(side);
  beyond.SetTranslation(VECTOR3(2, 0, 0));
  EXPECT_TRUE(Draw(map, beyond, VECTOR4(0, 0, 0, 1), batch).list.empty());
  // Half of the map in view: only the leaves of that half.
  const MATRIX half = MATRIX().Scaling(2.0f / float(side), 1.0f, 1.0f / float(side));
  const TRIANGLES some = Draw(map, half, VECTOR4(1000, 0, 1000, 1), batch);
  ASSERT_FALSE(some.list.empty());
  // Leaves are 8 cells wide; the one whose edge touches x = w is kept.
  for (const auto& t : some.list) {
    for (const CORNER& p : t) EXPECT_LE(p.first, float(side) / 2 + 8);
  }
}

TEST(HeightMapPatches, FullBatchIsDrawnAndRefilled) {
  const int side = 128;
  const HEIGHTMAP_PATCHES map = FlatMap(side);
  HEIGHTMAP_BATCH roomy;
  const size_t all = Draw(map, ShowAll(side), VECTOR4(10, 0, 10, 1), roomy).list.size();
  EXPECT_EQ(roomy.flushes, 0);
  // Room for a few leaves at a time.
  HEIGHTMAP_BATCH small(40, 120);
  const TRIANGLES triangles = Draw(map, ShowAll(side), VECTOR4(10, 0, 10, 1), small);
  EXPECT_GT(small.flushes, 10);
  EXPECT_EQ(triangles.list.size(), all);
}
