#pragma once
// The flexible vertex formats: where each part of a vertex lies, and how many
// vertices a draw's primitives take.
#include "platform/d3d8/d3d8.h"

namespace platform::d3d8 {

// Byte offsets of the parts of a flexible-vertex-format vertex; -1 if absent.
struct VertexLayout {
  int position = 0;
  int position_floats = 3;  // 3, 4 (rhw) or 3 + blend weights
  int blend_weights = 0;
  int normal = -1;
  int point_size = -1;
  int diffuse = -1;
  int specular = -1;
  int tex_coords[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int tex_coord_sizes[8] = {};
  int texture_sets = 0;
  UINT size = 0;
  bool pretransformed = false;
};
// False for formats without a position or with more than 8 texture sets.
bool DescribeVertexFormat(DWORD fvf, VertexLayout* layout);
UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT primitive_count);

}  // namespace platform::d3d8
