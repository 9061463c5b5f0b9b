// Loading a generated course into a race logic without a loading thread, on
// the recording fake device: the progress steps, the scene's named objects,
// the player at the start point, and the caches (the collision mesh built
// then read back; the snow-machine cache as outside input).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/foundation/file_system.h"
#include "corvane/scene/entity_table.h"
#include "game/race/game_logic.h"
#include "game/race/game_logic_race.h"
#include "game/effects/hud_messages.h"
#include "game/rider/player.h"
#include "game/world/track_query.h"
#include "game/title.h"
#include "tests/game/race/loaded_level.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/tiny_disk.h"
#include "tests/support/title_data_folder.h"

namespace fs = std::filesystem;

namespace {

std::vector<int32_t> progress_steps;
void RecordProgress(int32_t value) { progress_steps.push_back(value); }

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class LEVEL_LOAD_TEST : public LOADED_LEVEL_FIXTURE {
 protected:
  void SetUp() override {
    LOADED_LEVEL_FIXTURE::SetUp();
    progress_steps.clear();
    SetLoadProgressHook(RecordProgress);
  }
  void TearDown() override {
    SetLoadProgressHook(nullptr);
    LOADED_LEVEL_FIXTURE::TearDown();
  }
};

TEST_F(LEVEL_LOAD_TEST, ProgressNamesAndThePlayerAtTheStart) {
  auto logic = Load();
  EXPECT_EQ(progress_steps, (std::vector<int32_t>{25, 153, 179, 204, 230, 243, 256}));
  EXPECT_NE(logic->scene.FindInstance("StartPoint"), nullptr);
  EXPECT_GT(logic->TrackLength(), 1000.0f);
  EXPECT_GT(logic->track.left.Count(), 1);
  EXPECT_GT(logic->track.right.Count(), 1);
  EXPECT_GT(logic->flares.Count(), 0);
  for (int32_t i = 1; i < logic->flares.Count(); ++i) {
    EXPECT_LE(logic->flares[i - 1].track_parameter, logic->flares[i].track_parameter);
  }
  int ploughs = 0, machines = 0;
  for (int32_t i = 0; i < logic->snow_vehicles.Count(); ++i) {
    (logic->snow_vehicles[i].kind == 0 ? ploughs : machines) += 1;
  }
  EXPECT_GT(ploughs, 0);
  EXPECT_GT(machines, 0);
  ASSERT_NE(logic->player, nullptr);
  ASSERT_NE(logic->collision_mesh.geom, nullptr);
  ASSERT_NE(logic->collision_mesh.obstacle_geom, nullptr);
  // The skier stands at the start point, which sits on the snow under the
  // marker.
  const VECTOR4 start = logic->start_point;
  EXPECT_EQ(start.w, 1.0f);
  EXPECT_NEAR(logic->player_position.x, start.x, 1e-3f);
  EXPECT_NEAR(logic->player_position.y, start.y, 1e-3f);
  EXPECT_NEAR(logic->player_position.z, start.z, 1e-3f);
  EXPECT_EQ(logic->start_parameter, logic->track_parameter);
  EXPECT_LT(logic->start_parameter, 0.05f);
  EXPECT_EQ(logic->GetState(), RACE_STATE_COUNTDOWN);
  EXPECT_EQ(logic->fade, 0.0f);
  EXPECT_EQ(logic->fade_active, 0);
  EXPECT_GE(logic->next_ambient_time, 5.0f);
  EXPECT_LT(logic->next_ambient_time, 15.0f);
}

TEST_F(LEVEL_LOAD_TEST, TheSameLevelTwiceBuildsTheMeshThenReadsItsCache) {
  RemoveCaches();
  ASSERT_FALSE(fs::exists(File(".MSH")));
  std::vector<MESH_VERTEX> vertices;
  std::vector<MESH_TRIANGLE> triangles;
  {
    auto logic = Load();
    const MeshGeom& mesh = logic->collision_mesh;
    vertices.assign(mesh.vertices, mesh.vertices + mesh.vertex_count);
    triangles.assign(mesh.triangles, mesh.triangles + mesh.triangle_count);
  }
  ASSERT_TRUE(fs::exists(File(".MSH")));
  const auto cache = fs::last_write_time(File(".MSH"));
  auto logic = Load();
  EXPECT_EQ(fs::last_write_time(File(".MSH")), cache) << "read, not written again";
  const MeshGeom& mesh = logic->collision_mesh;
  ASSERT_EQ(mesh.vertex_count, int32_t(vertices.size()));
  ASSERT_EQ(mesh.triangle_count, int32_t(triangles.size()));
  EXPECT_EQ(0, std::memcmp(mesh.vertices, vertices.data(), vertices.size() * sizeof(MESH_VERTEX)));
  EXPECT_EQ(0, std::memcmp(mesh.triangles, triangles.data(), triangles.size() * sizeof(MESH_TRIANGLE)));
}

// The data set ships each course's caches as the game writes them: a fresh
// set loads from them without writing, and the caches the game builds when
// they are gone are the same bytes.
TEST_F(LEVEL_LOAD_TEST, TheDataSetShipsTheCachesTheGameWouldWrite) {
  ASSERT_TRUE(fs::exists(File(".MSH")));
  ASSERT_TRUE(fs::exists(File(".SNO")));
  const std::vector<uint8_t> shipped_mesh = ReadBytes(File(".MSH")), shipped_snow = ReadBytes(File(".SNO"));
  const auto mesh_time = fs::last_write_time(File(".MSH")), snow_time = fs::last_write_time(File(".SNO"));
  Load();
  EXPECT_EQ(fs::last_write_time(File(".MSH")), mesh_time) << "read, not written";
  EXPECT_EQ(fs::last_write_time(File(".SNO")), snow_time) << "read, not written";
  RemoveCaches();
  Load();
  EXPECT_EQ(ReadBytes(File(".MSH")), shipped_mesh);
  EXPECT_EQ(ReadBytes(File(".SNO")), shipped_snow);
}

// The level's own cache records under a new seal for the level, as the
// game would have written them.
std::vector<uint8_t> Resealed(const std::vector<uint8_t>& records, const LEVEL_CACHE_TAG& tag) {
  return SealLevelCache(records, tag, StampOfLevel("levels\\level1sp"));
}

// A cache the level cannot trust is rebuilt from the level and written
// again: another level's cache (of its own sound shape), the level's own
// with its bytes damaged under an intact seal (every height halved: a race
// on it never ends), one written before caches were sealed, and the level's
// own, sealed, with a finite coordinate far outside any world or a vertex no
// triangle uses.
TEST_F(LEVEL_LOAD_TEST, ACacheThatIsNotTheLevelsOwnIsRebuiltFromTheLevel) {
  std::vector<MESH_VERTEX> own_vertices;
  std::vector<MESH_TRIANGLE> own_triangles;
  {
    auto logic = Load();
    const MeshGeom& mesh = logic->collision_mesh;
    own_vertices.assign(mesh.vertices, mesh.vertices + mesh.vertex_count);
    own_triangles.assign(mesh.triangles, mesh.triangles + mesh.triangle_count);
  }
  const std::vector<uint8_t> own = ReadBytes(File(".MSH"));
  ASSERT_EQ(own.size(), 8 + 16 * (own_vertices.size() + own_triangles.size()) + kLevelCacheSealBytes);
  const std::vector<uint8_t> records(own.begin(), own.end() - kLevelCacheSealBytes);

  // The second course's cache, built by loading that course.
  std::vector<uint8_t> other;
  {
    std::unique_ptr<GameLogicRace, void (*)(GameLogicRace*)> logic(new GameLogicRace(nullptr), [](GameLogicRace* l) {
      l->FreeLevel();
      delete l;
    });
    logic->LoadLevel(nullptr, "levels\\level2sp", RACE_SETUP{0, 0, 0, 1}, nullptr);
    fs::path path;
    for (const auto& entry : fs::directory_iterator(folder_ / "levels")) {
      std::string name = entry.path().filename().string();
      for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (name == "LEVEL2SP.MSH") path = entry.path();
    }
    ASSERT_FALSE(path.empty());
    other = ReadBytes(path);
  }
  ASSERT_NE(other, own);
  const size_t v = own_vertices.size();
  std::vector<uint8_t> halved = own;
  for (size_t i = 0; i < v; ++i) {
    float y;
    std::memcpy(&y, &halved[4 + 16 * i + 4], 4);
    y *= 0.5f;
    std::memcpy(&halved[4 + 16 * i + 4], &y, 4);
  }
  std::vector<uint8_t> older_layout = records;
  const LEVEL_STAMP stamp = StampOfLevel("levels\\level1sp");
  older_layout.insert(older_layout.end(), {'L', 'V', 'L', '1'});
  for (uint32_t word : {stamp.size, stamp.checksum}) {
    for (int b = 0; b < 4; ++b) older_layout.push_back(uint8_t(word >> (8 * b)));
  }
  std::vector<uint8_t> far_vertex = records;
  const float far = 1.0e30f;
  std::memcpy(&far_vertex[4 + 16 * (v / 2)], &far, 4);
  // One more vertex than the level's, used by no triangle.
  std::vector<uint8_t> spare_vertex(records.begin(), records.begin() + 4 + 16 * v);
  spare_vertex.insert(spare_vertex.end(), 16, 0);
  spare_vertex.insert(spare_vertex.end(), records.begin() + 4 + 16 * v, records.end());
  spare_vertex[0] = uint8_t(v + 1);
  spare_vertex[1] = uint8_t((v + 1) >> 8);
  spare_vertex[2] = uint8_t((v + 1) >> 16);

  struct CASE {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  for (const CASE& c : {CASE{"another level's cache", other}, CASE{"every height halved", halved},
                        CASE{"the layout before the seal", older_layout},
                        CASE{"a coordinate far outside the world", Resealed(far_vertex, kMeshCacheTag)},
                        CASE{"a vertex no triangle uses", Resealed(spare_vertex, kMeshCacheTag)}}) {
    WriteBytes(File(".MSH"), c.bytes);
    auto logic = Load();
    const MeshGeom& mesh = logic->collision_mesh;
    ASSERT_EQ(mesh.vertex_count, int32_t(own_vertices.size())) << c.what;
    ASSERT_EQ(mesh.triangle_count, int32_t(own_triangles.size())) << c.what;
    EXPECT_EQ(0, std::memcmp(mesh.vertices, own_vertices.data(), own_vertices.size() * sizeof(MESH_VERTEX))) << c.what;
    EXPECT_EQ(0, std::memcmp(mesh.triangles, own_triangles.data(), own_triangles.size() * sizeof(MESH_TRIANGLE)))
        << c.what;
    EXPECT_EQ(ReadBytes(File(".MSH")), own) << c.what << ": written again from the level";
  }
}

// Respawns on the course's own track: 20 or 30 units back along the centre
// line from the rider's parameter, never before the start (the level's
// track is clear along its centre, so the first spot tested is taken).
TEST_F(LEVEL_LOAD_TEST, RespawnsGoBackAlongTheTrackButNeverBeforeTheStart) {
  auto logic = Load();
  const float length = logic->TrackLength();
  const float start = logic->start_parameter;
  struct CASE {
    const char* what;
    float from, offset, expected;
  };
  const CASE cases[] = {
      {"mid course, after a crash", 0.5f, -30.0f, 0.5f - 30.0f / length},
      {"mid course, stuck or fallen", 0.5f, -20.0f, 0.5f - 20.0f / length},
      {"just past the start", start + 5.0f / length, -30.0f, start},
      {"at the start", start, -20.0f, start},
  };
  for (const CASE& c : cases) {
    logic->fade_active = 0;
    logic->reset_pending = 0;
    logic->track_parameter = c.from;
    logic->Respawn(c.offset);
    TRACK_INFO expected;
    logic->QueryTrack(c.expected, expected);
    EXPECT_EQ(logic->fade_active, 1) << c.what;
    EXPECT_EQ(logic->reset_pending, 1) << c.what;
    EXPECT_NEAR(logic->respawn_point.x, expected.centre.x, 1e-3f) << c.what;
    EXPECT_NEAR(logic->respawn_point.y, expected.centre.y, 1e-3f) << c.what;
    EXPECT_NEAR(logic->respawn_point.z, expected.centre.z, 1e-3f) << c.what;
  }
}

// The four flare slots over the course's own flares as the camera goes down
// the track: slots 0 and 1 show red flares, 2 and 3 blue ones, partners
// never the same flare, each the first of its colour ahead of the camera;
// a slot whose flare falls behind takes the next one.
TEST_F(LEVEL_LOAD_TEST, TheFlareSlotsShowTheFlaresAheadOfTheCamera) {
  auto logic = Load();
  ASSERT_GT(logic->flares.Count(), 8);
  const int32_t partner[4] = {1, 0, 3, 2};
  int moved = 0;
  int32_t previous[4] = {-1, -1, -1, -1};
  for (float along = 0.05f; along < 0.95f; along += 0.05f) {
    TRACK_INFO at;
    logic->QueryTrack(along, at);
    logic->camera.placement.prs.position = at.centre;
    logic->UpdateFlares(0.04f);
    const float u = logic->NearestTrackParameter(at.centre, -1.0f) - 0.005f;
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t f = logic->flare_slots[i];
      if (f < 0) continue;
      SCOPED_TRACE("slot " + std::to_string(i) + " at " + std::to_string(along));
      EXPECT_EQ(logic->flares[f].kind, i < 2 ? 0 : 1);
      EXPECT_NE(f, logic->flare_slots[partner[i]]);
      if (f != previous[i]) {
        ++moved;
        EXPECT_GE(logic->flares[f].track_parameter, u) << "a new flare is ahead";
        // The first of its colour ahead that the partner does not hold.
        for (int32_t g = 0; g < f; ++g) {
          if (logic->flares[g].kind == logic->flares[f].kind && logic->flares[g].track_parameter >= u) {
            EXPECT_EQ(g, logic->flare_slots[partner[i]]) << "flare " << g << " was passed over";
          }
        }
      }
      previous[i] = f;
    }
  }
  EXPECT_GT(moved, 8) << "the slots move on down the track";
}

// The course's snow machines as the camera passes each: the vehicle within
// 20 units is the one heard, the nearest snow machine within 110 units
// sprays, and far from all of them neither.
TEST_F(LEVEL_LOAD_TEST, TheNearestSnowVehicleIsHeardAndTheNearestSnowMachineSprays) {
  auto logic = Load();
  const int32_t count = logic->snow_vehicles.Count();
  ASSERT_GT(count, 1);
  auto distance_squared = [](const VECTOR4& a, const VECTOR4& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
  };
  int machines = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (logic->snow_vehicles[i].kind != 1) continue;
    ++machines;
    const VECTOR4 at = logic->snow_vehicles[i].position;
    const VECTOR4 eye(at.x + 3.0f, at.y + 2.0f, at.z, 1.0f);
    logic->camera.placement.prs.position = eye;
    logic->UpdateSnowVehicles(0.04f);
    SCOPED_TRACE("vehicle " + std::to_string(i));
    // What the table says, by brute force.
    int32_t heard = -1, spraying = -1;
    for (int32_t j = 0; j < count; ++j) {
      const float d = distance_squared(logic->snow_vehicles[j].position, eye);
      if (d < 400.0f && (heard < 0 || d < distance_squared(logic->snow_vehicles[heard].position, eye))) heard = j;
      if (logic->snow_vehicles[j].kind == 1 && d < 12100.0f &&
          (spraying < 0 || d < distance_squared(logic->snow_vehicles[spraying].position, eye))) {
        spraying = j;
      }
    }
    EXPECT_EQ(heard, i) << "the camera stands by it";
    EXPECT_EQ(spraying, i);
    EXPECT_EQ(logic->sound_vehicle, i);
    EXPECT_EQ(logic->spray_vehicle, i);
    EXPECT_EQ(logic->vehicle_spray->visible, 1);
  }
  EXPECT_GT(machines, 1);
  logic->camera.placement.prs.position = VECTOR4(0.0f, 50000.0f, 0.0f, 1.0f);
  logic->UpdateSnowVehicles(0.04f);
  EXPECT_EQ(logic->sound_vehicle, -1);
  EXPECT_EQ(logic->spray_vehicle, -1);
  EXPECT_EQ(logic->vehicle_spray->visible, 0);
}

// The snow machines' table, kind by kind, as the loader left it.
std::vector<float> Machines(const GameLogic& logic) {
  std::vector<float> values;
  for (int32_t i = 0; i < logic.snow_vehicles.Count(); ++i) {
    const GameLogic::snowVehiclePositions& v = logic.snow_vehicles[i];
    if (v.kind != 1) continue;
    for (float f : {v.position.x, v.position.y, v.position.z, v.angles.x, v.angles.y, v.angles.z}) {
      values.push_back(f);
    }
  }
  return values;
}

TEST_F(LEVEL_LOAD_TEST, TheSnowMachineCacheIsWrittenReadAndRebuiltWhenItIsNotWhole) {
  RemoveCaches();
  std::vector<float> built;
  {
    auto logic = Load();
    built = Machines(*logic);
  }
  ASSERT_FALSE(built.empty());
  const std::vector<uint8_t> cache = ReadBytes(File(".SNO"));
  ASSERT_EQ(cache.size(), 4 + 4 * built.size() + kLevelCacheSealBytes);
  EXPECT_EQ(cache[0], built.size() / 6);
  EXPECT_EQ(std::string(cache.end() - 16, cache.end() - 12), "SNO2");
  EXPECT_FALSE(fs::exists(File(".SNO.TMP")));
  {
    auto logic = Load();
    EXPECT_EQ(Machines(*logic), built) << "read back from the cache";
  }
  // What a cache holds is what the loader places: one machine moved, sealed.
  const std::vector<uint8_t> records(cache.begin(), cache.end() - kLevelCacheSealBytes);
  std::vector<uint8_t> moved = records;
  const float x = 1234.5f;
  std::memcpy(&moved[4], &x, 4);
  WriteBytes(File(".SNO"), Resealed(moved, kSnowCacheTag));
  {
    auto logic = Load();
    std::vector<float> expected = built;
    expected[0] = x;
    EXPECT_EQ(Machines(*logic), expected);
  }

  // A cache that is not the level's own or not exactly its count's records
  // is rebuilt from the scene and written again whole.
  struct CASE {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> damaged = cache;
  std::memcpy(&damaged[4], &x, 4);
  std::vector<uint8_t> truncated(records.begin(), records.end() - 5);
  std::vector<uint8_t> huge_count = records;
  huge_count[3] = 0x7F;
  std::vector<uint8_t> not_a_number = records;
  not_a_number[4] = not_a_number[5] = 0xFF;
  not_a_number[6] = 0xC0;
  not_a_number[7] = 0x7F;
  // Another course's machines: one at (1, 2, 3), sealed for that course.
  const std::vector<uint8_t> another_level = SealLevelCache(SnowCacheRecords({{{1, 2, 3, 0, 0, 0}}}), kSnowCacheTag,
                                                            StampOfLevel("levels\\level2sp"));
  for (const CASE& c : {CASE{"another level's cache", another_level}, CASE{"its own bytes damaged", damaged},
                        CASE{"the layout before the seal", records},
                        CASE{"truncated", Resealed(truncated, kSnowCacheTag)},
                        CASE{"count past the file", Resealed(huge_count, kSnowCacheTag)},
                        CASE{"too short for a count", Resealed({1, 0}, kSnowCacheTag)},
                        CASE{"not a number", Resealed(not_a_number, kSnowCacheTag)},
                        CASE{"a collision-mesh cache's seal", Resealed(records, kMeshCacheTag)}}) {
    WriteBytes(File(".SNO"), c.bytes);
    auto logic = Load();
    EXPECT_EQ(Machines(*logic), built) << c.what;
    EXPECT_EQ(ReadBytes(File(".SNO")), cache) << c.what;
  }

  // A cache of no machines counts as read: none are placed or written.
  const std::vector<uint8_t> none = Resealed(SnowCacheRecords({}), kSnowCacheTag);
  WriteBytes(File(".SNO"), none);
  {
    auto logic = Load();
    EXPECT_TRUE(Machines(*logic).empty());
  }
  EXPECT_EQ(ReadBytes(File(".SNO")), none);
}

TEST_F(LEVEL_LOAD_TEST, ACacheThatCannotBeWrittenIsSkipped) {
  // The temporary file's name is taken by a folder: the write fails, the
  // level loads and no cache is left behind.
  RemoveCaches();
  fs::create_directory(File(".SNO.TMP"));
  auto logic = Load();
  EXPECT_FALSE(Machines(*logic).empty());
  EXPECT_FALSE(fs::exists(File(".SNO")));
}

// A level loaded with its folder's disk full: its caches cannot be written,
// so an old cache the level no longer trusts stays as it was (it is rebuilt
// again at the next load) and a missing one stays missing; no temporary
// file is left and the level loads from its scene.
TEST_F(LEVEL_LOAD_TEST, OnAFullDiskTheOldCachesStayWhole) {
  const std::vector<uint8_t> stale = SealLevelCache(SnowCacheRecords({{{1, 2, 3, 0, 0, 0}}}), kSnowCacheTag,
                                                    StampOfLevel("levels\\level2sp"));
  // Only the first course's bank goes onto the small disk, with a snow
  // cache sealed for another course.
  const std::string levels = (folder_ / "levels").string();
  for (const auto& entry : fs::directory_iterator(levels)) {
    if (entry.path() != File(".3DF")) fs::remove(entry.path());
  }
  WriteBytes(File(".SNO"), stale);
  RunOnTinyDisk(levels, 0, [&] {
    FillDisk(levels);
    auto logic = Load();
    EXPECT_FALSE(Machines(*logic).empty()) << "placed from the scene";
    EXPECT_EQ(ReadBytes(File(".SNO")), stale);
    EXPECT_FALSE(fs::exists(File(".MSH")));
    EXPECT_FALSE(fs::exists(File(".SNO.TMP")));
    EXPECT_FALSE(fs::exists(File(".MSH.TMP")));
  });
}

}  // namespace
