/*
 * Implements the shared entity base. Construction from a bank record reads the flags, name,
 * placement, tracks, corners, bounds and optional octree in that order, and on any throw releases
 * what it had already allocated before rethrowing. SetChildrenFromRecord fills the child table
 * later, once the bank's first slot is known. Drawing walks the hierarchy depth first with one
 * shared node index, which either advances once per entity drawn or hands the whole subtree to
 * SkipNode. Release frees each owned buffer and resets its pointer.
 */
#include "corvane/scene/entity.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/current_view.h"
#include "corvane/render/render_switches.h"
#include "corvane/scene/bank_fields.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/keyframe_controller.h"
#include "corvane/scene/prs.h"
#include "corvane/scene/spatial_tree.h"

HIERARCHY_NAME_CASES HierarchyNameCases = HIERARCHY_NAME_CASES::UNLIT_NAMED_PARTS;

namespace {

constexpr char kUserEntityName[] = "User Entity";

// The extent of a set of points per axis (maximum minus minimum), w = 1.
VECTOR4 Extent(const VECTOR4* points, int count) {
  // The extent starts from the first point, so count must be at least 1; Transform passes 8.
  VECTOR3 lo = points[0];
  VECTOR3 hi = points[0];
  for (int i = 1; i < count; ++i) {
    lo = VECTOR3(std::min(lo.x, points[i].x), std::min(lo.y, points[i].y), std::min(lo.z, points[i].z));
    hi = VECTOR3(std::max(hi.x, points[i].x), std::max(hi.y, points[i].y), std::max(hi.z, points[i].z));
  }
  // Points spanning x from -1 to 3 give an x extent of 4.
  return VECTOR4(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 1.0f);
}

bool NameIs(const char* name, const char* wanted) { return std::strcmp(name, wanted) == 0; }

}  // namespace

void BOUND_BOX::Set(const VECTOR4 points[8]) {
  for (int i = 0; i < 8; ++i) corners[i] = points[i];
}

ENTITY::ENTITY() { InitDefaults(); }

void ENTITY::InitDefaults() {
  // Zeroing first leaves every byte after "User Entity" as a terminator.
  std::memset(name, 0, sizeof(name));
  std::strcpy(name, kUserEntityName);
  for (VECTOR4& corner : bound_box.corners) corner = VECTOR4(0.0f, 0.0f, 0.0f, 1.0f);
  size = VECTOR4(0.0f, 0.0f, 0.0f, 1.0f);
  centre = VECTOR4(0.0f, 0.0f, 0.0f, 1.0f);
}

ENTITY::ENTITY(const BANK_RECORD* record) {
  // Defaults come first, so a null record or a throw partway leaves the remaining fields in a
  // known state.
  InitDefaults();
  if (!record) return;
  try {
    ReadRecord(*record);
  } catch (...) {
    // A corrupt record ends in the fatal error; give back what was read.
    ENTITY::Release();
    throw;
  }
}

void ENTITY::ReadRecord(const BANK_RECORD& record) {
  namespace er = entity_record;
  flags = record.U32(er::kFlags);
  ReadName(record);
  ReadPlacement(record);
  ReadTracks(record);
  ReadCorners(record);
  const VECTOR4 lo = ReadPoint(record, er::kBoundsMin);
  const VECTOR4 hi = ReadPoint(record, er::kBoundsMax);
  // A minimum of (-1, 0, -2) and a maximum of (1, 4, 2) give a size of (2, 4, 4).
  size = VECTOR4(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 1.0f);
  radius = record.F32(er::kRadius);
  centre = ReadPoint(record, er::kCentre);
  // The tree is read last, from the block and this record's offset.
  ReadTree(record);
}

void ENTITY::ReadName(const BANK_RECORD& record) {
  // A stored name may fill all 16 bytes without a terminator.
  std::memset(name, 0, sizeof(name));
  // At most 16 bytes are copied into the zeroed 19-byte name, so a full 16-byte name still ends at
  // name[16].
  for (uint32_t i = 0; i < entity_record::kNameLength; ++i) {
    const char c = static_cast<char>(record.U8(entity_record::kName + i));
    if (c == '\0') break;
    name[i] = c;
  }
}

void ENTITY::ReadPlacement(const BANK_RECORD& record) {
  namespace er = entity_record;
  const uint32_t kind = record.U32(er::kTransformKind);
  // Any other kind leaves the placement unchanged.
  if (kind == TRANSFORM::KIND_POS_ROT_SCALE) {
    placement.kind = TRANSFORM::KIND_POS_ROT_SCALE;
    placement.prs.Set(ReadPoint(record, er::kPosition), ReadPoint(record, er::kRotation),
                      ReadPoint(record, er::kScale));
  } else if (kind == TRANSFORM::KIND_MATRIX) {
    MATRIX matrix;
    // Kind 1 reuses offset 0x54: the 48 bytes of rows end at 0x83.
    ReadRows4x3(record, er::kMatrixRows, matrix);
    placement.kind = TRANSFORM::KIND_MATRIX;
    placement.matrix = matrix;
  }
}

void ENTITY::ReadCorners(const BANK_RECORD& record) {
  namespace er = entity_record;
  const uint32_t table = record.U32(er::kCorners);
  // A zero offset keeps the default corners at the origin.
  if (table == 0) return;
  const BANK_BLOCK& block = record.Block();
  // The whole 8 x 12 = 96-byte table is checked once, before any read.
  block.RequireTable(table, er::kCornerCount, er::kCornerBytes, "entity bounds");
  VECTOR4 points[8];
  for (uint32_t i = 0; i < er::kCornerCount; ++i) points[i] = ReadPoint(block, table + uint64_t(i) * er::kCornerBytes);
  bound_box.Set(points);
}

void ENTITY::ReadTracks(const BANK_RECORD& record) {
  namespace er = entity_record;
  const int32_t count = record.S32(er::kTrackCount);
  if (count <= 0) return;
  const uint32_t table = record.U32(er::kTrackTable);
  const BANK_BLOCK& block = record.Block();
  // A positive count with no table is corrupt, whereas a zero corner offset only means absent.
  if (table == 0) Error("Corrupt model bank: an entity of %d tracks has no track table", count);
  // The check comes before allocating, so count * 36 bytes must fit the block before any
  // controller exists.
  block.RequireTable(table, count, KEYFRAME_CONTROLLER::TRACK_RECORD_SIZE, "entity tracks");
  tracks = TRACKED_NEW("ENTITY::ENTITY") KEYFRAME_CONTROLLER[count];
  // Setting the count right after the array keeps the count and the array consistent for Release
  // if Init throws.
  track_count = count;
  for (int32_t i = 0; i < count; ++i)
    tracks[i].Init(block, table + uint64_t(i) * KEYFRAME_CONTROLLER::TRACK_RECORD_SIZE);
}

void ENTITY::ReadTree(const BANK_RECORD& record) {
  // Only a stored node count of 0 skips the tree.
  if (record.S32(entity_record::kTreeNodeCount) == 0) return;
  tree = TRACKED_NEW("ENTITY::ENTITY") SPATIALTREE(record.Block(), record.Offset());
}

void ENTITY::ReleaseTracks() {
  delete[] tracks;
  // Both fields are reset, so a second Release deletes nothing.
  tracks = nullptr;
  track_count = 0;
}

void ENTITY::ReleaseTree() {
  delete tree;
  tree = nullptr;
}

float ENTITY::TrackLength() const {
  float length = 0.0f;
  for (int32_t i = 0; i < track_count; ++i) {
    const KEYFRAME_CONTROLLER& track = tracks[i];
    if (track.IsEmpty()) continue;
    // A track's length is the time of its last key: tracks ending at 2.0 and 3.5 give 3.5.
    length = std::max(length, track.KeyTime(track.key_count - 1));
  }
  return length;
}

ENTITY::~ENTITY() { ENTITY::Release(); }

PRS* ENTITY::CreateNode() { return TRACKED_NEW("ENTITY::CreateNode") PRS(); }

// By default the shadow pass draws the entity the same way as Render.
void ENTITY::RenderShadows(INSTANCE* instance, int* node_index) { Render(instance, node_index); }

void ENTITY::Release() {
  ReleaseTracks();
  Free(children, __FILE__, "ENTITY::Release", __LINE__);
  children = nullptr;
  child_count = 0;
  ReleaseTree();
  Free(stream_record, __FILE__, "ENTITY::Release", __LINE__);
  stream_record = nullptr;
}

void ENTITY::SetChildren(const int32_t* indices, int32_t count) {
  Free(children, __FILE__, "ENTITY::SetChildren", __LINE__);
  children = nullptr;
  child_count = 0;
  // A count of 0 or less leaves the entity with no children once the old table is freed.
  if (count <= 0) return;
  children = static_cast<int32_t*>(
      Malloc(count * static_cast<int32_t>(sizeof(int32_t)), __FILE__, "ENTITY::SetChildren", __LINE__));
  std::memcpy(children, indices, sizeof(int32_t) * count);
  child_count = count;
}

void ENTITY::SetChildrenFromRecord(const BANK_RECORD& record, int32_t first_slot, int32_t bank_entity_count) {
  namespace er = entity_record;
  const int32_t count = record.S32(er::kChildCount);
  if (count == 0) return;
  const uint32_t table = record.U32(er::kChildTable);
  const BANK_BLOCK& block = record.Block();
  // Zero children is valid, but a negative count or a missing table is corrupt.
  if (count < 0 || table == 0) Error("Corrupt model bank: an entity's child table (%d children)", count);
  block.RequireTable(table, count, 4, "entity children");
  int32_t* indices = static_cast<int32_t*>(
      Malloc(count * static_cast<int32_t>(sizeof(int32_t)), __FILE__, "ENTITY::SetChildrenFromRecord", __LINE__));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t stored = block.S32(table + 4 * uint64_t(i));
    // Indices are bank-relative: in a 10-entity bank at slot 100, a stored 3 becomes 103, and a
    // stored 10 is fatal.
    if (stored < 0 || stored >= bank_entity_count) {
      // The partial table is freed before Error, and the old children stay in place.
      Free(indices, __FILE__, "ENTITY::SetChildrenFromRecord", __LINE__);
      Error("Corrupt model bank: child %d of a bank of %d entities", stored, bank_entity_count);
    }
    indices[i] = stored + first_slot;
  }
  // The old table is replaced only after every index has passed.
  Free(children, __FILE__, "ENTITY::SetChildrenFromRecord", __LINE__);
  children = indices;
  child_count = count;
}

bool ENTITY::ClipCodesVisible(const uint32_t codes[8]) {
  uint32_t all = codes[0];
  // The AND keeps a bit only where every corner lies beyond the same plane. Codes 0b01 and 0b11
  // give 0b01, so the box is hidden; 0b01 and 0b10 give 0, so it is seen.
  for (int i = 1; i < 8; ++i) all &= codes[i];
  return all == 0;
}

bool ENTITY::IsVisible(INSTANCE* instance, int* node_index) {
  const PRS* node = instance->Node(*node_index);
  if (!node) Error("ENTITY::IsVisible - no node %d", *node_index);
  MATRIX to_clip;
  // The node matrix times the camera's texture projection takes each corner into the space whose
  // clip codes are read.
  node->node_matrix.Product(CurrentViewState.camera_texture_projection, to_clip);
  uint32_t codes[8];
  for (int i = 0; i < 8; ++i) {
    VECTOR4 corner(bound_box.corners[i].x, bound_box.corners[i].y, bound_box.corners[i].z, 1.0f);
    codes[i] = corner.Transform(to_clip).ClipCode();
  }
  // A never-culled instance is seen whatever its codes.
  if (instance->flags & INSTANCE_NEVER_CULLED) return true;
  return ClipCodesVisible(codes);
}

void ENTITY::Transform(const MATRIX* matrix) {
  VECTOR4 moved[8];
  for (int i = 0; i < 8; ++i) {
    matrix->TransformPoint3(moved[i], bound_box.corners[i]);
    // w is reset after the three-component transform so that the corners stay points.
    moved[i].w = 1.0f;
  }
  bound_box.Set(moved);
  // radius and centre keep their stored values.
  size = Extent(moved, 8);
}

void ENTITY::SetPos(const VECTOR4& position) {
  if (placement.kind == TRANSFORM::KIND_MATRIX) Error("Unable to SetPos");
  placement.prs.position = position;
}

void ENTITY::SetRot(const VECTOR4& rotation) {
  if (placement.kind == TRANSFORM::KIND_MATRIX) Error("Unable to SetRot");
  placement.prs.rotation = rotation;
}

int ENTITY::TableIndex() const {
  // This is a linear search of the entity table, so an entity that is in no slot gives -1.
  for (int i = 0; i < Entities.Count(); ++i)
    if (Entities[i] == this) return i;
  return -1;
}

int ENTITY::FindChild(const char* child_name) const {
  // This entity is compared before its children, over at most 16 characters with case ignored.
  if (strncasecmp(child_name, name, entity_record::kNameLength) == 0) return TableIndex();
  for (int32_t i = 0; i < child_count; ++i) {
    // Children missing from the table are passed over.
    const ENTITY* child = EntityAt(children[i]);
    if (!child) continue;
    const int found = child->FindChild(child_name);
    if (found != -1) return found;
  }
  return -1;
}

void ENTITY::RenderHierarchy(INSTANCE* instance, int* node_index) {
  const PRS* node = instance->Node(*node_index);
  if (!node) return;
  const bool hidden = (node->flags & PRS_HIDDEN) != 0;
  const bool seen = (node->flags & PRS_VISIBLE) != 0;
  // Unseen nodes are skipped except in the shadow pass, and hidden nodes always; in both cases the
  // subtree goes to SkipNode instead of being drawn.
  if ((!seen && !ShadowPass) || hidden) {
    instance->SkipNode(node_index);
    return;
  }
  if (ShadowPass && NameIs(name, "SBDER")) {
    // The board is left out of its own shadow; its children still cast one.
  } else if (HierarchyNameCases == HIERARCHY_NAME_CASES::UNLIT_NAMED_PARTS &&
             (NameIs(name, "SKIRHT") || NameIs(name, "SKIL"))) {
    // Ambient is saved and restored around the draw, so only these parts render with it cleared.
    const uint8_t ambient = RenderAmbient;
    RenderAmbient = 0;
    Render(instance, node_index);
    RenderAmbient = ambient;
  } else {
    Render(instance, node_index);
  }
  // The index moves past this entity before its children, which keeps it in step with the
  // instance's depth-first nodes.
  ++*node_index;
  for (int32_t i = 0; i < child_count; ++i) {
    if (ENTITY* child = EntityAt(children[i])) child->RenderHierarchy(instance, node_index);
  }
}
