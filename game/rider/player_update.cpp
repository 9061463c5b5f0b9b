// The rider's frame: speed limits, heading and steering, pushes, brakes,
// jumps and the start kick, crashes and respawn requests, the rider's
// sounds and the friction flags of the next physics steps.
#include <cmath>

#include "corvane/audio/channel_controller.h"
#include "corvane/audio/sound3d.h"
#include "corvane/foundation/angles.h"
#include "corvane/foundation/controller_map.h"
#include "game/career/game_save.h"
#include "game/career/race_result.h"
#include "game/game_action.h"
#include "game/game_sounds.h"
#include "game/rider/player.h"
#include "game/rider/rider_host.h"
#include "game/title.h"
#include "game/world/player_contact.h"
#include "game/world/track_query.h"

namespace {

constexpr float kGroundSpeedCap = 40.0f;
constexpr float kAirSpeedCap = 25.0f;
constexpr float kAirRiseCap = 7.0f;
constexpr float kSpinDamping = 0.1f;
constexpr float kAimLookAhead = 0.007f;
constexpr float kSteerRate = 1.5707964f;
constexpr float kAirSteerFactor = 0.3f;
constexpr float kCrashTime = 2.5f;
constexpr float kHitSoundGap = 4.0f;
constexpr float kStuckProgress = 0.25f;
constexpr float kStuckTime = 1.0f;
constexpr float kFallDistance = 20.0f;
constexpr float kFallCooldown = 2.0f;
constexpr float kShortRespawn = -20.0f;
constexpr float kCrashRespawn = -30.0f;
constexpr float kPushForce = 160.0f;
constexpr float kStartPushForce = 2560.0f;
constexpr float kStartPushSpeed = 11.0f;
constexpr float kPushStroke = 0.1f;
constexpr float kBrakeFactor = -5.0f;
constexpr float kBrakeMinSpeed = 3.0f;
constexpr float kKickFactor = 100.0f;
constexpr float kKickTime = 0.2f;
constexpr float kLastJumpParameter = 0.985f;
constexpr float kJumpStrengthPerSecond = 250.0f;
constexpr float kJumpStrengthLow = 150.0f;
constexpr float kJumpStrengthHigh = 250.0f;
constexpr float kJumpCarrySpeed = 10.0f;

float Length(const VECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

VECTOR3 BodyVelocity(dBodyID body) {
  const dReal* v = dBodyGetLinearVel(body);
  return VECTOR3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

void AddForce(dBodyID body, const VECTOR3& force) { dBodyAddForce(body, force.x, force.y, force.z); }

// Starts a rider sound at the position with the effects volume times the
// factor; null when no sound could start.
SOUND3D* StartSound(int32_t id, bool loop, const VECTOR4& position, float volume) {
  SOUND3D* sound = GameSounds.Play3D(id, loop);
  if (sound) {
    sound->SetPosition(position);
    sound->SetVolume(SaveImage.effects_volume * volume);
  }
  return sound;
}

void EndSound(SOUND3D*& sound) {
  if (!sound) return;
  g_channel_controller.RemoveSound3D(sound);
  sound = nullptr;
}

VECTOR3 Unit(VECTOR3 v) { return v.Normalize(); }

}  // namespace

float PLAYER::MaxSteerAngle(float forward_speed) {
  const float speed = forward_speed < 0.0f ? 0.0f : forward_speed > 15.0f ? 15.0f : forward_speed;
  return speed / 15.0f * 0.942477822f + 0.314159274f;
}

void PLAYER::Update(float dt) {
  CONTROLLER_MAP& input = *race->GetInput();
  const int32_t race_state = race->GetState();
  const bool over = race_state == RACE_STATE_OVER;

  // Control: the body's limits, the track ahead, the respawn tests, the
  // heading and the steering.
  LimitBodyMotion();
  if (crash_time > 0.0f || crashed_on_ground) PlayerContact.riding = 0;
  const float parameter = race->GetTrackParameter();
  TRACK_INFO t1, t2;
  race->QueryTrack(parameter, t1);
  race->QueryTrack(parameter + kAimLookAhead, t2);
  CheckStuck(input, race_state, parameter, dt);
  CheckFall(dt);
  const float heading_error = FollowTrack(t1, t2, race_state, dt);
  const float max_steer = MaxSteerAngle(forward_speed);
  const bool steering_key = Steer(input, over, heading_error, max_steer, dt);

  VECTOR4 position;
  GetPosition(position);
  UpdateEdgeSound(steering_key, position, dt);
  UpdateYaw(over, dt);

  // Crash rules and the sounds that follow the rider.
  ApplyCrashRules(t1, over, position, dt);
  UpdateSurfaceSounds(over, position, dt);

  // Forces, and the animation the rider asks for.
  int32_t request = BaseAnimationRequest(race_state, over);
  UpdateAirborne(dt);
  if (airborne) {
    request = ANIM_AIR;
  } else if (PlayerContact.riding) {
    if (ApplyRidingForces(input, over, parameter, position, dt)) request = ANIM_PUSH;
  }
  request = CrashAnimationRequest(request, over);

  // Animation, the friction of the next physics steps, the model and effects.
  requested_animation_state = request;
  UpdateAnimationState();
  SetFrictionFlags(race_state, over);
  UpdateModelAndEffects(dt, max_steer);
}

// Grip for the next steps, spin damping and the speed limits: a rise in the
// air is cut back quickly, so jumps stay low.
void PLAYER::LimitBodyMotion() {
  PlayerContact.grip_scale = race->GetGripFactor() * CurrentTitle().player_grip_by_sport[Sport()];

  const dReal* spin = dBodyGetAngularVel(body);
  dBodySetAngularVel(body, spin[0] * kSpinDamping, spin[1] * kSpinDamping, spin[2] * kSpinDamping);

  VECTOR3 v = BodyVelocity(body);
  const float speed = Length(v);
  if (!airborne) {
    if (speed > kGroundSpeedCap) v.Scale(kGroundSpeedCap / speed);
  } else {
    if (speed > kAirSpeedCap) v.Scale(kAirSpeedCap / speed);
    if (v.y > kAirRiseCap) {
      v.y *= 0.5f;
      if (v.y < kAirRiseCap) v.y = kAirRiseCap;
    } else if (v.y > 0.0f) {
      v.y *= 0.8f;
    }
  }
  dBodySetLinearVel(body, v.x, v.y, v.z);
}

// Stuck: pushing without getting anywhere along the track.
void PLAYER::CheckStuck(CONTROLLER_MAP& input, int32_t race_state, float parameter, float dt) {
  if (PlayerContact.riding && race_state == RACE_STATE_RACING) {
    if (input.IsDown(ACTION_ACCELERATE)) {
      const float length = race->TrackLength();
      const float needed = length > 0.0f ? kStuckProgress / length : 0.0f;
      if (std::fabs(parameter - stuck_parameter) >= needed) {
        stuck_parameter = parameter;
        stuck_time = 0.0f;
      } else {
        stuck_time += dt;
      }
    }
    if (stuck_time > kStuckTime) {
      stuck_time = 0.0f;
      race->Respawn(kShortRespawn);
    }
  } else {
    stuck_time = 0.0f;
  }
}

// Fall: no ground close below (or none at all).
void PLAYER::CheckFall(float dt) {
  if (fall_cooldown == 0.0f && ground_distance > kFallDistance) {
    fall_cooldown = kFallCooldown;
    race->Respawn(kShortRespawn);
  }
  fall_cooldown -= dt;
  if (fall_cooldown < 0.0f) fall_cooldown = 0.0f;
}

// Aims a little ahead, at the point across the track where the rider is,
// and turns the track heading toward it; in the countdown (or before the
// first frame) the heading snaps to the aim and the steering rests. Returns
// the heading error.
float PLAYER::FollowTrack(const TRACK_INFO& t1, const TRACK_INFO& t2, int32_t race_state, float dt) {
  float target_heading;
  {
    const VECTOR3 q = t1.player_position;
    const float s = t1.lateral;
    const VECTOR3 c = t2.centre;
    const VECTOR3 l = t2.left;
    const VECTOR3 r = t2.right;
    const VECTOR3 da = Unit(c + (l - c) * (-s) - q);
    const VECTOR3 db = Unit(c + (r - c) * s - q);
    const VECTOR3 dc = Unit(c - q);
    VECTOR4 aim;
    if (s > 0.0f) {
      VECTOR4::Lerp(aim, 1.0f - s, dc, db);
    } else {
      VECTOR4::Lerp(aim, 1.0f + s, dc, da);
    }
    target_heading = -std::atan2(aim.z, aim.x);
  }
  float heading_error = WrapAngle(track_heading, target_heading);
  track_heading += heading_error * dt;

  if (race_state == RACE_STATE_COUNTDOWN) PlayerContact.riding = 0;
  if (!frame_initialised || race_state == RACE_STATE_COUNTDOWN) {
    track_heading = target_heading;
    turn_input = 0.0f;
    steer_angle = 0.0f;
  }
  return heading_error;
}

// Steering holds the yaw within max_steer of the target heading. True while
// a steering key is held.
bool PLAYER::Steer(CONTROLLER_MAP& input, bool over, float heading_error, float max_steer, float dt) {
  bool steering_key = false;
  if (!over && PlayerContact.riding) {
    float rate = dt * kSteerRate;
    if (!PlayerContact.on_ground) rate *= kAirSteerFactor;
    if (input.IsDown(ACTION_LEFT)) {
      steering_key = true;
      if (heading_error - max_steer < steer_angle) {
        steer_angle -= rate;
        turn_input -= rate;
      }
    } else if (input.IsDown(ACTION_RIGHT)) {
      steering_key = true;
      if (heading_error + max_steer > steer_angle) {
        steer_angle += rate;
        turn_input += rate;
      }
    } else {
      steer_angle -= steer_angle * dt / 3.0f;
      turn_input -= turn_input * dt;
    }
  }
  return steering_key;
}

// The carving sound.
void PLAYER::UpdateEdgeSound(bool steering_key, const VECTOR4& position, float dt) {
  if (PlayerContact.on_ground && steering_key) {
    edge_time += dt;
    if (edge_time > 0.1f && std::fabs(turn_input) > 0.15f && !edge_sound) {
      edge_sound = StartSound(SOUND_EDGE, true, position, 0.65f);
    }
  } else {
    edge_time = 0.0f;
    EndSound(edge_sound);
  }
  if (edge_sound) {
    edge_sound->SetPosition(position);
    edge_sound->SetVolume(SaveImage.effects_volume * 0.65f);
  }
}

// The yaw the ground contact holds: the track heading plus the steering;
// after the finish it drifts back toward 0.
void PLAYER::UpdateYaw(bool over, float dt) {
  if (over) {
    PlayerContact.yaw -= PlayerContact.yaw * dt / 3.0f;
  } else {
    PlayerContact.yaw = steer_angle + track_heading;
  }
}

// Crashes: into an obstacle at speed, or tipping over on the ground; then
// the crash clock, which ends a crash with a respawn.
void PLAYER::ApplyCrashRules(const TRACK_INFO& t1, bool over, const VECTOR4& position, float dt) {
  hit_sound_time += dt;
  const bool crashed = crashed_on_ground || crashed_in_air;
  if (!crashed && !over) {
    CheckObstacleHit(position);
    CheckTumble(t1, position, dt);
  }
  RunCrashClock(dt);
}

void PLAYER::CheckObstacleHit(const VECTOR4& position) {
  if (!(PlayerContact.obstacle_hit && std::fabs(forward_speed) > 0.2f)) return;
  crash_time = kCrashTime;
  if (hit_sound_time > kHitSoundGap) {
    hit_sound_time = 0.0f;
    const int32_t sound = PlayerContact.obstacle_kind == 2   ? SOUND_HIT2
                          : PlayerContact.obstacle_kind == 3 ? SOUND_HIT3
                                                             : SOUND_HIT;
    StartSound(sound, false, position, 1.0f);
  }
}

// Tipping over: after more than 0.2 s on the ground and 2 s since the last
// crash, a rider leaning too far (or off the track sideways and leaning)
// for 0.1 s, or at once when lying flat, crashes.
void PLAYER::CheckTumble(const TRACK_INFO& t1, const VECTOR4& position, float dt) {
  if (!(PlayerContact.on_ground && air_ground_time < -0.2f && crash_time <= -2.0f)) return;
  const float y = smoothed_down.y;
  if (y > -0.7f) tumble_time += dt;
  if ((t1.lateral < -1.0f || t1.lateral > 1.0f) && y > -0.85f) tumble_time += dt;
  if (tumble_time >= 0.1f || y > -0.5f) {
    tumble_time = 0.0f;
    crash_time = kCrashTime;
  }
  if (crash_time == kCrashTime && hit_sound_time > kHitSoundGap) {
    hit_sound_time = 0.0f;
    StartSound(SOUND_HIT, false, position, 1.0f);
  }
}

// A crash lasts while its clock is above 0 (on the ground or in the air, as
// it began); when it runs out the rider is put back along the track and
// kicked off again.
void PLAYER::RunCrashClock(float dt) {
  crash_time -= dt;
  if (crash_time > 0.0f) {
    PlayerContact.riding = 0;
    if (!crashed_on_ground && !crashed_in_air) {
      if (airborne) {
        crashed_in_air = 1;
      } else {
        crashed_on_ground = 1;
      }
    }
  } else if (crashed_on_ground || crashed_in_air) {
    crashed_on_ground = 0;
    crashed_in_air = 0;
    respawn_pending = 1;
    race->Respawn(kCrashRespawn);
    kick_pending = 1;
  }
}

// The finish sound, once, and the looping ride, ramp or air sound.
void PLAYER::UpdateSurfaceSounds(bool over, const VECTOR4& position, float dt) {
  if (over && !finish_sound_played) {
    finish_sound_played = 1;
    StartSound(SOUND_STOP, false, position, 1.0f);
  }

  if (PlayerContact.on_ground && !over) {
    if (air_ground_time > 0.0f) air_ground_time = 0.0f;
    air_ground_time -= dt;
    const int32_t wanted = PlayerContact.ramp ? SURFACE_SOUND_RAMP : SURFACE_SOUND_RIDE;
    if (surface_sound_kind != wanted) {
      EndSound(surface_sound);
      surface_sound_kind = wanted;
      surface_sound = StartSound(wanted == SURFACE_SOUND_RAMP ? SOUND_RAMP : SOUND_IDLE, true, position, 0.7f);
    }
  } else {
    if (air_ground_time < 0.0f) air_ground_time = 0.0f;
    air_ground_time += dt;
    if (air_ground_time > 0.2f && surface_sound_kind != SURFACE_SOUND_AIR) {
      EndSound(surface_sound);
      surface_sound_kind = SURFACE_SOUND_AIR;
      surface_sound = StartSound(SOUND_AIR, true, position, 0.7f);
    }
  }
  if (surface_sound) {
    surface_sound->SetPosition(position);
    surface_sound->SetVolume(SaveImage.effects_volume * 0.7f);
  }
}

// The animation asked for before the forces: ride, a crash, the finish or
// the start.
int32_t PLAYER::BaseAnimationRequest(int32_t race_state, bool over) const {
  int32_t request = ANIM_RIDE;
  if (crashed_on_ground) request = crashed_in_air ? ANIM_AIR_CRASH : ANIM_GROUND_CRASH;
  if (over) request = ANIM_FINISHED;
  if (race_state == RACE_STATE_COUNTDOWN) request = ANIM_START;
  return request;
}

// Airborne after 0.3 s off the ground well above it; down again on touching
// the ground.
void PLAYER::UpdateAirborne(float dt) {
  if (PlayerContact.on_ground) {
    time_off_ground = 0.0f;
  } else {
    time_off_ground += dt;
  }
  if (time_off_ground > 0.3f && ground_distance > 1.5f) {
    airborne = 1;
  } else if (PlayerContact.on_ground) {
    airborne = 0;
  }
}

// Push, brake, jump and kick of a rider on the ground. True when the rider
// pushes or brakes (the push animation).
bool PLAYER::ApplyRidingForces(CONTROLLER_MAP& input, bool over, float parameter, const VECTOR4& position, float dt) {
  bool pushing = false;
  const VECTOR3 v = BodyVelocity(body);
  const float speed = Length(v);
  const float push = speed < kStartPushSpeed ? kStartPushForce : kPushForce;
  const VECTOR3 forward = ground_forward;

  if (input.IsDown(ACTION_ACCELERATE) && !over) {
    pushing = true;
    push_time += dt;
    if (push_time > kPushStroke) {
      push_time = 0.0f;  // the pause between strokes
    } else {
      AddForce(body, forward * (push * race->GetPushFactor()));
    }
    if (speed <= 0.1f) {
      StartSound(Sport() == 1 ? SOUND_PUSH_SNOWBOARD : SOUND_PUSH_SKI, false, position, 1.0f);
    }
  }

  if (input.IsDown(ACTION_DECELERATE) && !over) {
    pushing = true;
    if (forward_speed > kBrakeMinSpeed) AddForce(body, forward * (push * race->GetPushFactor() * kBrakeFactor));
  }

  Jump(input, over, parameter, v, speed, position, dt);

  // The start kick, and the shove that sends the rider off after a crash.
  if (kick_pending || race->GetResult()->time < kKickTime) {
    kick_pending = 0;
    AddForce(body, forward * (push * race->GetPushFactor() * kKickFactor));
  }
  return pushing;
}

// Jump: charge while held, leap on release (never in the last stretch).
void PLAYER::Jump(CONTROLLER_MAP& input, bool over, float parameter, const VECTOR3& v, float speed,
                  const VECTOR4& position, float dt) {
  if (input.IsDown(ACTION_JUMP)) jump_charging = 1;
  if (jump_charging) jump_charge += dt;
  if (!(input.IsUp(ACTION_JUMP) && jump_charging && !over && parameter < kLastJumpParameter)) return;
  const TITLE_RECORD& title = CurrentTitle();
  jump_charging = 0;
  float k = jump_charge * kJumpStrengthPerSecond;
  if (k < kJumpStrengthLow) k = kJumpStrengthLow;
  if (k > kJumpStrengthHigh) k = kJumpStrengthHigh;
  VECTOR3 force(0.0f, title.jump_lift * k, 0.0f);
  if (speed <= kJumpCarrySpeed) {
    const VECTOR3 n = Unit(v);
    force.x = title.jump_carry * k * n.x;
    force.z = title.jump_carry * k * n.z;
  }
  AddForce(body, force);
  airborne = 1;
  StartSound(SOUND_JUMP, false, position, 0.7f);
  jump_charge = 0.0f;
}

// A crash, or a respawn still to come, takes the rider out of control and
// asks for the crash animation; the finish overrides them.
int32_t PLAYER::CrashAnimationRequest(int32_t request, bool over) {
  if (crashed_on_ground || respawn_pending) {
    PlayerContact.riding = 0;
    request = ANIM_GROUND_CRASH;
  }
  if (crashed_in_air) {
    PlayerContact.riding = 0;
    request = ANIM_AIR_CRASH;
  }
  if (over) request = ANIM_FINISHED;
  return request;
}

// The flags that choose the friction of the next physics steps.
void PLAYER::SetFrictionFlags(int32_t race_state, bool over) {
  PlayerContact.riding = animation_state != ANIM_FINISHED && race_state != RACE_STATE_COUNTDOWN;
  if (over) {
    PlayerContact.riding = 0;
    PlayerContact.finished = 1;
  } else {
    PlayerContact.finished = 0;
  }
  PlayerContact.crashed = crashed_on_ground || crashed_in_air;
}
