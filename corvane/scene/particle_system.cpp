/*
 * Builds particle-system entities and runs their per-node emitters. A bank system borrows the bank
 * material its record names; a system made by code owns a slot in the material table. SetDefaults
 * makes either material white, additive and two-sided. Each node that places the system gets a
 * PARTICLE_EMITTER that reads the system's shared parameters. The emitter's Update ages and moves
 * the world-space particles, then fills free slots through Emit once enough time has built up.
 * Render copies live particles into the emitter's sprite list as position, size and colour, then
 * draws them as scaled point sprites.
 */
#include "corvane/scene/particle_system.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/current_view.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/bank_fields.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/material.h"
#include "corvane/scene/upl.h"
#include "corvane/scene/view.h"

// Null hooks mean NextInt and NextUnit fall back to rand() and EngineRandom; tests set them to
// make emission repeatable.
PARTICLE_RANDOM ParticleRandom;

namespace {

constexpr float kRandomAngle = 0.00019175345f;   // 2 pi / 32767
constexpr float kRandomFraction = 3.051851e-05f;  // 1 / 32767
// Each update removes drift times 3 times dt of the drift, so dt 0.1 takes 30% off.
constexpr float kDriftDecay = 3.0f;
constexpr float kMaxBacklog = 1e9f;  // emissions due in one update, far above any count

// Positions and directions take 0 to 32767; the C library's rand() may reach
// far beyond (2^31 - 1 here), which would scatter particles over hundreds of
// units, so only its low 15 bits are used.
int NextInt() { return ParticleRandom.next_int ? ParticleRandom.next_int() : (std::rand() & 0x7FFF); }
float NextUnit() { return ParticleRandom.next_unit ? ParticleRandom.next_unit() : EngineRandom.Get(); }

// Direct3D render states take floats as their bit pattern in a DWORD; memcpy copies the bits
// without breaking aliasing rules.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// (0, 0, length) turned by the rotation (a, b, 0).
VECTOR3 Turned(float a, float b, float length) {
  // With no roll, a = b = 0 leaves (0, 0, length) unchanged.
  MATRIX rotation;
  rotation.Rotation(a, b, 0.0f);
  VECTOR3 out;
  rotation.TransformPoint3(out, VECTOR3(0.0f, 0.0f, length));
  // The rotation has no translation.
  return out;
}

// Each sprite vertex is five 4-byte values: x, y, z, point size and colour.
void WriteFloat(uint8_t*& p, float v) {
  std::memcpy(p, &v, 4);
  p += 4;
}

}  // namespace

// ---- PARTICLE_SYSTEM ----

PARTICLE_SYSTEM::PARTICLE_SYSTEM(const BANK_RECORD& record, const BANK_SLOTS& bank) : ENTITY(&record) {
  namespace pr = particle_record;
  // The catch undoes the ENTITY base when a check's Error throws, because no destructor runs for a
  // half-built object.
  try {
    // Set before SetDefaults so that it keeps the bank's material and Release never removes that
    // material from the table.
    own_material = -1;
    const int32_t index = record.S32(pr::kMaterial);
    if (index < 0 || index >= bank.material_count)
      Error("Corrupt model bank: a particle system names material %d of %d", index, bank.material_count);
    // The record's index counts from the bank's first material in the global table.
    material = MaterialAt(bank.first_material + index);
    if (!material) Error("Corrupt model bank: a particle system's material %d is missing", index);
    // SetDefaults also makes the borrowed bank material white, additive and two-sided; the
    // record's values then replace the defaults.
    SetDefaults();
    spawn_volume = ReadPoint(record, pr::kSpawnVolume);
    particle_count = record.S32(pr::kCount);
    // A count of 0 is allowed: emitters then have no particle array.
    if (particle_count < 0 || particle_count > pr::kMaxCount)
      Error("Corrupt model bank: a particle system of %d particles", particle_count);
    spawn_interval = record.F32(pr::kSpawnInterval);
    lifetime = record.F32(pr::kLifetime);
    spread_speed = record.F32(pr::kSpreadSpeed);
    size_base = record.F32(pr::kSizeBase);
    inherited_motion = record.F32(pr::kInheritedMotion);
    emission_velocity = ReadPoint(record, pr::kEmissionVelocity);
    acceleration = ReadPoint(record, pr::kAcceleration);
    size_variation = record.F32(pr::kSizeVariation);
    grow_time = record.F32(pr::kGrowTime);
    shrink_time = record.F32(pr::kShrinkTime);
  } catch (...) {
    ENTITY::Release();
    throw;
  }
}

PARTICLE_SYSTEM::PARTICLE_SYSTEM() {
  // Reserves one table slot and fills it, so SetDefaults can bind material through own_material.
  own_material = Materials.Add(1);
  Materials[own_material] = TRACKED_NEW("PARTICLE_SYSTEM") MATERIAL();
  SetDefaults();
}

PARTICLE_SYSTEM::~PARTICLE_SYSTEM() { PARTICLE_SYSTEM::Release(); }

// With the default lifetime of 0, any update with positive dt frees a particle as soon as it ages.
void PARTICLE_SYSTEM::SetDefaults() {
  type = ENTITY_TYPE_PARTICLE_SYSTEM;
  spawn_volume = VECTOR4(0.0f, 0.0f, 0.0f, 1.0f);
  particle_count = 100;
  size_base = 0.2f;
  size_variation = 0.0f;
  grow_time = 0.1f;
  shrink_time = 0.1f;
  spawn_interval = 100.0f;
  lifetime = 0.0f;
  spread_speed = 0.0f;
  acceleration = VECTOR4(0.0f, 0.0f, 0.0f, 1.0f);
  emission_velocity = VECTOR4(0.0f, 0.0f, 0.0f, 1.0f);
  inherited_motion = 0.0f;
  // A code-made system rebinds to its own slot; a bank system keeps the material its constructor
  // chose.
  if (own_material != -1) material = MaterialAt(own_material);
  if (!material) return;
  material->SetAmbient(0xFFFFFFFF);
  material->SetDiffuse(0xFFFFFFFF);
  material->SetSpecular(0xFFFFFFFF);
  material->SetEmissive(0xFFFFFFFF);
  material->flags |= MATERIAL_ADDITIVE | MATERIAL_TWO_SIDED;
}

// Removes only a slot that still holds a material, then resets both fields, so a second call
// leaves the material table alone.
void PARTICLE_SYSTEM::Release() {
  if (own_material != -1 && MaterialAt(own_material)) Materials.RemoveAt(uint32_t(own_material));
  own_material = -1;
  material = nullptr;
  ENTITY::Release();
}

// Each node placing the system gets its own emitter and particles; the system stays shared.
PRS* PARTICLE_SYSTEM::CreateNode() { return TRACKED_NEW("PARTICLE_SYSTEM::CreateNode") PARTICLE_EMITTER(this); }

// Size rises from 0 over grow_time and falls over the last shrink_time. Alpha rises over the first
// 10% of life and falls over the last 10%, and is clamped to 0 through a_max. For example, with
// life 2, grow_time 0.1 and t 0.05, size is s/2 and alpha is 0.05/0.2 = 0.25.
void PARTICLE_SYSTEM::Envelope(float t, float s, float a_max, float* out_size, float* out_alpha) const {
  const float life = lifetime;
  if (t < grow_time)
    *out_size = s * t / grow_time;
  else if (t > life - shrink_time)
    *out_size = s * (life - t) / shrink_time;
  else
    *out_size = s;
  const float f = 0.1f * life;
  float alpha = a_max;
  if (t < f)
    alpha = t / f;
  else if (t > 0.9f * life)
    alpha = (life - t) / f;
  if (alpha < 0.0f) alpha = 0.0f;
  if (alpha > a_max) alpha = a_max;
  *out_alpha = alpha;
}

void PARTICLE_SYSTEM::Render(INSTANCE* instance, int* node_index) {
  // The node may not be an emitter; dynamic_cast then yields null and nothing draws.
  PARTICLE_EMITTER* emitter = dynamic_cast<PARTICLE_EMITTER*>(instance->Node(*node_index));
  if (!emitter || !emitter->sprites || !material) return;
  UPL_SPRITES* list = emitter->sprites;
  list->Reset();
  // Identity world matrix, because particle positions are already in world space.
  list->world = MATRIX();
  uint8_t* w = list->LockVertices();
  if (!w) return;
  const float a_max = material->device_material.Diffuse.a;
  // Stops at the sprite list's capacity even if more slots remain.
  for (int32_t i = 0; i < emitter->count && list->VerticesLeft() > 0; ++i) {
    const PARTICLE& p = emitter->particles[i];
    if (p.age == FLT_MAX) continue;
    float size, alpha;
    Envelope(p.age, p.size, a_max, &size, &alpha);
    WriteFloat(w, p.position.x);
    WriteFloat(w, p.position.y);
    WriteFloat(w, p.position.z);
    WriteFloat(w, size);
    // White with alpha in the top byte; alpha 0.5 gives 127, so 0x7FFFFFFF.
    const uint32_t colour = 0x00FFFFFFu | (uint32_t(int32_t(255.0f * alpha)) << 24);
    std::memcpy(w, &colour, 4);
    w += 4;
    // Moved after every vertex so the list knows how many vertices are written so far.
    list->SetVertexEnd(w);
  }
  if (!material->Apply(list->alpha_vertex_buffer)) return;  // a link to no material draws nothing
  VIDEO_CARD* card = CurrentViewCard("PARTICLE_SYSTEM::Render");
  // Falls back to the camera default when no view or camera is current.
  const float fov = (CurrentView && CurrentView->camera) ? CurrentView->camera->field_of_view : CAMERA::DEFAULT_FIELD_OF_VIEW;
  const float scale = 2.0f * std::tan(fov);
  // Depth writes off so that overlapping translucent sprites do not cut each other out.
  card->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  card->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  card->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
  card->SetRenderState(D3DRS_POINTSIZE, FloatBits(size_base));
  card->SetRenderState(D3DRS_POINTSIZE_MIN, FloatBits(0.0f));
  card->SetRenderState(D3DRS_POINTSIZE_MAX, FloatBits(card->caps.max_point_size));
  // Direct3D point scaling with A = (2 tan fov)², B = 0 and C = 1 makes sprites shrink with
  // distance from the eye.
  card->SetRenderState(D3DRS_POINTSCALE_A, FloatBits(scale * scale));
  card->SetRenderState(D3DRS_POINTSCALE_B, FloatBits(0.0f));
  card->SetRenderState(D3DRS_POINTSCALE_C, FloatBits(1.0f));
  card->SetRenderState(D3DRS_LIGHTING, FALSE);
  list->Draw();
  // Only point sprites are switched back off; depth writes, point scaling and lighting stay as set
  // here.
  card->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
}

// ---- PARTICLE_EMITTER ----

PARTICLE_EMITTER::PARTICLE_EMITTER(PARTICLE_SYSTEM* owner) : system(owner) {
  // Copied per node so an emission-rate track can change one node's interval through
  // SetSpawnInterval.
  spawn_interval = owner->spawn_interval;
  count = owner->particle_count;
  if (count > 0) {
    particles = static_cast<PARTICLE*>(Malloc(count * int32_t(sizeof(PARTICLE)), __FILE__, "PARTICLE_EMITTER", __LINE__));
    // Placement-new gives each slot age FLT_MAX, which marks it free.
    for (int32_t i = 0; i < count; ++i) new (&particles[i]) PARTICLE();
  }
  sprites = TRACKED_NEW("PARTICLE_EMITTER") UPL_SPRITES(UPL_DIFFUSE | UPL_POSITION | UPL_POINT_SIZE, count);
  sprites->SetHasAlpha(true);
  owner->placement.GetPos(last_position);
  last_position.w = 1.0f;
}

PARTICLE_EMITTER::~PARTICLE_EMITTER() {
  Free(particles, __FILE__, "PARTICLE_EMITTER", __LINE__);
  particles = nullptr;
  delete sprites;
  sprites = nullptr;
}

int32_t PARTICLE_EMITTER::LiveCount() const {
  int32_t live = 0;
  for (int32_t i = 0; i < count; ++i)
    if (particles[i].age != FLT_MAX) ++live;
  return live;
}

// e is the node's world position, taken from the matrix's translation row.
void PARTICLE_EMITTER::Update(float dt, const MATRIX& m) {
  const PARTICLE_SYSTEM& s = *system;
  const VECTOR3 e(m.m[3][0], m.m[3][1], m.m[3][2]);
  VECTOR3 inherited;
  // Inherited velocity is the last step's displacement divided by the last dt, times
  // inherited_motion; moving 2 units over 0.5 s with inherited_motion 0.5 gives 2. On the first
  // update last_dt is 0, so inherited keeps VECTOR3's default.
  if (last_dt != 0.0f)
    inherited = VECTOR3(e.x - last_position.x, e.y - last_position.y, e.z - last_position.z) *
                (s.inherited_motion / last_dt);
  last_position = VECTOR4(e.x, e.y, e.z, 1.0f);
  last_dt = dt;

  for (int32_t i = 0; i < count; ++i) {
    PARTICLE& p = particles[i];
    if (p.age == FLT_MAX) continue;
    p.age += dt;
    if (p.age > s.lifetime) {
      p.age = FLT_MAX;
      continue;
    }
    // Position advances with the velocity from before this step's acceleration is added.
    p.position.x += (p.velocity.x + p.drift.x) * dt;
    p.position.y += (p.velocity.y + p.drift.y) * dt;
    p.position.z += (p.velocity.z + p.drift.z) * dt;
    p.drift.x -= p.drift.x * kDriftDecay * dt;
    p.drift.y -= p.drift.y * kDriftDecay * dt;
    p.drift.z -= p.drift.z * kDriftDecay * dt;
    p.velocity.x += s.acceleration.x * dt;
    p.velocity.y += s.acceleration.y * dt;
    p.velocity.z += s.acceleration.z * dt;
  }

  // An interval of 0 holds the accumulator at 0, so nothing is ever emitted.
  if (spawn_interval == 0.0f)
    accumulator = 0.0f;
  else
    accumulator += dt;
  // The negated test also returns when the accumulator is NaN.
  if (!(accumulator > spawn_interval)) return;
  // A backlog beyond any particle count (a tiny interval, a huge step) emits
  // every free slot and is dropped: it would not fit an integer.
  const float backlog = accumulator / spawn_interval;
  int64_t due;
  if (std::fabs(backlog) < kMaxBacklog) {
    due = int64_t(backlog);
    // With interval 0.25 and accumulator 0.6, the backlog is 2.4, so 2 are due and 0.1 carries
    // over.
    accumulator -= float(due) * spawn_interval;
  } else {
    due = backlog > 0.0f ? count : 0;
    accumulator = 0.0f;
  }

  // Transforming emission_velocity as a point and then removing the node's translation turns it
  // into a world-space direction.
  const VECTOR4 carried = m.TransformPoint(s.emission_velocity);
  const VECTOR4 world_velocity(carried.x - e.x, carried.y - e.y, carried.z - e.z, 1.0f);
  // The free-slot search resumes where it last stopped, so all emissions together scan the array
  // once.
  int32_t slot = 0;
  for (int64_t k = 0; k < due; ++k) {
    while (slot < count && particles[slot].age != FLT_MAX) ++slot;
    if (slot >= count) break;  // the surplus is lost
    Emit(slot, m, world_velocity, inherited);
  }
}

void PARTICLE_EMITTER::Emit(int32_t slot, const MATRIX& m, const VECTOR4& world_velocity, const VECTOR3& inherited) {
  const PARTICLE_SYSTEM& s = *system;
  PARTICLE& p = particles[slot];
  p.velocity = world_velocity;
  p.age = 0.0f;
  // Size varies evenly around size_base by up to size_variation.
  p.size = s.size_base + s.size_variation * (2.0f * NextUnit() - 1.0f);
  VECTOR3 local;
  // In a box, each axis maps its fraction in 0 to 1 onto -v/2 to v/2.
  if (s.flags & ENTITY_FLAG_PARTICLE_BOX) {
    const float fx = float(NextInt()) * kRandomFraction;
    const float fy = float(NextInt()) * kRandomFraction;
    const float fz = float(NextInt()) * kRandomFraction;
    local = VECTOR3(fx * s.spawn_volume.x - s.spawn_volume.x / 2, fy * s.spawn_volume.y - s.spawn_volume.y / 2,
                    fz * s.spawn_volume.z - s.spawn_volume.z / 2);
  } else {
    // Two random angles and a radius fraction pick a point, which is then scaled to the ellipsoid
    // whose half-axes are half the spawn volume.
    const float b = float(NextInt()) * kRandomAngle;
    const float a = float(NextInt()) * kRandomAngle;
    const float d = float(NextInt()) * kRandomFraction;
    const VECTOR3 q = Turned(a, b, d);
    local = VECTOR3(q.x * s.spawn_volume.x / 2, q.y * s.spawn_volume.y / 2, q.z * s.spawn_volume.z / 2);
  }
  VECTOR4 position(local);
  // The node matrix carries the local spawn point into world space.
  position.Transform(m);
  p.position = VECTOR4(position.x, position.y, position.z, 1.0f);
  const float b2 = float(NextInt()) * kRandomAngle;
  const float a2 = float(NextInt()) * kRandomAngle;
  // Random direction with length spread_speed plus the emitter's inherited motion; Update decays
  // it over time.
  const VECTOR3 drift = Turned(a2, b2, s.spread_speed) + inherited;
  p.drift = VECTOR4(drift.x, drift.y, drift.z, 1.0f);
}
