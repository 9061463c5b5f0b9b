// Loading a level into a freshly built race logic: the race view, the
// level's model bank in the scene, the particle effects, the collision mesh,
// the scene's flags by object name, the start point, the player, the track
// lines and ranges, the mode's objects, the snow vehicles and flares, and the
// player at the start. Progress goes to the loading thread in 256ths.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "corvane/foundation/colour.h"
#include "corvane/foundation/error.h"
#include "corvane/foundation/file_system.h"
#include "corvane/foundation/little_endian.h"
#include "corvane/foundation/memory_profiler.h"
#include "corvane/render/vertex_buffer.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/material.h"
#include "corvane/scene/object.h"
#include "corvane/scene/prs.h"
#include "game/effects/hud_messages.h"
#include "game/effects/particle_effect.h"
#include "game/loading_thread.h"
#include "game/race/game_logic.h"
#include "game/random_draw.h"
#include "game/rider/player.h"
#include "game/world/level_cache.h"
#include "game/world/mesh_cache_read.h"
#include "game/world/player_contact.h"

namespace {

// Numbered objects are looked for under indices 0 to 99 with a two-digit suffix; for example index
// 7 gives "SNOWPLOUGH07", "FLARERED07" and "SNOWMACHINE07".
constexpr int32_t kNumberedObjects = 100;
// Bytes of one snow machine in the cache: position and three angles.
constexpr int32_t kSnowRecordBytes = 24;
// Where a snow machine's nozzle and aim lie in its texture.
const VECTOR2 kNozzleUv(0.78125f, 0.1875f);
const VECTOR2 kAimUv(0.78125f, 0.578125f);

// Set by SetLoadProgressHook; while null, PostProgress reports only to the loading thread.
LOAD_PROGRESS_HOOK progress_hook = nullptr;

// A position with w = 1, so that a matrix transform applies translation as well as rotation.
VECTOR4 Point(float x, float y, float z) { return VECTOR4(x, y, z, 1.0f); }

bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// Null for a null instance; otherwise the entity of the instance's root node.
const ENTITY* RootEntityOf(const INSTANCE* instance) {
  return instance ? EntityAt(instance->RootEntity()) : nullptr;
}

// A mesh instance is one whose root entity is an object; instances without a root entity, or with
// a non-object root, are skipped by ProcessScene and SetTrackRanges.
bool IsMeshInstance(const INSTANCE* instance) {
  const ENTITY* root = RootEntityOf(instance);
  return root && root->type == ENTITY_TYPE_OBJECT;
}


void HideAllNodes(INSTANCE* instance) {
  for (int n = 0; n < instance->NodeCount(); ++n) instance->HideNode(n);
}

// Sets or clears the two-sided flag of every material the instance's meshes
// use (each node's entity and each level of detail's; meshes only).
void SetMaterialsTwoSided(INSTANCE* instance, bool two_sided) {
  // The entity indices go into sets, so a mesh shared by several nodes or levels of detail, and a
  // material shared by several groups, is handled once.
  std::set<int32_t> entities;
  for (int n = 0; n < instance->NodeCount(); ++n) {
    if (const PRS* node = instance->Node(n)) entities.insert(node->entity);
  }
  for (int l = 0; l < instance->levels.Count(); ++l) entities.insert(instance->levels[l]->entity);
  std::set<int32_t> materials;
  for (int32_t index : entities) {
    const ENTITY* entity = EntityAt(index);
    // Node or level entities that are not meshes have no material groups and add nothing.
    if (!entity || entity->type != ENTITY_TYPE_OBJECT) continue;
    const auto* mesh = static_cast<const OBJECT*>(entity);
    for (int32_t g = 0; g < mesh->group_count; ++g) materials.insert(mesh->groups[g].material);
  }
  for (int32_t index : materials) {
    MATERIAL* material = MaterialAt(index);
    if (!material) continue;
    if (two_sided) {
      material->flags |= MATERIAL_TWO_SIDED;
    } else {
      material->flags &= ~MATERIAL_TWO_SIDED;
    }
  }
}

}  // namespace

// A null instance is ignored. Passing false clears the materials' two-sided flag but leaves
// INSTANCE_CULL_REVERSE as it is; only true clears that flag.
void SetInstanceTwoSided(INSTANCE* instance, bool two_sided, bool hide) {
  if (!instance) return;
  if (hide) HideAllNodes(instance);
  if (two_sided) instance->flags &= ~INSTANCE_CULL_REVERSE;
  SetMaterialsTwoSided(instance, two_sided);
}

// ---------------------------------------------------------------------------

void LoadLevelWithSnowCache(GameLogic& logic, LOADING_THREAD* loading, const char* name, const RACE_SETUP& setup,
                            CONTROLLER_MAP* input_map) {
  // The order matters: the vehicle pass searches the scene and uses the track lines built by
  // LoadLevelScene, and LoadLevelFinish sorts the flares that pass added before placing the
  // player.
  logic.LoadLevelScene(loading, name, setup, input_map);
  logic.PlaceVehiclesWithCache(name);
  logic.LoadLevelFinish();
}

void SetLoadProgressHook(LOAD_PROGRESS_HOOK hook) { progress_hook = hook; }

// Each value goes to the hook and to the loading thread; after LoadLevelFinish clears
// loading_thread, only the hook receives it.
void GameLogic::PostProgress(int32_t value) {
  if (progress_hook) progress_hook(value);
  if (loading_thread) loading_thread->SetProgress(value);
  // Window events are answered on this thread only.
  PumpWindowOnLoaderThread();
}

// Only asks for the pause, and only when a loading thread is set; each caller releases it with
// ReleasePause after its device work.
void GameLogic::WaitForLoadingPause() {
  if (loading_thread) loading_thread->RequestPause();
}

void GameLogic::LoadLevelScene(LOADING_THREAD* loading, const char* name, const RACE_SETUP& setup,
                               CONTROLLER_MAP* input_map) {
  // Kept until LoadLevelFinish sets it back to null; PostProgress and the pause calls use it in
  // between.
  loading_thread = loading;
  // Every race starts from the same random state (the physics library's
  // solver order, the ambient sounds, the effects): the same input gives
  // the same run.
  dRandSetSeed(0);
  std::srand(1);
  // The contact state of the last race (its finished flag among them) must
  // not carry into this one.
  PlayerContact = PLAYER_CONTACT_STATE{};
  race_clock = 0.0f;
  race_setup = setup;
  input = input_map;

  // The view is reset and set up from scratch on every load. Its fog ends at 100, the same
  // distance as the far plane.
  view.Reset();
  view.SetTarget(0, 0);
  view.clear_flags |= VIEW_CLEAR_TARGET;
  view.clear_colour = 0xFF000000u;
  view.SetCamera(&camera);
  view.near_plane = 0.25f;
  view.far_plane = 100.0f;
  const uint32_t fog_colour = PackColour(0.9f, 0.9f, 0.9f, 1.0f);
  view.SetFog(35.0f, 100.0f, &fog_colour);

  DebugPrint("Loading Level - World Objects\n");
  PostProgress(25);
  MemoryProfilerPush(MemoryProfiler(), "LoadWorldObj");
  scene.Clear();
  char file[kPathSize];
  // For a level called "level1" this gives "level1.3df"; the same name also labels fatal errors
  // while the collision mesh is built.
  std::snprintf(file, sizeof file, "%s.3df", name);
  // The collision mesh's cache is checked and its physics tables are made
  // beside the bank's load; taken below. The bank it read for the cache's
  // seal is the one loaded.
  MESH_CACHE_READ mesh_cache(name);
  // When the mesh cache holds the bank's bytes, the bank is loaded from them; otherwise it is read
  // from the file.
  if (const std::vector<uint8_t>* bank = mesh_cache.BankBytes()) {
    world_bank.LoadFromBytes(file, *bank);
    // Inflated: its memory goes back for the bank's textures and buffers.
    mesh_cache.ReleaseBank();
  } else {
    world_bank.Load(file, false);
  }
  world_bank.InitAndFree();

  PostProgress(153);
  // The bank must be in the scene before the collision mesh is built from it and before
  // ProcessScene and the name searches below.
  scene.AddInstance(&world_bank, true);

  // The loading thread must not draw while the effects make their device
  // resources.
  WaitForLoadingPause();
  scene.UpdateTransforms();
  CreateEffects();
  if (loading_thread) loading_thread->ReleasePause();
  // Update is called once with 2.0 on each flare smoke and on the spray while they are still
  // parked at the point far below the level that CreateEffects set.
  for (PARTICLE_EFFECT* smoke : flare_smoke) smoke->Update(2.0f);
  vehicle_spray->Update(2.0f);

  DebugPrint("Loading Level - Mesh\n");
  MemoryProfilerPush(MemoryProfiler(), "meshGeom");
  {
    // The mesh is built from the level's scene: a fatal error names its bank.
    ERROR_FILE_SCOPE reading(file);
    MeshGeomBuilder builder;
    // Take failing means the cache could not supply the mesh; the mesh is then built from the
    // scene and saved under the level's name.
    if (!mesh_cache.Take(collision_mesh, physics.GetGroundSpace())) {
      builder.AddScene(&scene);
      builder.Save(collision_mesh, physics.GetGroundSpace(), name);
    }
  }
  // The obstacle space's own geom on the same triangles, known to the
  // contact rules as the mesh's (so that they find each triangle's kind).
  collision_mesh.AddObstacleGeom(physics.GetObstacleSpace());

  PostProgress(179);
  // Sport 0 is passed as the ski flag, which decides whether start handles are hidden.
  ProcessScene(&scene, race_setup.sport == 0);

  DebugPrint("Loading Level - StartPoint\n");
  // Needs the collision mesh built above, because the start point is dropped onto it by ray casts.
  FindStartPoint();

  DebugPrint("Loading Level - Player\n");
  PostProgress(204);
  // The player is made here, but it is first put at the start in LoadLevelFinish, through
  // PlacePlayerAtStart.
  player = new (__FILE__, "GameLogic::LoadLevel", __LINE__) PLAYER(this);
  WaitForLoadingPause();
  player->OnLoaded();
  if (loading_thread) loading_thread->ReleasePause();

  HUD_MESSAGES::FreeAll();
  // RandomUnit's draw is scaled by 10 and offset by 5; a draw of 0.5, for example, gives 10.
  next_ambient_time = 5.0f + RandomUnit() * 10.0f;

  DebugPrint("Loading Level - TrackSpline\n");
  MemoryProfilerPush(MemoryProfiler(), "Spline");
  // The three lines are looked up by instance name; SetTrackRanges and the mode's setup read the
  // finished lines.
  BuildTrackSplines(scene.FindInstance("TrackCentre"), scene.FindInstance("TrackLeft"),
                    scene.FindInstance("TrackRight"), collision_mesh);
  SetTrackRanges();

  DebugPrint("Loading Level - ModeInit\n");
  MemoryProfilerPush(MemoryProfiler(), "ModeInit");
  // Runs after the track lines are built, so a mode can place its objects by track parameter, as
  // the slalom gates do.
  ModeInit(&scene, &collision_mesh);

  DebugPrint("Loading Level - SnowPloughs\n");
  PostProgress(230);
  // Loading goes on in PlaceVehiclesWithCache, which searches this scene for the snow vehicles and
  // flares.
  MemoryProfilerPush(MemoryProfiler(), "Emitters");
}

void GameLogic::CreateEffects() {
  // kFlareSlots entries: slots 0 and 1 use the first smoke kind, slots 2 and 3 the second.
  const int32_t kinds[kFlareSlots] = {PARTICLE_EFFECT_FLARE_SMOKE_1, PARTICLE_EFFECT_FLARE_SMOKE_1,
                                      PARTICLE_EFFECT_FLARE_SMOKE_2, PARTICLE_EFFECT_FLARE_SMOKE_2};
  // Each effect starts at a point far below the level, out of sight until something moves it.
  const VECTOR4 far_below = Point(0.0f, -999999.0f, 0.0f);
  for (int32_t i = 0; i < kFlareSlots; ++i) {
    // Expects every flare_smoke entry and vehicle_spray to point to an existing effect object;
    // none is checked for null.
    flare_smoke[i]->Create(kinds[i]);
    flare_smoke[i]->StartAt(far_below, 0.0f);
  }
  vehicle_spray->Create(PARTICLE_EFFECT_VEHICLE_SPRAY);
  vehicle_spray->StartAt(far_below, 0.0f);
}

void GameLogic::FindStartPoint() {
  INSTANCE* start = scene.FindInstance("StartPoint");
  // With no StartPoint instance the start point is all zero, which PlacePlayerAtStart treats as
  // having no start point.
  if (!start) {
    start_point = VECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  start_point = start->GetNodePos(0);
  VECTOR4 hit, normal;
  const VECTOR4 below = Point(start_point.x, start_point.y - 1000.0f, start_point.z);
  const VECTOR4 above = Point(start_point.x, start_point.y + 1000.0f, start_point.z);
  // The ray down is tried first, then the ray up. For a node at y = 12 over ground at y = 10, the
  // start becomes y = 10. If neither ray hits, the node's own position is kept.
  if (collision_mesh.RayCast(start_point, below, hit, normal) ||
      collision_mesh.RayCast(start_point, above, hit, normal)) {
    start_point = Point(hit.x, hit.y, hit.z);
  }
}

// ---------------------------------------------------------------------------
// Snow vehicles and flares.

void GameLogic::AppendSnowVehicle(const VECTOR4& position, const VECTOR4& angles, int32_t kind) {
  // Kind 0 is used for ploughs and kind 1 for snow machines, whether these come from the cache or
  // from meshes; only kind 1 is written to the snow cache.
  snowVehiclePositions vehicle;
  vehicle.position = position;
  vehicle.angles = angles;
  vehicle.kind = kind;
  snow_vehicles.Add(vehicle);
}

// Returns false when the level has no plough with this number. A plough's position is its first
// node's position, with zero angles.
bool GameLogic::AddNumberedPlough(int32_t i) {
  char name[24];
  std::snprintf(name, sizeof name, "SNOWPLOUGH%02d", int(i));
  INSTANCE* plough = scene.FindInstance(name);
  if (!plough) return false;
  VECTOR4 position = plough->GetNodePos(0);
  position.w = 1.0f;
  AppendSnowVehicle(position, VECTOR4(0.0f, 0.0f, 0.0f, 0.0f), 0);
  return true;
}

void GameLogic::AddNumberedFlares(int32_t i) {
  // Kind 0 is a red flare and kind 1 a blue one; an index can have both kinds, one of them, or
  // neither.
  const char* const patterns[2] = {"FLARERED%02d", "FLAREBLUE%02d"};
  for (int32_t kind = 0; kind < 2; ++kind) {
    char name[24];
    std::snprintf(name, sizeof name, patterns[kind], int(i));
    INSTANCE* flare = scene.FindInstance(name);
    if (!flare) continue;
    const VECTOR4 node = flare->GetNodePos(0);
    flarePositions record;
    // The flare sits 0.2 above its node.
    record.position = Point(node.x, node.y + 0.2f, node.z);
    record.kind = kind;
    // Needs the centre line that LoadLevelScene built; SortFlares orders the flares by this value.
    record.track_parameter = track.centre.NearestParameter(record.position);
    flares.Add(record);
  }
}

namespace {

// The nozzle and aim points of a snow machine's mesh, in model space: the
// vertices whose first texture coordinates lie nearest the two reference
// points. (0, 0, 0, 1) each for a mesh without readable vertices.
void FindSnowMachinePoints(const ENTITY* entity, VECTOR4& nozzle, VECTOR4& aim) {
  nozzle = aim = Point(0.0f, 0.0f, 0.0f);
  if (!entity || entity->type != ENTITY_TYPE_OBJECT) return;
  const auto* mesh = static_cast<const OBJECT*>(entity);
  if (mesh->vertex_buffer < 0) return;
  // Every video card is searched, and each card with a locked, readable buffer overwrites the
  // results, so the last such card decides them.
  for (VIDEO_CARD* card : VideoCards) {
    if (!card || mesh->vertex_buffer >= card->vertex_buffers.Count()) continue;
    VERTEX_BUFFER* buffer = card->vertex_buffers[mesh->vertex_buffer];
    // Buffers without vertices or without texture coordinates are skipped, and give no points.
    if (!buffer || buffer->vertex_count <= 0 || buffer->offsets[VERTEX_TEXCOORD] < 0) continue;
    uint8_t* vertices = nullptr;
    buffer->Lock(&vertices, nullptr);
    // Unlock is still called when Lock produced no pointer, so each Lock has a matching Unlock.
    if (!vertices) {
      buffer->Unlock();
      continue;
    }
    float best_nozzle = INFINITY, best_aim = INFINITY;
    VECTOR4 card_nozzle = Point(0.0f, 0.0f, 0.0f), card_aim = card_nozzle;
    // Nearest by straight distance in texture space. Because the comparison is strict, among
    // equally near vertices the first one wins.
    for (int32_t v = 0; v < buffer->vertex_count; ++v) {
      const VECTOR2 uv = buffer->GetTexCoord(v);
      const float dn = std::hypot(uv.x - kNozzleUv.x, uv.y - kNozzleUv.y);
      const float da = std::hypot(uv.x - kAimUv.x, uv.y - kAimUv.y);
      if (dn < best_nozzle) {
        best_nozzle = dn;
        card_nozzle = buffer->GetPosition(v);
      }
      if (da < best_aim) {
        best_aim = da;
        card_aim = buffer->GetPosition(v);
      }
    }
    buffer->Unlock();
    nozzle = card_nozzle;
    aim = card_aim;
  }
}

}  // namespace

void GameLogic::AddSnowMachineFromMesh(INSTANCE* machine) {
  MATRIX world;
  machine->GetNodeMatrix(world, false, 0);
  VECTOR4 nozzle, aim;
  FindSnowMachinePoints(RootEntityOf(machine), nozzle, aim);
  // w = 1 so that the node's world matrix moves the two points as well as rotating them.
  nozzle.w = aim.w = 1.0f;
  nozzle.Transform(world);
  aim.Transform(world);
  const float dx = aim.x - nozzle.x, dy = aim.y - nozzle.y, dz = aim.z - nozzle.z;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // yaw comes from the nozzle-to-aim direction in the horizontal plane; dx = 0, dz = -1 gives
  // atan2(1, 0) = pi/2. When the points are 0.01 apart or closer, yaw is 0.
  const float yaw = length > 0.01f ? std::atan2(-dz, dx) : 0.0f;
  // For a level aim (dy = 0) tilt is -1.5; the same holds when the two points coincide, because
  // atan2(0, 0) is 0.
  const float tilt = -std::atan2(-dy, std::sqrt(dx * dx + dz * dz)) - 1.5f;
  // x is 0, y is yaw, z is tilt, and w is the w of the node's rotation; cached machines come back
  // with w 0, because that value is not stored.
  const VECTOR4 angles(0.0f, yaw, tilt, machine->GetNodeRot(0).w);
  AppendSnowVehicle(Point(nozzle.x, nozzle.y, nozzle.z), angles, 1);
}

bool GameLogic::ReadSnowCache(const char* name) {
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s.sno", name);
  std::vector<uint8_t> records;
  // A failed cache read makes the caller search the scene for machines and write the cache again.
  if (!ReadLevelCache(path, kSnowCacheTag, name, records)) return false;
  // Only exactly its count's records are trusted; anything else is rebuilt
  // from the scene.
  if (records.size() < 4) return false;
  // Layout: a 32-bit count, then count records of six 32-bit floats each. For count = 3 the data
  // must be exactly 4 + 72 = 76 bytes.
  const uint32_t count = ReadU32(records.data());
  // The product is taken in 64 bits, so a huge count cannot wrap round and seem to match.
  if (uint64_t(count) * kSnowRecordBytes != uint64_t(records.size()) - 4) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record = records.data() + 4 + size_t(i) * kSnowRecordBytes;
    float values[6];
    // The first three floats are the position and the last three are the angles, read at 4-byte
    // steps.
    for (int v = 0; v < 6; ++v) values[v] = ReadF32(record + 4 * v);
    for (float value : values) {
      if (!std::isfinite(value)) {
        // A record that is not a place: rebuild the whole table.
        snow_vehicles.Reset();
        return false;
      }
    }
    AppendSnowVehicle(Point(values[0], values[1], values[2]), VECTOR4(values[3], values[4], values[5], 0.0f), 1);
  }
  return true;
}

// Writes the layout ReadSnowCache expects: the count first, then each machine's values in order.
std::vector<uint8_t> SnowCacheRecords(const std::vector<SNOW_CACHE_RECORD>& machines) {
  std::vector<uint8_t> records;
  AppendU32(records, uint32_t(machines.size()));
  for (const SNOW_CACHE_RECORD& machine : machines) {
    for (float value : machine.values) AppendF32(records, value);
  }
  return records;
}

void GameLogic::WriteSnowCache(const char* name) {
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s.sno", name);
  std::vector<SNOW_CACHE_RECORD> machines;
  for (int32_t i = 0; i < snow_vehicles.Count(); ++i) {
    const snowVehiclePositions& vehicle = snow_vehicles[i];
    // Ploughs and flares are skipped: they are found in the scene on every load.
    if (vehicle.kind != 1) continue;
    machines.push_back({{vehicle.position.x, vehicle.position.y, vehicle.position.z, vehicle.angles.x,
                         vehicle.angles.y, vehicle.angles.z}});
  }
  WriteLevelCache(path, kSnowCacheTag, name, SnowCacheRecords(machines));
}

void GameLogic::PlaceVehiclesWithCache(const char* name) {
  // With a valid cache the machines come from it and no machine meshes are searched; ploughs and
  // flares are found by name in either case.
  const bool cached = ReadSnowCache(name);
  for (int32_t i = 0; i < kNumberedObjects; ++i) {
    AddNumberedPlough(i);
    if (!cached) {
      char machine_name[24];
      std::snprintf(machine_name, sizeof machine_name, "SNOWMACHINE%02d", int(i));
      if (INSTANCE* machine = scene.FindInstance(machine_name)) AddSnowMachineFromMesh(machine);
    }
    AddNumberedFlares(i);
  }
  // The cache is written only after the machines were rebuilt from the scene.
  if (!cached) WriteSnowCache(name);
}

// ---------------------------------------------------------------------------

void GameLogic::LoadLevelFinish() {
  // Ascending by track parameter, so the flares run in the order they lie along the centre line.
  SortFlares(true);
  fade = 0.0f;
  fade_active = 0;
  DebugPrint("Loading Level - Reset\n");
  PostProgress(243);
  PlacePlayerAtStart();
  PostProgress(256);
  MemoryProfilerPush(MemoryProfiler(), "%s", "");
  MemoryProfilerReport(MemoryProfiler());
  DebugPrint("Loading Level - Logic Init done\n");
  // From here on PostProgress reaches only the hook, and WaitForLoadingPause does nothing.
  loading_thread = nullptr;
}

void GameLogic::PlacePlayerAtStart() {
  VECTOR4 position;
  // No start point: the player goes 0.2 above the centre line at track parameter 0.
  if (start_point.x == 0.0f && start_point.y == 0.0f && start_point.z == 0.0f) {
    TRACK_INFO info;
    QueryTrack(0.0f, info);
    position = Point(info.centre.x, info.centre.y + 0.2f, info.centre.z);
  } else if (race_setup.sport == 0) {
    position = start_point;
  } else {
    static const float kOffsets[3][2] = {{0.035f, -0.53f}, {-0.073f, -0.62f}, {0.575f, -0.64f}};
    // Only courses 0 to 2 have offsets; any other value, 5 for example, uses course 0.
    const int32_t course = race_setup.course >= 0 && race_setup.course < 3 ? race_setup.course : 0;
    TRACK_INFO q;
    // The start point is moved to the nearest track parameter, searched from 0.
    QueryTrack(NearestTrackParameter(start_point, 0.0f), q);
    const float a = kOffsets[course][0], b = kOffsets[course][1];
    // p is the centre plus a times the side vector plus b times the direction. For course 1 that
    // is 0.073 against the side vector and 0.62 against the direction.
    const VECTOR4 p = Point(q.centre.x + a * q.side.x + b * q.direction.x, q.centre.y + a * q.side.y + b * q.direction.y,
                            q.centre.z + a * q.side.z + b * q.direction.z);
    VECTOR4 hit, normal;
    // The ray is cast 1000 down from p; on a miss the centre point is used instead.
    const VECTOR4 ground = collision_mesh.RayCast(p, Point(p.x, p.y - 1000.0f, p.z), hit, normal) ? hit : q.centre;
    position = Point(ground.x, ground.y + 0.2f, ground.z);
  }
  // Without a player only player_position is set; player_yaw is left as it was.
  if (player) {
    player->Reset(VECTOR3(position.x, position.y, position.z), VECTOR3(0.0f, 0.0f, 0.0f));
    player->GetPosition(player_position);
    player_yaw = player->GetYaw();
  } else {
    player_position = Point(position.x, position.y, position.z);
  }
  // The previous track_parameter is the search hint; start_parameter records where the race began.
  track_parameter = NearestTrackParameter(player_position, track_parameter);
  start_parameter = track_parameter;
}

// ---------------------------------------------------------------------------
// Scene flags, flares' order, track lines and ranges.

void GameLogic::ProcessScene(SCENE* level_scene, bool ski) {
  if (!level_scene) return;
  // Grid instances only have the no-ambient flag cleared; name rules apply to free instances
  // alone.
  for (int32_t i = 0; i < level_scene->grid_instances.Count(); ++i) {
    INSTANCE* instance = level_scene->grid_instances[i];
    if (IsMeshInstance(instance)) instance->flags &= ~INSTANCE_NO_AMBIENT;
  }
  for (int32_t i = 0; i < level_scene->free_instances.Count(); ++i) {
    INSTANCE* instance = level_scene->free_instances[i];
    // The checks run in order, and later ones can undo earlier ones. "STARTHANDLE01", for example,
    // matches "START" and gets no-ambient set, then matches "STARTHANDLE" and has it cleared.
    if (!IsMeshInstance(instance)) continue;
    const char* name = RootEntityOf(instance)->name;
    instance->flags &= ~INSTANCE_NO_AMBIENT;
    if (Contains(name, "JUMP")) instance->flags |= INSTANCE_RECEIVES_SHADOWS;
    // Fences and occluders have their instance and materials made two-sided, without hiding any
    // nodes.
    if (Contains(name, "FENCE")) SetInstanceTwoSided(instance, true, false);
    if (Contains(name, "BILLBOARD")) instance->flags |= INSTANCE_NO_AMBIENT;
    if (Contains(name, "START")) instance->flags |= INSTANCE_NO_AMBIENT;
    if (Contains(name, "ARROW")) instance->flags |= INSTANCE_NO_AMBIENT;
    if (Contains(name, "OCCLUDER")) {
      instance->flags |= INSTANCE_NO_AMBIENT;
      SetInstanceTwoSided(instance, true, false);
    }
    if (Contains(name, "STARTHANDLE")) {
      if (ski) HideAllNodes(instance);
      instance->flags &= ~INSTANCE_NO_AMBIENT;
    }
  }
}

void GameLogic::SortFlares(bool ascending) {
  const int32_t count = flares.Count();
  // Pairwise exchange sort, quadratic in the flare count. Equal parameters are never swapped.
  // Ascending [3, 1, 2] becomes [1, 3, 2] after i = 0 and [1, 2, 3] after i = 1.
  for (int32_t i = 0; i + 1 < count; ++i) {
    for (int32_t j = i + 1; j < count; ++j) {
      const float a = flares[i].track_parameter, b = flares[j].track_parameter;
      if (ascending ? a > b : a < b) {
        const flarePositions swap = flares[i];
        flares[i] = flares[j];
        flares[j] = swap;
      }
    }
  }
}

void GameLogic::BuildTrackSplines(INSTANCE* centre, INSTANCE* left, INSTANCE* right, const MeshGeom& mesh) {
  Spline* lines[3] = {&track.centre, &track.left, &track.right};
  INSTANCE* sources[3] = {centre, left, right};
  for (int i = 0; i < 3; ++i) {
    // Each line is extracted from its instance, dropped onto the collision mesh, then smoothed, in
    // that order.
    lines[i]->Extract(sources[i]);
    lines[i]->DropToGround(mesh);
    lines[i]->Smooth();
  }
}

void GameLogic::SetTrackRanges() {
  const float length = TrackLength();
  // Without a track nothing has a place along it: every object is drawn.
  if (length <= 0.0f || track.centre.Count() == 0) return;
  for (int32_t i = 0; i < scene.grid_instances.Count(); ++i) {
    INSTANCE* instance = scene.grid_instances[i];
    if (!IsMeshInstance(instance)) continue;
    const ENTITY* entity = RootEntityOf(instance);
    MATRIX world;
    instance->GetNodeMatrix(world, false, 0);
    const VECTOR4 c = world.TransformPoint(entity->centre);
    // The radius divided by the track length; for radius 10 and length 2000 this gives 0.005, and
    // the distance argument becomes 10 + 25 = 35.
    const float r = entity->radius / length;
    track.centre.ParameterRange(c, r, r * length + 25.0f, instance->track_low, instance->track_high);
  }
  for (int32_t i = 0; i < scene.free_instances.Count(); ++i) {
    INSTANCE* instance = scene.free_instances[i];
    if (!IsMeshInstance(instance)) continue;
    const ENTITY* entity = RootEntityOf(instance);
    // An instance named FDIRECT01 is skipped and keeps whatever range it already had.
    if (std::strcmp(entity->name, "FDIRECT01") == 0) continue;
    MATRIX world;
    instance->GetNodeMatrix(world, false, 0);
    const VECTOR4 c = world.TransformPoint(entity->centre);
    // The range is the nearest parameter plus or minus radius over length: p = 0.4 with radius 10
    // and length 2000 gives 0.395 to 0.405.
    const float p = track.centre.NearestParameter(c);
    instance->track_low = p - entity->radius / length;
    instance->track_high = p + entity->radius / length;
  }
}
