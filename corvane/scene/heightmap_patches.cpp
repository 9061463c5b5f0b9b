/*
 * Fills a batch with terrain triangles. Render empties the batch, RenderPatch recursively halves
 * the map and drops patches out of view, and WriteLeaf writes each remaining leaf at a level
 * chosen from camera distance. A leaf whose sides differ in level keeps a plain grid inside and
 * has BuildPatchIndices stitch its outer ring of quads.
 */
#include "corvane/scene/heightmap_patches.h"

#include <algorithm>

namespace {

// Leaves are patches under this many cells a side.
constexpr float kLeafSide = 16.0f;

float SquaredDistance(const VECTOR4& camera, float x, float y, float z) {
  const float dx = camera.x - x;
  const float dy = camera.y - y;
  const float dz = camera.z - z;
  return dx * dx + dy * dy + dz * dz;
}

void Triangle(std::vector<uint16_t>& out, uint32_t a, uint32_t b, uint32_t c) {
  out.push_back(uint16_t(a));
  out.push_back(uint16_t(b));
  out.push_back(uint16_t(c));
}

}  // namespace

bool HEIGHTMAP_BATCH::MakeRoom(uint32_t vertex_count, uint32_t index_count) {
  // A leaf larger than the whole room could never fit, so it is refused instead of causing a
  // flush.
  if (vertex_count > vertex_room_ || index_count > index_room_) return false;
  if (vertices.size() + vertex_count > vertex_room_ || indices.size() + index_count > index_room_) {
    ++flushes;
    Flush();
  }
  return true;
}

void HEIGHTMAP_BATCH::Flush() {
  if (!indices.empty() && draw) draw(*this);
  Reset();
}

int32_t HEIGHTMAP_PATCHES::GetLod(float squared_distance, int32_t minimum_level) {
  int32_t level = 0;
  // The thresholds are the squares of 150, 100 and 50: at a distance of 120 (14400) the level is
  // 2.
  if (squared_distance > 22500.0f) {
    level = 3;
  } else if (squared_distance > 10000.0f) {
    level = 2;
  } else if (squared_distance > 2500.0f) {
    level = 1;
  }
  return std::max(level, minimum_level);
}

void HEIGHTMAP_PATCHES::BuildPatchIndices(const int32_t edge_levels[4], int32_t level, int32_t nx, int32_t nz,
                                          uint32_t base, std::vector<uint16_t>& out) {
  const int32_t row = nx + 1;
  struct Edge {
    int32_t start, along, inward, length;
  };
  // Each side is walked from a corner around the ring: start vertex, step along the side, step
  // toward the inside, and length in quads.
  const Edge edges[4] = {
      {0, row, 1, nz},                     // X0
      {nz * row, 1, -row, nx},             // Z1
      {nz * row + nx, -row, -1, nz},       // X1
      {nx, -1, row, nx},                   // Z0
  };
  for (int k = 0; k < 4; ++k) {
    const Edge& e = edges[k];
    // d counts how many levels coarser the side is than the leaf; each coarse segment spans r =
    // 2^d fine steps, and there are m of them. For a 2 x 2 leaf with a coarser X0 side: d = 1, r =
    // 2, m = 1, and the single triangle is (0, 6, 4), joining both ends of the side to the centre.
    const int32_t d = std::max(edge_levels[k] - level, 0);
    const int32_t r = 1 << d;
    const int32_t m = e.length >> d;
    int64_t i = int64_t(base) + e.start;
    for (int32_t s = 0; s < m; ++s) {
      const int64_t along = e.along, inward = e.inward;
      if (r == 1) {
        // At a matching level each ring quad is two triangles. The first quad omits the triangle
        // touching the previous side's corner, and the last keeps only one, so the two sides
        // meeting at a corner split its quad between them.
        if (s == m - 1) {
          Triangle(out, uint32_t(i), uint32_t(i + along), uint32_t(i + inward));
        } else {
          if (s > 0) Triangle(out, uint32_t(i), uint32_t(i + inward + along), uint32_t(i + inward));
          Triangle(out, uint32_t(i), uint32_t(i + along), uint32_t(i + inward + along));
        }
      } else {
        if (s > 0) Triangle(out, uint32_t(i), uint32_t(i + inward + along), uint32_t(i + inward));
        if (s < m - 1) {
          Triangle(out, uint32_t(i + inward + along), uint32_t(i + 2 * along), uint32_t(i + 2 * along + inward));
        }
        Triangle(out, uint32_t(i), uint32_t(i + 2 * along), uint32_t(i + inward + along));
      }
      i += int64_t(r) * e.along;
    }
  }
}

void HEIGHTMAP_PATCHES::Render(const MATRIX& clip, const VECTOR4& camera, HEIGHTMAP_BATCH& batch) const {
  batch.Reset();
  RenderPatch(0.0f, float(width), 0.0f, float(depth), clip, camera, batch);
  batch.Flush();
}

void HEIGHTMAP_PATCHES::RenderPatch(float x0, float x1, float z0, float z1, const MATRIX& clip, const VECTOR4& camera,
                                    HEIGHTMAP_BATCH& batch) const {
  const float X0 = x0 * cell_size.x + minimum.x;
  const float X1 = x1 * cell_size.x + minimum.x;
  const float Z0 = z0 * cell_size.z + minimum.z;
  const float Z1 = z1 * cell_size.z + minimum.z;
  // All bits start set, so after ANDing the eight corners' codes any bit left set is shared by
  // every corner. The patch, with all it contains, is then skipped.
  uint32_t codes = ~0u;
  for (float y : {maximum.y, minimum.y}) {
    for (float x : {X0, X1}) {
      for (float z : {Z0, Z1}) {
        VECTOR4 corner(x, y, z, 1.0f);
        corner.Transform(clip);
        codes &= corner.ClipCode();
      }
    }
  }
  if (codes != 0) return;
  // Sides of 16 cells or more are halved, so a 64-cell map gives 8-cell leaves after three splits:
  // 2 quads a side at level 2, 1 at level 3.
  if (x1 - x0 >= kLeafSide || z1 - z0 >= kLeafSide) {
    const float xm = (x0 + x1) * 0.5f;
    const float zm = (z0 + z1) * 0.5f;
    RenderPatch(x0, xm, z0, zm, clip, camera, batch);
    RenderPatch(x0, xm, zm, z1, clip, camera, batch);
    RenderPatch(xm, x1, z0, zm, clip, camera, batch);
    RenderPatch(xm, x1, zm, z1, clip, camera, batch);
    return;
  }
  WriteLeaf(x0, x1, z0, z1, camera, batch);
}

void HEIGHTMAP_PATCHES::WriteLeaf(float x0, float x1, float z0, float z1, const VECTOR4& camera,
                                  HEIGHTMAP_BATCH& batch) const {
  const float X0 = x0 * cell_size.x + minimum.x;
  const float X1 = x1 * cell_size.x + minimum.x;
  const float Z0 = z0 * cell_size.z + minimum.z;
  const float Z1 = z1 * cell_size.z + minimum.z;
  const float low = minimum.y;
  const float XM = (X0 + X1) * 0.5f;
  const float ZM = (Z0 + Z1) * 0.5f;
  // Each side's level comes from its midpoint at the lowest height. A same-sized neighbour uses
  // the same point for that side, so both pick the same level.
  int32_t edges[4] = {
      GetLod(SquaredDistance(camera, X0, low, ZM), minimum_level),
      GetLod(SquaredDistance(camera, XM, low, Z1), minimum_level),
      GetLod(SquaredDistance(camera, X1, low, ZM), minimum_level),
      GetLod(SquaredDistance(camera, XM, low, Z0), minimum_level),
  };
  // The leaf takes its finest side's level, so every other side is as coarse or coarser and d is
  // never negative.
  const int32_t level = *std::min_element(edges, edges + 4);
  const int32_t step = 1 << level;
  const int32_t ix0 = int32_t(x0);
  const int32_t iz0 = int32_t(z0);
  const int32_t nx = int32_t(x1 - x0) >> level;
  const int32_t nz = int32_t(z1 - z0) >> level;
  if (nx < 1 || nz < 1) return;
  const bool even = edges[0] == edges[1] && edges[1] == edges[2] && edges[2] == edges[3];
  // A coarser side needs at least two segments to stitch; a leaf too small
  // for that is drawn plain.
  if (!even && (nx < 2 || nz < 2)) {
    for (int32_t& e : edges) e = level;
  }
  const bool stitched = !(edges[0] == edges[1] && edges[1] == edges[2] && edges[2] == edges[3]);

  const uint32_t vertex_count = uint32_t((nx + 1) * (nz + 1));
  // Quads of two triangles over the whole leaf bound what any stitching writes.
  const uint32_t index_bound = uint32_t(nx * nz * 6);
  if (!batch.MakeRoom(vertex_count, index_bound)) return;

  // Indices count from the batch's first free vertex, which MakeRoom may just have reset to 0 by
  // flushing.
  const uint32_t base = uint32_t(batch.vertices.size());
  const float extent_x = maximum.x - minimum.x;
  const float extent_z = maximum.z - minimum.z;
  // For a 64-cell map at level 2, (65 >> 2) = 16 gives steps of 1/16; v runs downward from its
  // start.
  const float du = 1.0f / float((width + 1) >> level);
  const float dv = -1.0f / float((depth + 1) >> level);
  float v = 1.0f - Z0 / extent_z;
  for (int32_t r = 0; r <= nz; ++r) {
    float u = X0 / extent_x;
    // Sample reads are clamped to the last grid line, while the vertex position keeps the
    // unclamped value.
    const int32_t row = std::min(iz0 + r * step, depth);
    for (int32_t c = 0; c <= nx; ++c) {
      const int32_t column = std::min(ix0 + c * step, width);
      const float* s = Sample(column, row);
      HEIGHTMAP_VERTEX vertex;
      vertex.x = float(ix0 + c * step);
      vertex.y = s[0];
      vertex.z = float(iz0 + r * step);
      vertex.nx = s[1];
      vertex.ny = s[2];
      vertex.nz = s[3];
      vertex.u0 = u;
      vertex.v0 = v;
      vertex.u1 = u * repeat_u;
      vertex.v1 = v * repeat_v;
      batch.vertices.push_back(vertex);
      u += du;
    }
    v += dv;
  }

  const uint32_t row_length = uint32_t(nx + 1);
  auto quad = [&](int32_t r, int32_t c) {
    const uint32_t i = base + uint32_t(r) * row_length + uint32_t(c);
    Triangle(batch.indices, i, i + row_length, i + row_length + 1);
    Triangle(batch.indices, i, i + row_length + 1, i + 1);
  };
  if (!stitched) {
    for (int32_t r = 0; r < nz; ++r) {
      for (int32_t c = 0; c < nx; ++c) quad(r, c);
    }
  } else {
    // Only the inner quads are plain here; the outer ring is left to BuildPatchIndices.
    for (int32_t r = 1; r <= nz - 2; ++r) {
      for (int32_t c = 1; c <= nx - 2; ++c) quad(r, c);
    }
    BuildPatchIndices(edges, level, nx, nz, base, batch.indices);
  }
}
