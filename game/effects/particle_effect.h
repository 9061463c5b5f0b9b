#pragma once
// A particle effect built by code: one engine particle system with the
// parameters of one of four kinds (the rider's snow spray, a snow vehicle's
// spray and the smoke of the two flare colours), registered in the entity
// table and placed by an instance of its own.
#include <cstdint>

#include "corvane/foundation/vector.h"
#include "corvane/render/sprite_bank.h"
#include "corvane/scene/instance.h"

class PARTICLE_SYSTEM;

enum PARTICLE_EFFECT_KIND : int32_t {
  PARTICLE_EFFECT_PLAYER_SPRAY = 0,
  PARTICLE_EFFECT_VEHICLE_SPRAY = 1,
  PARTICLE_EFFECT_FLARE_SMOKE_1 = 2,
  PARTICLE_EFFECT_FLARE_SMOKE_2 = 3,
};

class PARTICLE_EFFECT {
 public:
  // The emitter interval of a started spray, in seconds.
  static constexpr float kRunningInterval = 0.02f;

  int32_t entity_index = -1;          // the system's slot in the entity table
  PARTICLE_SYSTEM* system = nullptr;  // owned by the entity table
  uint8_t visible = 0;                // drawn only while set
  INSTANCE instance;
  SPRITE_BANK sprite_bank;  // the player spray's own picture

  PARTICLE_EFFECT();
  // Gives back the instance and the system's slot.
  ~PARTICLE_EFFECT();
  PARTICLE_EFFECT(const PARTICLE_EFFECT&) = delete;
  PARTICLE_EFFECT& operator=(const PARTICLE_EFFECT&) = delete;

  // Builds the system of the kind (an unknown kind builds the player spray).
  void Create(int32_t kind);
  // Places the emitter and makes it emit every 0.02 s from now on.
  void StartAt(const VECTOR4& position, float unused = 0.0f);
  void SetPosition(const VECTOR4& position);
  void SetRotation(const VECTOR4& angles);
  // New particles leave with this velocity at once.
  void SetVelocity(const VECTOR4& velocity);
  // The spawn-interval template for emitters made later; the running
  // emitter keeps its interval.
  void SetRate(float value);
  // Called when a spray is turned off (after its velocity sent new
  // particles away): records that the spray stopped.
  void Stop();
  void Update(float dt);
  void Draw();

  void Show() { visible = 1; }
  void Hide() { visible = 0; }
  bool IsStopped() const { return stopped_ != 0; }
  // The running emitter, or null before Create.
  class PARTICLE_EMITTER* Emitter() const;

 private:
  void Destroy();
  uint8_t stopped_ = 0;
};
