#pragma once
// One Direct3D vertex buffer and, optionally, one 16-bit index buffer of one
// video card, with the place of each vertex component so that code on the
// main thread can read and patch vertices while the buffer is locked. Each
// card keeps its buffers in its own handle table, in the same slot on every
// card.
#include <cstdint>

#include "corvane/foundation/vector.h"
#include "platform/d3d8/d3d8.h"

// Components whose place a vertex buffer knows, in 4-byte words from the
// start of a vertex; -1 when the format lacks the component.
enum VERTEX_COMPONENT {
  VERTEX_POSITION,
  VERTEX_NORMAL,
  VERTEX_POINT_SIZE,
  VERTEX_DIFFUSE,
  VERTEX_SPECULAR,
  VERTEX_TEXCOORD,
  VERTEX_COMPONENTS
};

// The component offsets of a vertex format. Positions of the kinds XYZ and
// XYZB1 to XYZB3 are supported; any other kind is fatal.
void VertexFormatOffsets(uint32_t vertex_format, int32_t offsets[VERTEX_COMPONENTS]);

class VERTEX_BUFFER {
 public:
  int32_t vertex_count = 0;
  int32_t index_count = 0;
  uint32_t vertex_format = 0;
  int32_t stride = 0;
  IDirect3DVertexBuffer8* vertex_buffer = nullptr;  // null when there are no vertices
  IDirect3DIndexBuffer8* index_buffer = nullptr;    // null when there are no indices
  uint8_t vertices_locked = 0;
  uint8_t indices_locked = 0;
  uint8_t* locked_vertices = nullptr;
  uint16_t* locked_indices = nullptr;
  uint8_t has_alpha = 0;  // some vertex's diffuse alpha is below 255
  int32_t offsets[VERTEX_COMPONENTS];

  VERTEX_BUFFER();
  ~VERTEX_BUFFER();
  VERTEX_BUFFER(const VERTEX_BUFFER&) = delete;
  VERTEX_BUFFER& operator=(const VERTEX_BUFFER&) = delete;

  // Makes the buffers on the card of the global video-card table; managed
  // pool, or system memory. A count of 0 makes no buffer.
  void Create(int32_t card_index, int32_t vertices, int32_t indices, uint32_t format, int32_t vertex_stride,
              bool managed);
  // Copies the vertices and indices in (each part only when its buffer
  // exists) and derives the component offsets and the alpha flag.
  void Fill(const void* vertices, const uint16_t* indices);
  // Locks the whole of each buffer asked for; a pointer for a buffer that
  // does not exist is set to null. With D3DLOCK_READONLY the caller only
  // reads: the device need not send the buffer to the card again.
  void Lock(uint8_t** vertices, uint16_t** indices, uint32_t flags = 0);
  void Unlock();

  // On the locked vertices; the lock is not checked.
  VECTOR4 GetPosition(int32_t i) const;
  VECTOR4 GetNormal(int32_t i) const;
  VECTOR2 GetTexCoord(int32_t i) const;
  void SetPosition(int32_t i, const VECTOR3& position);
  void SetNormal(int32_t i, const VECTOR3& normal);

  // Binds the buffers to a stream of the current view's card.
  void Select(int32_t stream);
  void Release();

 private:
  float* Component(int32_t i, VERTEX_COMPONENT component) const;
};
