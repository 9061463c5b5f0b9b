#include "game/world/mesh_geom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/world/mesh_cache_read.h"
#include "game/world/physics_world.h"
#include "tests/support/byte_writer.h"
#include "tests/support/fatal.h"
#include "tests/support/file_system_sandbox.h"

namespace {

struct KIND_CASE {
  const char* object;
  const char* material;
  uint8_t kind;
};

TEST(CollisionKinds, MaterialRulesBeatTheObjectName) {
  const KIND_CASE cases[] = {
      {"GROUND01", "2 - DEFAULT", 5},
      {"TREE01", "ROCK FACE", 5},  // a tree whose material says rock is track surface
      {"GROUND", "SNOWBLOW", 5},   // contains SNOW
      {"GROUND", "MATERIAL #10", 5},
      {"GROUND", "MATERIAL #11", 5},
      {"GROUND", "MATERIAL #14", 3},
      {"GROUND", "MATERIAL #12", 1},  // contains MATERIAL #1 before the MATERIAL #12 rule
      {"GROUND", "MATERIAL #13", 1},
      {"GROUND", "XMATERIAL #4YZ", 3},
      {"GROUND", "1 - DEFAULT", 3},
      {"GROUND", "3 - DEFAULT", 1},
      {"GROUND", "13 - DEFAULT", 0},  // "is", not "contains"
      {"GROUND", "MATERIAL #2", 2},
      {"GROUND", "OLD LOG", 2},
      {"GROUND", "THE JUMP", 4},
      {"GROUND", "REDFLAG", 3},
      {"BIG FENCE", "PAINT", 3},
      {"BOLDER2", "PAINT", 1},
      {"SIGNPOLE", "PAINT", 2},
      {"TRACKSIDE", "PAINT", 5},
      {"SKIJUMP", "PAINT", 4},
      {"SNOWMACHINE01", "PAINT", 3},
      {"TREELOG", "PAINT", 2},   // TREE line first
      {"snowmachine", "PAINT", 0},  // case-sensitive
      {"HILL", nullptr, 0},
  };
  for (const KIND_CASE& c : cases) {
    EXPECT_EQ(SurfaceKindFromMaterial(c.material, ObjectKindFromName(c.object)), c.kind)
        << c.object << " / " << (c.material ? c.material : "(none)");
  }
  for (const char* name : {"FLARERED01", "SLALOMR03", "XCABLEX"}) EXPECT_TRUE(IsIgnoredCollisionObject(name)) << name;
  EXPECT_FALSE(IsIgnoredCollisionObject("flare"));
}

struct MESH_FIXTURE : ::testing::Test {
  FILE_SYSTEM_SANDBOX sandbox;
  dSpaceID space = dHashSpaceCreate(nullptr);
  ~MESH_FIXTURE() override { dSpaceDestroy(space); }

  // A unit quad at height 2 moved by +10 in x, and a gate that is ignored.
  static void AddQuad(MeshGeomBuilder& builder) {
    const VECTOR3 vertices[] = {{0, 2, 0}, {1, 2, 0}, {1, 2, 1}, {0, 2, 1}};
    const MESH_SOURCE_POLYGON polygons[] = {{0, 2, 1, "SNOW"}, {0, 3, 2, "MATERIAL #3"}};
    MATRIX world;
    world.Translation(10, 0, 0);
    builder.AddPolygons("SLALOMR01", world, vertices, 4, polygons, 2);
    builder.AddPolygons("PISTE", world, vertices, 4, polygons, 2);
  }
};

TEST_F(MESH_FIXTURE, CacheRoundTripGivesTheSameTables) {
  MeshGeomBuilder builder;
  AddQuad(builder);
  EXPECT_EQ(builder.vertex_count, 4) << "the gate adds nothing";
  MeshGeom built;
  sandbox.folder.MakeFolder("levels");
  builder.Save(built, space, "levels\\level1sp");
  ASSERT_TRUE(sandbox.folder.Has("levels/LEVEL1SP.MSH")) << "written through the engine's disk names";
  EXPECT_FALSE(sandbox.folder.Has("levels/LEVEL1SP.MSH.TMP"));
  const Bytes file = sandbox.folder.ReadFile("levels/LEVEL1SP.MSH");
  ASSERT_EQ(file.size(), 8u + 16 * 4 + 16 * 2 + 16) << "the tables, then the seal";
  EXPECT_EQ(std::string(file.end() - 16, file.end() - 12), "MSH2");
  EXPECT_EQ(file[4 + 12], 0) << "unused vertex word written as zero";
  EXPECT_EQ(file[8 + 64 + 12], 5) << "first triangle kind";
  EXPECT_EQ(file[8 + 64 + 16 + 12], 3) << "second triangle kind";

  MeshGeom loaded;
  MeshGeomBuilder reader;
  ASSERT_TRUE(reader.Load(loaded, space, "levels/level1sp"));
  ASSERT_EQ(loaded.vertex_count, built.vertex_count);
  ASSERT_EQ(loaded.triangle_count, built.triangle_count);
  EXPECT_EQ(std::memcmp(loaded.vertices, built.vertices, 16 * 4), 0);
  EXPECT_EQ(std::memcmp(loaded.triangles, built.triangles, 16 * 2), 0);
  EXPECT_FLOAT_EQ(loaded.vertices[1].x, 11.0f);

  VECTOR4 hit, normal;
  ASSERT_TRUE(loaded.RayCast(VECTOR4(10.5f, 5, 0.5f), VECTOR4(10.5f, -5, 0.5f), hit, normal));
  EXPECT_NEAR(hit.y, 2.0f, 1e-4);
  EXPECT_FALSE(loaded.RayCast(VECTOR4(0, 5, 0), VECTOR4(0, -5, 0), hit, normal)) << "beside the quad";
  EXPECT_FALSE(loaded.RayCast(VECTOR4(10.5f, 5, 0.5f), VECTOR4(10.5f, 5, 0.5f), hit, normal)) << "zero length";
}

// Records sealed for a level whose model bank is missing, as the game seals them.
Bytes Sealed(const Bytes& records) { return SealLevelCache(records, kMeshCacheTag, LEVEL_STAMP{}); }

// Vertices at these coordinates, one triangle over the first three.
Bytes CacheOf(const std::vector<VECTOR3>& points) {
  BYTE_WRITER cache;
  cache.U32(static_cast<uint32_t>(points.size()));
  for (const VECTOR3& p : points) cache.F32(p.x).F32(p.y).F32(p.z).U32(0);
  cache.U32(1).U32(0).U32(1).U32(2).U32(5);
  return Sealed(cache.Get());
}

// Every case is sealed as the game seals its caches (or has only its seal
// wrong), so that each is refused for its one fault.
TEST_F(MESH_FIXTURE, HostileCachesAreRebuiltNotTrusted) {
  auto header = [](uint32_t v) { return BYTE_WRITER().U32(v); };
  const float huge = 1.0e30f, nan = std::nanf("");
  const Bytes sound = CacheOf({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
  Bytes damaged = sound;
  damaged[4 + 16 + 4] ^= 0x40;  // the second vertex's height, under an unchanged seal
  Bytes resealed_tag = sound;
  std::memcpy(&resealed_tag[resealed_tag.size() - 16], "LVL1", 4);
  const Bytes records(sound.begin(), sound.end() - 16);
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"truncated count", Sealed({1, 0})},
      {"huge vertex count", Sealed(header(0x7fffffff).U32(0).Get())},
      {"size off by one", Sealed(header(0).U32(0).U8(0).Get())},
      {"triangle count past the end", Sealed(header(0).U32(5).Get())},
      {"index out of range", Sealed(header(3).Append(Bytes(48, 0)).U32(1).U32(0).U32(1).U32(3).U32(5).Get())},
      {"negative index", Sealed(header(3).Append(Bytes(48, 0)).U32(1).U32(0).U32(0xffffffff).U32(2).U32(5).Get())},
      {"bad kind", Sealed(header(3).Append(Bytes(48, 0)).U32(1).U32(0).U32(1).U32(2).U32(9).Get())},
      // The physics library's edge preprocessing asserts on these.
      {"one vertex no triangle uses", CacheOf({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 5, 5}})},
      // Finite, but no level is that large: the library's collision tests
      // fail on it inside a step.
      {"huge coordinate", CacheOf({{0, 0, 0}, {huge, 0, 0}, {0, 0, 1}})},
      {"coordinate past the world bound", CacheOf({{0, 0, 0}, {0, -1.01f * kMeshWorldBound, 0}, {0, 0, 1}})},
      {"not a number", CacheOf({{0, 0, 0}, {1, 0, 0}, {0, nan, 1}})},
      {"no seal", records},
      {"its own bytes damaged", damaged},
      {"another level's stamp", SealLevelCache(records, kMeshCacheTag, LEVEL_STAMP{1234, 5678})},
      {"another kind of cache", SealLevelCache(records, LEVEL_CACHE_TAG{{'S', 'N', 'O', '2'}}, LEVEL_STAMP{})},
      {"another tag under the old checksum", resealed_tag},
      // As caches were written before they were sealed: the level's stamp only.
      {"the older layout", BYTE_WRITER().Append(records).Text("LVL1").U32(0).U32(0).Get()},
  };
  for (const auto& c : cases) {
    sandbox.folder.WriteFile("BAD.MSH", c.bytes);
    MeshGeom mesh;
    MeshGeomBuilder builder;
    EXPECT_FALSE(builder.Load(mesh, space, "bad")) << c.name;
    EXPECT_EQ(mesh.geom, nullptr) << c.name;
    EXPECT_EQ(builder.vertex_count, 0) << c.name;
  }
  MeshGeom mesh;
  MeshGeomBuilder builder;
  EXPECT_FALSE(builder.Load(mesh, space, "missing"));

  // The same tables at a sane size load: the cases above fail for their
  // one fault only.
  sandbox.folder.WriteFile("GOOD.MSH", sound);
  EXPECT_TRUE(builder.Load(mesh, space, "good"));
  sandbox.folder.WriteFile("GOOD.MSH", CacheOf({{0, 0, 0}, {0.99f * kMeshWorldBound, 0, 0}, {0, 0, 1}}));
  EXPECT_TRUE(builder.Load(mesh, space, "good"));
  EXPECT_NE(mesh.geom, nullptr);
}

// Four vertices, each used, two triangles of known kinds: sound in every way
// but the last index of the second triangle, which is given.
struct BOUND_TABLES {
  std::vector<MESH_VERTEX> vertices = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 0}};
  std::vector<MESH_TRIANGLE> triangles;
  explicit BOUND_TABLES(int32_t last_index)
      : triangles{{0, 1, 2, SURFACE_TRACK, {0, 0, 0}}, {1, 3, last_index, SURFACE_ROCK, {0, 0, 0}}} {}
  bool Sound() {
    MeshGeom mesh;
    mesh.vertices = vertices.data();
    mesh.triangles = triangles.data();
    mesh.vertex_count = int32_t(vertices.size());
    mesh.triangle_count = int32_t(triangles.size());
    const bool sound = mesh.TablesAreSound();
    mesh.vertices = nullptr;
    mesh.triangles = nullptr;
    return sound;
  }
  Bytes Cache() const {
    return Sealed(MeshCacheRecords(vertices.data(), int32_t(vertices.size()), triangles.data(),
                                   int32_t(triangles.size())));
  }
};

TEST_F(MESH_FIXTURE, AnIndexEqualToTheVertexCountIsRefusedByTheBoundAlone) {
  BOUND_TABLES last_vertex(2), one_past(4);
  ASSERT_TRUE(last_vertex.Sound()) << "the same tables with an index inside are sound";
  ASSERT_FALSE(one_past.Sound()) << "an index equal to the vertex count";

  // Through the cache, sealed as the game seals it.
  MeshGeom mesh;
  MeshGeomBuilder builder;
  sandbox.folder.WriteFile("BOUND.MSH", last_vertex.Cache());
  ASSERT_TRUE(builder.Load(mesh, space, "bound"));
  EXPECT_EQ(mesh.triangle_count, 2);
  sandbox.folder.WriteFile("BOUND.MSH", one_past.Cache());
  EXPECT_FALSE(builder.Load(mesh, space, "bound"));
  EXPECT_EQ(mesh.geom, nullptr);
}

TEST_F(MESH_FIXTURE, ACacheBelongsToTheLevelFileItWasBuiltFrom) {
  // Two levels of the same shape: the same counts, other coordinates.
  const Bytes level_a = BytesOf("level A's model bank"), level_b = BytesOf("level B's model bank");
  sandbox.folder.WriteFile("A.3DF", level_a);
  sandbox.folder.WriteFile("B.3DF", level_b);
  for (const char* name : {"a", "b"}) {
    MeshGeomBuilder builder;
    AddQuad(builder);
    if (name[0] == 'b') builder.vertices[0].y = 7.0f;
    MeshGeom mesh;
    builder.Save(mesh, space, name);
  }
  MeshGeom mesh;
  MeshGeomBuilder reader;
  ASSERT_TRUE(reader.Load(mesh, space, "a"));
  EXPECT_FLOAT_EQ(mesh.vertices[0].y, 2.0f);

  // Level b's cache in level a's place, as a swapped or stale file would be.
  sandbox.folder.WriteFile("A.MSH", sandbox.folder.ReadFile("B.MSH"));
  EXPECT_FALSE(reader.Load(mesh, space, "a"));
  EXPECT_EQ(mesh.geom, nullptr);
  // A level file changed after its cache was written, at the same size.
  Bytes edited = level_b;
  edited[0] ^= 1;
  sandbox.folder.WriteFile("B.3DF", edited);
  EXPECT_FALSE(reader.Load(mesh, space, "b"));
  sandbox.folder.WriteFile("B.3DF", level_b);
  EXPECT_TRUE(reader.Load(mesh, space, "b"));
  EXPECT_FLOAT_EQ(mesh.vertices[0].y, 7.0f);
}

TEST_F(MESH_FIXTURE, VerticesNoTriangleUsesAreDroppedBeforeTheLibrarySeesThem) {
  MeshGeomBuilder builder;
  // A marker's lone vertices, then the quad: more vertices than edges in all.
  const VECTOR3 markers[] = {{50, 0, 0}, {60, 0, 0}, {70, 0, 0}, {80, 0, 0}, {90, 0, 0},
                             {50, 1, 0}, {60, 1, 0}, {70, 1, 0}, {80, 1, 0}};
  builder.AddPolygons("MARKER", MATRIX().Identity(), markers, 9, nullptr, 0);
  AddQuad(builder);
  ASSERT_GT(builder.vertex_count, 3 * builder.triangle_count);
  MeshGeom mesh;
  builder.Save(mesh, space, "markers");
  ASSERT_NE(mesh.geom, nullptr);
  EXPECT_EQ(mesh.vertex_count, 4);
  EXPECT_TRUE(mesh.TablesAreSound());
  VECTOR4 hit, normal;
  ASSERT_TRUE(mesh.RayCast(VECTOR4(10.5f, 5, 0.5f), VECTOR4(10.5f, -5, 0.5f), hit, normal)) << "indices follow";
  EXPECT_NEAR(hit.y, 2.0f, 1e-4);
  MeshGeom loaded;
  MeshGeomBuilder reader;
  EXPECT_TRUE(reader.Load(loaded, space, "markers"));
  EXPECT_EQ(loaded.vertex_count, 4);
}

TEST_F(MESH_FIXTURE, ALevelPolygonOutsideTheWorldIsFatal) {
  MeshGeomBuilder builder;
  AddQuad(builder);
  builder.vertices[2].z = 2.0f * kMeshWorldBound;
  MeshGeom mesh;
  EXPECT_FATAL(builder.Save(mesh, space, "far"), "MeshGeomBuilder::Save: far.3df places a polygon outside the world");
  EXPECT_FALSE(sandbox.folder.Has("FAR.MSH"));
}

TEST_F(MESH_FIXTURE, AnEmptyMeshSavesAndLoadsWithoutPhysicsObjects) {
  MeshGeom mesh;
  MeshGeomBuilder builder;
  builder.Save(mesh, space, "empty");
  EXPECT_EQ(mesh.geom, nullptr);
  EXPECT_EQ(sandbox.folder.ReadFile("EMPTY.MSH").size(), 8u + 16);
  MeshGeomBuilder reader;
  EXPECT_TRUE(reader.Load(mesh, space, "empty"));
  EXPECT_EQ(mesh.geom, nullptr);
  VECTOR4 hit, normal;
  EXPECT_FALSE(mesh.RayCast(VECTOR4(0, 1, 0), VECTOR4(0, -1, 0), hit, normal));
}

TEST_F(MESH_FIXTURE, AnUnwritableCacheIsSkippedAndTheMeshStillBuilt) {
  MeshGeomBuilder builder;
  AddQuad(builder);
  MeshGeom mesh;
  builder.Save(mesh, space, "no/such/folder/level");
  EXPECT_NE(mesh.geom, nullptr);
  EXPECT_EQ(mesh.triangle_count, 2);
}

TEST_F(MESH_FIXTURE, PolygonsNamingMissingVerticesAreFatal) {
  MeshGeomBuilder builder;
  const VECTOR3 vertices[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
  const MESH_SOURCE_POLYGON polygons[] = {{0, 1, 3, "SNOW"}};
  EXPECT_FATAL(builder.AddPolygons("HILL", MATRIX().Identity(), vertices, 3, polygons, 1),
               "MeshGeomBuilder::AddEntity: polygon 0 of HILL names a missing vertex");
}

TEST_F(MESH_FIXTURE, OutOfRangeTriangleIndexCountsAsTrack) {
  MeshGeomBuilder builder;
  AddQuad(builder);
  MeshGeom mesh;
  builder.Save(mesh, space, "kinds");
  EXPECT_EQ(mesh.KindOf(1), 3);
  EXPECT_EQ(mesh.KindOf(2), SURFACE_TRACK);
  EXPECT_EQ(mesh.KindOf(-1), SURFACE_TRACK);
  EXPECT_EQ(MeshGeom::FromGeom(mesh.geom), &mesh);
}

// The cache read beside a level's load (its checks and physics tables on a
// thread of its own) takes what the loader takes and refuses what it
// refuses, whether or not the level's bank is there to stamp it.
TEST_F(MESH_FIXTURE, TheCacheReadBesideTheLoadAgreesWithTheLoader) {
  const Bytes bank = BytesOf("the level's model bank");
  const LEVEL_STAMP stamp = StampOfBytes(bank.data(), bank.size());
  const Bytes sound = CacheOf({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
  const Bytes records(sound.begin(), sound.end() - 16);
  Bytes damaged = SealLevelCache(records, kMeshCacheTag, stamp);
  damaged[4 + 16 + 4] ^= 0x40;
  const struct {
    const char* name;
    bool bank;  // the level's bank is there
    Bytes cache;  // none: no cache file
    bool held;
  } cases[] = {
      {"sealed for the bank", true, SealLevelCache(records, kMeshCacheTag, stamp), true},
      {"sealed for no bank, none there", false, sound, true},
      {"sealed for no bank, one there", true, sound, false},
      {"another bank's stamp", true, SealLevelCache(records, kMeshCacheTag, LEVEL_STAMP{1234, 5678}), false},
      {"its own bytes damaged", true, damaged, false},
      {"index out of range", true,
       SealLevelCache(BYTE_WRITER().U32(3).Append(Bytes(48, 0)).U32(1).U32(0).U32(1).U32(3).U32(5).Get(),
                      kMeshCacheTag, stamp),
       false},
      {"no cache file", true, {}, false},
  };
  for (const auto& c : cases) {
    std::remove((sandbox.folder.Path() + "/LEVEL.3DF").c_str());
    std::remove((sandbox.folder.Path() + "/LEVEL.MSH").c_str());
    if (c.bank) sandbox.folder.WriteFile("LEVEL.3DF", bank);
    if (!c.cache.empty()) sandbox.folder.WriteFile("LEVEL.MSH", c.cache);
    MeshGeom loaded;
    EXPECT_EQ(MeshGeomBuilder().Load(loaded, space, "level"), c.held) << c.name;
    MeshGeom mesh;
    {
      LEVEL_STAMP_SCOPE scope("level");
      MESH_CACHE_READ read("level");
      EXPECT_EQ(read.Take(mesh, space), c.held) << c.name;
      EXPECT_FALSE(read.Take(mesh, space)) << c.name << ": once only";
    }
    if (!c.held) {
      EXPECT_EQ(mesh.geom, nullptr) << c.name;
      continue;
    }
    MeshGeom again;
    ASSERT_TRUE(MESH_CACHE_READ("level").Take(again, space)) << c.name;
    ASSERT_EQ(again.vertex_count, loaded.vertex_count) << c.name;
    ASSERT_EQ(again.triangle_count, loaded.triangle_count) << c.name;
    EXPECT_EQ(std::memcmp(again.vertices, loaded.vertices, 16 * size_t(loaded.vertex_count)), 0) << c.name;
    EXPECT_EQ(std::memcmp(again.triangles, loaded.triangles, 16 * size_t(loaded.triangle_count)), 0) << c.name;
    ASSERT_NE(again.geom, nullptr) << c.name;
    EXPECT_EQ(MeshGeom::FromGeom(again.geom), &again) << c.name;
    EXPECT_NE(again.AddObstacleGeom(space), nullptr) << c.name;
    VECTOR4 hit, normal;
    EXPECT_TRUE(again.RayCast(VECTOR4(0.2f, 5, 0.2f), VECTOR4(0.2f, -5, 0.2f), hit, normal)) << c.name;
    EXPECT_FALSE(again.RayCast(VECTOR4(0.9f, 5, 0.9f), VECTOR4(0.9f, -5, 0.9f), hit, normal)) << c.name;
  }
}

// The bank's bytes the read stamps are handed to the bank's own load, then
// given back: the read waits for its stamp first, and still takes what the
// loader takes. Without the cache file the bank is not read here.
TEST_F(MESH_FIXTURE, TheBankReadForTheStampIsHandedOnThenGivenBack) {
  const Bytes bank = BytesOf("the level's model bank");
  const LEVEL_STAMP stamp = StampOfBytes(bank.data(), bank.size());
  const Bytes records(CacheOf({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
  const Bytes sealed = SealLevelCache(Bytes(records.begin(), records.end() - 16), kMeshCacheTag, stamp);
  const struct {
    const char* name;
    bool cache;
    bool handed;  // the bank's bytes are handed on
  } cases[] = {{"with its cache", true, true}, {"without a cache", false, false}};
  sandbox.folder.WriteFile("LEVEL.3DF", bank);
  for (const auto& c : cases) {
    std::remove((sandbox.folder.Path() + "/LEVEL.MSH").c_str());
    if (c.cache) sandbox.folder.WriteFile("LEVEL.MSH", sealed);
    for (int attempt = 0; attempt < 20; ++attempt) {
      MeshGeom mesh;
      MESH_CACHE_READ read("level");
      const std::vector<uint8_t>* handed = read.BankBytes();
      ASSERT_EQ(handed != nullptr, c.handed) << c.name;
      if (handed) {
        EXPECT_EQ(*handed, bank) << c.name;
      }
      read.ReleaseBank();
      EXPECT_EQ(read.BankBytes(), nullptr) << c.name;
      EXPECT_EQ(read.Take(mesh, space), c.cache) << c.name << " " << attempt;
    }
  }
}

// The stamp the read made is the load's one reading of its bank: the load's
// later caches (the snow machines) do not read the bank again.
TEST_F(MESH_FIXTURE, TheCacheReadsStampServesTheRestOfTheLoad) {
  const Bytes bank = BytesOf("the level's model bank");
  const LEVEL_STAMP stamp = StampOfBytes(bank.data(), bank.size());
  sandbox.folder.WriteFile("LEVEL.3DF", bank);
  sandbox.folder.WriteFile("LEVEL.MSH", SealLevelCache(BYTE_WRITER().U32(0).U32(0).Get(), kMeshCacheTag, stamp));
  LEVEL_STAMP_SCOPE scope("level");
  MeshGeom mesh;
  MESH_CACHE_READ read("level");
  EXPECT_TRUE(read.Take(mesh, space)) << "an empty mesh";
  sandbox.folder.WriteFile("LEVEL.3DF", BytesOf("changed since"));
  const LEVEL_STAMP later = StampOfLevel("level");
  EXPECT_EQ(later.size, stamp.size);
  EXPECT_EQ(later.checksum, stamp.checksum);
}

// One level load reads its bank's stamp once and checks each of its caches
// against that reading; other levels, and loads after the scope, read their
// banks again.
TEST(LevelStamp, OneReadingPerLevelWhileItsScopeIsOpen) {
  FILE_SYSTEM_SANDBOX sandbox;
  sandbox.folder.WriteFile("LEVEL.3DF", Bytes{1, 2, 3});
  sandbox.folder.WriteFile("OTHER.3DF", Bytes{4, 5});
  const LEVEL_STAMP first{3, LevelCacheChecksum(Bytes{1, 2, 3}.data(), 3)};
  const LEVEL_STAMP changed{4, LevelCacheChecksum(Bytes{9, 9, 9, 9}.data(), 4)};
  const auto same = [](const LEVEL_STAMP& a, const LEVEL_STAMP& b) {
    return a.size == b.size && a.checksum == b.checksum;
  };
  {
    LEVEL_STAMP_SCOPE scope("level");
    EXPECT_TRUE(same(StampOfLevel("level"), first));
    sandbox.folder.WriteFile("LEVEL.3DF", Bytes{9, 9, 9, 9});
    EXPECT_TRUE(same(StampOfLevel("level"), first)) << "the load's one reading";
    sandbox.folder.WriteFile("OTHER.3DF", Bytes{9, 9, 9, 9});
    EXPECT_TRUE(same(StampOfLevel("other"), changed)) << "another level is read as it is";
  }
  EXPECT_TRUE(same(StampOfLevel("level"), changed)) << "read again after the load";
  {
    // A scope's stamp is read at its first use, not when it opens.
    LEVEL_STAMP_SCOPE scope("level");
    sandbox.folder.WriteFile("LEVEL.3DF", Bytes{1, 2, 3});
    EXPECT_TRUE(same(StampOfLevel("level"), first));
  }
}

TEST(LevelStamp, TheChecksumSeesEveryChangedBitAndMovedWord) {
  // Sizes around the eight-byte steps: whole words, and tails of 1 to 7.
  for (size_t size : {1u, 7u, 8u, 9u, 15u, 16u, 23u, 24u, 29u}) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    const uint32_t sound = LevelCacheChecksum(bytes.data(), size);
    for (size_t i = 0; i < size; ++i)
      for (int bit = 0; bit < 8; ++bit) {
        Bytes damaged = bytes;
        damaged[i] ^= static_cast<uint8_t>(1 << bit);
        EXPECT_NE(LevelCacheChecksum(damaged.data(), size), sound) << "size " << size << ", byte " << i;
      }
    if (size >= 16) {
      Bytes swapped = bytes;
      std::swap_ranges(swapped.begin(), swapped.begin() + 8, swapped.begin() + 8);
      EXPECT_NE(LevelCacheChecksum(swapped.data(), size), sound) << "size " << size << ", words swapped";
    }
  }
}

}  // namespace
