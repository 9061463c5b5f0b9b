#pragma once
// User polygon lists: entities whose geometry code writes every frame (the
// height-map terrain, particle systems, instance shadows). A list owns a
// vertex buffer on the first video card, a material of its own in the
// material table, a world matrix and a vertex format. Per frame: Reset, lock,
// write, set the end(s), Render (the draw unlocks).
#include <cstdint>

#include "corvane/foundation/matrix.h"
#include "corvane/scene/entity.h"

// Format bits of a polygon list (the stride is the sum of what they add).
constexpr uint32_t UPL_DIFFUSE = 0x01;
constexpr uint32_t UPL_NORMAL = 0x02;
constexpr uint32_t UPL_POSITION = 0x04;
constexpr uint32_t UPL_TEX1 = 0x08;
constexpr uint32_t UPL_TEX2 = 0x10;  // only without UPL_TEX1
constexpr uint32_t UPL_POINT_SIZE = 0x20;

class UPL : public ENTITY {
 public:
  int32_t max_vertices = 0;
  int32_t vertex_buffer = -1;        // slot in the first card's table
  int32_t alpha_vertex_buffer = -1;  // the same slot, for the material
  uint8_t* locked_vertices = nullptr;
  int32_t vertex_count = 0;
  int32_t stride = 0;
  uint32_t format_bits = 0;
  uint32_t vertex_format = 0;  // Direct3D FVF
  int32_t shader = 0;
  MATRIX world;
  int32_t material = -1;  // slot in the material table

  ~UPL() override;

  void Render(INSTANCE* instance, int* node_index) override;
  void Release() override;

  virtual void Reset() = 0;
  int32_t GetVertexCount() const { return vertex_count; }
  virtual int32_t GetIndexCount() const = 0;
  virtual void SetTransform();
  virtual void Draw() = 0;

  // The write position after the current vertices.
  uint8_t* LockVertices();
  // Fatal when the position lies outside the locked vertices.
  void SetVertexEnd(const uint8_t* position);
  // Vertices that can still be written after the current ones.
  int32_t VerticesLeft() const { return max_vertices - vertex_count; }
  bool Contains(const void* pointer) const;
  void SetHasAlpha(bool has_alpha);
  class MATERIAL* OwnMaterial() const;

 protected:
  explicit UPL(uint32_t format, int32_t maximum_vertices);
  void CreateBuffer(int32_t maximum_indices);
  class VERTEX_BUFFER* Buffer() const;
  void PrepareDraw();
};

class UPL_NON_INDEXED : public UPL {
 public:
  UPL_NON_INDEXED(uint32_t format, int32_t maximum_vertices);
  void Render(INSTANCE* instance, int* node_index) override;
  void Reset() override { vertex_count = 0; }
  int32_t GetIndexCount() const override;
  void Draw() override;
};

class UPL_INDEXED : public UPL {
 public:
  int32_t max_indices = 0;
  int32_t index_count = 0;
  uint16_t* locked_indices = nullptr;

  UPL_INDEXED(uint32_t format, int32_t maximum_vertices, int32_t maximum_indices);
  void Render(INSTANCE* instance, int* node_index) override;
  void Reset() override {
    vertex_count = 0;
    index_count = 0;
  }
  int32_t GetIndexCount() const override { return index_count; }
  void Draw() override;
  uint16_t* LockIndices();
  // Fatal when the position lies outside the locked indices.
  void SetIndexEnd(const uint16_t* position);
  int32_t IndicesLeft() const { return max_indices - index_count; }
};

class UPL_SPRITES : public UPL {
 public:
  UPL_SPRITES(uint32_t format, int32_t maximum_vertices);
  void Render(INSTANCE* instance, int* node_index) override;
  void Reset() override { vertex_count = 0; }
  int32_t GetIndexCount() const override;
  void Draw() override;
};
