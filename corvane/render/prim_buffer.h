#pragma once
// The immediate-mode batcher. Code that draws loose lines or flat or textured
// triangles during a frame (sprites, fonts, interface rectangles, trails,
// glare) takes a record, fills its vertices and hands it back; nothing is
// drawn then. The view empties the buffer when it begins and draws it, sorted,
// when it ends. Screen primitives lie in one of 24 depth layers: 0 to 15 in
// front of the scene, 16 to 23 behind it.
#include <cstdint>
#include <vector>

#include "corvane/foundation/vector.h"

class VIDEO_CARD;

enum PRIM_TYPE : uint32_t {
  PRIM_SCREEN_LINES = 0,
  PRIM_SCREEN_TRIANGLES = 1,
  PRIM_SCREEN_TEXTURED = 2,
  PRIM_WORLD_LINES = 3,
  PRIM_WORLD_TRIANGLES = 4,
  PRIM_WORLD_TEXTURED = 5,
  PRIM_RESERVED_LINES = 6,  // no room in the buffer; never drawn
  PRIM_RESERVED_TRIANGLES = 7,
  PRIM_CAMERA_TEXTURED = 8,
  PRIM_TYPES = 9,
};

constexpr int32_t PRIM_LAYERS = 24;

// The screen layers the engine draws on itself (the game chooses its own).
// A lower layer covers a higher one.
enum PRIM_LAYER : uint32_t {
  PRIM_LAYER_SHADOW_VEIL = 14,  // the white a shadow pass lays over its caster: the shadow's strength
  PRIM_LAYER_SHADOW_BLUR = 15,  // a soft shadow's blur of its texture
  PRIM_LAYER_GLARE = 15,        // a light's glare over the whole view
};
constexpr uint32_t PRIM_RECORDS = 1024;
constexpr uint32_t PRIM_POOL_VERTICES = 8192;

// Sort key fields, from the low end.
constexpr uint32_t PRIM_KEY_TEXTURE_MASK = 0xFFFF;
constexpr int PRIM_KEY_FRAME_SHIFT = 16;
constexpr int PRIM_KEY_PALETTE_SHIFT = 24;
constexpr uint32_t PRIM_KEY_ADDITIVE = 0x80000000u;

struct PRIM_SCREEN_VERTEX {
  float x, y, z, rhw;
  uint32_t colour;
};
struct PRIM_SCREEN_UV_VERTEX {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
struct PRIM_WORLD_VERTEX {
  float x, y, z;
  uint32_t colour;
};
struct PRIM_WORLD_UV_VERTEX {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

struct PRIM {
  PRIM* next;
  uint32_t type;
  uint32_t vertex_count;  // 2 n for line types, 3 n for triangle types
  void* vertices;         // the first of the record's vertices in its pool
  uint32_t layer;
  uint32_t sort_key;

  // Stores the layer and loads the current depth and rhw that the screen
  // vertex setters use (shared by all records). Fatal past layer 23.
  void SetLayer(uint32_t new_layer);
  // Screen vertices: the interface position through the current view's
  // interface-to-screen matrix, at the current depth (types 0 and 1; 2 for
  // the UV form). Other types are left alone.
  void SetVertex2D(int32_t index, const VECTOR2& position, uint32_t colour);
  void SetVertex2DUV(int32_t index, const VECTOR2& position, uint32_t colour, const VECTOR2& uv);
  // World vertices (types 3, 4, 6 and 7; 5 and 8 for the UV form).
  void SetVertex3D(int32_t index, const VECTOR3& position, uint32_t colour);
  void SetVertex3DUV(int32_t index, const VECTOR3& position, uint32_t colour, const VECTOR2& uv);

  uint32_t TextureIndex() const { return sort_key & PRIM_KEY_TEXTURE_MASK; }
  uint32_t Frame() const { return (sort_key >> PRIM_KEY_FRAME_SHIFT) & 0xFF; }
  uint32_t Palette() const { return (sort_key >> PRIM_KEY_PALETTE_SHIFT) & 0x7F; }
  bool Additive() const { return (sort_key & PRIM_KEY_ADDITIVE) != 0; }
};

// Writes a textured record's sort key: the palette keeps 7 bits.
void SetRenderSortKey(PRIM* prim, uint16_t texture, uint8_t frame, uint32_t palette, bool additive);

// The value records are ordered by within a list: textured types by the
// whole key (texture, frame, palette, additive first), the others by the
// additive flag alone. Lower values are drawn first.
int64_t PrimSortValue(const PRIM& prim);

class PRIM_BUFFER {
 public:
  static constexpr int kPools = 6;

  struct POOL {
    uint32_t used;
    uint8_t* vertices;
  };

  PRIM* lists[PRIM_LAYERS][PRIM_TYPES];
  uint32_t record_count;
  PRIM* records;
  POOL pools[kPools];
  VECTOR4 layers[PRIM_LAYERS];  // (0, 0, depth, 1)

  // Fills the layer table only; nothing is allocated before Init.
  PRIM_BUFFER();
  ~PRIM_BUFFER();
  PRIM_BUFFER(const PRIM_BUFFER&) = delete;
  PRIM_BUFFER& operator=(const PRIM_BUFFER&) = delete;

  // The operations act on the one buffer of the engine.
  // Allocates the records and vertex pools (after releasing them).
  static void Init();
  // Frees whatever is allocated; safe to call twice.
  static void Release();
  // Empties every list and pool; the card is not read.
  static void Reset(VIDEO_CARD* card);
  // The next record for n primitives of a type. Past the record or vertex
  // capacity, or for a type that has no room, it is a scratch record that
  // End drops, so a caller never writes outside the pools.
  static PRIM* Begin(uint32_t type, uint32_t primitive_count);
  // Links a filled record into the list of its layer and type.
  static void End(PRIM* prim);
  // Draws every list on the card, sorted, and puts back the states it changed.
  // `depth_unused`: the caller cleared the depth buffer whole to its far
  // value for these records, drew nothing into it since, and nothing reads
  // what they write into it. The screen layers, drawn back to front, then
  // each pass a LESSEQUAL (or ALWAYS) depth test everywhere, and are drawn
  // without it: the same pixels, without the depth buffer's clear, reads and
  // writes (on a software rasteriser, a good part of a full-screen
  // picture's cost).
  static void Flush(VIDEO_CARD* card, bool depth_unused = false);

  // Pool of a type (-1 for none) and the bytes of one of its vertices.
  static int PoolOf(uint32_t type);
  static uint32_t VertexSize(uint32_t type);
  // Records dropped since the last Reset because the buffer was full.
  static uint32_t DroppedRecords();
  // What Flush would draw now, as bytes: every record's type, layer, sort
  // key, texture and vertices, in the order drawn. Two equal copies draw the
  // same pixels, the same textures unchanged. False (and `out` empty) when
  // world records are among them: their pixels depend on the camera too.
  // `records`, when given, gets each record's place in `out` and the
  // extent of its vertices on the screen.
  struct EXTENT {
    uint32_t offset, size;  // in `out`
    float min_x, min_y, max_x, max_y;
  };
  static bool Contents(const VIDEO_CARD* card, std::vector<uint8_t>* out, std::vector<EXTENT>* records = nullptr);

 private:
  void FreePools();
  PRIM* Scratch(uint32_t type, uint32_t vertex_count);
  void Insert(PRIM* prim);
  void Draw(VIDEO_CARD* card, bool depth_unused);
  bool HasWorldRecords() const;

  PRIM scratch_record_;
  uint8_t* scratch_vertices_ = nullptr;
  uint32_t scratch_bytes_ = 0;
  uint32_t dropped_ = 0;
};

extern PRIM_BUFFER PrimBuffer;
