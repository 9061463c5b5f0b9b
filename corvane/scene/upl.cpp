/*
 * A vertex list that the caller fills lives on the first video card. The constructor derives the
 * vertex size and FVF from format bits, adds a vertex buffer to the card's table and a material to
 * the global table, and keeps their indices. Callers lock vertices (and indices, for the indexed
 * kind), write from the returned pointer and record the end with SetVertexEnd or SetIndexEnd. Draw
 * then unlocks and issues one draw call: a triangle list, an indexed triangle list, or a point
 * list for sprites. Release removes the buffer and material entries by index.
 */
#include "corvane/scene/upl.h"

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/current_view.h"
#include "corvane/render/d3d_failure.h"
#include "corvane/render/vertex_buffer.h"
#include "corvane/render/vertex_shader.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/material.h"

namespace {

int32_t FirstCardIndex() {
  for (int i = 0; i < MAX_VIDEO_CARDS; ++i)
    if (VideoCards[i]) return i;
  return -1;
}

}  // namespace

// Sizes in bytes are added to stride: diffuse and point size 4, normal and position 12, one
// texture set 8, two sets 16. TEX1 takes precedence over TEX2, so POSITION, NORMAL and TEX1
// together add 12 + 12 + 8 = 32.
UPL::UPL(uint32_t format, int32_t maximum_vertices) : max_vertices(maximum_vertices), format_bits(format) {
  if (format & UPL_DIFFUSE) {
    stride += 4;
    vertex_format |= D3DFVF_DIFFUSE;
  }
  if (format & UPL_POINT_SIZE) {
    stride += 4;
    vertex_format |= D3DFVF_PSIZE;
  }
  if (format & UPL_NORMAL) {
    stride += 12;
    vertex_format |= D3DFVF_NORMAL;
  }
  if (format & UPL_POSITION) {
    stride += 12;
    vertex_format |= D3DFVF_XYZ;
  }
  if (format & UPL_TEX1) {
    stride += 8;
    vertex_format |= D3DFVF_TEX1;
  } else if (format & UPL_TEX2) {
    stride += 16;
    vertex_format |= D3DFVF_TEX2;
  }
  VIDEO_CARD* card = FirstVideoCard();
  if (card) {
    // The slot index returned by Add is kept, and the alpha buffer index names the same slot.
    vertex_buffer = card->vertex_buffers.Add(1);
    card->vertex_buffers[vertex_buffer] = TRACKED_NEW("UPL::UPL") VERTEX_BUFFER();
    alpha_vertex_buffer = vertex_buffer;
  }
  material = Materials.Add(1);
  Materials[material] = TRACKED_NEW("UPL::UPL") MATERIAL();
}

UPL::~UPL() { UPL::Release(); }

void UPL::CreateBuffer(int32_t maximum_indices) {
  VERTEX_BUFFER* buffer = Buffer();
  // The buffer is created on the first card; the non-indexed and sprite kinds pass 0 indices.
  if (buffer) buffer->Create(FirstCardIndex(), max_vertices, maximum_indices, vertex_format, stride, false);
}

VERTEX_BUFFER* UPL::Buffer() const {
  VIDEO_CARD* card = FirstVideoCard();
  // The index is checked on every lookup, so a missing card or an out-of-range slot gives null.
  if (!card || vertex_buffer < 0 || vertex_buffer >= card->vertex_buffers.Count()) return nullptr;
  return card->vertex_buffers[vertex_buffer];
}

MATERIAL* UPL::OwnMaterial() const { return MaterialAt(material); }

void UPL::Release() {
  ENTITY::Release();
  if (MaterialAt(material)) Materials.RemoveAt(uint32_t(material));
  material = -1;
  VIDEO_CARD* card = FirstVideoCard();
  if (card && vertex_buffer >= 0 && vertex_buffer < card->vertex_buffers.Count())
    card->vertex_buffers.RemoveAt(uint32_t(vertex_buffer));
  // Setting -1 makes a later call, such as the destructor's after an explicit Release, skip the
  // buffer removal.
  vertex_buffer = -1;
  alpha_vertex_buffer = -1;
  locked_vertices = nullptr;
}

void UPL::Render(INSTANCE*, int*) {}

void UPL::SetTransform() {
  VIDEO_CARD* card = CurrentViewCard("UPL::SetTransform");
  D3D_CHECK(card->device->SetTransform(D3DTS_WORLDMATRIX(0), reinterpret_cast<const D3DMATRIX*>(&world)));
}

uint8_t* UPL::LockVertices() {
  VERTEX_BUFFER* buffer = Buffer();
  if (!buffer) return nullptr;
  // The buffer is locked only if it is not already locked, so repeated calls keep the same base
  // pointer.
  if (!buffer->vertices_locked) buffer->Lock(&locked_vertices, nullptr);
  // Writing resumes after the vertices already counted: with a stride of 32 and 10 vertices, that
  // is 320 bytes past the base.
  return locked_vertices + size_t(stride) * size_t(vertex_count);
}

void UPL::SetVertexEnd(const uint8_t* position) {
  // The end must lie between the base and just past max_vertices, on a whole-vertex boundary. With
  // a stride of 32, base + 96 gives 3 vertices, while base + 100 is fatal.
  if (!locked_vertices || position < locked_vertices ||
      position > locked_vertices + size_t(stride) * size_t(max_vertices) ||
      (position - locked_vertices) % stride != 0)
    Error("UPL::SetVertexEnd - the end lies outside the list's %d vertices", max_vertices);
  vertex_count = int32_t((position - locked_vertices) / stride);
}

bool UPL::Contains(const void* pointer) const {
  const uint8_t* p = static_cast<const uint8_t*>(pointer);
  // False whenever nothing is locked.
  return locked_vertices && p >= locked_vertices && p < locked_vertices + size_t(stride) * size_t(max_vertices);
}

void UPL::SetHasAlpha(bool has_alpha) {
  if (VERTEX_BUFFER* buffer = Buffer()) buffer->has_alpha = has_alpha ? 1 : 0;
}

void UPL::PrepareDraw() {
  VIDEO_CARD* card = CurrentViewCard("UPL::Draw");
  card->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  SetTransform();
  if (shader >= 0 && shader < card->shaders.Count() && card->shaders[shader]) card->shaders[shader]->Set(vertex_format);
}

// ---- UPL_NON_INDEXED ----

UPL_NON_INDEXED::UPL_NON_INDEXED(uint32_t format, int32_t maximum_vertices) : UPL(format, maximum_vertices) {
  CreateBuffer(0);
}

int32_t UPL_NON_INDEXED::GetIndexCount() const { Error("Indices not handling by UPL_NON_INDEXED"); }

void UPL_NON_INDEXED::Render(INSTANCE*, int*) {
  if (vertex_count == 0) return;
  // The non-indexed list applies its material with the alpha buffer index; the indexed list passes
  // -1.
  if (MATERIAL* m = OwnMaterial()) m->Apply(alpha_vertex_buffer);
  Draw();
}

void UPL_NON_INDEXED::Draw() {
  VERTEX_BUFFER* buffer = Buffer();
  if (!buffer) return;
  if (buffer->vertices_locked) buffer->Unlock();
  // Clearing the pointer makes the next LockVertices lock again.
  locked_vertices = nullptr;
  if (vertex_count == 0) return;
  PrepareDraw();
  buffer->Select(0);
  // Every three vertices make one triangle, and leftover vertices are not drawn; 10 vertices draw
  // 3 triangles.
  D3D_CHECK(CurrentViewCard("UPL::Draw")->device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(vertex_count / 3)));
}

// ---- UPL_INDEXED ----

UPL_INDEXED::UPL_INDEXED(uint32_t format, int32_t maximum_vertices, int32_t maximum_indices)
    : UPL(format, maximum_vertices), max_indices(maximum_indices) {
  CreateBuffer(maximum_indices);
}

void UPL_INDEXED::Render(INSTANCE*, int*) {
  if (vertex_count == 0 || index_count == 0) return;
  SetTransform();
  if (MATERIAL* m = OwnMaterial()) m->Apply(-1);
  Draw();
}

uint16_t* UPL_INDEXED::LockIndices() {
  VERTEX_BUFFER* buffer = Buffer();
  if (!buffer) return nullptr;
  if (!buffer->indices_locked) {
    uint8_t* vertices = nullptr;
    // Vertices are locked with the indices only if they are not already locked; otherwise null is
    // passed so the earlier vertex pointer stays.
    buffer->Lock(buffer->vertices_locked ? nullptr : &vertices, &locked_indices);
    if (vertices) locked_vertices = vertices;
    locked_indices = buffer->locked_indices;
  }
  // Writing resumes after the indices already counted.
  return locked_indices + index_count;
}

void UPL_INDEXED::SetIndexEnd(const uint16_t* position) {
  // The end may equal the base plus max_indices, but not go beyond it.
  if (!locked_indices || position < locked_indices || position > locked_indices + max_indices)
    Error("UPL_INDEXED::SetIndexEnd - the end lies outside the list's %d indices", max_indices);
  index_count = int32_t(position - locked_indices);
}

void UPL_INDEXED::Draw() {
  VERTEX_BUFFER* buffer = Buffer();
  if (!buffer) return;
  if (buffer->vertices_locked || buffer->indices_locked) buffer->Unlock();
  locked_vertices = nullptr;
  locked_indices = nullptr;
  if (vertex_count == 0 || index_count == 0) return;
  PrepareDraw();
  buffer->Select(0);
  D3D_CHECK(CurrentViewCard("UPL::Draw")
                ->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(vertex_count), 0, UINT(index_count / 3)));
}

// ---- UPL_SPRITES ----

UPL_SPRITES::UPL_SPRITES(uint32_t format, int32_t maximum_vertices) : UPL(format, maximum_vertices) {
  CreateBuffer(0);
}

int32_t UPL_SPRITES::GetIndexCount() const { Error("Indices not handling by UPL_SPRITES"); }

void UPL_SPRITES::Render(INSTANCE*, int*) {
  if (vertex_count == 0) return;
  SetTransform();
  if (MATERIAL* m = OwnMaterial()) m->Apply(alpha_vertex_buffer);
  Draw();
}

void UPL_SPRITES::Draw() {
  VERTEX_BUFFER* buffer = Buffer();
  if (!buffer) return;
  if (buffer->vertices_locked) buffer->Unlock();
  locked_vertices = nullptr;
  if (vertex_count == 0) return;
  VIDEO_CARD* card = CurrentViewCard("UPL::Draw");
  card->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  // Software vertex processing is turned on when the card lacks hardware transform and lighting.
  card->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, card->caps.hardware_tnl ? FALSE : TRUE);
  SetTransform();
  if (shader >= 0 && shader < card->shaders.Count() && card->shaders[shader]) card->shaders[shader]->Set(vertex_format);
  buffer->Select(0);
  // Stream 1 is unbound before the point draw, which draws one sprite per vertex.
  D3D_CHECK(card->device->SetStreamSource(1, nullptr, 0));
  D3D_CHECK(card->device->DrawPrimitive(D3DPT_POINTLIST, 0, UINT(vertex_count)));
}
