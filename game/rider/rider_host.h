#pragma once
// What the rider reads of the race it rides in and asks of it: the physics
// world and the level's ground, the race's set-up, state, clock and result,
// the input map, the rider's place along the track and the track there, the
// mode's grip and push factors, and respawns. The race implements it; the
// rider never sees the race object itself. The rider asks on every update,
// so each answer is a plain read.
#include <ode/ode.h>

#include <cstdint>

class CONTROLLER_MAP;
class PHYSICS_WORLD;
struct RACE_RESULT;
struct RACE_SETUP;
struct TRACK_INFO;

// Race states.
constexpr int32_t RACE_STATE_COUNTDOWN = 0;
constexpr int32_t RACE_STATE_RACING = 2;
constexpr int32_t RACE_STATE_OVER = 3;

class RIDER_HOST {
 public:
  // The world the rider's body, spheres and obstacle box live in.
  virtual PHYSICS_WORLD& GetPhysics() = 0;
  // The level's ground, which the ground probe measures; null without one.
  virtual dGeomID GetGroundGeom() const = 0;
  virtual const RACE_SETUP* GetRaceSetup() const = 0;
  virtual CONTROLLER_MAP* GetInput() = 0;
  // The race state: one of the RACE_STATE_ values.
  virtual int32_t GetState() const = 0;
  // Seconds spent in the countdown.
  virtual float GetCountdownTime() const = 0;
  // The run's result so far: its time is the race time.
  virtual const RACE_RESULT* GetResult() const = 0;

  // The rider's place along the centre line: 0 at the start, 1 at the finish.
  virtual float GetTrackParameter() const = 0;
  // The track at parameter t, and where the rider stands across it.
  virtual void QueryTrack(float t, TRACK_INFO& info) const = 0;
  // The centre line's length; 0 without a track.
  virtual float TrackLength() const = 0;
  // The mode's scales of the rider's grip and push (1 unless raised).
  virtual float GetGripFactor() const = 0;
  virtual float GetPushFactor() const = 0;

  // Fades to black and puts the rider back on the track, `offset` units
  // along it from where the rider is (never before the start).
  virtual void Respawn(float offset) = 0;

 protected:
  RIDER_HOST() = default;
  ~RIDER_HOST() = default;
};
