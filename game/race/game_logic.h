#pragma once
// The race: one object per loaded level, created by the game for the chosen
// mode and deleted when the player leaves the level. It owns what the race
// needs (view, scene, world model bank, physics world, collision mesh,
// player, chase camera, track lines, particle effects, flares and snow
// vehicles) and runs a race frame: the screen fade and the respawn it hides,
// the race clock with wind and ambient sounds, the pause key, the physics in
// fixed sub-steps, the player, the countdown / racing / over states, the
// recording and replay of the run, the mode's rules, the chase camera and
// listener, the flares, the snow vehicles and the on-screen messages.
//
// The modes derive from it and supply the four mode operations. The player
// reaches it only as its RIDER_HOST.
#include <ode/ode.h>

#include <cstdint>
#include <vector>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/matrix.h"
#include "corvane/foundation/vector.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/scene.h"
#include "corvane/scene/view.h"
#include "game/career/player_profile.h"
#include "game/career/race_result.h"
#include "game/race/replay_data.h"
#include "game/rider/rider_host.h"
#include "game/world/game_camera.h"
#include "game/world/level_cache.h"
#include "game/world/mesh_geom.h"
#include "game/world/physics_world.h"
#include "game/world/track_query.h"

class CONTROLLER_MAP;
class FONT;
class INSTANCE;
class LOADING_THREAD;
class MENU_CONTROLLER;
class PARTICLE_EFFECT;
class PLAYER;
class SOUND3D;

class GameLogic : public RIDER_HOST {
 public:
  struct snowVehiclePositions {
    VECTOR4 position{0, 0, 0, 1};
    VECTOR4 angles{0, 0, 0, 0};  // rotation about x, y and z
    int32_t kind = 0;            // 0 snow plough, 1 snow machine
  };
  struct flarePositions {
    VECTOR4 position{0, 0, 0, 1};
    int32_t kind = 0;  // 0 red, 1 blue
    float track_parameter = 0.0f;
  };

  static constexpr int kFlareSlots = 4;
  // Owner of the countdown's messages.
  static constexpr uint32_t kCountdownOwner = 801;

  // The menus are the game's (their music fades with the race's HUD and
  // plays on through a pause); null without a front end.
  explicit GameLogic(MENU_CONTROLLER* menus);
  // Frees the messages, the tables and the track lines. ODE itself stays
  // open: the program starts and closes it once.
  virtual ~GameLogic();
  GameLogic(const GameLogic&) = delete;
  GameLogic& operator=(const GameLogic&) = delete;

  // The mode's objects: loaded by LoadLevel, released by FreeLevel.
  virtual void ModeInit(SCENE* level_scene, MeshGeom* collision_mesh) = 0;
  virtual void ModeFree() = 0;
  // The mode's rules, each frame while racing (never once the race is over).
  virtual void ModeUpdate(float dt) = 0;
  // In the frame that crosses the line, before the game takes the result:
  // the mode settles what is still open. Nothing by default.
  virtual void ModeFinish() {}
  // The mode's HUD, drawn inside the race view.
  virtual void DrawHud(VECTOR4 eye) = 0;

  void SetFonts(FONT* small_font, FONT* medium_font, FONT* large_font);
  uint8_t IsPaused() const { return paused; }
  MENU_CONTROLLER* GetMenus() { return menus; }
  PLAYER* GetPlayer() { return player; }

  // Loads the level (through the title's loader; see LoadLevelSteps).
  // Without a loading thread the load posts its progress nowhere.
  void LoadLevel(LOADING_THREAD* loading, const char* name, const RACE_SETUP& setup, CONTROLLER_MAP* input_map);
  void Tick(float dt);
  void Draw();
  void Pause();
  void ResumeSounds();
  // Ends the race with this result status.
  void EndRace(RACE_STATUS status);
  void FreeLevel();
  void UpdateFlares(float dt);
  void UpdateSnowVehicles(float dt);

  // Level loading, in the pieces that both titles' loaders share.
  // Steps up to the mode's set-up (view, world bank, effects, collision
  // mesh, scene flags, start point, player, track lines and ranges).
  void LoadLevelScene(LOADING_THREAD* loading, const char* name, const RACE_SETUP& setup, CONTROLLER_MAP* input_map);
  // The first title's snow machines (from the ".sno" cache, else from their
  // meshes, and then cached), ploughs and flares.
  void PlaceVehiclesWithCache(const char* name);
  // The numbered scene objects of index i (0 to 99).
  bool AddNumberedPlough(int32_t i);
  void AddNumberedFlares(int32_t i);
  void AppendSnowVehicle(const VECTOR4& position, const VECTOR4& angles, int32_t kind);
  // Sorts the flares, opens the fade and puts the player at the start.
  void LoadLevelFinish();
  // Posts a load step's progress (in 256ths) and keeps the window answering.
  void PostProgress(int32_t value);

  void ProcessScene(SCENE* level_scene, bool ski);
  void SortFlares(bool ascending);
  void BuildTrackSplines(INSTANCE* centre, INSTANCE* left, INSTANCE* right, const MeshGeom& mesh);
  // Gives the scene's mesh instances their ranges along the track.
  void SetTrackRanges();
  // The centre line's nearest parameter, or `fallback` when it has none.
  float NearestTrackParameter(const VECTOR4& point, float fallback) const;

  // The player's face of the race (rider_host.h); final, so that the race's
  // own calls stay direct.
  PHYSICS_WORLD& GetPhysics() final { return physics; }
  dGeomID GetGroundGeom() const final { return collision_mesh.geom; }
  const RACE_SETUP* GetRaceSetup() const final { return &race_setup; }
  CONTROLLER_MAP* GetInput() final { return input; }
  int32_t GetState() const final { return state; }
  float GetCountdownTime() const final { return countdown_time; }
  const RACE_RESULT* GetResult() const final { return &result; }
  float GetTrackParameter() const final { return track_parameter; }
  void QueryTrack(float t, TRACK_INFO& info) const final;
  float TrackLength() const final { return track.Length(); }
  float GetGripFactor() const final { return grip_factor; }
  float GetPushFactor() const final { return push_factor; }
  void Respawn(float offset) final;

  // Fields, in the order of the race's data.
  VIEW view;
  float race_clock = 0.0f;
  MENU_CONTROLLER* menus = nullptr;
  PLAYER* player = nullptr;
  RACE_SETUP race_setup{-1, -1, 0, 0};
  RACE_RESULT result;
  CONTROLLER_MAP* input = nullptr;
  SCENE scene;
  ENTITY_BANK world_bank;
  PHYSICS_WORLD physics;
  // Holds the ground geom and the obstacle space's geom on the same data.
  MeshGeom collision_mesh;
  VECTOR4 start_point{0, 0, 0, 1};
  float start_parameter = 0.0f;
  int32_t wind_channel = -1;
  float next_ambient_time = 10.0f;
  float fade = 0.0f;
  uint8_t fade_active = 0;
  uint8_t reset_pending = 0;
  VECTOR4 respawn_point{0, 0, 0, 1};
  ReplayData* replay = nullptr;
  REPLAY_FRAME replay_frame{};
  uint8_t replay_playing = 0;
  int32_t nearest_flare = -1;
  int32_t flare_slots[kFlareSlots] = {-1, -1, -1, -1};
  PARTICLE_EFFECT* flare_smoke[kFlareSlots] = {};
  uint8_t paused = 0;
  float last_unblocked_camera_yaw = 0.0f;
  GAME_CAMERA camera;
  uint8_t camera_snap = 1;
  int32_t countdown_count = 0;
  float countdown_time = 0.0f;
  float second_timer = 0.0f;
  int32_t state = RACE_STATE_COUNTDOWN;
  float after_finish_clock = -5.0f;
  float time_since_finish = 0.0f;
  float after_finish_start = -5.0f;
  VECTOR4 player_position{0, 0, 0, 1};
  float track_parameter = 0.0f;
  float player_yaw = 0.0f;
  MATRIX replay_matrix;
  TRACK_SPLINES track;
  float grip_factor = 1.0f;
  float push_factor = 1.0f;
  FONT* font16 = nullptr;
  FONT* font30 = nullptr;
  FONT* font60 = nullptr;
  STRUCT_ARRAY<snowVehiclePositions> snow_vehicles;
  int32_t spray_vehicle = -1;
  int32_t sound_vehicle = -1;
  SOUND3D* vehicle_sound = nullptr;
  PARTICLE_EFFECT* vehicle_spray = nullptr;
  STRUCT_ARRAY<flarePositions> flares;
  SOUND3D* flare_sound = nullptr;

  // The loading thread while a load runs (null otherwise, or without one).
  LOADING_THREAD* loading_thread = nullptr;

 private:
  void StepFade(float dt);
  void StepSounds(float dt);
  void StepPhysics(float dt);
  void StepState(float dt);
  void SettleAtFinish();
  void StepCountdown(float dt);
  void StepRacing(float dt);
  void StepOver(float dt);
  void RecordReplayFrame();
  void UpdateCamera(float dt);
  void SetTrackWindow();
  void DrawFade();
  void WaitForLoadingPause();
  void FindStartPoint();
  void AddSnowMachineFromMesh(INSTANCE* machine);
  // The ".sno" cache: false (and nothing added) unless its seal holds for
  // the level (level_cache.h) and it holds exactly its count's records.
  bool ReadSnowCache(const char* name);
  void WriteSnowCache(const char* name);
  void PlacePlayerAtStart();
  void CreateEffects();
  void ReleaseEffects();
};

// With the hide flag hides every node; with the two-sided flag clears the
// reverse culling; then sets every material of the instance's meshes
// two-sided or not.
void SetInstanceTwoSided(INSTANCE* instance, bool two_sided, bool hide);

// Test seam: every progress step of a load is also handed to the hook.
using LOAD_PROGRESS_HOOK = void (*)(int32_t progress);
void SetLoadProgressHook(LOAD_PROGRESS_HOOK hook);

// The first title's level loader (every step in order, with the snow-machine
// cache); the first title's RACE_TITLE_HOOKS name it.
void LoadLevelWithSnowCache(GameLogic& logic, LOADING_THREAD* loading, const char* name, const RACE_SETUP& setup,
                            CONTROLLER_MAP* input_map);

// The snow-machine cache ".sno": a sealed cache (level_cache.h) whose records
// are the machine count, then per machine its position and its three angles
// (six little-endian floats).
constexpr LEVEL_CACHE_TAG kSnowCacheTag = {{'S', 'N', 'O', '2'}};
struct SNOW_CACHE_RECORD {
  float values[6];  // x, y, z, rotation about x, y and z
};
std::vector<uint8_t> SnowCacheRecords(const std::vector<SNOW_CACHE_RECORD>& machines);
