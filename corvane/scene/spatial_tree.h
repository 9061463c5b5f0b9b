#pragma once
// An octree over the triangles of a mesh. A model bank stores a finished tree
// for each mesh entity that needs one; code can also fill a tree and build it.
// The projected-shadow renderer asks it for the polygons inside a box, and the
// collision-mesh builder reads its vertices and polygons. A query floods from
// one leaf through face-neighbour links and tests no polygon twice, using one
// process-wide stamp per polygon index (queries run on one thread).
#include <cstdint>
#include <type_traits>
#include <vector>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/vector.h"

class BANK_BLOCK;
class ENTITY;

class SPATIALTREE_POLYGON {
 public:
  uint16_t vertices[3];
  uint16_t flags;     // 2 bits
  uint16_t material;  // index in the global material table
};
static_assert(std::is_trivially_copyable<SPATIALTREE_POLYGON>::value, "polygons are plain records");

// Face sides, in the order of SPATIALTREE_NODE::neighbours.
enum SPATIALTREE_SIDE : int {
  SIDE_POSITIVE_X = 0,
  SIDE_NEGATIVE_X = 1,
  SIDE_POSITIVE_Y = 2,
  SIDE_NEGATIVE_Y = 3,
  SIDE_POSITIVE_Z = 4,
  SIDE_NEGATIVE_Z = 5,
};

class SPATIALTREE_NODE {
 public:
  STRUCT_ARRAY<unsigned short> polygons;  // leaves only
  VECTOR3 minimum;
  VECTOR3 maximum;
  // By octant: bit 0 upper half in x, bit 1 in y, bit 2 in z; null where empty.
  SPATIALTREE_NODE* children[8] = {};
  SPATIALTREE_NODE* neighbours[6] = {};  // SPATIALTREE_SIDE order
  uint32_t stamp = 0;

  float EdgeLength() const { return maximum.x - minimum.x; }
  bool HasChildren() const;
};

class SPATIALTREE {
 public:
  static constexpr int32_t MAX_VERTICES = 65535;
  static constexpr int32_t MAX_POLYGONS = 65535;
  // A node is split when it holds more polygons than this...
  static constexpr int32_t SPLIT_POLYGONS = 8;
  // ...and lies above this depth (the root is at depth 0).
  static constexpr int32_t MAX_DEPTH = 6;
  // Sizes of the stored records in a model bank.
  static constexpr uint32_t NODE_RECORD_SIZE = 88;
  static constexpr uint32_t POLYGON_RECORD_SIZE = 8;

  // The root first, every other node after its own descendants.
  ARRAY<SPATIALTREE_NODE> nodes;
  STRUCT_ARRAY<VECTOR3> vertices;
  STRUCT_ARRAY<float> values;  // one per vertex when the bank stores them; unused
  STRUCT_ARRAY<SPATIALTREE_POLYGON> polygons;

  SPATIALTREE() = default;
  // The tree stored with the entity record at `entity_record_offset` of a
  // model bank's main block. A record whose tables leave the block, whose
  // indices point outside their tables, or whose nodes do not form one tree
  // under node 0 is fatal.
  SPATIALTREE(const BANK_BLOCK& block, uint64_t entity_record_offset);
  SPATIALTREE(const SPATIALTREE&) = delete;
  SPATIALTREE& operator=(const SPATIALTREE&) = delete;
  ~SPATIALTREE() { Reset(); }

  // Appends a triangle list: `vertex_count` positions and `triangle_count`
  // triangles of three indices into them, each with its material number.
  // An index outside the positions, or more vertices or polygons than the
  // tree can number, is fatal. Build afterwards.
  void AddTriangles(const VECTOR3* positions, int32_t vertex_count, const uint16_t* indices, int32_t triangle_count,
                    const uint16_t* materials);
  // Adds the entity's triangles (ENTITY::GetTriangles) with their material
  // numbers, so that an entity without a stored tree still gives polygons;
  // entities without geometry, and null, add nothing. Build afterwards.
  void AddEntity(const ENTITY* entity);
  // Builds the octree over the vertices and polygons held.
  void Build();
  // Deletes every node and empties the vertex, value and polygon lists.
  void Reset();

  // The deepest node whose box holds the point (faces included), or null
  // outside the root box.
  SPATIALTREE_NODE* FindLeaf(const VECTOR3& point) const;

  // Writes the indices of the polygons of every leaf that the box lo..hi
  // overlaps into out, each once, in flood order, and their number into
  // *count. At most `capacity` indices are written: when more are found the
  // query stops there and returns false (the result is then incomplete);
  // otherwise it returns true.
  bool Query(const VECTOR3& lo, const VECTOR3& hi, int* count, uint16_t* out, int capacity);

 private:
  void ReadStoredNodes(const BANK_BLOCK& block, uint64_t node_table, int32_t node_count);
  void CheckStoredHierarchy(const std::vector<int32_t>& child_indices) const;
  void Subdivide(SPATIALTREE_NODE& node, int depth);
  void LinkNeighbours(SPATIALTREE_NODE& node) const;
};
