#pragma once
// The mesh entity (type 0): a triangle mesh split into material groups, with
// its vertices and 16-bit indices in one vertex buffer per video card, all in
// the same slot. It draws rigidly with the node's matrix, or skinned: up to
// four bone matrices blended per vertex. The OpenGL device has no vertex
// blending, so skinned meshes are blended on the CPU into a plain-position
// copy of the vertices before they are drawn. A mesh of a streaming bank is
// created empty and loads its data on request.
#include <cstdint>

#include "corvane/scene/bank_block.h"
#include "corvane/scene/bank_slots.h"
#include "corvane/scene/entity.h"

class VERTEX_BUFFER;

// The mesh values of the entity record's type area.
namespace object_record {
constexpr uint32_t kVertexCount = 0x108;
constexpr uint32_t kIndexCount = 0x10C;
constexpr uint32_t kGroupCount = 0x110;
constexpr uint32_t kBehaviourMode = 0x114;   // u8
constexpr uint32_t kBehaviourFlags = 0x116;  // u16
constexpr uint32_t kGroupSize = 16;
constexpr uint32_t kVertexRecordSize = 12;
constexpr uint32_t kVertexRecordVertices = 4;
constexpr uint32_t kVertexRecordIndices = 8;
}  // namespace object_record

// Primitive kinds of a mesh group.
enum GROUP_PRIMITIVE : uint32_t {
  GROUP_TRIANGLE_LIST = 0,
  GROUP_TRIANGLE_STRIP = 1,
  GROUP_TRIANGLE_FAN = 2,
  GROUP_TRIANGLE_LIST_2 = 3,
  GROUP_LINE_LIST = 4,
};

struct OBJECT_GROUP {
  uint32_t primitive = 0;
  uint16_t value = 0;
  uint16_t index_count = 0;
  int32_t first_index = 0;
  int32_t material = 0;           // global material slot
  int32_t lowest_index = 0x7FFFFFFF;
  int32_t vertex_range = 0;
  uint8_t bones[8] = {};          // instance node indices
};

class OBJECT : public ENTITY {
 public:
  int32_t vertex_count = 0;
  int32_t index_count = 0;
  int32_t group_count = 0;
  OBJECT_GROUP* groups = nullptr;  // owned
  int32_t stride = 0;
  uint32_t vertex_format = 0;
  int32_t shader = 0;
  int32_t vertex_buffer = -1;
  uint32_t behaviour_mode = 0;
  uint32_t behaviour_flags = 0;
  int32_t weights = 0;  // blend weights per vertex: 0 rigid, 1 to 3

  // From a model bank's entity record and the mesh's 12-byte vertex record
  // (at vertex_record in vertex_block); index is the mesh's place in the
  // bank. A bank that does not stream gives its vertex block, whose offsets
  // are resolved against it; a streaming bank's records hold file
  // positions and the data is read by StreamIn. Counts, groups and index
  // ranges are checked: a corrupt mesh is the fatal error of a corrupt bank.
  OBJECT(const BANK_RECORD& record, const BANK_BLOCK& vertex_block, uint64_t vertex_record, const BANK_SLOTS& bank,
         int32_t index);
  ~OBJECT() override;

  // Stride and FVF from entity flags (the position format first that
  // matches in the order bit 1, 2, 3, 0).
  static void FormatFromFlags(uint32_t entity_flags, int32_t* out_stride, uint32_t* out_format, int32_t* out_weights);

  void Render(INSTANCE* instance, int* node_index) override;
  void Release() override;
  void RequestTextures() override;
  bool IsLoaded() override;
  void StreamIn(FILE_HANDLE* bank_file) override;
  void Unload() override;
  bool IsTranslucent() override;
  void Transform(const MATRIX* matrix) override;
  void GetTriangles(ENTITY_TRIANGLES& out) const override;

  // Fills the card's buffer of this mesh (the buffer the mesh made in its
  // slot, never looked up in the card's table, which the main thread may
  // grow while the streaming loader fills).
  void FillBuffers(int32_t card_index, const uint8_t* vertices, const uint16_t* indices);
  void DrawGroup(const OBJECT_GROUP& group);

  // Checks every group's indices and bone bytes against the mesh and the
  // drawing hierarchy's node count; fatal, naming `file`, when one is out of
  // range. Instances call it when they are built.
  void CheckBones(int32_t node_count, const char* file) const;

 private:
  void ReadGroups(const BANK_RECORD& record, const BANK_SLOTS& bank);
  // Checks every index against the vertex count, then sets each group's
  // lowest index and range: a fault changes nothing.
  void ComputeRanges(const uint16_t* indices);
  void RenderLoaded(INSTANCE* instance, int* node_index);
  bool TranslucentNow();
  VERTEX_BUFFER* FirstCardBuffer() const;
  void DrawSkinned(INSTANCE* instance);
  void BlendVertices(INSTANCE* instance, const OBJECT_GROUP& group);
  // The farthest any vertex lies from the mesh's origin, from its vertices.
  void MeasureReach(const uint8_t* vertices);
  // Whether the first card's buffer holds the mesh's vertices as stored.
  bool CardBufferHoldsVertices() const;
  // The mesh's vertices as stored, while it lives: its own copy, or the
  // first card's buffer locked for reading; null when neither exists.
  class VERTICES_READ {
   public:
    explicit VERTICES_READ(const OBJECT& mesh);
    ~VERTICES_READ();
    VERTICES_READ(const VERTICES_READ&) = delete;
    VERTICES_READ& operator=(const VERTICES_READ&) = delete;
    const uint8_t* vertices = nullptr;

   private:
    VERTEX_BUFFER* buffer_ = nullptr;
  };
  // Whether every vertex, placed by the node, lies nearer to the camera than
  // the view's fog starts: there the fog changes no pixel.
  bool InsideFogStart(const INSTANCE* instance, int node_index) const;

  // This mesh's buffer on each card (slot vertex_buffer of its table).
  VERTEX_BUFFER* buffers_[4] = {};
  // Skinned meshes keep their bind-pose vertices here and draw from a
  // buffer of plain positions (drawn_stride, drawn_format) refilled per draw;
  // a rigid mesh only where no card's buffer holds its vertices.
  // A mesh of a streaming bank keeps nothing but, when skinned, these
  // vertices while it is loaded.
  uint8_t* source_vertices_ = nullptr;  // owned
  uint16_t* source_indices_ = nullptr;  // owned copy of the indices
  int32_t drawn_stride_ = 0;
  uint32_t drawn_format_ = 0;
  // The farthest a vertex lies from the origin; negative while unknown (a
  // streamed or skinned mesh, whose vertices this mesh does not keep fixed).
  float reach_ = -1.0f;
};
