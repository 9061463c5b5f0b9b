/*
 * Creates a card's vertex buffer and optional 16-bit index buffer, fills them from caller memory,
 * and gives locked access to single vertices through per-format component offsets. Create sizes
 * the buffers and records count, format and stride. Fill copies the data and derives the offsets
 * and the alpha flag. Lock records the vertex pointer that the Get and Set accessors index, and
 * Unlock or Release clears it. Offsets stay -1 until the first Fill, so the accessors need Fill
 * before Lock.
 */
#include "corvane/render/vertex_buffer.h"

#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/little_endian.h"
#include "corvane/render/current_view.h"
#include "corvane/render/d3d_failure.h"
#include "corvane/render/video_card.h"

namespace {

// Position words are three floats, plus one blend weight for each step from XYZB1 to XYZB3.
int32_t PositionWords(uint32_t vertex_format) {
  switch (vertex_format & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: return 3;
    case D3DFVF_XYZB1: return 4;
    case D3DFVF_XYZB2: return 5;
    case D3DFVF_XYZB3: return 6;
    default: Error("VERTEX_BUFFER::Fill, Unsupported vertex position format 0x%x", vertex_format);
  }
}

}  // namespace

// Components are laid out in FVF order, and each one present takes the next words. Example: XYZ |
// NORMAL | DIFFUSE | TEX1 gives position 0, normal 3, point size -1, diffuse 6, specular -1 and
// texture coordinates 7.
void VertexFormatOffsets(uint32_t vertex_format, int32_t offsets[VERTEX_COMPONENTS]) {
  int32_t next = PositionWords(vertex_format);
  offsets[VERTEX_POSITION] = 0;
  auto place = [&](VERTEX_COMPONENT component, uint32_t bit, int32_t words) {
    offsets[component] = (vertex_format & bit) ? next : -1;
    if (vertex_format & bit) next += words;
  };
  place(VERTEX_NORMAL, D3DFVF_NORMAL, 3);
  place(VERTEX_POINT_SIZE, D3DFVF_PSIZE, 1);
  place(VERTEX_DIFFUSE, D3DFVF_DIFFUSE, 1);
  place(VERTEX_SPECULAR, D3DFVF_SPECULAR, 1);
  // Only the place of the first coordinate set is recorded.
  offsets[VERTEX_TEXCOORD] = (vertex_format & D3DFVF_TEXCOUNT_MASK) ? next : -1;
}

VERTEX_BUFFER::VERTEX_BUFFER() {
  // Every component reads as absent until Fill derives the real offsets.
  for (int32_t& offset : offsets) offset = -1;
}

VERTEX_BUFFER::~VERTEX_BUFFER() { Release(); }

void VERTEX_BUFFER::Create(int32_t card_index, int32_t vertices, int32_t indices, uint32_t format,
                           int32_t vertex_stride, bool managed) {
  if (card_index < 0 || card_index >= MAX_VIDEO_CARDS || !VideoCards[card_index] || !VideoCards[card_index]->device) {
    Error("VERTEX_BUFFER::Create, Invalid video card number");
  }
  // A buffer made again (a mesh refilled after a transform) lets its old
  // buffers go.
  Release();
  IDirect3DDevice8* device = VideoCards[card_index]->device;
  const D3DPOOL pool = managed ? D3DPOOL_MANAGED : D3DPOOL_SYSTEMMEM;
  if (vertices > 0) {
    D3D_CHECK(device->CreateVertexBuffer(UINT(vertices) * UINT(vertex_stride), 0, format, pool, &vertex_buffer));
  }
  if (indices > 0) {
    // Two bytes per 16-bit index.
    D3D_CHECK(device->CreateIndexBuffer(UINT(indices) * 2, 0, D3DFMT_INDEX16, pool, &index_buffer));
  }
  vertex_count = vertices;
  index_count = indices;
  vertex_format = format;
  stride = vertex_stride;
}

void VERTEX_BUFFER::Fill(const void* vertices, const uint16_t* indices) {
  VertexFormatOffsets(vertex_format, offsets);
  const uint32_t vertex_bytes = UINT(vertex_count) * UINT(stride);
  if (vertex_buffer && vertex_bytes > 0) {
    BYTE* data = nullptr;
    D3D_CHECK(vertex_buffer->Lock(0, vertex_bytes, &data, 0));
    std::memcpy(data, vertices, vertex_bytes);
    D3D_CHECK(vertex_buffer->Unlock());
  }
  if (index_buffer && index_count > 0) {
    BYTE* data = nullptr;
    D3D_CHECK(index_buffer->Lock(0, UINT(index_count) * 2, &data, 0));
    std::memcpy(data, indices, size_t(index_count) * 2);
    D3D_CHECK(index_buffer->Unlock());
  }
  // The flag is read from the caller's copy, not from the buffer. The diffuse word is ARGB, so its
  // top byte is alpha, and the first vertex below 255 ends the scan.
  has_alpha = 0;
  if (vertex_buffer && offsets[VERTEX_DIFFUSE] >= 0) {
    const auto* bytes = static_cast<const uint8_t*>(vertices);
    for (int32_t i = 0; i < vertex_count && !has_alpha; ++i) {
      const uint32_t diffuse = ReadU32(bytes + size_t(i) * stride + size_t(offsets[VERTEX_DIFFUSE]) * 4);
      if ((diffuse >> 24) < 0xFF) has_alpha = 1;
    }
  }
}

void VERTEX_BUFFER::Lock(uint8_t** vertices, uint16_t** indices, uint32_t flags) {
  if (vertices) {
    *vertices = nullptr;
    if (vertex_buffer) {
      BYTE* data = nullptr;
      D3D_CHECK(vertex_buffer->Lock(0, UINT(vertex_count) * UINT(stride), &data, flags));
      // Recorded so that Unlock and Release unlock only what was locked.
      vertices_locked = 1;
      locked_vertices = data;
      *vertices = data;
    }
  }
  if (indices) {
    *indices = nullptr;
    if (index_buffer) {
      BYTE* data = nullptr;
      D3D_CHECK(index_buffer->Lock(0, UINT(index_count) * 2, &data, flags));
      indices_locked = 1;
      locked_indices = reinterpret_cast<uint16_t*>(data);
      *indices = locked_indices;
    }
  }
}

void VERTEX_BUFFER::Unlock() {
  if (vertices_locked) D3D_CHECK(vertex_buffer->Unlock());
  if (indices_locked) D3D_CHECK(index_buffer->Unlock());
  vertices_locked = 0;
  indices_locked = 0;
  locked_vertices = nullptr;
  locked_indices = nullptr;
}

float* VERTEX_BUFFER::Component(int32_t i, VERTEX_COMPONENT component) const {
  // Offsets are counted in 4-byte words, so the stride is taken in whole words. Example: stride 32
  // bytes, vertex 2 and normal at word 3 give float 8 × 2 + 3 = 19.
  return reinterpret_cast<float*>(locked_vertices) + (stride / 4) * i + offsets[component];
}

VECTOR4 VERTEX_BUFFER::GetPosition(int32_t i) const {
  const float* p = Component(i, VERTEX_POSITION);
  // w is set to 1 for positions and normals alike.
  return VECTOR4(p[0], p[1], p[2], 1.0f);
}

VECTOR4 VERTEX_BUFFER::GetNormal(int32_t i) const {
  const float* n = Component(i, VERTEX_NORMAL);
  return VECTOR4(n[0], n[1], n[2], 1.0f);
}

VECTOR2 VERTEX_BUFFER::GetTexCoord(int32_t i) const {
  const float* t = Component(i, VERTEX_TEXCOORD);
  return VECTOR2(t[0], t[1]);
}

void VERTEX_BUFFER::SetPosition(int32_t i, const VECTOR3& position) {
  float* p = Component(i, VERTEX_POSITION);
  p[0] = position.x;
  p[1] = position.y;
  p[2] = position.z;
}

void VERTEX_BUFFER::SetNormal(int32_t i, const VECTOR3& normal) {
  float* n = Component(i, VERTEX_NORMAL);
  n[0] = normal.x;
  n[1] = normal.y;
  n[2] = normal.z;
}

void VERTEX_BUFFER::Select(int32_t stream) {
  IDirect3DDevice8* device = CurrentViewCard("VERTEX_BUFFER::Select")->device;
  D3D_CHECK(device->SetStreamSource(UINT(stream), vertex_buffer, UINT(stride)));
  // The index buffer is bound only with stream 0; other streams bind vertices alone.
  if (stream == 0 && index_buffer) D3D_CHECK(device->SetIndices(index_buffer, 0));
}

void VERTEX_BUFFER::Release() {
  // Runs from the destructor too, so a failing unlock is not reported here:
  // the buffer goes away either way.
  if (vertices_locked) vertex_buffer->Unlock();
  if (indices_locked) index_buffer->Unlock();
  vertices_locked = 0;
  indices_locked = 0;
  locked_vertices = nullptr;
  locked_indices = nullptr;
  if (vertex_buffer) vertex_buffer->Release();
  if (index_buffer) index_buffer->Release();
  vertex_buffer = nullptr;
  index_buffer = nullptr;
  // Format, stride and offsets are kept; only the counts, the buffers and the lock state are
  // cleared.
  vertex_count = 0;
  index_count = 0;
}
