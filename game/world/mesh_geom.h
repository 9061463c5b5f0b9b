#pragma once
// The level's collision mesh: one world-space triangle soup with a surface
// kind per triangle, wrapped in a physics triangle mesh, built from the
// level's scene or read from its ".msh" cache. The contact rules read the kind
// of each hit triangle; ray casts serve the camera, respawns and the track
// lines' ground fit.
#include <ode/ode.h>

#include <cstdint>
#include <vector>

#include "corvane/foundation/matrix.h"
#include "corvane/foundation/vector.h"
#include "game/world/level_cache.h"

// Surface kinds of the level's triangles.
enum SURFACE_KIND : uint8_t {
  SURFACE_GROUND = 0,
  SURFACE_ROCK = 1,
  SURFACE_THIN_OBSTACLE = 2,
  SURFACE_LARGE_OBSTACLE = 3,
  SURFACE_RAMP = 4,
  SURFACE_TRACK = 5,
};

// Vertex record, in memory and in the cache file: x, y, z and a word nothing reads.
struct MESH_VERTEX {
  float x, y, z;
  uint32_t unused;
};
// Triangle record: three indices into the whole vertex table, then the kind.
struct MESH_TRIANGLE {
  int32_t a, b, c;
  uint8_t kind;
  uint8_t unused[3];
};
static_assert(sizeof(MESH_VERTEX) == 16 && sizeof(MESH_TRIANGLE) == 16, "cache records are 16 bytes");

// The largest coordinate a level's collision mesh may hold. Far beyond any
// level, and far below what the physics library's collision tests survive.
constexpr float kMeshWorldBound = 1.0e6f;

class MeshGeom {
 public:
  MESH_VERTEX* vertices = nullptr;
  MESH_TRIANGLE* triangles = nullptr;
  dTriMeshDataID data = nullptr;
  dGeomID geom = nullptr;
  // The second geom on the same data, in the race's obstacle space.
  dGeomID obstacle_geom = nullptr;
  int32_t vertex_count = 0;
  int32_t triangle_count = 0;

  MeshGeom() = default;
  ~MeshGeom();
  MeshGeom(const MeshGeom&) = delete;
  MeshGeom& operator=(const MeshGeom&) = delete;

  // Destroys the geoms and their data and frees the tables; safe to call twice.
  void Release();

  // Whether the segment from start to end hits the mesh; the hit nearest the
  // start (smallest non-negative depth, the first on a tie) is returned.
  bool RayCast(const VECTOR4& start, const VECTOR4& end, VECTOR4& hit_point, VECTOR4& hit_normal) const;

  // The kind of a triangle the physics library reported; an index outside
  // the mesh counts as track surface.
  uint8_t KindOf(int triangle) const;

  // The mesh a geom of the level belongs to (either of its geoms), or null
  // for any other geom.
  static const MeshGeom* FromGeom(dGeomID geom);

  // Makes the physics objects over the tables (none for an empty mesh):
  // BuildData then AddGeom.
  void Build(dSpaceID space);
  // The physics library's tables over the triangles, with their edge data
  // (none for an empty mesh). They touch no space: any one thread may make
  // them while the mesh is its own.
  void BuildData();
  // The mesh's geom over its tables, in the space (none without tables).
  void AddGeom(dSpaceID space);
  // Takes the other mesh's tables and physics tables (this mesh's own are
  // released first); the other keeps no geom and ends empty.
  void TakeTablesOf(MeshGeom& other);
  // Makes the second geom on the mesh's data in the given space, which the
  // contact rules know as this mesh's; null for a mesh without data. The
  // mesh destroys it with its own.
  dGeomID AddObstacleGeom(dSpaceID space);

  // Whether the tables are what the physics library can build on and what
  // the builder makes: indices inside the vertex table, no more vertices
  // than edges and none that no triangle uses, every coordinate finite and
  // inside the world bound, every kind known.
  bool TablesAreSound() const;
};

// The cache's tag: a sealed cache of the layout below (level_cache.h).
constexpr LEVEL_CACHE_TAG kMeshCacheTag = {{'M', 'S', 'H', '2'}};

// The cache's records before its seal, little-endian: the vertex count, the
// vertex records (x, y, z, a zero word), the triangle count and the triangle
// records (a, b, c, the kind, three zero bytes).
std::vector<uint8_t> MeshCacheRecords(const MESH_VERTEX* vertices, int32_t vertex_count,
                                      const MESH_TRIANGLE* triangles, int32_t triangle_count);

// One source polygon for the builder: vertex indices into the entity's own
// vertex list, and the name of its material (null when it has none).
struct MESH_SOURCE_POLYGON {
  int32_t a, b, c;
  const char* material_name;
};

class SCENE;
class ENTITY;

class MeshGeomBuilder {
 public:
  MESH_VERTEX* vertices = nullptr;
  int32_t vertex_count = 0;
  MESH_TRIANGLE* triangles = nullptr;
  int32_t triangle_count = 0;

  MeshGeomBuilder() = default;
  ~MeshGeomBuilder();
  MeshGeomBuilder(const MeshGeomBuilder&) = delete;
  MeshGeomBuilder& operator=(const MeshGeomBuilder&) = delete;

  // Reads name + ".msh" into the mesh. False (and a released mesh) when the
  // cache is missing, its seal does not hold (made from another level file
  // than the level's own, or its own bytes changed since it was written),
  // it is not exactly the size its counts give, or its tables are not sound
  // (MeshGeom::TablesAreSound): such a cache is rebuilt, not trusted.
  bool Load(MeshGeom& mesh, dSpaceID space, const char* level_name);
  // The second half of Load: decodes a cache's records (the bytes before
  // its seal) and checks them; true and the tables handed to the mesh
  // (without physics objects: the caller builds them), else false, the
  // mesh released and the builder empty.
  bool Decode(const uint8_t* records, size_t size, MeshGeom& mesh);
  // Writes the cache, sealed for the level's file (to a temporary file
  // renamed over the old one; a write that fails leaves no cache) and hands
  // the tables to the mesh. Vertices that no triangle uses are dropped first;
  // a coordinate outside the world bound is fatal.
  void Save(MeshGeom& mesh, dSpaceID space, const char* level_name);

  // Adds the triangles of the scene's grid instances and of its free mesh
  // instances; nothing for a null scene.
  void AddScene(SCENE* scene);
  // Adds one entity's polygons (from its octree; an entity without one gives
  // what its mesh holds), placed by the world matrix. A null entity is fatal.
  void AddEntity(const ENTITY* entity, const MATRIX& world);

  // Adds one object's polygons, placed by its world matrix. Objects named as
  // flares, slalom gates or cables add nothing.
  void AddPolygons(const char* object_name, const MATRIX& world, const VECTOR3* source_vertices,
                   int32_t source_vertex_count, const MESH_SOURCE_POLYGON* polygons, int32_t polygon_count);

 private:
  void HandOver(MeshGeom& mesh, dSpaceID space);
  void HandOverTables(MeshGeom& mesh);
  void FreeTables();
  void DropUnusedVertices();
};

// The kind an object's name gives its polygons when their material says nothing.
uint8_t ObjectKindFromName(const char* name);
// The kind of a polygon from its material's name, else the object's kind.
uint8_t SurfaceKindFromMaterial(const char* material_name, uint8_t object_kind);
// Whether an object of this name is left out of the collision mesh.
bool IsIgnoredCollisionObject(const char* name);
