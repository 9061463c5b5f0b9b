/*
 * Builds and queries an octree of triangles for axis-aligned box lookups. A tree comes either from
 * a stored bank record or from triangles added through AddTriangles or AddEntity followed by
 * Build. The stored path reads vertices, optional per-vertex values, polygons and node records,
 * checks every offset, index and link, then verifies that the child links form one tree. Build
 * makes a cube root around all vertices, subdivides it recursively and links each node's six face
 * neighbours. Query clips the box to the root, starts at the leaf under one corner, floods through
 * neighbours, and finishes with a descent from the root. Global polygon stamps, per-node stamps
 * and static work vectors are shared by all queries, so queries must not overlap.
 */
#include "corvane/scene/spatial_tree.h"

#include <algorithm>
#include <vector>

#include "corvane/foundation/error.h"
#include "corvane/foundation/geometry.h"
#include "corvane/scene/bank_block.h"
#include "corvane/scene/entity.h"

namespace {

// Fields of a stored node.
constexpr uint32_t kNodePolygonCount = 0;
constexpr uint32_t kNodePolygonTable = 4;
// Minimum and maximum are three floats each, at bytes 8..19 and 20..31. Children are eight 32-bit
// indices from byte 32 and neighbours six from byte 64, with -1 meaning none.
constexpr uint32_t kNodeMinimum = 8;
constexpr uint32_t kNodeMaximum = 20;
constexpr uint32_t kNodeChildren = 32;
constexpr uint32_t kNodeNeighbours = 64;

// Children's boxes overlap their octant's borders by this much.
constexpr float kChildMargin = 0.0001f;

// The query stamp and the last stamp each polygon index was returned under.
uint32_t g_query_stamp = 0;
// One entry per possible 16-bit polygon index, so any stored index stays in range. Stamps start at
// 0 and a query increments the stamp before using it, so the first query marks with 1.
uint32_t g_polygon_stamps[65536];

// Axis 0 is x and 1 is y; any other value is read as z.
float Component(const VECTOR3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Three consecutive floats at byte offsets field, field + 4 and field + 8.
VECTOR3 ReadVector(const BANK_RECORD& record, uint32_t field) {
  return VECTOR3(record.F32(field), record.F32(field + 4), record.F32(field + 8));
}

// A stored table that holds entries needs an offset: 0 stands for none.
void RequireStoredTable(const BANK_BLOCK& block, uint32_t offset, int64_t count, uint32_t size, const char* what) {
  block.RequireTable(offset, count, size, what);
  // This catches a count without a table on top of the block's own check; a zero count with offset
  // 0 is accepted.
  if (count > 0 && offset == 0) Error("Corrupt model bank: %s of %lld entries has no table", what, (long long)count);
}

}  // namespace

// A node counts as inner when any octant is set, even if others are null.
bool SPATIALTREE_NODE::HasChildren() const {
  for (const SPATIALTREE_NODE* child : children)
    if (child) return true;
  return false;
}

SPATIALTREE::SPATIALTREE(const BANK_BLOCK& block, uint64_t entity_record_offset) {
  namespace er = entity_record;
  const BANK_RECORD record(block, entity_record_offset, er::kSize, "entity record");
  const int32_t node_count = record.S32(er::kTreeNodeCount);
  // Vertex and polygon counts are read as 16 bits, which matches the 16-bit vertex and polygon
  // indices used throughout.
  const int32_t vertex_count = record.U16(er::kTreeVertexCount);
  const int32_t polygon_count = record.U16(er::kTreePolygonCount);
  const uint32_t node_table = record.U32(er::kTreeNodes);
  const uint32_t vertex_table = record.U32(er::kTreeVertices);
  const uint32_t value_table = record.U32(er::kTreeValues);
  const uint32_t polygon_table = record.U32(er::kTreePolygons);
  RequireStoredTable(block, node_table, node_count, NODE_RECORD_SIZE, "octree nodes");
  RequireStoredTable(block, vertex_table, vertex_count, 12, "octree vertices");
  RequireStoredTable(block, polygon_table, polygon_count, POLYGON_RECORD_SIZE, "octree polygons");
  // The value table is optional. Without it, values stays empty, while vertices and polygons are
  // still required.
  if (value_table) block.RequireTable(value_table, vertex_count, 4, "octree vertex values");

  vertices.Allocate(vertex_count);
  for (int32_t i = 0; i < vertex_count; ++i) {
    vertices.Add(ReadVector(BANK_RECORD(block, vertex_table + 12ull * i, 12, "octree vertex"), 0));
  }
  if (value_table) {
    values.Allocate(vertex_count);
    for (int32_t i = 0; i < vertex_count; ++i) values.Add(block.F32(value_table + 4ull * i));
  }
  polygons.Allocate(polygon_count);
  for (int32_t i = 0; i < polygon_count; ++i) {
    const BANK_RECORD stored(block, polygon_table + uint64_t(POLYGON_RECORD_SIZE) * i, POLYGON_RECORD_SIZE,
                             "octree polygon");
    SPATIALTREE_POLYGON polygon;
    for (int corner = 0; corner < 3; ++corner) {
      // Corners are three 16-bit vertex indices at bytes 0, 2 and 4, each checked against the
      // vertex count read above.
      polygon.vertices[corner] = stored.U16(2 * corner);
      if (polygon.vertices[corner] >= vertex_count) {
        Error("Corrupt model bank: octree polygon %d uses vertex %u of %d", i, polygon.vertices[corner], vertex_count);
      }
    }
    const uint16_t word = stored.U16(6);
    // The word at byte 6 packs two flag bits below a 14-bit material; 0x0009 gives flags 1 and
    // material 2.
    polygon.flags = word & 3;
    polygon.material = word >> 2;
    polygons.Add(polygon);
  }
  // Nodes are read last because their polygon lists are checked against the polygons already
  // loaded.
  ReadStoredNodes(block, node_table, node_count);
}

void SPATIALTREE::ReadStoredNodes(const BANK_BLOCK& block, uint64_t node_table, int32_t node_count) {
  // A record with no nodes leaves the tree empty, so FindLeaf returns null and Query returns no
  // polygons.
  if (node_count == 0) return;
  // Eight raw child indices per node are kept for the hierarchy check, since the linked pointers
  // alone cannot show a bad link.
  std::vector<int32_t> child_indices(size_t(node_count) * 8);
  nodes.Allocate(node_count);
  // Every node is created before any is read, so links may point to nodes later in the table.
  for (int32_t i = 0; i < node_count; ++i) nodes.AddItem(TRACKED_NEW("SPATIALTREE::SPATIALTREE") SPATIALTREE_NODE);

  // -1 is the only accepted "none"; any other index outside the table is fatal.
  const auto node_at = [&](int32_t stored_index, int32_t node_index) -> SPATIALTREE_NODE* {
    if (stored_index == -1) return nullptr;
    if (stored_index < 0 || stored_index >= node_count) {
      Error("Corrupt model bank: octree node %d links to node %d of %d", node_index, stored_index, node_count);
    }
    return nodes[stored_index];
  };
  for (int32_t i = 0; i < node_count; ++i) {
    const BANK_RECORD stored(block, node_table + uint64_t(NODE_RECORD_SIZE) * i, NODE_RECORD_SIZE, "octree node");
    SPATIALTREE_NODE& node = *nodes[i];
    const int32_t index_count = stored.S32(kNodePolygonCount);
    const uint32_t index_table = stored.U32(kNodePolygonTable);
    RequireStoredTable(block, index_table, index_count, 2, "octree node polygons");
    node.polygons.Allocate(index_count);
    for (int32_t k = 0; k < index_count; ++k) {
      const uint16_t polygon = block.U16(index_table + 2ull * k);
      if (polygon >= polygons.Count()) {
        Error("Corrupt model bank: octree node %d holds polygon %u of %d", i, polygon, polygons.Count());
      }
      node.polygons.Add(polygon);
    }
    node.minimum = ReadVector(stored, kNodeMinimum);
    node.maximum = ReadVector(stored, kNodeMaximum);
    for (int octant = 0; octant < 8; ++octant) {
      child_indices[size_t(i) * 8 + octant] = stored.S32(kNodeChildren + 4 * octant);
      node.children[octant] = node_at(child_indices[size_t(i) * 8 + octant], i);
    }
    // Neighbour links are not part of the hierarchy check and may form cycles; Query guards
    // against revisits with node stamps.
    for (int side = 0; side < 6; ++side) node.neighbours[side] = node_at(stored.S32(kNodeNeighbours + 4 * side), i);
  }
  CheckStoredHierarchy(child_indices);
}

// The walks down the children (leaf search, query collection) must end:
// every node but the root has exactly one parent, and all hang from the root.
void SPATIALTREE::CheckStoredHierarchy(const std::vector<int32_t>& child_indices) const {
  // The first pass requires node 0 to have no parent and every other node exactly one. A node
  // listing itself as a child counts as its own parent, so node 0 linking to itself is fatal.
  // Given that, the walk from the root visits each node at most once and so ends. The second pass
  // then rejects cycles that do not include the root, because their nodes are never reached.
  const int32_t node_count = nodes.Count();
  std::vector<int32_t> parents(node_count, 0);
  for (int32_t child : child_indices)
    if (child >= 0) ++parents[child];
  for (int32_t i = 0; i < node_count; ++i) {
    if (parents[i] != (i == 0 ? 0 : 1)) {
      Error("Corrupt model bank: octree node %d is the child of %d nodes", i, parents[i]);
    }
  }
  int32_t reached = 0;
  std::vector<int32_t> pending{0};
  while (!pending.empty()) {
    const int32_t index = pending.back();
    pending.pop_back();
    ++reached;
    for (int octant = 0; octant < 8; ++octant) {
      const int32_t child = child_indices[size_t(index) * 8 + octant];
      if (child >= 0) pending.push_back(child);
    }
  }
  if (reached != node_count)
    Error("Corrupt model bank: %d octree nodes do not hang from the root", node_count - reached);
}

void SPATIALTREE::AddTriangles(const VECTOR3* positions, int32_t vertex_count, const uint16_t* indices,
                               int32_t triangle_count, const uint16_t* materials) {
  // Limits are tested by subtracting the current totals, so a large count cannot overflow the sum.
  if (vertex_count < 0 || triangle_count < 0) Error("SPATIALTREE::AddTriangles - negative count");
  if (vertex_count > MAX_VERTICES - vertices.Count() || triangle_count > MAX_POLYGONS - polygons.Count()) {
    Error("SPATIALTREE::AddTriangles - more than %d vertices or polygons", MAX_VERTICES);
  }
  // Indices are relative to this call's vertices and are all checked before anything is stored.
  for (int32_t i = 0; i < triangle_count * 3; ++i) {
    if (indices[i] >= vertex_count) {
      Error("SPATIALTREE::AddTriangles - index %u of %d vertices", indices[i], vertex_count);
    }
  }
  const int32_t base = vertices.Count();
  vertices.Allocate(vertex_count);
  for (int32_t i = 0; i < vertex_count; ++i) vertices.Add(positions[i]);
  polygons.Allocate(triangle_count);
  for (int32_t i = 0; i < triangle_count; ++i) {
    SPATIALTREE_POLYGON polygon;
    // Indices are shifted past earlier calls' vertices: with 10 vertices already stored, index 2
    // becomes vertex 12.
    for (int corner = 0; corner < 3; ++corner) polygon.vertices[corner] = uint16_t(base + indices[3 * i + corner]);
    polygon.flags = 0;
    // Without a material array, every triangle gets material 0.
    polygon.material = materials ? materials[i] : 0;
    polygons.Add(polygon);
  }
}

// A null entity adds nothing. The triangle count comes from the material list, which must match
// the index count exactly at three per triangle.
void SPATIALTREE::AddEntity(const ENTITY* entity) {
  if (!entity) return;
  ENTITY_TRIANGLES triangles;
  entity->GetTriangles(triangles);
  const int32_t triangle_count = triangles.materials.Count();
  if (triangles.indices.Count() != 3 * triangle_count) {
    Error("SPATIALTREE::AddEntity - %d indices for %d triangles", triangles.indices.Count(), triangle_count);
  }
  AddTriangles(triangles.positions.data, triangles.positions.Count(), triangles.indices.data, triangle_count,
               triangles.materials.data);
}

// All nodes, vertices, values and polygons are dropped; queries find nothing until triangles are
// added and Build runs again.
void SPATIALTREE::Reset() {
  nodes.Reset();
  vertices.Reset();
  values.Reset();
  polygons.Reset();
}

void SPATIALTREE::Build() {
  VECTOR3 low, high;
  if (vertices.Count() > 0) low = high = vertices[0];
  for (int32_t i = 1; i < vertices.Count(); ++i) {
    const VECTOR3& v = vertices[i];
    low = VECTOR3(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
    high = VECTOR3(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
  }
  // The root is a cube with half the largest extent on each axis around the bounds' centre. For x
  // 0..10, y 0..2 and z 0..4, the centre is (5,1,2) and half is 5, giving (0,-4,-3)..(10,6,7).
  const VECTOR3 centre = (low + high) * 0.5f;
  const VECTOR3 extent = (high - low) * 0.5f;
  const float half = std::max(extent.x, std::max(extent.y, extent.z));

  // Earlier nodes are discarded. The root holds every polygon and stays at index 0, which FindLeaf
  // and Query rely on.
  nodes.Reset();
  SPATIALTREE_NODE* root = TRACKED_NEW("SPATIALTREE::Build") SPATIALTREE_NODE;
  root->minimum = centre - VECTOR3(half, half, half);
  root->maximum = centre + VECTOR3(half, half, half);
  root->polygons.Allocate(polygons.Count());
  for (int32_t i = 0; i < polygons.Count(); ++i) root->polygons.Add(static_cast<unsigned short>(i));
  nodes.AddItem(root);
  Subdivide(*root, 0);
  // Linking runs only after all nodes exist, because each node scans the whole node list for its
  // neighbours.
  for (int32_t i = 0; i < nodes.Count(); ++i) LinkNeighbours(*nodes[i]);
}

void SPATIALTREE::Subdivide(SPATIALTREE_NODE& node, int depth) {
  // A node stays a leaf when it holds few enough polygons or has reached the depth limit.
  if (node.polygons.Count() <= SPLIT_POLYGONS || depth >= MAX_DEPTH) return;
  const VECTOR3 centre = (node.minimum + node.maximum) * 0.5f;
  const VECTOR3 margin(kChildMargin, kChildMargin, kChildMargin);
  for (int octant = 0; octant < 8; ++octant) {
    SPATIALTREE_NODE* child = TRACKED_NEW("SPATIALTREE::Subdivide") SPATIALTREE_NODE;
    // Octant bit 1 selects the upper x half, bit 2 the upper y half and bit 4 the upper z half, so
    // octant 5 is upper x, lower y and upper z. The margin lets triangles lying on a centre plane
    // fall into both halves.
    child->minimum = VECTOR3(octant & 1 ? centre.x : node.minimum.x, octant & 2 ? centre.y : node.minimum.y,
                             octant & 4 ? centre.z : node.minimum.z) -
                     margin;
    child->maximum = VECTOR3(octant & 1 ? node.maximum.x : centre.x, octant & 2 ? node.maximum.y : centre.y,
                             octant & 4 ? node.maximum.z : centre.z) +
                     margin;
    for (int32_t i = 0; i < node.polygons.Count(); ++i) {
      const unsigned short index = node.polygons[i];
      const SPATIALTREE_POLYGON& polygon = polygons[index];
      if (BoxTriangleOverlap(vertices[polygon.vertices[2]], vertices[polygon.vertices[1]],
                             vertices[polygon.vertices[0]], child->minimum, child->maximum)) {
        child->polygons.Add(index);
      }
    }
    // The child is subdivided before the keep test, so a child kept only for its subtree survives.
    // Its descendants enter the node list before the child itself does.
    Subdivide(*child, depth + 1);
    if (child->polygons.Count() > 0 || child->HasChildren()) {
      node.children[octant] = child;
      nodes.AddItem(child);
    } else {
      delete child;
    }
  }
  // Only leaves keep polygons; Query's collector uses a non-empty polygon list as its leaf test.
  node.polygons.Reset();
}

// Each side's neighbour is the nearest node at least about as large as this
// one that lies beyond that face and overlaps it across the face.
void SPATIALTREE::LinkNeighbours(SPATIALTREE_NODE& node) const {
  // Neighbours are cleared first, so a rebuild replaces stale links.
  for (SPATIALTREE_NODE*& neighbour : node.neighbours) neighbour = nullptr;
  const float size = node.EdgeLength();
  for (int32_t i = 0; i < nodes.Count(); ++i) {
    SPATIALTREE_NODE* other = nodes[i];
    if (other == &node) continue;
    const float other_size = other->EdgeLength();
    // Equal or larger nodes are accepted; an octree child at half the size falls under the 0.75
    // threshold. For edge 4, an other edge of 2 is rejected and 8 is accepted.
    if (!(other_size > 0.75f * size)) continue;
    // e is a tolerance of a quarter of the smaller edge; with edges 4 and 8, e = 1.
    const float e = 0.25f * std::min(size, other_size);
    for (int axis = 0; axis < 3; ++axis) {
      bool across = true;
      for (int other_axis = 0; other_axis < 3; ++other_axis) {
        if (other_axis == axis) continue;
        // On both other axes the boxes must overlap by more than e, so nodes meeting only at an
        // edge or corner are not linked.
        across = across && Component(other->minimum, other_axis) < Component(node.maximum, other_axis) - e &&
                 Component(node.minimum, other_axis) + e < Component(other->maximum, other_axis);
      }
      if (!across) continue;
      // The other node lies below on this axis, so it fills slot 2 * axis + 1. A candidate
      // replaces the current one when its near face is closer or when the current node is larger.
      if (Component(other->maximum, axis) < Component(node.minimum, axis) + e) {
        SPATIALTREE_NODE*& current = node.neighbours[2 * axis + 1];
        if (!current || Component(other->maximum, axis) - e > Component(current->maximum, axis) ||
            current->EdgeLength() > other_size) {
          current = other;
        }
      }
      // The other node lies above on this axis, so it fills slot 2 * axis, with the same
      // nearer-or-smaller preference.
      if (Component(node.maximum, axis) - e < Component(other->minimum, axis)) {
        SPATIALTREE_NODE*& current = node.neighbours[2 * axis];
        if (!current || Component(other->minimum, axis) + e < Component(current->minimum, axis) ||
            current->EdgeLength() > other_size) {
          current = other;
        }
      }
    }
  }
}

// Points outside the root return null. A point exactly on a centre plane goes to the lower octant.
SPATIALTREE_NODE* SPATIALTREE::FindLeaf(const VECTOR3& point) const {
  if (nodes.Count() == 0) return nullptr;
  SPATIALTREE_NODE* node = nodes[0];
  if (point.x < node->minimum.x || point.y < node->minimum.y || point.z < node->minimum.z ||
      point.x > node->maximum.x || point.y > node->maximum.y || point.z > node->maximum.z) {
    return nullptr;
  }
  for (;;) {
    const VECTOR3 centre = (node->minimum + node->maximum) * 0.5f;
    const int octant = (centre.x < point.x ? 1 : 0) | (centre.y < point.y ? 2 : 0) | (centre.z < point.z ? 4 : 0);
    // The descent stops at the first missing octant, so the result can be an inner node with no
    // polygons.
    if (!node->children[octant]) return node;
    node = node->children[octant];
  }
}

namespace {

struct QUERY_BOX {
  VECTOR3 lo, hi;
  // Comparisons are strict, so a box that only touches a node's face does not overlap it.
  bool Overlaps(const SPATIALTREE_NODE& node) const {
    return lo.x < node.maximum.x && hi.x > node.minimum.x && lo.y < node.maximum.y && hi.y > node.minimum.y &&
           lo.z < node.maximum.z && hi.z > node.minimum.z;
  }
  // Whether the box reaches beyond the node's face on that side.
  bool Beyond(const SPATIALTREE_NODE& node, int side) const {
    switch (side) {
      case SIDE_POSITIVE_X:
        return hi.x > node.maximum.x;
      case SIDE_NEGATIVE_X:
        return lo.x < node.minimum.x;
      case SIDE_POSITIVE_Y:
        return hi.y > node.maximum.y;
      case SIDE_NEGATIVE_Y:
        return lo.y < node.minimum.y;
      case SIDE_POSITIVE_Z:
        return hi.z > node.maximum.z;
      default:
        return lo.z < node.minimum.z;
    }
  }
};

// The order in which a visited node floods to its neighbours.
constexpr int kFloodOrder[6] = {SIDE_POSITIVE_X, SIDE_NEGATIVE_Y, SIDE_POSITIVE_Z,
                                SIDE_NEGATIVE_X, SIDE_POSITIVE_Y, SIDE_NEGATIVE_Z};

// Appends the polygons of the node's overlapped leaves not yet returned by
// this query; false when the output is full.
class QUERY_COLLECTOR {
 public:
  QUERY_COLLECTOR(const QUERY_BOX& box, uint16_t* out, int capacity, std::vector<const SPATIALTREE_NODE*>& pending)
      : box_(box), out_(out), capacity_(capacity), pending_(pending) {}
  int Count() const { return count_; }

  // The search is a depth-first descent from start that collects overlapped leaves and expands
  // overlapped inner nodes. On the first false return, the output keeps what was already written.
  bool Collect(const SPATIALTREE_NODE& start) {
    pending_.clear();
    pending_.push_back(&start);
    while (!pending_.empty()) {
      const SPATIALTREE_NODE& node = *pending_.back();
      pending_.pop_back();
      if (!box_.Overlaps(node)) continue;
      if (node.polygons.Count() > 0) {
        if (!CollectLeaf(node)) return false;
        continue;
      }
      // Children in octant order: pushed last to first.
      for (int octant = 7; octant >= 0; --octant)
        if (node.children[octant]) pending_.push_back(node.children[octant]);
    }
    return true;
  }

 private:
  bool CollectLeaf(const SPATIALTREE_NODE& node) {
    for (int32_t i = 0; i < node.polygons.Count(); ++i) {
      const unsigned short index = node.polygons[i];
      // Polygons can sit in several leaves through the child margin; the stamp keeps each one to a
      // single copy per query.
      if (g_polygon_stamps[index] == g_query_stamp) continue;
      if (count_ >= capacity_) return false;
      g_polygon_stamps[index] = g_query_stamp;
      out_[count_++] = index;
    }
    return true;
  }

  const QUERY_BOX& box_;
  uint16_t* out_;
  int capacity_;
  int count_ = 0;
  std::vector<const SPATIALTREE_NODE*>& pending_;
};

}  // namespace

// The count is zeroed first, so early returns report no polygons. The result is false only when
// capacity ran out.
bool SPATIALTREE::Query(const VECTOR3& lo, const VECTOR3& hi, int* count, uint16_t* out, int capacity) {
  *count = 0;
  if (nodes.Count() == 0) return true;
  // A new stamp invalidates every polygon and node mark from earlier queries without clearing any
  // array.
  ++g_query_stamp;
  const SPATIALTREE_NODE& root = *nodes[0];
  QUERY_BOX box;
  // The box is clipped to the root. If it lies wholly outside, for example x 12..15 against a root
  // of 0..10, the corner below falls outside the root and FindLeaf returns null.
  box.lo = VECTOR3(std::max(lo.x, root.minimum.x), std::max(lo.y, root.minimum.y), std::max(lo.z, root.minimum.z));
  box.hi = VECTOR3(std::min(hi.x, root.maximum.x), std::min(hi.y, root.maximum.y), std::min(hi.z, root.maximum.z));
  // The flood starts from the leaf under the corner with low x, high y and low z.
  SPATIALTREE_NODE* start = FindLeaf(VECTOR3(box.lo.x, box.hi.y, box.lo.z));
  if (!start) return true;

  // The flood, depth first: a node is stamped when first reached, floods to
  // its neighbours in kFloodOrder, and is collected after them.
  struct FRAME {
    SPATIALTREE_NODE* node;
    int next_side;
  };
  // Kept between queries (which run on one thread) so that a query allocates nothing.
  static std::vector<FRAME> frames;
  static std::vector<const SPATIALTREE_NODE*> pending;
  frames.clear();
  QUERY_COLLECTOR collector(box, out, capacity, pending);
  // The start is stamped before it is pushed, so no neighbour pushes it again.
  start->stamp = g_query_stamp;
  frames.push_back({start, 0});
  bool complete = true;
  while (!frames.empty() && complete) {
    // push_back can move the vector, so frame is not used after a neighbour is pushed; the loop
    // continues instead.
    FRAME& frame = frames.back();
    if (frame.next_side < 6) {
      const int side = kFloodOrder[frame.next_side++];
      SPATIALTREE_NODE* neighbour = frame.node->neighbours[side];
      // A neighbour is followed only when the box reaches past this node's face on that side and
      // the neighbour is not yet stamped.
      if (neighbour && box.Beyond(*frame.node, side) && neighbour->stamp != g_query_stamp) {
        neighbour->stamp = g_query_stamp;
        frames.push_back({neighbour, 0});
      }
      continue;
    }
    // Collect descends from the node; flooded neighbours can be larger inner nodes, not just
    // leaves.
    complete = collector.Collect(*frame.node);
    frames.pop_back();
  }
  // The flood cannot cross empty space: a part of the box reached only
  // diagonally past empty octants is never visited. A descent from the root
  // adds what it missed, after the flood's own result.
  if (complete) complete = collector.Collect(root);
  *count = collector.Count();
  return complete;
}
