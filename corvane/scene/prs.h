#pragma once
// The per-node object of an instance: one per entity of the placed
// hierarchy. It holds the node's own placement, its computed node matrix,
// its visibility and animation bits and the animation it plays (an entity,
// usually the same-named one of another hierarchy, whose tracks are sampled
// at the node's time), and can blend from one animation to another.
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/matrix.h"
#include "corvane/foundation/placement.h"
#include "corvane/foundation/vector.h"

constexpr uint32_t PRS_MATRIX_GIVEN = 1u << 0;  // node matrix set directly
constexpr uint32_t PRS_VISIBLE = 1u << 1;       // seen this frame
constexpr uint32_t PRS_HIDDEN = 1u << 2;
constexpr uint32_t PRS_DIRTY = 1u << 3;    // node matrix must be recomputed
constexpr uint32_t PRS_ANIMATE = 1u << 4;  // Advance runs unless forced
constexpr uint32_t PRS_INITIAL_FLAGS = 0x38;

// Entity track kinds: what a track of an animation entity drives.
enum ENTITY_TRACK_KIND : uint32_t {
  TRACK_POSITION_X = 0,
  TRACK_POSITION_Y = 1,
  TRACK_POSITION_Z = 2,
  TRACK_ROTATION_X = 3,
  TRACK_ROTATION_Y = 4,
  TRACK_ROTATION_Z = 5,
  TRACK_SCALE_X = 6,
  TRACK_SCALE_Y = 7,
  TRACK_SCALE_Z = 8,
  TRACK_MATRIX = 9,
  TRACK_LIGHT_INTENSITY = 10,
  TRACK_EMISSION_RATE = 11,
};

class PRS {
 public:
  uint32_t flags = PRS_INITIAL_FLAGS;
  int32_t serial = -1;
  MATRIX skin_matrix;   // marker matrix x node matrix for a marker's node
  MATRIX node_matrix;   // world space
  TRANSFORM placement;  // relative to the parent
  int32_t entity = -1;
  int32_t animation_a = -1;
  int32_t animation_b = -1;  // the animation being blended to
  float time_a = 0.0f;
  float time_b = 0.0f;
  float blend_duration = 0.0f;  // 0 when not blending
  STRUCT_ARRAY<int> children;   // entity indices, in the entity's child order

  PRS() = default;
  PRS(const PRS&) = delete;
  PRS& operator=(const PRS&) = delete;
  // The instance deletes nodes through this; a particle emitter frees its
  // particles in its own destructor.
  virtual ~PRS() = default;

  // Everything but the serial.
  void Copy(const PRS& other);

  void GetPos(VECTOR4& out) const { placement.GetPos(out); }
  void GetRot(VECTOR4& out) const { placement.GetRot(out); }
  void GetScale(VECTOR4& out) const { placement.GetScale(out); }
  // Fatal "Unable to SetPos" / "Unable to SetRot" on a matrix placement.
  void SetPos(const VECTOR4& position);
  void SetRot(const VECTOR4& rotation);
  void GetMatrix(MATRIX& out, bool without_translation) const;

  // Plays animation entity `animation` (-1: the node's own entity), found by
  // the node entity's name in its hierarchy; blends to it over
  // blend_duration seconds when that is not 0.
  void SetAnimation(int animation, float duration);
  void SetTime(float t);
  void Advance(float dt, bool force);
  float GetAnimTime() const;
  float GetAnimLength() const;
  void Evaluate(float a_time, float weight, float b_time);
  // Samples the tracks of `animation` at time t into out; true when a
  // position, rotation or scale component changed.
  bool Sample(int animation, float t, TRANSFORM* out);

  // Hooks for the particle emitter: a kind-11 track sets its spawn interval,
  // and Advance updates its particles for a node of a particle system.
  virtual void SetSpawnInterval(float /*seconds*/) {}
  virtual void UpdateParticles(float /*dt*/, const MATRIX& /*node matrix*/) {}
};
