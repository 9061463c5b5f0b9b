#pragma once
// Writes model banks (.3df) byte for byte from plain descriptions: the
// 400-byte header, the body (material and entity tables, stages, tracks and
// keys, child tables, bounds, mesh groups, height samples, stored octrees,
// the grid cell table), the vertex block and the texture block. Every offset and size is
// computed here; offsets in the header and body count from the start of the
// file, those in the vertex block from the start of that block.
//
// A three-entity bank:
//   MODEL_BANK_WRITER bank;
//   bank.AddEntity("ROOT", 1).children = {1, 2};
//   bank.AddEntity("ARM", 1).position = VECTOR3(1, 0, 0);
//   bank.AddEntity("LAMP", 2).SetU32(0x108, 1);
//   bank.WriteFile("test.3df");
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/foundation/matrix.h"
#include "corvane/foundation/vector.h"
#include "tools/file_writer/texture_writer.h"

using BANK_BYTES = std::vector<uint8_t>;

// Header, record and key sizes and field offsets of the file.
namespace bank_layout {
constexpr size_t kHeaderSize = 400;
constexpr size_t kFlags = 0x10;
constexpr size_t kBodySize = 0x14;
constexpr size_t kVertexBlockSize = 0x18;
constexpr size_t kTextureBlockSize = 0x94;
constexpr size_t kMaterialCount = 0x11C;
constexpr size_t kMaterialTable = 0x120;
constexpr size_t kTextureCount = 0x124;
constexpr size_t kEntityCount = 0x12C;
constexpr size_t kEntityTable = 0x130;
constexpr size_t kSceneColour = 0x138;
constexpr size_t kSpecialTexture1 = 0x13C;
constexpr size_t kSpecialTexture2 = 0x140;
constexpr size_t kSceneValue1 = 0x144;
constexpr size_t kSceneValue2 = 0x148;
constexpr size_t kSceneColour2 = 0x14C;
constexpr size_t kGridWidth = 0x150;
constexpr size_t kGridDepth = 0x154;
constexpr size_t kGridOrigin = 0x158;
constexpr size_t kGridCellSize = 0x164;
constexpr size_t kGridCells = 0x170;
constexpr uint32_t kCompressedFlag = 1;

constexpr size_t kMaterialSize = 104;
constexpr size_t kStageSize = 16;
constexpr size_t kTrackSize = 36;
constexpr size_t kKeySize = 24;
constexpr size_t kMatrixKeySize = 52;
constexpr size_t kEntitySize = 368;
constexpr size_t kGroupSize = 16;
constexpr size_t kTreeNodeSize = 88;
constexpr size_t kTreePolygonSize = 8;
constexpr size_t kVertexRecordSize = 12;
}  // namespace bank_layout

struct BANK_KEY {
  float time = 0.0f;
  float value = 0.0f;
  uint32_t interpolation = 3;  // linear
  float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f;
};

struct BANK_MATRIX_KEY {
  float time = 0.0f;
  MATRIX matrix;  // rows 0 to 3, columns 0 to 2 are stored
};

struct BANK_TRACK {
  uint32_t kind = 0;
  uint32_t target = 0;
  uint32_t before = 1;  // 1 hold, 3 ping-pong, else loop
  uint32_t after = 1;
  std::vector<BANK_KEY> keys;                // every kind but 9
  std::vector<BANK_MATRIX_KEY> matrix_keys;  // kind 9
};

struct BANK_STAGE {
  uint32_t flags = 0;
  int32_t texture = 0;  // bank-relative
  std::vector<BANK_TRACK> tracks;
};

struct BANK_MATERIAL {
  std::string name;
  uint32_t flags = 0;
  uint32_t colour = 0xFFFFFFFF;
  float grey = 1.0f;
  uint32_t param1 = 0;
  float param2 = 0.0f;
  uint32_t param3 = 0;
  uint8_t param4 = 0, param5 = 0;
  uint16_t param6 = 0;
  int32_t linked = 0;
  uint8_t param7 = 0, param8 = 0;
  uint16_t param9 = 0;
  std::vector<BANK_STAGE> stages;
  std::vector<BANK_TRACK> tracks;
};

struct BANK_MESH_GROUP {
  uint8_t primitive = 0;  // 0 or 3 list, 1 strip, 2 fan, 4 lines
  uint8_t value = 0;
  uint16_t index_count = 0;
  std::array<uint8_t, 8> values{};
  uint32_t material = 0;  // bank-relative
};

struct BANK_TREE_NODE {
  std::vector<uint16_t> polygons;
  VECTOR3 min, max;
  std::array<int32_t, 8> children{{-1, -1, -1, -1, -1, -1, -1, -1}};
  std::array<int32_t, 6> neighbours{{-1, -1, -1, -1, -1, -1}};  // +x, -x, +y, -y, +z, -z
};

struct BANK_TREE_POLYGON {
  std::array<uint16_t, 3> vertices{};
  uint16_t flags = 0;     // low 2 bits
  uint16_t material = 0;  // bank-relative, 14 bits
};

struct BANK_TREE {
  std::vector<BANK_TREE_NODE> nodes;  // empty: no stored tree
  std::vector<VECTOR3> vertices;
  std::vector<uint32_t> values;  // empty: none stored
  std::vector<BANK_TREE_POLYGON> polygons;
};

struct BANK_ENTITY {
  std::string name;  // up to 16 bytes; exactly 16 leaves no terminator
  uint32_t type = 1;
  uint32_t flags = 0;
  std::vector<int32_t> children;  // bank-relative entity indices
  VECTOR3 centre;
  float radius = 0.0f;
  std::vector<VECTOR3> corners;  // eight, or none (a null offset)
  std::vector<BANK_TRACK> tracks;
  uint32_t transform_kind = 0;  // 0 position, rotation, scale; 1 matrix
  VECTOR3 position, rotation, scale{1.0f, 1.0f, 1.0f};
  MATRIX matrix;  // kind 1: rows 0 to 3, columns 0 to 2 are stored
  VECTOR3 bounds_min, bounds_max;
  // Meshes (type 0): vertex data in the entity's vertex format, indices and
  // groups; the vertex, index and group counts are written from these.
  int32_t vertex_count = 0;
  BANK_BYTES vertex_data;
  std::vector<uint16_t> indices;
  std::vector<BANK_MESH_GROUP> groups;
  // Height maps (type 5): four floats a sample (height and unit normal).
  std::vector<float> height_samples;
  BANK_TREE tree;
  // The 104-byte type area from record offset 0x108; set through the
  // setters with record offsets.
  std::array<uint8_t, 104> type_area{};
  uint32_t vertex_record_word0 = 0;  // not read by the engine

  BANK_ENTITY& SetU8(size_t record_offset, uint8_t value);
  BANK_ENTITY& SetU16(size_t record_offset, uint16_t value);
  BANK_ENTITY& SetU32(size_t record_offset, uint32_t value);
  BANK_ENTITY& SetF32(size_t record_offset, float value);
  // Four rows of three floats (a marker matrix at 0x10C).
  BANK_ENTITY& SetRows(size_t record_offset, const MATRIX& rows);
  // Eight corners and the bounds of the box lo..hi.
  BANK_ENTITY& SetBox(const VECTOR3& lo, const VECTOR3& hi);
};

// How the three parts after the header are stored.
enum class BANK_PACKING { PLAIN, STORED_BLOCKS, DEFLATE_BLOCKS };

// A written bank: the file, its decoded parts and where each record lies.
struct BANK_IMAGE {
  BANK_BYTES file;
  BANK_BYTES main_block;     // header and decoded body; header and body offsets index it
  BANK_BYTES vertex_block;   // decoded
  BANK_BYTES texture_block;  // decoded
  std::vector<uint32_t> material_offsets;
  std::vector<uint32_t> entity_offsets;
};

class MODEL_BANK_WRITER {
 public:
  std::vector<BANK_MATERIAL> materials;
  std::vector<BANK_ENTITY> entities;
  std::vector<file_writer::TextureDesc> textures;
  uint32_t scene_colour = 0;
  int32_t special_texture_1 = -1;
  int32_t special_texture_2 = -1;
  float scene_value_1 = 0.0f;
  float scene_value_2 = 0.0f;
  uint32_t scene_colour_2 = 0;
  int32_t grid_width = 0;
  int32_t grid_depth = 0;
  VECTOR3 grid_origin;
  VECTOR3 grid_cell_size;
  std::vector<uint16_t> grid_cells;  // width x depth, row by row

  BANK_ENTITY& AddEntity(const std::string& name, uint32_t type);
  BANK_MATERIAL& AddMaterial(const std::string& name);

  BANK_IMAGE Write(BANK_PACKING packing = BANK_PACKING::PLAIN) const;
  void WriteFile(const std::string& path, BANK_PACKING packing = BANK_PACKING::PLAIN) const;
};
