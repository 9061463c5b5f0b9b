#pragma once
// The base class of every scene object: meshes, markers, lights, cameras,
// height maps and particle systems. An entity is a shared, read-only
// template with a name, a kind, a placement, animation tracks, a bounding
// box, its children (by entity-table index) and, for meshes, an optional
// polygon octree. Instances place copies of entity hierarchies in the world
// and keep one node (PRS) per entity; the entity draws itself for an
// instance's node.
#include <cstddef>
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/matrix.h"
#include "corvane/foundation/placement.h"
#include "corvane/foundation/vector.h"
#include "corvane/scene/bank_block.h"

class FILE_HANDLE;
class INSTANCE;
class KEYFRAME_CONTROLLER;
class PRS;
class SPATIALTREE;

enum ENTITY_TYPE : uint32_t {
  ENTITY_TYPE_OBJECT = 0,
  ENTITY_TYPE_MARKER = 1,
  ENTITY_TYPE_LIGHT = 2,
  ENTITY_TYPE_CAMERA = 3,
  ENTITY_TYPE_HEIGHTMAP = 5,
  ENTITY_TYPE_PARTICLE_SYSTEM = 6,
};

// Flag bits of the record's flag word that the scene code reads (the low
// bits describe a mesh's vertex format).
constexpr uint32_t ENTITY_FLAG_COMPOSE_XYZ = 1u << 11;
constexpr uint32_t ENTITY_FLAG_CASTS_SHADOW = 1u << 12;
constexpr uint32_t ENTITY_FLAG_RECEIVES_SHADOWS = 1u << 13;
constexpr uint32_t ENTITY_FLAG_FACES_CAMERA = 1u << 14;
constexpr uint32_t ENTITY_FLAG_SKY = 1u << 16;

// Layout of the 368-byte entity record of a model bank.
namespace entity_record {
constexpr uint32_t kSize = 368;
constexpr uint32_t kName = 0x00;  // char[16]
constexpr uint32_t kNameLength = 16;
constexpr uint32_t kType = 0x10;
constexpr uint32_t kFlags = 0x14;
constexpr uint32_t kChildCount = 0x1C;
constexpr uint32_t kChildTable = 0x24;  // offset: s32 bank-relative indices
constexpr uint32_t kCentre = 0x28;      // three f32
constexpr uint32_t kRadius = 0x40;
constexpr uint32_t kCorners = 0x44;  // offset: eight corners of three f32
constexpr uint32_t kTrackCount = 0x48;
constexpr uint32_t kTrackTable = 0x4C;  // offset: 36-byte track records
constexpr uint32_t kTransformKind = 0x50;
constexpr uint32_t kPosition = 0x54;  // kind 0: position, rotation, scale
constexpr uint32_t kRotation = 0x60;
constexpr uint32_t kScale = 0x6C;
constexpr uint32_t kMatrixRows = 0x54;  // kind 1: four rows of three f32
constexpr uint32_t kBoundsMin = 0x8C;
constexpr uint32_t kBoundsMax = 0x98;
constexpr uint32_t kGroupTable = 0xE8;
constexpr uint32_t kHeightSamples = 0xEC;
constexpr uint32_t kTreeNodeCount = 0xF0;
constexpr uint32_t kTreeVertexCount = 0xF4;   // u16
constexpr uint32_t kTreePolygonCount = 0xF6;  // u16
constexpr uint32_t kTreeNodes = 0xF8;         // offset: 88-byte nodes
constexpr uint32_t kTreeVertices = 0xFC;      // offset: three f32 each
constexpr uint32_t kTreeValues = 0x100;       // offset: one 32-bit value each, or 0
constexpr uint32_t kTreePolygons = 0x104;     // offset: 8-byte polygons
constexpr uint32_t kTypeArea = 0x108;         // 104 bytes, by entity type
constexpr uint32_t kCornerCount = 8;
constexpr uint32_t kCornerBytes = 12;
constexpr uint32_t kTrackRecordSize = 36;
}  // namespace entity_record

// The triangles of a mesh entity, for the polygon octree of an entity that
// has no stored tree: positions in the entity's own space, three indices a
// triangle and each triangle's material number in the global material table.
struct ENTITY_TRIANGLES {
  STRUCT_ARRAY<VECTOR3> positions;
  STRUCT_ARRAY<uint16_t> indices;
  STRUCT_ARRAY<uint16_t> materials;  // one per triangle
};

// The eight corners of an entity's bounding box, as points (w = 1), in the
// order the record stores them; a default box has every corner at the origin.
class BOUND_BOX {
 public:
  VECTOR4 corners[8];

  void Set(const VECTOR4 points[8]);
};

class ENTITY {
 public:
  uint32_t flags = 0;
  uint8_t streamed = 0;  // a mesh of a streaming model bank
  char name[19];         // "User Entity" for entities made by code
  uint32_t type = ENTITY_TYPE_OBJECT;
  int32_t child_count = 0;
  int32_t* children = nullptr;  // entity-table indices, owned
  TRANSFORM placement;
  int32_t track_count = 0;
  KEYFRAME_CONTROLLER* tracks = nullptr;  // owned
  int32_t material_base = 0;              // the bank's first material slot
  BOUND_BOX bound_box;
  float radius = 0.0f;
  VECTOR4 size;                       // extent of the bounds, w = 1
  VECTOR4 centre;                     // w = 1; instances measure their camera distance from it
  SPATIALTREE* tree = nullptr;        // owned, or null
  uint64_t last_use = 0;              // streaming's use counter when last drawn
  int32_t memory_size = 0;            // bytes of geometry that streaming loads
  uint32_t* stream_record = nullptr;  // owned copy of the mesh's vertex record

  ENTITY();
  // From a model-bank entity record (368 bytes of the bank's main block);
  // null gives the default entity. The child table is set by the bank once
  // every entity exists.
  explicit ENTITY(const BANK_RECORD* record);
  ENTITY(const ENTITY&) = delete;
  ENTITY& operator=(const ENTITY&) = delete;
  // Virtual so that the entity table may delete any entity through its base.
  virtual ~ENTITY();

  virtual PRS* CreateNode();
  virtual void Render(INSTANCE* instance, int* node_index) = 0;
  virtual void RenderShadows(INSTANCE* instance, int* node_index);
  // Frees the tracks, the child table, the octree and the stream record;
  // a second call does nothing.
  virtual void Release();
  virtual bool IsVisible(INSTANCE* instance, int* node_index);
  virtual void RequestTextures() {}
  virtual bool IsLoaded() { return true; }
  virtual void StreamIn(FILE_HANDLE* /*bank_file*/) {}
  virtual void Unload() {}
  virtual bool IsTranslucent() { return false; }
  // Bakes a matrix into the bounds; the placement is not changed.
  virtual void Transform(const MATRIX* matrix);
  // Appends the entity's triangles; entities without geometry add none
  // (the mesh entity gives its triangle lists, strips and fans).
  virtual void GetTriangles(ENTITY_TRIANGLES& /*out*/) const {}
  // Animation tracks of kind 10 drive the light intensity of their entity;
  // the light entity takes the value, every other entity ignores it.
  virtual void SetAnimatedIntensity(float /*intensity*/) {}

  // Fatal "Unable to SetPos" / "Unable to SetRot" on a matrix placement.
  void SetPos(const VECTOR4& position);
  void SetRot(const VECTOR4& rotation);
  // The entity-table index of the first entity of this hierarchy (depth
  // first, this entity first) whose name matches in its first 16
  // characters, case ignored; -1 when none does.
  int FindChild(const char* child_name) const;
  // Draws this entity and its subtree for the instance, starting at the node
  // the index names; the index ends past the subtree.
  void RenderHierarchy(INSTANCE* instance, int* node_index);

  // Replaces the child table with a copy of count entity-table indices.
  void SetChildren(const int32_t* indices, int32_t count);
  // The child table from the record's bank-relative indices plus the bank's
  // first entity slot; fatal when an index lies outside the bank.
  void SetChildrenFromRecord(const BANK_RECORD& record, int32_t first_slot, int32_t bank_entity_count);

  // The index of the first slot of the entity table that holds this entity,
  // or -1.
  int TableIndex() const;
  // The largest last-key time over the tracks (0 without tracks).
  float TrackLength() const;

  // Whether a box whose corners give these clip codes is seen: false only
  // when every corner lies beyond one and the same plane.
  static bool ClipCodesVisible(const uint32_t codes[8]);

 protected:
  void InitDefaults();

 private:
  void ReadRecord(const BANK_RECORD& record);
  void ReadName(const BANK_RECORD& record);
  void ReadPlacement(const BANK_RECORD& record);
  void ReadCorners(const BANK_RECORD& record);
  void ReadTracks(const BANK_RECORD& record);
  void ReadTree(const BANK_RECORD& record);
  void ReleaseTracks();
  void ReleaseTree();
};

// How the hierarchy drawing treats the named parts "SKIRHT" and "SKIL": the
// first title draws them with the ambient switch cleared, the second like
// any other entity. The program sets it at start-up; the default is the
// first title's.
enum class HIERARCHY_NAME_CASES : uint8_t { UNLIT_NAMED_PARTS, NONE };
extern HIERARCHY_NAME_CASES HierarchyNameCases;
