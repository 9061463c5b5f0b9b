/*
 * Builds a level's collision triangle mesh and keeps it as a sealed ".msh" cache of little-endian
 * records. MeshGeomBuilder gathers world-space vertices and classed triangles from a scene's
 * entities (AddScene, AddEntity, AddPolygons). Save then compacts and checks those tables, writes
 * the cache and hands them to a MeshGeom. Load and Decode take the other path, reading the cache
 * back and refusing any layout or table that TablesAreSound rejects. MeshGeom owns the tables and
 * the ODE trimesh data built over them, and both of its geoms share that data and point back at
 * the mesh.
 */
#include "game/world/mesh_geom.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "corvane/foundation/error.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/little_endian.h"
#include "corvane/foundation/memory.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/material.h"
#include "corvane/scene/scene.h"
#include "corvane/scene/spatial_tree.h"

namespace {

// Sizes the contact array in RayCast, so at most 20 contacts are weighed when picking the nearest
// hit.
constexpr int kMaxRayContacts = 20;

// Contains matches a substring anywhere in the name; Is matches only the whole name.
bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }
bool Is(const char* text, const char* whole) { return std::strcmp(text, whole) == 0; }

// Works over any range of C strings, such as the static name arrays below, and stops at the first
// part found.
template <typename T>
bool ContainsAny(const char* text, const T& parts) {
  for (const char* part : parts) {
    if (Contains(text, part)) return true;
  }
  return false;
}

// out must hold kPathSize bytes; a longer name is cut short by snprintf.
void CachePath(const char* level_name, char* out) { snprintf(out, kPathSize, "%s.msh", level_name); }

// Infinities fail as well, since their magnitude exceeds any finite bound.
bool InsideWorld(float value) { return std::fabs(value) <= kMeshWorldBound; }  // false for NaN

}  // namespace

// Layout: a u32 vertex count, 16 bytes per vertex (x, y, z, a zero word), a u32 triangle count,
// then 16 bytes per triangle (a, b, c, kind word). Three vertices and one triangle give 8 + 16 * 4
// = 72 bytes; Decode reads exactly this back.
std::vector<uint8_t> MeshCacheRecords(const MESH_VERTEX* vertices, int32_t vertex_count,
                                      const MESH_TRIANGLE* triangles, int32_t triangle_count) {
  std::vector<uint8_t> records;
  records.reserve(8 + 16 * (static_cast<size_t>(vertex_count) + static_cast<size_t>(triangle_count)));
  AppendU32(records, static_cast<uint32_t>(vertex_count));
  for (int32_t i = 0; i < vertex_count; ++i) {
    const MESH_VERTEX& v = vertices[i];
    AppendF32(records, v.x);
    AppendF32(records, v.y);
    AppendF32(records, v.z);
    // The padding word is written as zero, so the same tables always give the same bytes.
    AppendU32(records, 0);
  }
  AppendU32(records, static_cast<uint32_t>(triangle_count));
  for (int32_t i = 0; i < triangle_count; ++i) {
    const MESH_TRIANGLE& t = triangles[i];
    AppendU32(records, static_cast<uint32_t>(t.a));
    AppendU32(records, static_cast<uint32_t>(t.b));
    AppendU32(records, static_cast<uint32_t>(t.c));
    // The kind goes out as a whole word; Decode reads only its first byte, which is the value
    // because the word is little-endian.
    AppendU32(records, t.kind);
  }
  return records;
}

// The first matching group wins, so the order of the tests decides. For example, "FENCE_TRACK" is
// a large obstacle, because the large group is tested before "TRACK".
uint8_t ObjectKindFromName(const char* name) {
  static const char* const kLarge[] = {"SNOWMACHINE", "SNOWPLOUGH", "FENCE"};
  static const char* const kRock[] = {"BOLDER", "BOULDER"};
  static const char* const kThin[] = {"TREE", "POLE", "LOG", "VIEWING", "BILLBOARD", "ARROW"};
  if (ContainsAny(name, kLarge)) return SURFACE_LARGE_OBSTACLE;
  if (ContainsAny(name, kRock)) return SURFACE_ROCK;
  if (ContainsAny(name, kThin)) return SURFACE_THIN_OBSTACLE;
  if (Contains(name, "TRACK")) return SURFACE_TRACK;
  if (Contains(name, "JUMP")) return SURFACE_RAMP;
  return SURFACE_GROUND;
}

// With no material, the object's kind stands; otherwise the first test that matches decides. For
// example, a TREE object's polygon with material "3 - DEFAULT" becomes rock, since no track, ramp
// or large-obstacle test matches it first.
uint8_t SurfaceKindFromMaterial(const char* name, uint8_t object_kind) {
  if (!name) return object_kind;
  static const char* const kTrack[] = {"SNOW", "ROCK", "MATERIAL #7", "MATERIAL #10", "MATERIAL #8", "MATERIAL #11"};
  // Is needs the whole name, so "12 - DEFAULT" does not match "2 - DEFAULT" here and falls
  // through.
  if (Is(name, "2 - DEFAULT") || ContainsAny(name, kTrack)) return SURFACE_TRACK;
  if (Contains(name, "JUMP")) return SURFACE_RAMP;
  static const char* const kLarge[] = {"FENCEGREEN", "MATERIAL #3", "MATERIAL #4Y", "MATERIAL #4", "MATERIAL #5",
                                       "ADD1",       "ADD2",        "ADD3",         "REDF"};
  if (Contains(name, "SNOWBLOW") || Contains(name, "MATERIAL #14") || Is(name, "4 - DEFAULT") ||
      Is(name, "7 - DEFAULT") || ContainsAny(name, kLarge) || Is(name, "1 - DEFAULT")) {
    return SURFACE_LARGE_OBSTACLE;
  }
  if (Is(name, "3 - DEFAULT") || Contains(name, "MATERIAL #0") || Contains(name, "MATERIAL #1")) return SURFACE_ROCK;
  if (Contains(name, "MATERIAL #2") || Is(name, "11 - DEFAULT") || Contains(name, "FALLENTREE") ||
      Is(name, "17 - DEFAULT") || Contains(name, "LOG") || Contains(name, "MATERIAL #12")) {
    return SURFACE_THIN_OBSTACLE;
  }
  return object_kind;
}

// Objects named with these parts give no triangles: both AddEntity and AddPolygons skip them.
bool IsIgnoredCollisionObject(const char* name) {
  return Contains(name, "FLARE") || Contains(name, "SLALOM") || Contains(name, "CABLE");
}

MeshGeom::~MeshGeom() { Release(); }

// Geoms go before the trimesh data they were made from, and the data goes before the tables it
// refers to. Each pointer is nulled afterwards, so Release can be called again with no effect.
void MeshGeom::Release() {
  if (obstacle_geom) dGeomDestroy(obstacle_geom);
  if (geom) dGeomDestroy(geom);
  if (data) dGeomTriMeshDataDestroy(data);
  if (vertices) Free(vertices, __FILE__, "MeshGeom::Release", __LINE__);
  if (triangles) Free(triangles, __FILE__, "MeshGeom::Release", __LINE__);
  obstacle_geom = nullptr;
  geom = nullptr;
  data = nullptr;
  vertices = nullptr;
  triangles = nullptr;
  vertex_count = 0;
  triangle_count = 0;
}

// The rules: counts are not negative, vertices are at most three per triangle (two triangles allow
// six), coordinates lie inside the world, indices are in range, kinds go no higher than
// SURFACE_TRACK, and every vertex is used. Empty tables pass; vertices with no triangles fail the
// used check.
bool MeshGeom::TablesAreSound() const {
  if (vertex_count < 0 || triangle_count < 0) return false;
  // The library's edge preprocessing asserts on more vertices than edges.
  if (triangle_count > 0 && static_cast<int64_t>(vertex_count) > 3 * static_cast<int64_t>(triangle_count)) {
    return false;
  }
  for (int32_t i = 0; i < vertex_count; ++i) {
    const MESH_VERTEX& v = vertices[i];
    if (!InsideWorld(v.x) || !InsideWorld(v.y) || !InsideWorld(v.z)) return false;
  }
  // Every vertex is used: the builder keeps no other (and so never more
  // vertices than edges).
  std::vector<bool> used(static_cast<size_t>(vertex_count), false);
  for (int32_t i = 0; i < triangle_count; ++i) {
    const MESH_TRIANGLE& t = triangles[i];
    for (int32_t index : {t.a, t.b, t.c}) {
      if (index < 0 || index >= vertex_count) return false;
      used[static_cast<size_t>(index)] = true;
    }
    // SURFACE_TRACK is treated as the highest kind, so any larger byte is refused.
    if (t.kind > SURFACE_TRACK) return false;
  }
  for (bool u : used) {
    if (!u) return false;
  }
  return true;
}

// When BuildData skips an empty mesh, AddGeom finds no data and adds nothing.
void MeshGeom::Build(dSpaceID space) {
  BuildData();
  AddGeom(space);
}

void MeshGeom::BuildData() {
  // The physics library aborts on a mesh without vertices or triangles.
  if (vertex_count <= 0 || triangle_count <= 0 || data) return;
  // Every way in checks the tables first; this is the last guard before the
  // library, whose own checks end the process.
  if (!TablesAreSound()) Error("MeshGeom::Build: the collision mesh is not sound");
  // The data refers to the tables rather than copying them, so they must outlive it. The index
  // count is three per triangle, and the 16-byte strides step over the padding and kind fields.
  data = dGeomTriMeshDataCreate();
  dGeomTriMeshDataBuildSingle1(data, vertices, sizeof(MESH_VERTEX), vertex_count, triangles, triangle_count * 3,
                               sizeof(MESH_TRIANGLE), nullptr);
  // Edge data smooths a sliding body's crossing of the seams between triangles.
  dGeomTriMeshDataPreprocess2(data, 1u << dTRIDATAPREPROCESS_BUILD_CONCAVE_EDGES, nullptr);
}

// Replaces any earlier geom. The geom's user data is this mesh, which is how FromGeom maps a
// collision back to it.
void MeshGeom::AddGeom(dSpaceID space) {
  if (!data) return;
  if (geom) dGeomDestroy(geom);
  geom = dCreateTriMesh(space, data, nullptr, nullptr, nullptr);
  dGeomSetData(geom, this);
}

// Moves the tables and trimesh data here and leaves the other empty. Taking from itself would have
// Release free its own tables, so that case returns first. Afterwards this mesh has no geoms, and
// the caller adds them.
void MeshGeom::TakeTablesOf(MeshGeom& other) {
  if (&other == this) return;
  Release();
  // The other's geoms point at it: they go, its tables come here.
  if (other.obstacle_geom) dGeomDestroy(other.obstacle_geom);
  if (other.geom) dGeomDestroy(other.geom);
  other.obstacle_geom = other.geom = nullptr;
  vertices = other.vertices;
  triangles = other.triangles;
  data = other.data;
  vertex_count = other.vertex_count;
  triangle_count = other.triangle_count;
  other.vertices = nullptr;
  other.triangles = nullptr;
  other.data = nullptr;
  other.vertex_count = other.triangle_count = 0;
}

// A second geom over the same data, possibly in another space; it is returned to the caller and
// replaced on each call.
dGeomID MeshGeom::AddObstacleGeom(dSpaceID space) {
  if (!data) return nullptr;
  if (obstacle_geom) dGeomDestroy(obstacle_geom);
  obstacle_geom = dCreateTriMesh(space, data, nullptr, nullptr, nullptr);
  dGeomSetData(obstacle_geom, this);
  return obstacle_geom;
}

// An out-of-range triangle, such as -1, reads as track.
uint8_t MeshGeom::KindOf(int triangle) const {
  if (triangle < 0 || triangle >= triangle_count) return SURFACE_TRACK;
  return triangles[triangle].kind;
}

// Answers only for trimesh geoms whose user-data mesh names that very geom as its geom or obstacle
// geom.
const MeshGeom* MeshGeom::FromGeom(dGeomID candidate) {
  if (!candidate || dGeomGetClass(candidate) != dTriMeshClass) return nullptr;
  const auto* mesh = static_cast<const MeshGeom*>(dGeomGetData(candidate));
  return mesh && (mesh->geom == candidate || mesh->obstacle_geom == candidate) ? mesh : nullptr;
}

// Only the main geom is tested, not the obstacle geom. The ray runs from start for the segment's
// length: from (0,10,0) to (0,0,0) it is 10 long and points along -y. The normal's w is set to 1,
// like the point's.
bool MeshGeom::RayCast(const VECTOR4& start, const VECTOR4& end, VECTOR4& hit_point, VECTOR4& hit_normal) const {
  if (!geom) return false;
  VECTOR3 d(end.x - start.x, end.y - start.y, end.z - start.z);
  const float length = d.Length();
  // A ray of zero direction aborts inside the physics library: it finds nothing.
  if (!(length > 0.0f)) return false;
  d.Scale(1.0f / length);
  dGeomID ray = dCreateRay(nullptr, length);
  dGeomRaySet(ray, start.x, start.y, start.z, d.x, d.y, d.z);
  dContactGeom contacts[kMaxRayContacts];
  const int n = dCollide(geom, ray, kMaxRayContacts, contacts, sizeof(dContactGeom));
  dGeomDestroy(ray);

  // For an ODE ray, a contact's depth is its distance from the ray's start, so the smallest
  // non-negative depth is the nearest hit.
  int best = -1;
  for (int i = 0; i < n; ++i) {
    if (contacts[i].depth >= 0 && (best < 0 || contacts[i].depth < contacts[best].depth)) best = i;
  }
  if (best < 0) return false;
  const dContactGeom& hit = contacts[best];
  hit_point = VECTOR4(static_cast<float>(hit.pos[0]), static_cast<float>(hit.pos[1]), static_cast<float>(hit.pos[2]),
                      1.0f);
  hit_normal = VECTOR4(static_cast<float>(hit.normal[0]), static_cast<float>(hit.normal[1]),
                       static_cast<float>(hit.normal[2]), 1.0f);
  return true;
}

MeshGeomBuilder::~MeshGeomBuilder() { FreeTables(); }

// Counts are reset along with the pointers, so the builder can gather again.
void MeshGeomBuilder::FreeTables() {
  if (vertices) Free(vertices, __FILE__, "MeshGeomBuilder", __LINE__);
  if (triangles) Free(triangles, __FILE__, "MeshGeomBuilder", __LINE__);
  vertices = nullptr;
  triangles = nullptr;
  vertex_count = 0;
  triangle_count = 0;
}

// HandOverTables overwrites the mesh's pointers without freeing them; Save and Decode release the
// mesh first.
void MeshGeomBuilder::HandOver(MeshGeom& mesh, dSpaceID space) {
  HandOverTables(mesh);
  mesh.Build(space);
}

void MeshGeomBuilder::HandOverTables(MeshGeom& mesh) {
  mesh.vertices = vertices;
  mesh.triangles = triangles;
  mesh.vertex_count = vertex_count;
  mesh.triangle_count = triangle_count;
  vertices = nullptr;
  triangles = nullptr;
  vertex_count = 0;
  triangle_count = 0;
}

void MeshGeomBuilder::DropUnusedVertices() {
  std::vector<int32_t> new_index(static_cast<size_t>(vertex_count), -1);
  for (int32_t i = 0; i < triangle_count; ++i) {
    const MESH_TRIANGLE& t = triangles[i];
    for (int32_t index : {t.a, t.b, t.c}) new_index[static_cast<size_t>(index)] = 0;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < vertex_count; ++i) {
    if (new_index[static_cast<size_t>(i)] < 0) continue;
    new_index[static_cast<size_t>(i)] = kept;
    // Packing in place is sound because kept never passes i.
    vertices[kept++] = vertices[i];
  }
  if (kept == vertex_count) return;
  DebugPrint("Dropping %d unused vertices\n", vertex_count - kept);
  for (int32_t i = 0; i < triangle_count; ++i) {
    MESH_TRIANGLE& t = triangles[i];
    t.a = new_index[static_cast<size_t>(t.a)];
    t.b = new_index[static_cast<size_t>(t.b)];
    t.c = new_index[static_cast<size_t>(t.c)];
  }
  vertex_count = kept;
  // The array is not shrunk when some vertices are kept; it is freed only when none are left.
  if (kept == 0 && vertices) {
    Free(vertices, __FILE__, "MeshGeomBuilder", __LINE__);
    vertices = nullptr;
  }
}

// Every check runs before the tables grow. The new object's indices are shifted past the vertices
// already gathered, and its vertices are placed in world space by world.
void MeshGeomBuilder::AddPolygons(const char* object_name, const MATRIX& world, const VECTOR3* source_vertices,
                                  int32_t source_vertex_count, const MESH_SOURCE_POLYGON* polygons,
                                  int32_t polygon_count) {
  if (!object_name) object_name = "";
  if (IsIgnoredCollisionObject(object_name)) {
    DebugPrint("Ignoring %s\n", object_name);
    return;
  }
  if (source_vertex_count < 0 || polygon_count < 0) Error("MeshGeomBuilder::AddEntity: bad counts in %s", object_name);
  for (int32_t i = 0; i < polygon_count; ++i) {
    const MESH_SOURCE_POLYGON& p = polygons[i];
    if (p.a < 0 || p.b < 0 || p.c < 0 || p.a >= source_vertex_count || p.b >= source_vertex_count ||
        p.c >= source_vertex_count) {
      Error("MeshGeomBuilder::AddEntity: polygon %d of %s names a missing vertex", i, object_name);
    }
  }
  // Counts are summed in 64 bits. The totals times 16 must fit an int32, because Realloc takes an
  // int32 byte size: 134,217,728 vertices make 2^31 bytes and are refused.
  const int64_t new_vertices = static_cast<int64_t>(vertex_count) + source_vertex_count;
  const int64_t new_triangles = static_cast<int64_t>(triangle_count) + polygon_count;
  if (new_vertices * 16 > std::numeric_limits<int32_t>::max() || new_triangles * 16 > std::numeric_limits<int32_t>::max()) {
    Error("MeshGeomBuilder::AddEntity: mesh too large");
  }
  if (source_vertex_count > 0) {
    vertices = static_cast<MESH_VERTEX*>(Realloc(vertices, static_cast<int32_t>(new_vertices * sizeof(MESH_VERTEX)),
                                                  __FILE__, "MeshGeomBuilder::AddEntity", __LINE__));
  }
  if (polygon_count > 0) {
    triangles = static_cast<MESH_TRIANGLE*>(Realloc(triangles,
                                                     static_cast<int32_t>(new_triangles * sizeof(MESH_TRIANGLE)),
                                                     __FILE__, "MeshGeomBuilder::AddEntity", __LINE__));
  }

  // Worked out once per object; each polygon's material may then override it.
  const uint8_t object_kind = ObjectKindFromName(object_name);
  for (int32_t i = 0; i < polygon_count; ++i) {
    const MESH_SOURCE_POLYGON& p = polygons[i];
    MESH_TRIANGLE& t = triangles[triangle_count + i];
    t.a = p.a + vertex_count;
    t.b = p.b + vertex_count;
    t.c = p.c + vertex_count;
    t.kind = SurfaceKindFromMaterial(p.material_name, object_kind);
    t.unused[0] = t.unused[1] = t.unused[2] = 0;
  }
  for (int32_t i = 0; i < source_vertex_count; ++i) {
    const VECTOR4 placed = world.TransformPoint(source_vertices[i]);
    vertices[vertex_count + i] = MESH_VERTEX{placed.x, placed.y, placed.z, 0};
  }
  vertex_count = static_cast<int32_t>(new_vertices);
  triangle_count = static_cast<int32_t>(new_triangles);
}

// Every grid instance is added whatever its root entity's type, while free instances count only
// when their root is an object entity. A null root of a grid instance reaches AddEntity's error.
void MeshGeomBuilder::AddScene(SCENE* scene) {
  if (!scene) return;
  DebugPrint("Adding scene\n");
  MATRIX world;
  for (int32_t i = 0; i < scene->grid_instances.Count(); ++i) {
    INSTANCE* instance = scene->grid_instances[i];
    if (!instance) continue;
    instance->GetNodeMatrix(world, false, 0);
    AddEntity(EntityAt(instance->RootEntity()), world);
  }
  for (int32_t i = 0; i < scene->free_instances.Count(); ++i) {
    INSTANCE* instance = scene->free_instances[i];
    const ENTITY* entity = instance ? EntityAt(instance->RootEntity()) : nullptr;
    if (!entity || entity->type != ENTITY_TYPE_OBJECT) continue;
    instance->GetNodeMatrix(world, false, 0);
    AddEntity(entity, world);
  }
}

// The name is copied into a buffer one byte longer, so it is terminated even when it fills
// entity->name. The polygons hold c_str pointers into material_names. That vector is sized once
// and each string assigned once, so the pointers stay valid until AddPolygons returns.
void MeshGeomBuilder::AddEntity(const ENTITY* entity, const MATRIX& world) {
  if (!entity) Error("MeshGeomBuilder::AddEntity: NULL entity");
  char name[sizeof entity->name + 1] = {};
  std::memcpy(name, entity->name, sizeof entity->name);
  if (IsIgnoredCollisionObject(name)) {
    DebugPrint("Ignoring %s\n", name);
    return;
  }
  // An entity without a stored tree gives the triangles of its mesh.
  SPATIALTREE made;
  const SPATIALTREE* tree = entity->tree;
  if (!tree) {
    made.AddEntity(entity);
    made.Build();
    tree = &made;
  }
  std::vector<std::string> material_names(static_cast<size_t>(tree->polygons.Count()));
  std::vector<MESH_SOURCE_POLYGON> polygons(material_names.size());
  for (int32_t i = 0; i < tree->polygons.Count(); ++i) {
    const SPATIALTREE_POLYGON& p = tree->polygons[i];
    const MATERIAL* material = MaterialAt(p.material);
    std::string& material_name = material_names[static_cast<size_t>(i)];
    // strnlen bounds the copy, since a material name may fill its array.
    if (material) material_name.assign(material->name, strnlen(material->name, sizeof material->name));
    polygons[static_cast<size_t>(i)] =
        MESH_SOURCE_POLYGON{p.vertices[0], p.vertices[1], p.vertices[2], material ? material_name.c_str() : nullptr};
  }
  AddPolygons(name, world, tree->vertices.Count() ? &tree->vertices[0] : nullptr, tree->vertices.Count(),
              polygons.data(), static_cast<int32_t>(polygons.size()));
}

// False means the cache must be rebuilt; the mesh and the builder are then both empty.
bool MeshGeomBuilder::Load(MeshGeom& mesh, dSpaceID space, const char* level_name) {
  mesh.Release();
  FreeTables();
  char path[kPathSize];
  CachePath(level_name, path);
  std::vector<uint8_t> records;
  if (!ReadLevelCache(path, kMeshCacheTag, level_name, records)) return false;
  if (!Decode(records.data(), records.size(), mesh)) return false;
  mesh.Build(space);
  return true;
}

// The counts must account for every byte. With 72 bytes, v may be at most (72 - 8) / 16 = 4; with
// v = 3, t is read at offset 52 and must satisfy t * 16 = 72 - 8 - 48, so t = 1. The 64-bit sums
// keep a huge t from wrapping.
bool MeshGeomBuilder::Decode(const uint8_t* records, size_t records_size, MeshGeom& mesh) {
  mesh.Release();
  FreeTables();
  // Counts and whole records, exactly to the end of the records.
  const uint64_t size = records_size;
  bool valid = records && size >= 8;
  uint32_t v = 0, t = 0;
  if (valid) {
    v = ReadU32(records);
    valid = v <= (size - 8) / 16;
  }
  if (valid) {
    // Since v <= (size - 8) / 16, offset 4 + 16v still leaves four bytes for t.
    t = ReadU32(records + 4 + 16 * static_cast<size_t>(v));
    valid = static_cast<uint64_t>(t) * 16 == size - 8 - 16 * static_cast<uint64_t>(v);
  }
  if (valid) {
    vertex_count = static_cast<int32_t>(v);
    triangle_count = static_cast<int32_t>(t);
    if (v) vertices = static_cast<MESH_VERTEX*>(Malloc(16 * v, __FILE__, "MeshGeomBuilder::Load", __LINE__));
    if (t) triangles = static_cast<MESH_TRIANGLE*>(Malloc(16 * t, __FILE__, "MeshGeomBuilder::Load", __LINE__));
    // Field by field: the records are little-endian on disk.
    const uint8_t* cursor = records + 4;
    for (uint32_t i = 0; i < v; ++i, cursor += 16) {
      MESH_VERTEX& out = vertices[i];
      out.x = ReadF32(cursor);
      out.y = ReadF32(cursor + 4);
      out.z = ReadF32(cursor + 8);
      out.unused = 0;
    }
    cursor += 4;
    for (uint32_t i = 0; i < t; ++i, cursor += 16) {
      MESH_TRIANGLE& out = triangles[i];
      out.a = static_cast<int32_t>(ReadU32(cursor));
      out.b = static_cast<int32_t>(ReadU32(cursor + 4));
      out.c = static_cast<int32_t>(ReadU32(cursor + 8));
      out.kind = cursor[12];
      out.unused[0] = out.unused[1] = out.unused[2] = 0;
    }
    // Checked as the mesh will hold them, before the library sees them.
    MeshGeom check;
    check.vertices = vertices;
    check.triangles = triangles;
    check.vertex_count = vertex_count;
    check.triangle_count = triangle_count;
    valid = check.TablesAreSound();
    check.vertices = nullptr;
    check.triangles = nullptr;
  }
  // On refusal, the mesh stays released and the builder holds nothing.
  if (!valid) {
    DebugPrint("Rebuilding a collision mesh cache\n");
    FreeTables();
    return false;
  }
  HandOverTables(mesh);
  return true;
}

// Unused vertices go first, because a cache that kept them would fail TablesAreSound on its next
// Decode. The bounds check stops a table that would later be refused from being written. The
// tables are handed to the mesh and built only after the write.
void MeshGeomBuilder::Save(MeshGeom& mesh, dSpaceID space, const char* level_name) {
  mesh.Release();
  DropUnusedVertices();
  for (int32_t i = 0; i < vertex_count; ++i) {
    const MESH_VERTEX& v = vertices[i];
    if (!InsideWorld(v.x) || !InsideWorld(v.y) || !InsideWorld(v.z)) {
      Error("MeshGeomBuilder::Save: %s.3df places a polygon outside the world", level_name);
    }
  }
  DebugPrint("%d tris, %d verts\n", triangle_count, vertex_count);
  char path[kPathSize];
  CachePath(level_name, path);
  WriteLevelCache(path, kMeshCacheTag, level_name,
                  MeshCacheRecords(vertices, vertex_count, triangles, triangle_count));
  HandOver(mesh, space);
}
