/*
 * Collects loose primitives during a frame and draws them in sorted batches. Begin hands out a
 * record from a fixed array and reserves its vertices in its type's pool, or gives a scratch
 * record when either is full. The caller fills the vertices through the PRIM setters (after
 * SetLayer for screen types), and End links the record, ordered by PrimSortValue, into its layer
 * and type list. Flush saves the card's states, draws the layer-0 world lists when there is a
 * camera, draws each screen layer from 23 down to 0, and restores the states. Reset empties lists
 * and pools for the next frame without freeing them.
 */
#include "corvane/render/prim_buffer.h"

#include <algorithm>
#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/matrix.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/current_view.h"
#include "corvane/render/d3d_failure.h"
#include "corvane/render/texture.h"
#include "corvane/render/video_card.h"

// The one buffer every static PRIM_BUFFER operation works on; its constructor only fills layer
// depths, so Init must run before Begin or Flush.
PRIM_BUFFER PrimBuffer;

namespace {

// The depth and rhw of the most recent PRIM::SetLayer, whichever record it
// was made on.
float current_depth = 0.0f;
float current_rhw = 1.0f;

// Each format matches a vertex struct and its pool size. XYZRHW plus DIFFUSE is 4 × 4 + 4 = 20
// bytes, and TEX1 adds u and v for 28. XYZ gives 12 + 4 = 16 bytes, and 24 with TEX1.
constexpr DWORD kScreenFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr DWORD kScreenUVFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD kWorldFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr DWORD kWorldUVFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

enum POOL_INDEX { POOL_SCREEN, POOL_SCREEN_UV, POOL_WORLD, POOL_WORLD_UV, POOL_RESERVED, POOL_CAMERA_UV };

// Vertex size and capacity of each pool; the reserved one has no room.
constexpr uint32_t kPoolVertexSize[PRIM_BUFFER::kPools] = {20, 28, 16, 24, 16, 24};
// With capacity 0, the reserved pool fails Begin's room test for any request of one or more
// primitives, so those records always come from Scratch.
constexpr uint32_t kPoolCapacity[PRIM_BUFFER::kPools] = {
    PRIM_POOL_VERTICES, PRIM_POOL_VERTICES, PRIM_POOL_VERTICES, PRIM_POOL_VERTICES, 0, PRIM_POOL_VERTICES};

// Decides Begin's vertices per primitive: 2 for these types, 3 for the rest.
bool IsLineType(uint32_t type) {
  return type == PRIM_SCREEN_LINES || type == PRIM_WORLD_LINES || type == PRIM_RESERVED_LINES;
}

bool IsTexturedType(uint32_t type) {
  return type == PRIM_SCREEN_TEXTURED || type == PRIM_WORLD_TEXTURED || type == PRIM_CAMERA_TEXTURED;
}

template <class VERTEX>
VERTEX* VertexAt(PRIM* prim, int32_t index) {
  return static_cast<VERTEX*>(prim->vertices) + index;
}

// Draws the lists of one flush.
class PRIM_DRAWER {
 public:
  PRIM_DRAWER(PRIM_BUFFER& buffer, VIDEO_CARD* card) : buffer_(buffer), card_(card), device_(card->device) {}

  void SetUp();
  void DrawWorld();
  void DrawScreenLayer(int32_t layer);

 private:
  using SAME_RUN = bool (*)(const PRIM& first, const PRIM& other);

  void AddIndices(const PRIM& prim, int pool);
  void DrawPending(D3DPRIMITIVETYPE type, int pool, DWORD format);
  void SetBlend(bool additive, bool set_depth_writes);
  void SetTexture(const PRIM& prim);
  void DrawWorldLines();
  void DrawRuns(PRIM* list, int pool, DWORD format, SAME_RUN same, bool textured, bool set_depth_writes);
  bool RunIsOpaque(const PRIM* first, const PRIM* end) const;
  bool TextureIsOpaque(const PRIM& prim) const;
  void StageStateStraight(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);

  PRIM_BUFFER& buffer_;
  VIDEO_CARD* card_;
  IDirect3DDevice8* device_;
  // Sixteen bits suffice because a pool holds at most 8192 vertices; AddIndices stops at this
  // array's size.
  uint16_t indices_[PRIM_POOL_VERTICES];
  uint32_t pending_ = 0;
};

void PRIM_DRAWER::StageStateStraight(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  D3D_CHECK(device_->SetTextureStageState(stage, type, value));
  // The cache did not see this value: make its next set of the state go
  // through, and let the closing pop send the saved value back.
  card_->states.ForgetTextureStageState(stage, type);
}

// Sets the fixed-function state each flush starts from. Lighting and fog are off and blending uses
// source alpha. Stage 0 multiplies texture by vertex colour in both colour and alpha, and stage 1
// is off. An alpha test drops texels whose alpha is 0. Render states go through the card's cache,
// so PopStates in Draw undoes them.
void PRIM_DRAWER::SetUp() {
  card_->SetRenderState(D3DRS_LIGHTING, FALSE);
  card_->SetRenderState(D3DRS_FOGENABLE, FALSE);
  card_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  card_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  card_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

  StageStateStraight(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  StageStateStraight(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  StageStateStraight(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  StageStateStraight(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  StageStateStraight(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  StageStateStraight(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  StageStateStraight(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
  StageStateStraight(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
  StageStateStraight(0, D3DTSS_MAGFILTER, D3DTEXF_ANISOTROPIC);
  StageStateStraight(0, D3DTSS_MINFILTER, D3DTEXF_ANISOTROPIC);
  StageStateStraight(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
  StageStateStraight(0, D3DTSS_TEXCOORDINDEX, 0);
  D3D_CHECK(device_->SetTexture(0, nullptr));
  StageStateStraight(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  StageStateStraight(1, D3DTSS_TEXCOORDINDEX, 1);
  D3D_CHECK(device_->SetTexture(1, nullptr));

  card_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  card_->SetRenderState(D3DRS_ALPHAREF, 0);
  card_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  card_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  card_->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  const MATRIX identity;
  D3D_CHECK(device_->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity)));
  D3D_CHECK(device_->SetTexture(0, nullptr));
}

// The first vertex index is the record's byte offset in the pool divided by the vertex size. In
// the screen UV pool, a record at byte 560 starts at 560 / 28 = 20, so a 6-vertex record adds 20
// to 25. Indices past the array's capacity are dropped.
void PRIM_DRAWER::AddIndices(const PRIM& prim, int pool) {
  const uint32_t first =
      uint32_t((static_cast<const uint8_t*>(prim.vertices) - buffer_.pools[pool].vertices) / kPoolVertexSize[pool]);
  for (uint32_t k = 0; k < prim.vertex_count && pending_ < PRIM_POOL_VERTICES; ++k) {
    indices_[pending_++] = uint16_t(first + k);
  }
}

// Integer division drops a trailing partial primitive: 7 pending line indices draw 3 lines.
// pending_ is cleared before the empty check, so the next batch always starts fresh. The vertex
// range given is the pool's whole used part, starting at index 0.
void PRIM_DRAWER::DrawPending(D3DPRIMITIVETYPE type, int pool, DWORD format) {
  const UINT primitives = pending_ / (type == D3DPT_LINELIST ? 2 : 3);
  pending_ = 0;
  if (primitives == 0) return;
  D3D_CHECK(device_->SetVertexShader(format));
  D3D_CHECK(device_->DrawIndexedPrimitiveUP(type, 0, buffer_.pools[pool].used, primitives, indices_, D3DFMT_INDEX16,
                                            buffer_.pools[pool].vertices, kPoolVertexSize[pool]));
}

// Additive records add source times alpha onto the target and, when depth writes are managed here,
// turn depth writes off; other records blend normally with depth writes on.
void PRIM_DRAWER::SetBlend(bool additive, bool set_depth_writes) {
  card_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  card_->SetRenderState(D3DRS_DESTBLEND, additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
  if (set_depth_writes) card_->SetRenderState(D3DRS_ZWRITEENABLE, additive ? FALSE : TRUE);
}

// The slot comes from the sort key and is never negative, and a slot past the card's list gives no
// texture. Frame and palette pick the Direct3D texture. The texture's flags pick the addressing:
// clamp wins over border, and border over wrap.
void PRIM_DRAWER::SetTexture(const PRIM& prim) {
  const int32_t slot = int32_t(prim.TextureIndex());
  TEXTURE* texture = slot < card_->textures.Count() ? card_->textures[slot] : nullptr;
  IDirect3DTexture8* d3d_texture =
      texture ? texture->GetTexture(int32_t(prim.Frame()), int32_t(prim.Palette())) : nullptr;
  D3D_CHECK(device_->SetTexture(0, d3d_texture));
  const uint32_t flags = texture ? texture->flags : 0;
  const DWORD address = (flags & TEXTURE_FLAG_CLAMP)    ? D3DTADDRESS_CLAMP
                        : (flags & TEXTURE_FLAG_BORDER) ? D3DTADDRESS_BORDER
                                                        : D3DTADDRESS_WRAP;
  card_->SetTextureStageState(0, D3DTSS_ADDRESSU, address);
  card_->SetTextureStageState(0, D3DTSS_ADDRESSV, address);
}

// All world lines are drawn regardless of key. A batch is drawn once it passes 500 indices, and
// the rest at the end if it holds at least one line. Any leftover count below one line is
// discarded.
void PRIM_DRAWER::DrawWorldLines() {
  for (PRIM* prim = buffer_.lists[0][PRIM_WORLD_LINES]; prim; prim = prim->next) {
    if (pending_ > 500) DrawPending(D3DPT_LINELIST, POOL_WORLD, kWorldFormat);
    AddIndices(*prim, POOL_WORLD);
  }
  if (pending_ >= 2) DrawPending(D3DPT_LINELIST, POOL_WORLD, kWorldFormat);
  pending_ = 0;
}

// A run takes records from `first` while `same` holds between each of them and `first`, and is
// drawn with the first record's texture and blend. A list keyed A, A, B, A draws three batches.
// The first test compares a record with itself, so each run holds at least one record and the loop
// always advances.
void PRIM_DRAWER::DrawRuns(PRIM* list, int pool, DWORD format, SAME_RUN same, bool textured, bool set_depth_writes) {
  PRIM* first = list;
  while (first) {
    PRIM* end = first;
    while (end && same(*first, *end)) {
      AddIndices(*end, pool);
      end = end->next;
    }
    if (textured) SetTexture(*first);
    SetBlend(first->Additive(), set_depth_writes);
    // Only screen UV runs are tested, because RunIsOpaque reads vertices in that layout.
    const bool opaque = pool == POOL_SCREEN_UV && RunIsOpaque(first, end);
    card_->SetRenderState(D3DRS_ALPHABLENDENABLE, opaque ? FALSE : TRUE);
    // The alpha test (alpha above 0) drops nothing of a texture whose every
    // texel is at full alpha: off, it no longer stops the rasteriser testing
    // depth before shading.
    const bool keeps_every_texel = opaque && TextureIsOpaque(*first);
    if (keeps_every_texel) card_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    DrawPending(D3DPT_TRIANGLELIST, pool, format);
    if (keeps_every_texel) card_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    first = end;
  }
}

// A screen run of a texture without partial alpha, at full vertex alpha and
// not additive, covers what lies under it as blending would (its texels are
// drawn whole or dropped by the alpha test): it is drawn without blending,
// which spares the rasteriser reading the target under it (for a full-screen
// picture, most of a menu frame's cost).
bool PRIM_DRAWER::TextureIsOpaque(const PRIM& prim) const {
  const int32_t slot = int32_t(prim.TextureIndex());
  const TEXTURE* texture = slot < card_->textures.Count() ? card_->textures[slot] : nullptr;
  return texture && (texture->flags & TEXTURE_FLAG_OPAQUE);
}

// True only for a non-additive run whose texture lacks partial alpha and whose every vertex colour
// has alpha byte 0xFF: 0xFFFFFFFF passes, 0x80FFFFFF fails.
bool PRIM_DRAWER::RunIsOpaque(const PRIM* first, const PRIM* end) const {
  if (first->Additive()) return false;
  const int32_t slot = int32_t(first->TextureIndex());
  const TEXTURE* texture = slot < card_->textures.Count() ? card_->textures[slot] : nullptr;
  if (!texture || (texture->flags & TEXTURE_FLAG_PARTIAL_ALPHA)) return false;
  for (const PRIM* prim = first; prim != end; prim = prim->next) {
    const auto* vertices = static_cast<const PRIM_SCREEN_UV_VERTEX*>(prim->vertices);
    for (uint32_t k = 0; k < prim->vertex_count; ++k) {
      if ((vertices[k].colour >> 24) != 0xFFu) return false;
    }
  }
  return true;
}

bool SameAdditive(const PRIM& a, const PRIM& b) { return a.Additive() == b.Additive(); }

// Frame and palette are not compared, so a world run draws every record with the first record's
// frame and palette.
bool SameTextureAndAdditive(const PRIM& a, const PRIM& b) {
  return a.TextureIndex() == b.TextureIndex() && a.Additive() == b.Additive();
}

// Screen textured runs split on every key field, so each batch uses one Direct3D texture.
bool SameKey(const PRIM& a, const PRIM& b) {
  return a.TextureIndex() == b.TextureIndex() && a.Frame() == b.Frame() && a.Palette() == b.Palette() &&
         a.Additive() == b.Additive();
}

// World lists live only in layer 0. Camera-textured records draw under an identity view, so their
// positions act as camera-space coordinates; the camera's view is set again afterwards.
void PRIM_DRAWER::DrawWorld() {
  DrawWorldLines();
  DrawRuns(buffer_.lists[0][PRIM_WORLD_TRIANGLES], POOL_WORLD, kWorldFormat, SameAdditive, false, true);
  DrawRuns(buffer_.lists[0][PRIM_WORLD_TEXTURED], POOL_WORLD_UV, kWorldUVFormat, SameTextureAndAdditive, true, true);
  const MATRIX identity;
  D3D_CHECK(device_->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&identity)));
  DrawRuns(buffer_.lists[0][PRIM_CAMERA_TEXTURED], POOL_CAMERA_UV, kWorldUVFormat, SameTextureAndAdditive, true, true);
  D3D_CHECK(device_->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&CurrentViewState.camera_view)));
}

// Lines form one untextured, normally blended batch. Flat triangles pass false for depth writes,
// so they keep the writes turned on here. Textured records split by their whole key.
void PRIM_DRAWER::DrawScreenLayer(int32_t layer) {
  D3D_CHECK(device_->SetTexture(0, nullptr));
  SetBlend(false, true);
  card_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  for (PRIM* prim = buffer_.lists[layer][PRIM_SCREEN_LINES]; prim; prim = prim->next) AddIndices(*prim, POOL_SCREEN);
  DrawPending(D3DPT_LINELIST, POOL_SCREEN, kScreenFormat);
  DrawRuns(buffer_.lists[layer][PRIM_SCREEN_TRIANGLES], POOL_SCREEN, kScreenFormat, SameAdditive, false, false);
  DrawRuns(buffer_.lists[layer][PRIM_SCREEN_TEXTURED], POOL_SCREEN_UV, kScreenUVFormat, SameKey, true, true);
}

}  // namespace

// ---- PRIM ----

void PRIM::SetLayer(uint32_t new_layer) {
  // Depth and rhw go to file-wide values, not the record, so screen setters use whichever layer
  // was set last on any record. Call this right before filling a record's vertices.
  if (new_layer >= uint32_t(PRIM_LAYERS)) Error("PRIM::SetLayer, Invalid layer %u", new_layer);
  layer = new_layer;
  current_depth = PrimBuffer.layers[new_layer].z;
  current_rhw = PrimBuffer.layers[new_layer].w;
}

// Only x and y come from the transformed point; z and rhw are the layer's, so all of a layer's
// vertices share one depth.
void PRIM::SetVertex2D(int32_t index, const VECTOR2& position, uint32_t colour) {
  if (type != PRIM_SCREEN_LINES && type != PRIM_SCREEN_TRIANGLES) return;
  VECTOR4 point(position.x, position.y, current_depth, 1.0f);
  point.Transform(CurrentViewState.interface_to_screen);
  *VertexAt<PRIM_SCREEN_VERTEX>(this, index) = {point.x, point.y, current_depth, current_rhw, colour};
}

void PRIM::SetVertex2DUV(int32_t index, const VECTOR2& position, uint32_t colour, const VECTOR2& uv) {
  if (type != PRIM_SCREEN_TEXTURED) return;
  VECTOR4 point(position.x, position.y, current_depth, 1.0f);
  point.Transform(CurrentViewState.interface_to_screen);
  *VertexAt<PRIM_SCREEN_UV_VERTEX>(this, index) = {point.x, point.y, current_depth, current_rhw, colour, uv.x, uv.y};
}

// Reserved-type records with vertices always hold scratch vertices, since the reserved pool has no
// room.
void PRIM::SetVertex3D(int32_t index, const VECTOR3& position, uint32_t colour) {
  if (type != PRIM_WORLD_LINES && type != PRIM_WORLD_TRIANGLES && type != PRIM_RESERVED_LINES &&
      type != PRIM_RESERVED_TRIANGLES) {
    return;
  }
  *VertexAt<PRIM_WORLD_VERTEX>(this, index) = {position.x, position.y, position.z, colour};
}

void PRIM::SetVertex3DUV(int32_t index, const VECTOR3& position, uint32_t colour, const VECTOR2& uv) {
  if (type != PRIM_WORLD_TEXTURED && type != PRIM_CAMERA_TEXTURED) return;
  *VertexAt<PRIM_WORLD_UV_VERTEX>(this, index) = {position.x, position.y, position.z, colour, uv.x, uv.y};
}

// Texture 5, frame 2, palette 3, additive gives 0x80000000 | 0x03000000 | 0x20000 | 5 =
// 0x83020005. Masking the palette keeps a value such as 0x80 out of the additive bit.
void SetRenderSortKey(PRIM* prim, uint16_t texture, uint8_t frame, uint32_t palette, bool additive) {
  prim->sort_key = uint32_t(texture) | (uint32_t(frame) << PRIM_KEY_FRAME_SHIFT) |
                   ((palette & 0x7F) << PRIM_KEY_PALETTE_SHIFT) | (additive ? PRIM_KEY_ADDITIVE : 0);
}

// Additive counts as -1, so additive records sort just before the same key without it. Texture 1,
// frame 0, palette 0 gives 65536, or 65535 when additive; untextured records give only -1 or 0.
int64_t PrimSortValue(const PRIM& prim) {
  const int64_t additive = prim.Additive() ? -1 : 0;
  if (!IsTexturedType(prim.type)) return additive;
  // Each field read as a signed number of its width.
  const int64_t texture = int16_t(prim.TextureIndex());
  const int64_t frame = int8_t(prim.Frame());
  // Shifting the palette to the top of a byte and back sign-extends its 7 bits: 0x7F becomes 0xFE,
  // reads as -2, then shifts to -1, while 0x3F stays 63.
  const int64_t palette = int64_t(int8_t(uint8_t(prim.Palette() << 1)) >> 1);
  // Textures 0x8000 and above read as negative, so 0xFFFF (-1) sorts before texture 0.
  return (texture * 256 + frame) * 256 + 2 * palette + additive;
}

// ---- PRIM_BUFFER ----

PRIM_BUFFER::PRIM_BUFFER() : record_count(0), records(nullptr), scratch_record_() {
  std::memset(lists, 0, sizeof lists);
  std::memset(pools, 0, sizeof pools);
  for (int32_t i = 0; i < PRIM_LAYERS; ++i) {
    // Layers 0 to 15 sit at depths 0 to 0.00015 and layers 16 to 23 at 0.99991 to 0.99998. A lower
    // layer is nearer, and every layer's w, used as rhw, is 1.
    const float depth = i <= 15 ? float(i) * 0.00001f : 0.9999f + float(i - 15) * 0.00001f;
    layers[i] = VECTOR4(0.0f, 0.0f, depth, 1.0f);
  }
}

PRIM_BUFFER::~PRIM_BUFFER() { FreePools(); }

// Pointers and counts are cleared after freeing and the lists emptied, so no list is left pointing
// into freed records.
void PRIM_BUFFER::FreePools() {
  Free(records, __FILE__, "PRIM_BUFFER::Release", __LINE__);
  records = nullptr;
  for (POOL& pool : pools) {
    Free(pool.vertices, __FILE__, "PRIM_BUFFER::Release", __LINE__);
    pool.vertices = nullptr;
    pool.used = 0;
  }
  Free(scratch_vertices_, __FILE__, "PRIM_BUFFER::Release", __LINE__);
  scratch_vertices_ = nullptr;
  scratch_bytes_ = 0;
  record_count = 0;
  std::memset(lists, 0, sizeof lists);
}

// Calloc zeroes the records, so each starts with key 0 and layer 0. The 4-byte reserved block
// gives that pool a non-null pointer, which Begin's capacity test keeps unused.
void PRIM_BUFFER::Init() {
  Release();
  PrimBuffer.records = static_cast<PRIM*>(Calloc(PRIM_RECORDS, sizeof(PRIM), __FILE__, "PRIM_BUFFER::Init", __LINE__));
  for (int pool = 0; pool < kPools; ++pool) {
    // The reserved pool gets a token block with no room for vertices.
    const uint32_t bytes = kPoolCapacity[pool] ? kPoolCapacity[pool] * kPoolVertexSize[pool] : 4;
    PrimBuffer.pools[pool].vertices =
        static_cast<uint8_t*>(Calloc(int32_t(bytes), 1, __FILE__, "PRIM_BUFFER::Init", __LINE__));
    PrimBuffer.pools[pool].used = 0;
  }
  PrimBuffer.dropped_ = 0;
}

void PRIM_BUFFER::Release() { PrimBuffer.FreePools(); }

// Only counts and lists are cleared; records keep their old contents. Begin clears just the
// additive bit, so a reused record keeps its old texture, frame, palette and layer until the
// caller sets them.
void PRIM_BUFFER::Reset(VIDEO_CARD*) {
  std::memset(PrimBuffer.lists, 0, sizeof PrimBuffer.lists);
  PrimBuffer.record_count = 0;
  for (POOL& pool : PrimBuffer.pools) pool.used = 0;
  PrimBuffer.dropped_ = 0;
}

int PRIM_BUFFER::PoolOf(uint32_t type) {
  // Types 0 and 1 share the screen pool, 3 and 4 the world pool, and 6 and 7 the reserved one.
  static const int kPoolOfType[PRIM_TYPES] = {POOL_SCREEN,   POOL_SCREEN,   POOL_SCREEN_UV, POOL_WORLD,    POOL_WORLD,
                                              POOL_WORLD_UV, POOL_RESERVED, POOL_RESERVED,  POOL_CAMERA_UV};
  return type < PRIM_TYPES ? kPoolOfType[type] : -1;
}

uint32_t PRIM_BUFFER::VertexSize(uint32_t type) {
  const int pool = PoolOf(type);
  return pool < 0 ? 0 : kPoolVertexSize[pool];
}

uint32_t PRIM_BUFFER::DroppedRecords() { return PrimBuffer.dropped_; }

namespace {

// Every screen vertex type begins with its x and y.
PRIM_BUFFER::EXTENT ExtentOf(const PRIM& prim, uint32_t offset, uint32_t size) {
  // A record with no vertices keeps a zero extent.
  PRIM_BUFFER::EXTENT extent{offset, size, 0.0f, 0.0f, 0.0f, 0.0f};
  const uint32_t stride = PRIM_BUFFER::VertexSize(prim.type);
  const auto* vertex = static_cast<const uint8_t*>(prim.vertices);
  for (uint32_t i = 0; i < prim.vertex_count; ++i, vertex += stride) {
    float xy[2];
    std::memcpy(xy, vertex, sizeof xy);
    extent.min_x = i == 0 ? xy[0] : std::min(extent.min_x, xy[0]);
    extent.max_x = i == 0 ? xy[0] : std::max(extent.max_x, xy[0]);
    extent.min_y = i == 0 ? xy[1] : std::min(extent.min_y, xy[1]);
    extent.max_y = i == 0 ? xy[1] : std::max(extent.max_y, xy[1]);
  }
  return extent;
}

}  // namespace

// Walks the lists in Draw's screen order: layer 23 to 0, types 0 to 2 within each. Each record
// becomes a 16-byte head, the TEXTURE pointer's own bytes (null for untextured types or no card),
// then its vertices. A 6-vertex screen UV record adds 16 + sizeof a pointer + 168 bytes.
bool PRIM_BUFFER::Contents(const VIDEO_CARD* card, std::vector<uint8_t>* out, std::vector<EXTENT>* records) {
  out->clear();
  if (records) records->clear();
  auto append = [out](const void* bytes, size_t size) {
    const auto* first = static_cast<const uint8_t*>(bytes);
    out->insert(out->end(), first, first + size);
  };
  for (int32_t layer = PRIM_LAYERS - 1; layer >= 0; --layer) {
    for (uint32_t type = 0; type < PRIM_TYPES; ++type) {
      for (const PRIM* prim = PrimBuffer.lists[layer][type]; prim; prim = prim->next) {
        // World records sit only in layer 0, so they are reached last, after all other layers'
        // bytes were built.
        if (type > PRIM_SCREEN_TEXTURED) {
          out->clear();
          if (records) records->clear();
          return false;
        }
        const size_t offset = out->size();
        const int32_t slot = int32_t(prim->TextureIndex());
        const TEXTURE* texture =
            type == PRIM_SCREEN_TEXTURED && card && slot < card->textures.Count() ? card->textures[slot] : nullptr;
        const uint32_t head[4] = {type, uint32_t(layer), prim->sort_key, prim->vertex_count};
        append(head, sizeof head);
        append(&texture, sizeof texture);
        append(prim->vertices, size_t(prim->vertex_count) * VertexSize(type));
        if (records) records->push_back(ExtentOf(*prim, uint32_t(offset), uint32_t(out->size() - offset)));
      }
    }
  }
  return true;
}

// The scratch block grows to the largest request seen and never shrinks. Each call counts one
// dropped record.
PRIM* PRIM_BUFFER::Scratch(uint32_t type, uint32_t vertex_count) {
  // Room for the largest vertex, so setters of any type stay inside it.
  const uint64_t bytes = uint64_t(vertex_count) * 28;
  // Realloc takes an int32_t size, so a request over 76,695,844 vertices is fatal.
  if (bytes > 0x7FFFFFFF) Error("PRIM_BUFFER::Begin, Too many primitives (%u vertices)", vertex_count);
  if (bytes > scratch_bytes_) {
    scratch_vertices_ =
        static_cast<uint8_t*>(Realloc(scratch_vertices_, int32_t(bytes), __FILE__, "PRIM_BUFFER::Begin", __LINE__));
    scratch_bytes_ = uint32_t(bytes);
  }
  ++dropped_;
  scratch_record_.next = nullptr;
  scratch_record_.type = type;
  scratch_record_.vertex_count = vertex_count;
  scratch_record_.vertices = scratch_vertices_;
  scratch_record_.sort_key &= ~PRIM_KEY_ADDITIVE;
  return &scratch_record_;
}

// Vertex counts are worked out in 64 bits so overflow is caught: 0x60000000 triangles need
// 0x120000000 vertices, which is fatal. A screen pool with 100 vertices used places the next
// record at byte 100 × 20 = 2000.
PRIM* PRIM_BUFFER::Begin(uint32_t type, uint32_t primitive_count) {
  PRIM_BUFFER& buffer = PrimBuffer;
  if (!buffer.records) Error("PRIM_BUFFER::Begin, Primitive buffer not initialised");
  const uint64_t vertex_count = uint64_t(primitive_count) * (IsLineType(type) ? 2 : 3);
  if (vertex_count > 0xFFFFFFFFu) Error("PRIM_BUFFER::Begin, Too many primitives (%u)", primitive_count);
  const int pool = PoolOf(type);
  // An unknown type, a full record array or a pool without room gives a scratch record; the short
  // circuit keeps pool -1 from indexing the table.
  if (pool < 0 || buffer.record_count >= PRIM_RECORDS || buffer.pools[pool].used + vertex_count > kPoolCapacity[pool]) {
    return buffer.Scratch(type, uint32_t(vertex_count));
  }
  PRIM* prim = &buffer.records[buffer.record_count++];
  prim->next = nullptr;
  prim->sort_key &= ~PRIM_KEY_ADDITIVE;
  prim->type = type;
  prim->vertex_count = uint32_t(vertex_count);
  prim->vertices = buffer.pools[pool].vertices + size_t(buffer.pools[pool].used) * kPoolVertexSize[pool];
  buffer.pools[pool].used += uint32_t(vertex_count);
  return prim;
}

// World records always go to layer 0. The walk stops at the first record whose value is not lower,
// so among equal values the record ended last is drawn first. Each insert may compare against the
// whole list.
void PRIM_BUFFER::Insert(PRIM* prim) {
  if (prim->type > PRIM_CAMERA_TEXTURED) return;
  const bool screen = prim->type <= PRIM_SCREEN_TEXTURED;
  if (!screen) prim->layer = 0;
  if (prim->layer >= uint32_t(PRIM_LAYERS)) Error("PRIM_BUFFER::End, Invalid layer %u", prim->layer);
  const int64_t value = PrimSortValue(*prim);
  PRIM** link = &lists[prim->layer][prim->type];
  while (*link && PrimSortValue(**link) < value) link = &(*link)->next;
  prim->next = *link;
  *link = prim;
}

void PRIM_BUFFER::End(PRIM* prim) {
  // The scratch record is recognised by its address and never linked, so its vertices are never
  // drawn.
  if (prim == &PrimBuffer.scratch_record_) return;  // the buffer was full
  PrimBuffer.Insert(prim);
}

// Only layer 0 is checked because Insert puts every world record there.
bool PRIM_BUFFER::HasWorldRecords() const {
  for (uint32_t type : {PRIM_WORLD_LINES, PRIM_WORLD_TRIANGLES, PRIM_WORLD_TEXTURED, PRIM_CAMERA_TEXTURED}) {
    if (lists[0][type]) return true;
  }
  return false;
}

// PushStates and PopStates bracket every state change, including the ZENABLE change below. The
// test reads ZFUNC and STENCILENABLE from the card's state cache.
void PRIM_BUFFER::Draw(VIDEO_CARD* card, bool depth_unused) {
  card->PushStates();
  PRIM_DRAWER drawer(*this, card);
  drawer.SetUp();
  if (CurrentViewState.has_camera) drawer.DrawWorld();
  const bool world = CurrentViewState.has_camera && HasWorldRecords();
  // Over a depth buffer cleared to its far value, each screen layer lies at
  // or before everything drawn before it (the far layers come first, a
  // layer's records share its depth): a test that passes nearer and equal
  // depths passes every pixel. A strict test, a stencil test or world
  // records drawn first keep it.
  const uint32_t* states = card->states.states().render;
  const uint32_t test = states[D3DRS_ZFUNC];
  if (depth_unused && !world && states[D3DRS_STENCILENABLE] == FALSE &&
      (test == D3DCMP_LESSEQUAL || test == D3DCMP_ALWAYS))
    card->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  // Layer 23 is drawn first and layer 0 last, so lower layers cover higher ones.
  for (int32_t layer = PRIM_LAYERS - 1; layer >= 0; --layer) drawer.DrawScreenLayer(layer);
  card->PopStates();
}

void PRIM_BUFFER::Flush(VIDEO_CARD* card, bool depth_unused) {
  if (!PrimBuffer.records) Error("PRIM_BUFFER::Flush, Primitive buffer not initialised");
  PrimBuffer.Draw(card, depth_unused);
}
