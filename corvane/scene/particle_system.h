#pragma once
// The particle-system entity (type 6): where particles are born, how fast
// they leave, how they drift, fall, grow and fade, and the material they are
// drawn with. Like every entity it is a shared template: the particles
// belong to each node that places the system (PARTICLE_EMITTER), which holds
// a fixed array of particles and a point-sprite polygon list. Particles live
// in world space, so a moving emitter leaves them behind.
#include <cfloat>
#include <cstdint>

#include "corvane/foundation/matrix.h"
#include "corvane/foundation/random.h"
#include "corvane/foundation/vector.h"
#include "corvane/scene/bank_slots.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/prs.h"

class MATERIAL;
class UPL_SPRITES;

// Entity flag: particles are born in a box instead of an ellipsoid.
constexpr uint32_t ENTITY_FLAG_PARTICLE_BOX = 1u << 24;

namespace particle_record {
constexpr uint32_t kSpawnVolume = 0x108;
constexpr uint32_t kMaterial = 0x114;
constexpr uint32_t kCount = 0x118;
constexpr uint32_t kSpawnInterval = 0x11C;
constexpr uint32_t kLifetime = 0x120;
constexpr uint32_t kSpreadSpeed = 0x124;
constexpr uint32_t kSizeBase = 0x128;
constexpr uint32_t kInheritedMotion = 0x12C;
constexpr uint32_t kEmissionVelocity = 0x130;
constexpr uint32_t kAcceleration = 0x13C;
constexpr uint32_t kSizeVariation = 0x14C;
constexpr uint32_t kGrowTime = 0x150;
constexpr uint32_t kShrinkTime = 0x154;
constexpr int32_t kMaxCount = 65536;  // more per node is a corrupt record
}  // namespace particle_record

// The random sources particles draw from: the standard generator for
// positions and directions (0 to 32767) and the engine's generator for sizes.
// Tests replace them to make emission repeatable.
struct PARTICLE_RANDOM {
  int (*next_int)() = nullptr;    // null: rand()'s low 15 bits
  float (*next_unit)() = nullptr;  // null: the engine's RANDOM::Get
};
extern PARTICLE_RANDOM ParticleRandom;

struct PARTICLE {
  VECTOR4 position;
  float age = FLT_MAX;  // FLT_MAX: a free slot
  float size = 0.0f;
  VECTOR4 velocity;
  VECTOR4 drift;
};

class PARTICLE_SYSTEM;

class PARTICLE_EMITTER : public PRS {
 public:
  float spawn_interval = 100.0f;
  PARTICLE* particles = nullptr;  // owned, count entries
  int32_t count = 0;
  UPL_SPRITES* sprites = nullptr;  // owned
  float accumulator = 0.0f;
  VECTOR4 last_position;
  float last_dt = 0.0f;
  PARTICLE_SYSTEM* system = nullptr;

  explicit PARTICLE_EMITTER(PARTICLE_SYSTEM* owner);
  ~PARTICLE_EMITTER() override;

  // Ages, moves and frees the particles, then emits what is due.
  void Update(float dt, const MATRIX& node_matrix);
  void SetSpawnInterval(float seconds) override { spawn_interval = seconds; }
  void UpdateParticles(float dt, const MATRIX& node_matrix) override { Update(dt, node_matrix); }

  int32_t LiveCount() const;

 private:
  void Emit(int32_t slot, const MATRIX& node_matrix, const VECTOR4& world_velocity, const VECTOR3& inherited);
};

class PARTICLE_SYSTEM : public ENTITY {
 public:
  VECTOR4 spawn_volume;
  int32_t particle_count = 100;
  float size_base = 0.2f;
  float size_variation = 0.0f;
  float grow_time = 0.1f;
  float shrink_time = 0.1f;
  float spawn_interval = 100.0f;
  float lifetime = 0.0f;
  float spread_speed = 0.0f;
  VECTOR4 acceleration;
  VECTOR4 emission_velocity;
  float inherited_motion = 0.0f;
  int32_t own_material = -1;  // slot in the material table, -1 for a bank's system
  MATERIAL* material = nullptr;

  // A system of a model bank; its material is the bank's material the record
  // names (an index outside the bank's materials is fatal).
  PARTICLE_SYSTEM(const BANK_RECORD& record, const BANK_SLOTS& bank);
  // A system made by code, with a material of its own.
  PARTICLE_SYSTEM();
  ~PARTICLE_SYSTEM() override;

  void SetDefaults();
  PRS* CreateNode() override;
  void Render(INSTANCE* instance, int* node_index) override;
  void Release() override;
  bool IsTranslucent() override { return true; }

  // The point size and alpha of a particle of age t and full size s, with the
  // largest alpha a_max.
  void Envelope(float t, float s, float a_max, float* out_size, float* out_alpha) const;
};
