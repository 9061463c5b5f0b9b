#pragma once
// The skier or snowboarder of a race: a rigid body carried on four spheres
// in the race's physics world, an obstacle box that detects trees, rocks and
// fences, the animated model with its ski or board trail, boost trail and
// snow spray, and the per-frame control that pushes, steers, brakes, jumps,
// crashes and asks the race for respawns. The race owns it and is, to the
// rider, only its RIDER_HOST.
#include <ode/ode.h>

#include <cstdint>

#include "corvane/foundation/quaternion.h"
#include "corvane/foundation/vector.h"
#include "corvane/scene/entity_bank.h"
#include "game/effects/particle_effect.h"
#include "game/effects/trail.h"
#include "game/world/animated_model.h"

class CONTROLLER_MAP;
class PHYSICS_WORLD;
class RIDER_HOST;
class SOUND3D;
struct TRACK_INFO;

// Animation states of the rider.
enum PLAYER_ANIMATION_STATE : int32_t {
  ANIM_NONE = -1,
  ANIM_START = 0,
  ANIM_RIDE = 1,
  ANIM_PUSH = 2,
  ANIM_AIR = 4,
  ANIM_FINISHED = 5,
  ANIM_GROUND_CRASH = 6,
  ANIM_AIR_CRASH = 7,
  ANIM_LEAVING_RIDE = 8,
  ANIM_LEAVING_PUSH = 9,
  ANIM_LANDING = 10,
  ANIM_CELEBRATING = 11,
};

// Kinds of the looping surface sound.
enum PLAYER_SURFACE_SOUND : int32_t { SURFACE_SOUND_RIDE = 0, SURFACE_SOUND_RAMP = 1, SURFACE_SOUND_AIR = 2 };

// The animation ranges of both rider models: entries 0 to 26 the
// snowboarder's, 27 to 53 the skier's.
constexpr int32_t kPlayerAnimationCount = 54;
extern const ANIMATION_RANGE PlayerAnimations[kPlayerAnimationCount];

class PLAYER {
 public:
  static constexpr float kNoGround = 3.4028235e38f;

  dBodyID body = nullptr;
  float sphere_radius = 0.25f;
  dGeomID sphere_transforms[4] = {};
  dGeomID spheres[4] = {};
  uint8_t jump_charging = 0;
  TRAIL trail;
  TRAIL boost_trail;
  uint8_t boost_trail_on = 0;
  int32_t ground_frames = 0;
  float time_off_ground = 0.0f;
  uint8_t airborne = 0;
  int32_t animation_state = ANIM_NONE;
  int32_t pending_animation_state = ANIM_NONE;
  int32_t requested_animation_state = ANIM_NONE;
  VECTOR4 smoothed_forward{0, 0, 0, 1};
  VECTOR4 smoothed_down{0, 0, 0, 1};
  uint8_t frame_initialised = 0;
  float track_heading = 0.0f;
  float stuck_time = 0.0f;
  float stuck_parameter = 0.0f;
  float fall_cooldown = 0.0f;
  SOUND3D* edge_sound = nullptr;
  float edge_time = 0.0f;
  float jump_charge = 0.0f;
  RIDER_HOST* race = nullptr;
  SOUND3D* surface_sound = nullptr;
  int32_t surface_sound_kind = SURFACE_SOUND_RIDE;
  float air_ground_time = 0.0f;
  float crash_time = 0.0f;
  float tumble_time = 0.0f;
  uint8_t crashed_on_ground = 0;
  uint8_t respawn_pending = 0;
  uint8_t crashed_in_air = 0;
  uint8_t kick_pending = 0;
  uint8_t finish_sound_played = 0;
  ENTITY_BANK bank;
  ANIMATED_MODEL model;
  float model_position[3] = {0, 0, 0};
  QUATERNION model_rotation;
  uint8_t model_hidden = 0;
  int32_t animation_entry = 0;
  dGeomID obstacle_box = nullptr;
  float hit_sound_time = 100.0f;
  uint8_t spray_on = 0;
  PARTICLE_EFFECT spray;
  VECTOR4 ground_forward{0, 0, 0, 1};
  VECTOR4 ground_normal{0, 0, 0, 1};
  float forward_speed = 0.0f;
  float ground_distance = 0.0f;
  float steer_angle = 0.0f;
  float turn_input = 0.0f;
  float push_time = 0.0f;

  explicit PLAYER(RIDER_HOST* owner);
  ~PLAYER();
  PLAYER(const PLAYER&) = delete;
  PLAYER& operator=(const PLAYER&) = delete;

  // Called by the level loader right after construction, while the loading
  // screen's thread holds off drawing: the device work that needs the device
  // alone (the shadow's render target, cleared through a view of its own).
  void OnLoaded() { CastShadowIfMarked(); }
  void CreateBody(PHYSICS_WORLD& world);
  void DestroyBody();
  // Puts the body at rest at a point with Euler angles and restarts the
  // rider's state; the next update snaps the heading and frame to the track.
  void Reset(const VECTOR3& position, const VECTOR3& angles);
  // Stops the spray and empties both trails.
  void StopEffects();
  // Places the obstacle box one unit above the body, upright in the
  // smoothed frame.
  void SyncBox();
  // Measures the ground under the body against the level's collision mesh.
  void ProbeGround(PHYSICS_WORLD& world);
  void Update(float dt);
  void Draw();
  void DrawShadow();
  // Gives the model a shadow when its bank marks it as casting one.
  void CastShadowIfMarked();

  VECTOR4& GetPosition(VECTOR4& out) const;
  VECTOR4& GetVelocity(VECTOR4& out) const;
  float GetYaw() const;
  // Plays an entry of the animation table unless it already plays or the
  // replay owns the model.
  void SetAnimation(int32_t entry, int32_t mode);

  // The closing steps of the update: the animation state machine consumes
  // the requested state; then the ride and push poses, the smoothed frame,
  // the model's placement, the trails and the spray follow the body.
  void UpdateAnimationState();
  void UpdateModelAndEffects(float dt, float max_steer);

  // The steering angle allowed at a forward speed: 0.1 pi at rest, growing
  // to 0.4 pi at 15 and above.
  static float MaxSteerAngle(float forward_speed);
  // The rider's sport (0 ski, 1 snowboard), from the race set-up.
  int32_t Sport() const;

 private:
  // The steps of Update, in its order. Control: the body's limits, the
  // respawn tests, the heading and the steering.
  void LimitBodyMotion();
  void CheckStuck(CONTROLLER_MAP& input, int32_t race_state, float parameter, float dt);
  void CheckFall(float dt);
  float FollowTrack(const TRACK_INFO& t1, const TRACK_INFO& t2, int32_t race_state, float dt);
  bool Steer(CONTROLLER_MAP& input, bool over, float heading_error, float max_steer, float dt);
  void UpdateEdgeSound(bool steering_key, const VECTOR4& position, float dt);
  void UpdateYaw(bool over, float dt);
  // Crash rules, and the sounds of the finish and of the surface.
  void ApplyCrashRules(const TRACK_INFO& t1, bool over, const VECTOR4& position, float dt);
  void CheckObstacleHit(const VECTOR4& position);
  void CheckTumble(const TRACK_INFO& t1, const VECTOR4& position, float dt);
  void RunCrashClock(float dt);
  void UpdateSurfaceSounds(bool over, const VECTOR4& position, float dt);
  // Forces, and the animation request they lead to.
  int32_t BaseAnimationRequest(int32_t race_state, bool over) const;
  void UpdateAirborne(float dt);
  bool ApplyRidingForces(CONTROLLER_MAP& input, bool over, float parameter, const VECTOR4& position, float dt);
  void Jump(CONTROLLER_MAP& input, bool over, float parameter, const VECTOR3& v, float speed, const VECTOR4& position,
            float dt);
  int32_t CrashAnimationRequest(int32_t request, bool over);
  // The flags that choose the friction of the next physics steps.
  void SetFrictionFlags(int32_t race_state, bool over);
};
