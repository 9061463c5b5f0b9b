/*
 * Builds code-made particle effects and runs them. Create maps the kind to one of three constant
 * parameter sets and a texture, copies the parameters into a new engine particle system, registers
 * that system in the entity table and points the effect's instance at its slot. Destroy undoes all
 * of this, and both Create and the destructor run it first, so an effect can be rebuilt. StartAt,
 * SetPosition and SetRotation move node 0 of the instance, while Update and Draw do nothing until
 * a system exists.
 */
#include "game/effects/particle_effect.h"

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/material.h"
#include "corvane/scene/particle_system.h"
#include "game/game_resources.h"

namespace {

// What one kind of effect gives its particle system.
struct EFFECT_PARAMETERS {
  VECTOR4 spawn_volume;
  int32_t count;
  float size_base;
  float size_variation;
  float grow_time;
  float shrink_time;
  float spawn_interval;
  float lifetime;
  float spread_speed;
  VECTOR4 acceleration;
  VECTOR4 emission_velocity;
  bool additive;
  uint32_t instance_flags;
};

// The fields follow EFFECT_PARAMETERS in order. This set is also the fallback for any kind Create
// does not know.
const EFFECT_PARAMETERS kPlayerSpray = {
    VECTOR4(0.02f, 0.02f, 0.02f, 1.0f), 400, 1.3f, 1.3f, 0.3f, 0.4f, 2.0f, 0.7f, 0.4f,
    VECTOR4(0.0f, -4.0f, 0.0f, 1.0f),   VECTOR4(0.0f, 0.0f, 1.0f, 1.0f),
    false,                              INSTANCE_NO_ZWRITE | INSTANCE_NEVER_CULLED};
const EFFECT_PARAMETERS kVehicleSpray = {
    VECTOR4(0.02f, 0.02f, 0.02f, 1.0f), 300, 1.0f, 0.3f, 1.0f, 0.6f, 1.0f, 4.0f, 1.0f,
    VECTOR4(0.0f, -1.3f, 0.0f, 1.0f),   VECTOR4(0.0f, -3.5f, 1.5f, 1.0f),
    false,                              INSTANCE_NO_ZWRITE | INSTANCE_NEVER_CULLED};
// Both flare kinds share this set. It is the only additive one, and it leaves out
// INSTANCE_NO_ZWRITE.
const EFFECT_PARAMETERS kFlareSmoke = {
    VECTOR4(0.01f, 0.02f, 0.01f, 1.0f), 100, 0.5f, 0.2f, 0.4f, 0.3f, 2.5f, 1.8f, 0.5f,
    VECTOR4(0.0f, -0.5f, 0.0f, 1.0f),   VECTOR4(0.0f, 2.0f, 0.0f, 1.0f),
    true,                               INSTANCE_NEVER_CULLED};

// Copies every numeric field and always zeroes inherited_motion. Create applies additive to the
// material and instance_flags to the instance instead.
void Apply(PARTICLE_SYSTEM& system, const EFFECT_PARAMETERS& p) {
  system.spawn_volume = p.spawn_volume;
  system.particle_count = p.count;
  system.size_base = p.size_base;
  system.size_variation = p.size_variation;
  system.grow_time = p.grow_time;
  system.shrink_time = p.shrink_time;
  system.spawn_interval = p.spawn_interval;
  system.lifetime = p.lifetime;
  system.spread_speed = p.spread_speed;
  system.acceleration = p.acceleration;
  system.emission_velocity = p.emission_velocity;
  system.inherited_motion = 0.0f;
}

// The first texture of a loaded shared bank, or -1 when it is not loaded.
int32_t FirstTexture(const SPRITE_BANK* bank) { return bank ? bank->first_texture : -1; }

}  // namespace

PARTICLE_EFFECT::PARTICLE_EFFECT() = default;

PARTICLE_EFFECT::~PARTICLE_EFFECT() { Destroy(); }

void PARTICLE_EFFECT::Destroy() {
  instance.Release();
  // The entity table owns the system; give its slot back so that an effect
  // made for every level does not leave one system behind per level.
  if (entity_index >= 0 && system && EntityAt(entity_index) == system) Entities.RemoveAt(uint32_t(entity_index));
  // These are cleared whether or not a slot was removed, so a second Destroy does no further work.
  entity_index = -1;
  system = nullptr;
  visible = 0;
  sprite_bank.Release();
}

void PARTICLE_EFFECT::Create(int32_t kind) {
  // Running Destroy first makes a repeated Create replace the old system and slot rather than keep
  // them.
  Destroy();
  // Unknown kinds, negative ones included, become PARTICLE_EFFECT_PLAYER_SPRAY.
  if (kind != PARTICLE_EFFECT_VEHICLE_SPRAY && kind != PARTICLE_EFFECT_FLARE_SMOKE_1 &&
      kind != PARTICLE_EFFECT_FLARE_SMOKE_2)
    kind = PARTICLE_EFFECT_PLAYER_SPRAY;
  // The system is not registered until the end of Create, so until then the catch below is the
  // only place that gives it back.
  system = TRACKED_NEW("PARTICLE_EFFECT::Create") PARTICLE_SYSTEM();
  visible = 1;
  stopped_ = 0;

  const EFFECT_PARAMETERS* parameters = &kPlayerSpray;
  // A value of -1 means no texture stage is added.
  int32_t texture = -1;
  try {
    switch (kind) {
      case PARTICLE_EFFECT_VEHICLE_SPRAY:
        parameters = &kVehicleSpray;
        texture = FirstTexture(GameResources.snow);
        break;
      case PARTICLE_EFFECT_FLARE_SMOKE_1:
      case PARTICLE_EFFECT_FLARE_SMOKE_2:
        parameters = &kFlareSmoke;
        texture = FirstTexture(kind == PARTICLE_EFFECT_FLARE_SMOKE_1 ? GameResources.flare1 : GameResources.flare2);
        break;
      default:
        // Only the player spray loads a bank of its own. The bank stays in sprite_bank until
        // Destroy releases it.
        sprite_bank.Load("part\\snowpart.spr");
        sprite_bank.Init();
        sprite_bank.Free();
        texture = sprite_bank.first_texture;
        break;
    }
  } catch (...) {
    system->Release();
    delete system;
    system = nullptr;
    visible = 0;
    throw;
  }
  Apply(*system, *parameters);
  // Without a material, both the texture and the blend flag are skipped, but the system is still
  // registered.
  if (MATERIAL* material = system->material) {
    if (texture >= 0) material->AddStage(texture);
    // The flag is always set or cleared here, never left as the new system had it.
    if (parameters->additive)
      material->flags |= MATERIAL_ADDITIVE;
    else
      material->flags &= ~MATERIAL_ADDITIVE;
  }

  // The instance names the system by this slot, and Destroy later gives the slot back.
  entity_index = Entities.Add(1);
  Entities[entity_index] = system;
  instance.SetEntity(entity_index, 0.0f);
  instance.flags |= parameters->instance_flags;
}

PARTICLE_EMITTER* PARTICLE_EFFECT::Emitter() const { return dynamic_cast<PARTICLE_EMITTER*>(instance.Node(0)); }

void PARTICLE_EFFECT::StartAt(const VECTOR4& position, float /*unused*/) {
  SetPosition(position);
  if (PARTICLE_EMITTER* emitter = Emitter()) emitter->SetSpawnInterval(kRunningInterval);
  // This clears the flag set by Stop, so IsStopped reads false again.
  stopped_ = 0;
}

void PARTICLE_EFFECT::SetPosition(const VECTOR4& position) {
  instance.SetNodePos(position, 0);
  // The transforms are recomputed at once, so the new placement holds before the next Update.
  instance.UpdateTransforms();
}

void PARTICLE_EFFECT::SetRotation(const VECTOR4& angles) {
  instance.SetNodeRot(angles, 0);
  instance.UpdateTransforms();
}

void PARTICLE_EFFECT::SetVelocity(const VECTOR4& velocity) {
  // w is forced to 1 whatever the caller passes.
  if (system) system->emission_velocity = VECTOR4(velocity.x, velocity.y, velocity.z, 1.0f);
}

void PARTICLE_EFFECT::SetRate(float value) {
  if (system) system->spawn_interval = value;
}

// Only the flag changes here. The emitter's interval is left as it was.
void PARTICLE_EFFECT::Stop() { stopped_ = 1; }

void PARTICLE_EFFECT::Update(float dt) {
  if (!system) return;
  // Nothing runs before Create or after a Create that threw.
  instance.Update();
  instance.Advance(dt, false);
}

void PARTICLE_EFFECT::Draw() {
  // Hide stops drawing, but Update keeps advancing the particles.
  if (!visible || !system) return;
  instance.Render();
}
