#pragma once
// A model bank (.3df): the textures, materials and entity hierarchies of a
// level, a character, a menu scene or a set of pick-ups, and optionally a
// grid that places a level's mesh pieces in cells.
//
// Load reads the file into three blocks (the header with the body, the
// vertex block and the texture block, each decoded when the file stores
// them compressed) and checks every offset and count in them; Init then
// creates the textures on every video card, the materials, the entities and
// the vertex-buffer slots in the engine's global tables. Records are read
// through bounds-checked views (base + offset on access), so the blocks are
// never patched in place. Any fault in the file is the fatal error
// "ENTITY_BANK::Load(<file>) - <reason>".
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvane/foundation/vector.h"
#include "corvane/scene/bank_block.h"

class ENTITY;
class FILE_HANDLE;

// Layout of the 400-byte header.
namespace bank_header {
constexpr uint32_t kSize = 400;
constexpr uint32_t kFlags = 0x10;
constexpr uint32_t kBodySize = 0x14;
constexpr uint32_t kVertexBlockSize = 0x18;
constexpr uint32_t kTextureBlockSize = 0x94;
constexpr uint32_t kMaterialCount = 0x11C;
constexpr uint32_t kMaterialTable = 0x120;
constexpr uint32_t kTextureCount = 0x124;
constexpr uint32_t kEntityCount = 0x12C;
constexpr uint32_t kEntityTable = 0x130;
constexpr uint32_t kSceneColour = 0x138;
constexpr uint32_t kSpecialTexture1 = 0x13C;
constexpr uint32_t kSpecialTexture2 = 0x140;
constexpr uint32_t kSceneValue1 = 0x144;
constexpr uint32_t kSceneValue2 = 0x148;
constexpr uint32_t kSceneColour2 = 0x14C;
constexpr uint32_t kGridWidth = 0x150;
constexpr uint32_t kGridDepth = 0x154;
constexpr uint32_t kGridOrigin = 0x158;
constexpr uint32_t kGridCellSize = 0x164;
constexpr uint32_t kGridCells = 0x170;
constexpr uint32_t kCompressedFlag = 1;
constexpr uint32_t kMaterialRecordSize = 104;
constexpr uint32_t kVertexRecordSize = 12;
}  // namespace bank_header

// A stored (compressed) part of a bank's file: in the file's bytes when the
// bank is loaded from them, else in a buffer it was read into.
struct STORED_PART {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Builds the entity of one record; null when the type has no class.
using ENTITY_CREATOR = ENTITY* (*)(const BANK_RECORD& record, class ENTITY_BANK& bank, int32_t index_in_bank);

class ENTITY_BANK {
 public:
  int32_t entity_count = 0;
  int32_t first_entity = -1;
  int32_t texture_count = 0;
  int32_t first_texture = -1;
  int32_t vbuffer_count = 0;
  int32_t first_vbuffer = -1;
  int32_t material_count = 0;
  int32_t first_material = -1;
  uint32_t scene_colour = 0;
  float scene_value_1 = 0.0f;
  float scene_value_2 = 0.0f;
  uint32_t scene_colour_2 = 0;
  int32_t grid_width = 0;
  int32_t grid_depth = 0;
  VECTOR4 grid_origin;
  VECTOR4 grid_cell_size;
  uint16_t* grid_cells = nullptr;  // own copy, width x depth, row by row
  char name[256] = {};
  uint8_t* main_block = nullptr;     // header and body
  uint8_t* vertex_block = nullptr;   // whole, or only the vertex records when streaming
  uint8_t* texture_block = nullptr;  // whole, or only the texture table when streaming
  size_t main_size = 0;
  size_t vertex_size = 0;
  size_t texture_size = 0;
  FILE_HANDLE* file = nullptr;  // open only while streaming
  int32_t vertex_block_position = 0;
  int32_t texture_block_position = 0;
  uint8_t streaming = 0;

  ENTITY_BANK();
  ENTITY_BANK(const ENTITY_BANK&) = delete;
  ENTITY_BANK& operator=(const ENTITY_BANK&) = delete;
  ~ENTITY_BANK();

  // Reads and checks the file; no engine object exists afterwards. A file
  // that stores its blocks compressed is loaded whole even when streaming
  // is asked for, since streaming reads from file positions.
  void Load(const char* file_name, bool stream);
  // Loads, as Load(file_name, false) does, from the file's whole bytes read
  // already (the same checks, and faults naming the file); the bytes are
  // only read during the call. A compressed part is inflated straight from
  // them.
  void LoadFromBytes(const char* file_name, const std::vector<uint8_t>& bytes);
  // Checks every offset, count and index of the loaded blocks, and the
  // entity hierarchy (trees of bounded depth, no shared children).
  void Fixup();
  void Init();
  // Init, then Free, each block given back as soon as Init is done with it
  // (the texture block before the entities are made), so that the later
  // ones reuse its memory.
  void InitAndFree();
  void Free();
  void Release();
  void SetTime(float time_step);

  // Bounds-checked views of the loaded blocks (records made from them refer
  // to these views, which live as long as the bank).
  const BANK_BLOCK& Main() const { return main_view_; }
  const BANK_BLOCK& Vertices() const { return vertex_view_; }
  const BANK_BLOCK& Textures() const { return texture_view_; }
  BANK_RECORD EntityRecord(int32_t index) const;
  BANK_RECORD MaterialRecord(int32_t index) const;
  // Entity index's 12-byte record in the vertex block.
  BANK_RECORD VertexRecord(int32_t index) const;
  // The cell value at (column, row), 0 outside the grid.
  uint16_t Cell(int32_t column, int32_t row) const;

  // The deepest entity hierarchy a bank may hold (a root alone is 1 deep);
  // the walks through hierarchies recurse once per level.
  static constexpr int32_t kMaxHierarchyDepth = 256;

  // The class of each entity type; types without one are fatal at load.
  static ENTITY_CREATOR creators[8];
  static void RegisterEntityClass(uint32_t type, ENTITY_CREATOR creator);

 private:
  void LoadFrom(const char* file_name, bool stream, const std::vector<uint8_t>* image);
  void InitFreeing(bool free_as_done);
  // The file, or the bytes given to LoadFromBytes: its size, the read
  // position and a read of exactly `bytes` bytes (false when short).
  int32_t SourceSize() const;
  int32_t SourceTell() const;
  bool SourceRead(void* destination, size_t bytes);
  void UpdateViews();
  void ReadBlocks();
  void ReadCompressedBlocks(uint32_t body_size, uint32_t vertex_stored, uint32_t texture_stored, bool has_entities,
                            bool has_textures);
  void CheckPartFits(uint32_t stored_size, const char* what);
  STORED_PART ReadStored(uint32_t stored_size, const char* what, std::vector<uint8_t>& holder);
  uint8_t* ReadPart(uint32_t stored_size, size_t prefix, size_t read_size, size_t* size_out, const char* what);
  void CheckHeader() const;
  void CheckMaterials() const;
  void CheckMaterialLinks() const;
  void CheckEntities() const;
  void CheckHierarchy() const;
  void CheckVertexRecords() const;
  void CheckTextures() const;
  void ToFilePositions();
  void CheckTracks(const BANK_BLOCK& block, uint32_t table, int32_t count) const;
  void CreateTextures();
  void CreateMaterials();
  void CreateEntities();
  void CloseFile();
  [[noreturn]] void Fail(const char* reason);

  // The bytes LoadFromBytes reads from, during the call only, and the
  // position in them.
  const std::vector<uint8_t>* image_ = nullptr;
  size_t image_at_ = 0;
  BANK_BLOCK main_view_;
  BANK_BLOCK vertex_view_;
  BANK_BLOCK texture_view_;
};
