#pragma once
// The geometry side of height-map terrain: a regular grid of height samples
// cut into square patches by recursive halving. Each patch in view is written
// at a level of detail chosen from the camera's distance to the midpoints of
// its four sides, and a side shared with a coarser neighbour is stitched so
// that no cracks open. The patches go into a batch of vertices and 16-bit
// indices of fixed room; when the next patch would not fit, the batch is
// drawn, emptied and filling goes on.
#include <cstdint>
#include <functional>
#include <vector>

#include "corvane/foundation/matrix.h"
#include "corvane/foundation/vector.h"

// Position (cell units across, height up), normal, two texture pairs.
struct HEIGHTMAP_VERTEX {
  float x, y, z;
  float nx, ny, nz;
  float u0, v0;
  float u1, v1;
};
static_assert(sizeof(HEIGHTMAP_VERTEX) == 40, "40-byte terrain vertices");

class HEIGHTMAP_BATCH {
 public:
  static constexpr uint32_t kDefaultVertices = 32768;
  static constexpr uint32_t kDefaultIndices = 49152;

  HEIGHTMAP_BATCH(uint32_t vertex_room = kDefaultVertices, uint32_t index_room = kDefaultIndices)
      : vertex_room_(vertex_room), index_room_(index_room) {}

  std::vector<HEIGHTMAP_VERTEX> vertices;
  std::vector<uint16_t> indices;
  // Draws what the batch holds; called when it is full and at the end.
  std::function<void(const HEIGHTMAP_BATCH&)> draw;
  int32_t flushes = 0;  // times the batch was drawn because it was full

  // Makes room for a patch of this size: when it would not fit, the batch
  // is drawn and emptied. False when the patch is larger than the whole
  // batch (it is then skipped).
  bool MakeRoom(uint32_t vertex_count, uint32_t index_count);
  void Flush();
  void Reset() {
    vertices.clear();
    indices.clear();
  }
  uint32_t VertexRoom() const { return vertex_room_; }

 private:
  uint32_t vertex_room_;
  uint32_t index_room_;
};

class HEIGHTMAP_PATCHES {
 public:
  VECTOR4 cell_size{1, 1, 1, 1};  // x and z used
  VECTOR4 minimum{0, 0, 0, 1};    // x, z origin; y lowest height
  VECTOR4 maximum{1, 1, 1, 1};    // x, z extent of the first texture pair; y highest height
  int32_t width = 0;              // cells along x
  int32_t depth = 0;              // cells along z
  float repeat_u = 1.0f;
  float repeat_v = 1.0f;
  std::vector<float> samples;  // (width + 1) x (depth + 1) of height, nx, ny, nz
  int32_t minimum_level = 2;

  // The level of detail for a squared distance: 3 beyond 22500, 2 beyond
  // 10000, 1 beyond 2500, else 0; never below the minimum.
  static int32_t GetLod(float squared_distance, int32_t minimum_level);

  // The border triangles of a leaf of level `level` with nx x nz quads
  // whose four sides have the given levels (X0, Z1, X1, Z0), as indices
  // from `base`.
  static void BuildPatchIndices(const int32_t edge_levels[4], int32_t level, int32_t nx, int32_t nz, uint32_t base,
                                std::vector<uint16_t>& out);

  // Writes every patch of the rectangle (in cells) that the clip matrix
  // shows; camera is the camera position in the map's own space.
  void RenderPatch(float x0, float x1, float z0, float z1, const MATRIX& clip, const VECTOR4& camera,
                   HEIGHTMAP_BATCH& batch) const;
  // The whole map, then the batch's last draw.
  void Render(const MATRIX& clip, const VECTOR4& camera, HEIGHTMAP_BATCH& batch) const;

 private:
  void WriteLeaf(float x0, float x1, float z0, float z1, const VECTOR4& camera, HEIGHTMAP_BATCH& batch) const;
  const float* Sample(int32_t column, int32_t row) const {
    return &samples[(size_t(row) * size_t(width + 1) + size_t(column)) * 4];
  }
};
