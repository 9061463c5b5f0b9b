/*
 * Builds meshes from model-bank records, uploads them to one vertex buffer per video card, and
 * draws them group by group. The constructor decodes the vertex format, reads the groups and
 * checks every index. A streamed mesh keeps only the three words of its vertex record until
 * StreamIn reads the data, and Unload drops that data again. Render takes the stream's resident
 * lock for streamed meshes, then RenderLoaded sets the transforms, shader and fog. For each group
 * it blends skinned vertices and then DrawGroup applies the material and issues the draw.
 * Transform bakes a matrix into the vertices and refills every card.
 */
#include "corvane/scene/object.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "corvane/foundation/error.h"
#include "corvane/foundation/file_handle.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/current_view.h"
#include "corvane/render/d3d_failure.h"
#include "corvane/render/render_switches.h"
#include "corvane/render/vertex_buffer.h"
#include "corvane/render/vertex_shader.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/material.h"
#include "corvane/scene/stream.h"
#include "corvane/scene/view.h"

namespace {

constexpr int32_t kMaxVertices = 65536;     // 16-bit indices reach no further
// This cap, with the 65536-vertex cap and the largest stride the flags allow, keeps every byte
// count below such as stride * vertex_count + 2 * index_count inside int32 range.
constexpr int32_t kMaxIndices = 1 << 24;

// memcpy reads a float at any byte offset, so vertex data need not be aligned.
float ReadFloat(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

void WriteFloat(uint8_t* p, float v) { std::memcpy(p, &v, 4); }

VECTOR3 ReadVector(const uint8_t* p) { return VECTOR3(ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8)); }

void WriteVector(uint8_t* p, const VECTOR3& v) {
  WriteFloat(p, v.x);
  WriteFloat(p + 4, v.y);
  WriteFloat(p + 8, v.z);
}

// p x M as a point, or as a direction without the translation.
VECTOR3 TimesPoint(const VECTOR3& p, const MATRIX& m) {
  // Row-vector convention: row 3 holds the translation, as in D3D matrices.
  return VECTOR3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                 p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                 p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}
VECTOR3 TimesDirection(const VECTOR3& p, const MATRIX& m) {
  return VECTOR3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0],
                 p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
                 p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]);
}

}  // namespace

// Each bit adds its bytes to a 12-byte position. Example: bits 2, 4 and 9 give 12+8 for two blend
// weights, +12 for the normal and +16 for two UV pairs, 48 bytes in all, with format
// XYZB2|NORMAL|TEX2 and 2 weights.
void OBJECT::FormatFromFlags(uint32_t f, int32_t* out_stride, uint32_t* out_format, int32_t* out_weights) {
  int32_t s = 12;
  uint32_t fvf = D3DFVF_XYZ;
  int32_t w = 0;
  // Only the lowest set weight bit counts; each weight is one 4-byte float after the position.
  if (f & (1u << 1)) {
    s = 16, fvf = D3DFVF_XYZB1, w = 1;
  } else if (f & (1u << 2)) {
    s = 20, fvf = D3DFVF_XYZB2, w = 2;
  } else if (f & (1u << 3)) {
    s = 24, fvf = D3DFVF_XYZB3, w = 3;
  }
  if (f & (1u << 4)) s += 12, fvf |= D3DFVF_NORMAL;
  if (f & (1u << 5)) s += 4, fvf |= D3DFVF_DIFFUSE;
  // Each texture-coordinate bit adds its pairs.
  if (f & (1u << 8)) s += 8, fvf |= D3DFVF_TEX1;
  if (f & (1u << 9)) s += 16, fvf |= D3DFVF_TEX2;
  if (f & (1u << 10)) s += 24, fvf |= D3DFVF_TEX3;
  *out_stride = s;
  *out_format = fvf;
  *out_weights = w;
}

// The vertex buffer slot is the bank's first slot plus index, and it is shared by every card.
// Non-streamed vertices are uploaded at once; streamed meshes leave their buffers empty for
// StreamIn.
OBJECT::OBJECT(const BANK_RECORD& record, const BANK_BLOCK& vertex_block, uint64_t vertex_record,
               const BANK_SLOTS& bank, int32_t index)
    : ENTITY(&record) {
  namespace orr = object_record;
  // Anything thrown part way, such as by a corrupt-record Error, first frees what was built so far
  // through Release.
  try {
    const uint8_t* bank_vertices = nullptr;
    type = ENTITY_TYPE_OBJECT;
    streamed = bank.streaming ? 1 : 0;
    FormatFromFlags(flags, &stride, &vertex_format, &weights);
    // The drawn vertex drops the blend weights. Example: stride 48 with 2 weights gives 40 bytes,
    // and the XYZBn position type becomes plain XYZ.
    drawn_stride_ = stride - 4 * weights;
    drawn_format_ = weights ? ((vertex_format & ~uint32_t(D3DFVF_POSITION_MASK)) | D3DFVF_XYZ) : vertex_format;
    vertex_count = record.S32(orr::kVertexCount);
    index_count = record.S32(orr::kIndexCount);
    // The counts are bounded before any size is computed from them.
    if (vertex_count < 0 || vertex_count > kMaxVertices || index_count < 0 || index_count > kMaxIndices)
      Error("Corrupt model bank: a mesh of %d vertices and %d indices", vertex_count, index_count);
    behaviour_mode = record.U8(orr::kBehaviourMode);
    behaviour_flags = record.U16(orr::kBehaviourFlags);
    // This runs after index_count is read, because ReadGroups checks the group runs against it.
    ReadGroups(record, bank);
    // Example: 1000 vertices of 32 bytes and 3000 indices count 32000 + 6000 = 38000 bytes.
    memory_size = stride * vertex_count + 2 * index_count;
    vertex_block.Require(vertex_record, orr::kVertexRecordSize, "mesh vertex record");
    if (streamed) {
      // StreamIn later reads word 1 as the vertices' file position and word 2 as the indices' file
      // position.
      stream_record = static_cast<uint32_t*>(Malloc(orr::kVertexRecordSize, __FILE__, "OBJECT::OBJECT", __LINE__));
      for (uint32_t i = 0; i < 3; ++i) stream_record[i] = vertex_block.U32(vertex_record + 4 * i);
    } else if (vertex_count > 0 && index_count > 0) {
      const uint32_t vertices_at = vertex_block.U32(vertex_record + orr::kVertexRecordVertices);
      const uint32_t indices_at = vertex_block.U32(vertex_record + orr::kVertexRecordIndices);
      // The sizes are widened to 64 bits so the products cannot wrap before the block checks them.
      const uint8_t* vertices = vertex_block.Bytes(vertices_at, uint64_t(stride) * vertex_count, "mesh vertices");
      const uint8_t* index_bytes = vertex_block.Bytes(indices_at, uint64_t(index_count) * 2, "mesh indices");
      source_indices_ = static_cast<uint16_t*>(Malloc(index_count * 2, __FILE__, "OBJECT::OBJECT", __LINE__));
      for (int32_t i = 0; i < index_count; ++i)
        source_indices_[i] = uint16_t(index_bytes[2 * i] | (index_bytes[2 * i + 1] << 8));
      bank_vertices = vertices;
      // Every index is checked against vertex_count before any buffer is filled from it.
      ComputeRanges(source_indices_);
      MeasureReach(vertices);
    }
    vertex_buffer = bank.first_vertex_buffer + index;
    for (int c = 0; c < MAX_VIDEO_CARDS; ++c) {
      VIDEO_CARD* card = VideoCards[c];
      if (!card) continue;
      // GrowTo makes the slot exist. A buffer already in the slot is kept and shared, not
      // replaced.
      card->vertex_buffers.GrowTo(vertex_buffer + 1);
      if (!card->vertex_buffers[vertex_buffer])
        card->vertex_buffers[vertex_buffer] = TRACKED_NEW("OBJECT::OBJECT") VERTEX_BUFFER();
      buffers_[c] = card->vertex_buffers[vertex_buffer];
      if (bank_vertices) FillBuffers(c, bank_vertices, source_indices_);
    }
    // A rigid mesh's vertices stay in the cards' buffers, which give them
    // back when locked; a copy of its own is kept only where no card holds
    // them, and by a skinned mesh, which blends from it on every draw.
    if (bank_vertices && (weights != 0 || !CardBufferHoldsVertices())) {
      source_vertices_ = static_cast<uint8_t*>(Malloc(stride * vertex_count, __FILE__, "OBJECT::OBJECT", __LINE__));
      std::memcpy(source_vertices_, bank_vertices, size_t(stride) * vertex_count);
    }
  } catch (...) {
    // OBJECT's own Release is called by name to undo the partial construction before the exception
    // continues.
    OBJECT::Release();
    throw;
  }
}

// Each group entry holds a primitive byte, a value byte, a 16-bit index count, 8 bone bytes and a
// 32-bit bank-local material. Groups take consecutive runs of the index list. Example: counts 6
// and 3 start at indices 0 and 6 and need at least 9 indices.
void OBJECT::ReadGroups(const BANK_RECORD& record, const BANK_SLOTS& bank) {
  namespace orr = object_record;
  const int32_t count = record.S32(orr::kGroupCount);
  // With a zero or negative count the mesh has no groups and draws nothing.
  if (count <= 0) return;
  const uint32_t table = record.U32(entity_record::kGroupTable);
  const BANK_BLOCK& block = record.Block();
  if (table == 0) Error("Corrupt model bank: a mesh of %d groups has no group table", count);
  block.RequireTable(table, count, orr::kGroupSize, "mesh groups");
  groups = static_cast<OBJECT_GROUP*>(Calloc(count, sizeof(OBJECT_GROUP), __FILE__, "OBJECT::OBJECT", __LINE__));
  group_count = count;
  int32_t first = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint64_t at = table + uint64_t(i) * orr::kGroupSize;
    OBJECT_GROUP& g = groups[i];
    g = OBJECT_GROUP();
    g.primitive = block.U8(at);
    g.value = block.U8(at + 1);
    g.index_count = block.U16(at + 2);
    for (int b = 0; b < 8; ++b) g.bones[b] = block.U8(at + 4 + b);
    const int32_t material = block.S32(at + 12);
    // The material is bank-local; it must lie in the bank's run and is turned into a global table
    // slot.
    if (material < 0 || material >= bank.material_count)
      Error("Corrupt model bank: a mesh group names material %d of %d", material, bank.material_count);
    g.material = bank.first_material + material;
    g.first_index = first;
    first += g.index_count;
    // A group running past the mesh's indices would draw beyond its buffer.
    if (first > index_count)
      Error("Corrupt model bank: mesh groups use %d indices of %d", first, index_count);
  }
}

// Each group gets the smallest index it uses and the span up to its largest. Example: indices 5,
// 7, 6 give lowest 5 and range 3. DrawIndexedPrimitive and BlendVertices both use these.
void OBJECT::ComputeRanges(const uint16_t* indices) {
  for (int32_t i = 0; i < index_count; ++i) {
    if (indices[i] >= vertex_count) Error("Corrupt model bank: a mesh index %d of %d vertices", indices[i], vertex_count);
  }
  for (int32_t i = 0; i < group_count; ++i) {
    OBJECT_GROUP& g = groups[i];
    int32_t lo = 0x7FFFFFFF, hi = -1;
    for (int32_t k = 0; k < g.index_count; ++k) {
      const int32_t v = indices[g.first_index + k];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    // hi stays -1 only for a group with no indices, which gets lowest 0 and range 0.
    if (hi < 0) lo = 0, hi = -1;
    g.lowest_index = lo;
    g.vertex_range = hi - lo + 1;
  }
}

// A skinned group blends weights + 1 bones, so bytes 0 to weights of its bone list must each name
// a node below node_count.
void OBJECT::CheckBones(int32_t node_count, const char* file) const {
  if (weights == 0) return;
  for (int32_t i = 0; i < group_count; ++i)
    for (int32_t b = 0; b <= weights; ++b)
      if (groups[i].bones[b] >= node_count)
        Error("%s: a mesh group of \"%s\" names bone node %d of %d", file, name, groups[i].bones[b], node_count);
}

OBJECT::~OBJECT() { OBJECT::Release(); }

// The mesh's slot is removed from every card table that reaches it, and then the group, vertex and
// index copies are freed.
void OBJECT::Release() {
  ENTITY::Release();
  if (vertex_buffer >= 0) {
    for (VIDEO_CARD* card : VideoCards) {
      if (card && vertex_buffer < card->vertex_buffers.Count()) card->vertex_buffers.RemoveAt(uint32_t(vertex_buffer));
    }
  }
  vertex_buffer = -1;
  for (VERTEX_BUFFER*& buffer : buffers_) buffer = nullptr;
  Free(groups, __FILE__, "OBJECT::Release", __LINE__);
  groups = nullptr;
  group_count = 0;
  Free(source_vertices_, __FILE__, "OBJECT::Release", __LINE__);
  source_vertices_ = nullptr;
  Free(source_indices_, __FILE__, "OBJECT::Release", __LINE__);
  source_indices_ = nullptr;
}

// A rigid mesh's buffer takes the bank format as it stands. A skinned mesh's buffer takes the
// shorter drawn format, filled with the unblended pose.
void OBJECT::FillBuffers(int32_t card_index, const uint8_t* vertices, const uint16_t* indices) {
  VIDEO_CARD* card = (card_index >= 0 && card_index < MAX_VIDEO_CARDS) ? VideoCards[card_index] : nullptr;
  // Nothing happens for a missing card, no vertex data or no indices, so callers may loop over
  // every card slot.
  if (!card || !vertices || index_count == 0) return;
  VERTEX_BUFFER* buffer = buffers_[card_index];
  if (!buffer) return;
  if (weights == 0) {
    const bool managed = card->caps.hardware_tnl != 0;
    buffer->Create(card_index, vertex_count, index_count, vertex_format, stride, managed);
    buffer->Fill(vertices, indices);
    return;
  }
  // Skinned: the buffer holds plain positions, blended on every draw; it
  // starts with the bind pose.
  buffer->Create(card_index, vertex_count, index_count, drawn_format_, drawn_stride_, false);
  uint8_t* drawn = static_cast<uint8_t*>(Malloc(drawn_stride_ * vertex_count, __FILE__, "OBJECT::FillBuffers", __LINE__));
  for (int32_t v = 0; v < vertex_count; ++v) {
    const uint8_t* from = vertices + size_t(v) * stride;
    uint8_t* to = drawn + size_t(v) * drawn_stride_;
    std::memcpy(to, from, 12);
    // Example: stride 48 with 2 weights copies bytes 0-11 and then bytes 20-47 into the drawn
    // bytes 12-39, skipping the weights.
    std::memcpy(to + 12, from + 12 + 4 * weights, size_t(drawn_stride_) - 12);
  }
  buffer->Fill(drawn, indices);
  Free(drawn, __FILE__, "OBJECT::FillBuffers", __LINE__);
}

// Returns the buffer of the lowest-numbered present card, which may be null.
VERTEX_BUFFER* OBJECT::FirstCardBuffer() const {
  for (int c = 0; c < MAX_VIDEO_CARDS; ++c) {
    if (VideoCards[c]) return buffers_[c];
  }
  return nullptr;
}

bool OBJECT::IsLoaded() { return CardBufferHoldsVertices(); }

// The stride test tells a rigid buffer from a skinned one, because skinned buffers are created
// with the shorter drawn_stride_. Skinned meshes therefore read only from their own copy.
bool OBJECT::CardBufferHoldsVertices() const {
  const VERTEX_BUFFER* buffer = FirstCardBuffer();
  return buffer && buffer->vertex_buffer && buffer->stride == stride;
}

// A mesh without a copy of its own reads its vertices from the first card's
// buffer, locked only for reading: the card's copy is not sent again.
OBJECT::VERTICES_READ::VERTICES_READ(const OBJECT& mesh) {
  // The mesh's own copy is preferred, and no lock is needed for it.
  if (mesh.source_vertices_) {
    vertices = mesh.source_vertices_;
  } else if (mesh.CardBufferHoldsVertices()) {
    buffer_ = mesh.FirstCardBuffer();
    uint8_t* locked = nullptr;
    buffer_->Lock(&locked, nullptr, D3DLOCK_READONLY);
    vertices = locked;
  }
}

// Unlock happens only when the constructor locked a card buffer.
OBJECT::VERTICES_READ::~VERTICES_READ() {
  if (buffer_) buffer_->Unlock();
}

// Every card's buffers go (and a skinned mesh's bind pose): the mesh reads
// them all again when it is next streamed in.
void OBJECT::Unload() {
  // A mesh with no vertices or indices has no buffers to drop.
  if (vertex_count == 0 || index_count == 0) return;
  for (int c = 0; c < MAX_VIDEO_CARDS; ++c) {
    if (VideoCards[c] && buffers_[c]) buffers_[c]->Release();
  }
  // A non-streamed mesh keeps its copy, because StreamIn needs stream_record and could not restore
  // it.
  if (streamed) {
    Free(source_vertices_, __FILE__, "OBJECT::Unload", __LINE__);
    source_vertices_ = nullptr;
  }
}

// Reads through the streamer's shared buffer and checks the indices on every
// load: nothing is kept from a read that failed.
void OBJECT::StreamIn(FILE_HANDLE* file) {
  // Only streamed meshes have stream_record; others return here.
  if (!stream_record || !file || vertex_count == 0 || index_count == 0) return;
  const int32_t vertex_bytes = stride * vertex_count;
  const int32_t index_bytes = index_count * 2;
  // One region holds the vertices and then the indices. The guard unlocks it on every return,
  // including a thrown Error.
  uint8_t* data = Stream.LockBuffer(uint32_t(vertex_bytes) + uint32_t(index_bytes));
  struct UNLOCK {
    ~UNLOCK() { Stream.UnlockBuffer(); }
  } unlock;
  auto read_at = [&](uint32_t position, uint8_t* into, int32_t bytes, const char* what) {
    file->Seek(int32_t(position), SEEK_SET);
    // The read fails if the position does not fit a signed 32-bit offset, the seek lands
    // elsewhere, or fewer bytes come back.
    if (position > 0x7FFFFFFF || file->Tell() != int32_t(position) || file->Read(into, bytes) != bytes)
      Error("Corrupt model bank: a streamed mesh's %s end early", what);
  };
  uint8_t* index_data = data + vertex_bytes;  // 2-byte aligned: the stride is a multiple of 4
  {
    // The file system closes no file while this is held; a file a fatal
    // error on the main thread has closed already is not read.
    MUTEX_HOLD reading(Stream.file_lock);
    // If the file is closed, nothing is read and the buffers stay empty.
    if (!FileSystem().IsOpen(file)) return;
    read_at(stream_record[1], data, vertex_bytes, "vertices");
    read_at(stream_record[2], index_data, index_bytes, "indices");
  }
  uint16_t* indices = reinterpret_cast<uint16_t*>(index_data);
  // The conversion works in place: each index reads and rewrites the same two bytes.
  for (int32_t i = 0; i < index_count; ++i) indices[i] = uint16_t(index_data[2 * i] | (index_data[2 * i + 1] << 8));
  ComputeRanges(indices);
  // A skinned mesh keeps the weighted vertices for BlendVertices, and the copy is reused across
  // loads.
  if (weights) {
    if (!source_vertices_)
      source_vertices_ = static_cast<uint8_t*>(Malloc(vertex_bytes, __FILE__, "OBJECT::StreamIn", __LINE__));
    std::memcpy(source_vertices_, data, size_t(vertex_bytes));
  }
  for (int c = 0; c < MAX_VIDEO_CARDS; ++c) FillBuffers(c, data, indices);
}

// Texture requests go to each group's material; empty slots are skipped.
void OBJECT::RequestTextures() {
  for (int32_t i = 0; i < group_count; ++i)
    if (MATERIAL* m = MaterialAt(groups[i].material)) m->RequestTextures();
}

bool OBJECT::IsTranslucent() {
  // The loader sets a streamed mesh's alpha and its textures' flags.
  if (streamed) {
    std::lock_guard<std::recursive_mutex> resident(Stream.resident_lock);
    return TranslucentNow();
  }
  return TranslucentNow();
}

// The mesh is translucent when the first card's buffer reports vertex alpha or any group's
// material is transparent.
bool OBJECT::TranslucentNow() {
  VIDEO_CARD* card = FirstVideoCard();
  if (card && vertex_buffer >= 0 && vertex_buffer < card->vertex_buffers.Count()) {
    const VERTEX_BUFFER* buffer = card->vertex_buffers[vertex_buffer];
    if (buffer && buffer->has_alpha) return true;
  }
  for (int32_t i = 0; i < group_count; ++i) {
    const MATERIAL* m = MaterialAt(groups[i].material);
    if (m && m->IsTransparent()) return true;
  }
  return false;
}

// Positions are moved as points and normals as directions; the normal lies after the weights. The
// result is refilled into every card's buffer, and the reach is measured again.
void OBJECT::Transform(const MATRIX* matrix) {
  ENTITY::Transform(matrix);
  // Streamed meshes keep no index copy, so only the entity's transform changes for them.
  if (!source_indices_) return;
  // Without a copy of its own the mesh transforms one read from its buffer.
  std::vector<uint8_t> read_back;
  uint8_t* vertices = source_vertices_;
  if (!vertices) {
    // The read-only lock ends with this block, after the vertices are copied; the copy is changed,
    // not the locked memory.
    VERTICES_READ held(*this);
    if (!held.vertices) return;
    read_back.assign(held.vertices, held.vertices + size_t(stride) * vertex_count);
    vertices = read_back.data();
  }
  for (int32_t v = 0; v < vertex_count; ++v) {
    uint8_t* p = vertices + size_t(v) * stride;
    WriteVector(p, TimesPoint(ReadVector(p), *matrix));
    if (vertex_format & D3DFVF_NORMAL) {
      uint8_t* n = p + 12 + 4 * weights;
      WriteVector(n, TimesDirection(ReadVector(n), *matrix));
    }
  }
  for (int c = 0; c < MAX_VIDEO_CARDS; ++c) FillBuffers(c, vertices, source_indices_);
  MeasureReach(vertices);
}

// The reach is the largest distance of any position from the mesh origin. Example: positions
// (3,4,0) and (1,0,0) give 5. It is -1 for skinned meshes or when no vertices are given, which
// turns InsideFogStart off.
void OBJECT::MeasureReach(const uint8_t* vertices) {
  reach_ = -1.0f;
  if (weights != 0 || !vertices) return;
  float reach = 0.0f;
  for (int32_t v = 0; v < vertex_count; ++v) {
    const float d = ReadVector(vertices + size_t(v) * stride).Length();
    if (!(d <= reach)) reach = d;  // a NaN stays, and keeps the fog
  }
  reach_ = reach;
}

// True only when every vertex lies nearer the camera than the fog start. Example: scale 2, reach 5
// and origin distance 3 give 3 + 5*2*1.001 = 13.01, which is inside a fog start of 20.
bool OBJECT::InsideFogStart(const INSTANCE* instance, int node_index) const {
  const VIEW* view = CurrentView;
  if (!(reach_ >= 0.0f) || !view || !view->fog || !(view->fog_end > view->fog_start) || !CurrentViewState.has_camera)
    return false;
  const PRS* node = instance->Node(node_index);
  if (!node) return false;
  // Node to camera space. Where its 3 x 3 turns and scales alike in every
  // direction (rows at right angles, of one length), no vertex lies farther
  // from the node's origin there than the reach times that length.
  MATRIX to_eye;
  // The order is node to world, then world to camera, in row-vector order.
  node->node_matrix.Product(CurrentViewState.camera_view, to_eye);
  const VECTOR3 rows[3] = {VECTOR3(to_eye.m[0][0], to_eye.m[0][1], to_eye.m[0][2]),
                           VECTOR3(to_eye.m[1][0], to_eye.m[1][1], to_eye.m[1][2]),
                           VECTOR3(to_eye.m[2][0], to_eye.m[2][1], to_eye.m[2][2])};
  const float scale = rows[0].Length();
  constexpr float kTolerance = 1e-3f;
  for (int i = 0; i < 3; ++i) {
    // Each row's length must be within 0.1% of row 0's length.
    if (!(std::fabs(rows[i].Length() - scale) <= kTolerance * scale)) return false;
    const VECTOR3& a = rows[i];
    const VECTOR3& b = rows[(i + 1) % 3];
    // Rows 0-1, 1-2 and 2-0 must be near right angles. The tolerance is scaled by scale squared
    // because both rows have that length.
    if (!(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z) <= kTolerance * scale * scale)) return false;
  }
  const VECTOR3 origin(to_eye.m[3][0], to_eye.m[3][1], to_eye.m[3][2]);
  // The extra tolerance margin covers the skew that the checks above let through.
  return origin.Length() + reach_ * scale * (1.0f + kTolerance) < view->fog_start;
}

// The mesh's positions and triangles are appended to out. Indices are offset by the positions
// already there, and each triangle records its group's global material slot cut to 16 bits. Line
// groups add nothing.
void OBJECT::GetTriangles(ENTITY_TRIANGLES& out) const {
  if (!source_indices_) return;
  const VERTICES_READ held(*this);
  if (!held.vertices) return;
  const uint16_t base = uint16_t(out.positions.Count());
  for (int32_t v = 0; v < vertex_count; ++v) out.positions.Add(ReadVector(held.vertices + size_t(v) * stride));
  auto add = [&](int32_t a, int32_t b, int32_t c, int32_t material) {
    out.indices.Add(uint16_t(base + a));
    out.indices.Add(uint16_t(base + b));
    out.indices.Add(uint16_t(base + c));
    out.materials.Add(uint16_t(material));
  };
  for (int32_t i = 0; i < group_count; ++i) {
    const OBJECT_GROUP& g = groups[i];
    const uint16_t* idx = source_indices_ + g.first_index;
    const int32_t n = g.index_count;
    switch (g.primitive) {
      case GROUP_TRIANGLE_LIST:
      case GROUP_TRIANGLE_LIST_2:
        for (int32_t k = 0; k + 2 < n; k += 3) add(idx[k], idx[k + 1], idx[k + 2], g.material);
        break;
      case GROUP_TRIANGLE_STRIP:
        for (int32_t k = 0; k + 2 < n; ++k) {
          // Odd strip triangles swap their first two corners to keep one winding. Example: strip
          // 0,1,2,3 gives (0,1,2) and (2,1,3).
          if (k & 1)
            add(idx[k + 1], idx[k], idx[k + 2], g.material);
          else
            add(idx[k], idx[k + 1], idx[k + 2], g.material);
        }
        break;
      case GROUP_TRIANGLE_FAN:
        // Every fan triangle shares idx[0]. Example: 0,1,2,3 gives (0,1,2) and (0,2,3).
        for (int32_t k = 1; k + 1 < n; ++k) add(idx[0], idx[k], idx[k + 1], g.material);
        break;
      default:
        break;
    }
  }
}

// A streamed mesh is drawn under the resident lock: the loader neither
// fills nor evicts it (nor its textures) meanwhile.
void OBJECT::Render(INSTANCE* instance, int* node_index) {
  if (!streamed) {
    RenderLoaded(instance, node_index);
    return;
  }
  std::lock_guard<std::recursive_mutex> resident(Stream.resident_lock);
  RenderLoaded(instance, node_index);
}

void OBJECT::RenderLoaded(INSTANCE* instance, int* node_index) {
  VIDEO_CARD* card = CurrentViewCard("OBJECT::Render");
  // A streamed mesh that is not loaded yet has no device buffer and is skipped.
  if (vertex_count == 0 || vertex_buffer < 0 || vertex_buffer >= card->vertex_buffers.Count()) return;
  VERTEX_BUFFER* buffer = card->vertex_buffers[vertex_buffer];
  if (!buffer || !buffer->vertex_buffer) return;
  card->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  // Cards without hardware transform and lighting process vertices in software.
  card->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, card->caps.hardware_tnl ? FALSE : TRUE);
  if (weights == 0) {
    instance->SetNodeWorld(0, *node_index);
  } else {
    // Blended positions are in world space already.
    const MATRIX identity;
    D3D_CHECK(card->device->SetTransform(D3DTS_WORLDMATRIX(0), reinterpret_cast<const D3DMATRIX*>(&identity)));
  }
  // A skinned mesh's buffer holds the drawn format, so the shader is set for that format.
  if (card->shaders.Count() > shader && card->shaders[shader]) card->shaders[shader]->Set(weights ? drawn_format_ : vertex_format);
  buffer->Select(0);
  // The view's fog is linear and leaves every pixel nearer than its start
  // as it is: a mesh wholly inside (the sky's dome, around the camera) is
  // drawn without it, which spares the rasteriser the fog's work on each.
  const uint8_t fog = RenderFog;
  // The fog switch is restored after the groups, so later meshes draw with fog again.
  if (fog && InsideFogStart(instance, *node_index)) RenderFog = 0;
  for (int32_t i = 0; i < group_count; ++i) {
    // Each group is blended just before its draw, so a vertex shared by groups gets the bones of
    // the group that draws it.
    if (weights) BlendVertices(instance, groups[i]);
    DrawGroup(groups[i]);
  }
  RenderFog = fog;
}

void OBJECT::BlendVertices(INSTANCE* instance, const OBJECT_GROUP& group) {
  VIDEO_CARD* card = CurrentViewCard("OBJECT::Render");
  VERTEX_BUFFER* buffer = card->vertex_buffers[vertex_buffer];
  if (!source_vertices_ || group.vertex_range <= 0) return;
  const int32_t n = weights + 1;
  MATRIX bones[4];
  for (int32_t b = 0; b < n; ++b) {
    const PRS* node = instance->Node(group.bones[b]);
    bones[b] = node ? node->skin_matrix : MATRIX();
  }
  uint8_t* drawn = nullptr;
  // The whole buffer is locked, but only the group's vertex range is rewritten.
  buffer->Lock(&drawn, nullptr);
  if (!drawn) return;
  const bool normals = (vertex_format & D3DFVF_NORMAL) != 0;
  for (int32_t v = group.lowest_index; v < group.lowest_index + group.vertex_range; ++v) {
    const uint8_t* from = source_vertices_ + size_t(v) * stride;
    uint8_t* to = drawn + size_t(v) * drawn_stride_;
    const VECTOR3 p = ReadVector(from);
    float w[4];
    float rest = 1.0f;
    for (int32_t k = 0; k < weights; ++k) {
      w[k] = ReadFloat(from + 12 + 4 * k);
      rest -= w[k];
    }
    w[weights] = rest;  // the last weight completes the sum to 1
    VECTOR3 position, normal;
    const VECTOR3 n0 = normals ? ReadVector(from + 12 + 4 * weights) : VECTOR3();
    for (int32_t k = 0; k < n; ++k) {
      position = position + TimesPoint(p, bones[k]) * w[k];
      if (normals) normal = normal + TimesDirection(n0, bones[k]) * w[k];
    }
    WriteVector(to, position);
    if (normals) WriteVector(to + 12, normal);
  }
  buffer->Unlock();
}

// Hidden materials skip the group, and the shadow pass uses the default material for every group.
// A group without a material draws with whatever the device has set. Primitive counts: a list of 9
// indices draws 3 triangles, a strip or fan of 9 draws 7, and a line list of 8 draws 4 lines.
void OBJECT::DrawGroup(const OBJECT_GROUP& group) {
  MATERIAL* material = MaterialAt(group.material);
  if (material && (material->flags & MATERIAL_HIDDEN)) return;
  if (ShadowPass)
    DefaultMaterial.Apply(-1);
  else if (material && !material->Apply(vertex_buffer))
    return;  // a link to no material draws nothing
  IDirect3DDevice8* device = CurrentViewCard("OBJECT::DrawGroup")->device;
  const UINT lo = UINT(group.lowest_index), range = UINT(group.vertex_range), first = UINT(group.first_index);
  // An empty group draws nothing, even though its material has already been applied.
  if (group.vertex_range <= 0) return;
  switch (group.primitive) {
    case GROUP_TRIANGLE_LIST:
    case GROUP_TRIANGLE_LIST_2:
      if (group.index_count >= 3)
        D3D_CHECK(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, lo, range, first, group.index_count / 3));
      break;
    case GROUP_TRIANGLE_STRIP:
      if (group.index_count >= 3)
        D3D_CHECK(device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, lo, range, first, group.index_count - 2));
      break;
    case GROUP_TRIANGLE_FAN:
      if (group.index_count >= 3)
        D3D_CHECK(device->DrawIndexedPrimitive(D3DPT_TRIANGLEFAN, lo, range, first, group.index_count - 2));
      break;
    case GROUP_LINE_LIST:
      if (group.index_count >= 2)
        D3D_CHECK(device->DrawIndexedPrimitive(D3DPT_LINELIST, lo, range, first, group.index_count / 2));
      break;
    // Other primitive values draw nothing.
    default:
      break;
  }
}
