/*
 * Works out where each part of a flexible-vertex-format vertex lies, placing position, normal,
 * point size, diffuse, specular and texture sets in that order, each at the sum of the sizes
 * before it. VerticesForPrimitives gives the vertex count a draw's primitive count needs.
 */
#include "platform/d3d8/vertex_formats.h"

namespace platform::d3d8 {

// The layout is reset first, so every absent part reads -1.
bool DescribeVertexFormat(DWORD fvf, VertexLayout* layout) {
  *layout = VertexLayout{};
  UINT offset = 0;
  DWORD position = fvf & D3DFVF_POSITION_MASK;
  switch (position) {
    case D3DFVF_XYZ:
      layout->position_floats = 3;
      break;
    case D3DFVF_XYZRHW:
      layout->position_floats = 4;
      layout->pretransformed = true;
      break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
      // With Direct3D's values (XYZRHW 0x004, XYZB1 0x006, stepping by 2) this gives 1..5 weights,
      // each one more float after x, y, z.
      layout->blend_weights = int((position - D3DFVF_XYZRHW) / 2);
      layout->position_floats = 3 + layout->blend_weights;
      break;
    default:
      return false;
  }
  // Every position component is a 4-byte float: XYZRHW takes 16 bytes.
  offset += 4 * layout->position_floats;
  if (fvf & D3DFVF_NORMAL) {
    layout->normal = int(offset);
    offset += 12;
  }
  if (fvf & D3DFVF_PSIZE) {
    layout->point_size = int(offset);
    offset += 4;
  }
  if (fvf & D3DFVF_DIFFUSE) {
    layout->diffuse = int(offset);
    offset += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    layout->specular = int(offset);
    offset += 4;
  }
  int sets = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  if (sets > 8) return false;
  layout->texture_sets = sets;
  for (int i = 0; i < sets; ++i) {
    static const int kSizes[4] = {2, 3, 4, 1};
    layout->tex_coords[i] = int(offset);
    // Two bits per set from bit 16 choose 2, 3, 4 or 1 floats.
    layout->tex_coord_sizes[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
    offset += 4 * layout->tex_coord_sizes[i];
  }
  // For example XYZ, diffuse and one 2-float set make 12 + 4 + 8 = 24 bytes.
  layout->size = offset;
  return true;
}

UINT VerticesForPrimitives(D3DPRIMITIVETYPE type, UINT count) {
  switch (type) {
    case D3DPT_POINTLIST:
      return count;
    case D3DPT_LINELIST:
      return count * 2;
    case D3DPT_LINESTRIP:
      return count + 1;
    case D3DPT_TRIANGLELIST:
      return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      // Strips and fans share vertices: n triangles need n + 2.
      return count + 2;
    default:
      return 0;
  }
}

}  // namespace platform::d3d8
