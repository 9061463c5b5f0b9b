/*
 * Places one scene node and animates it from animation entities. SetAnimation either switches the
 * current animation A at once or starts B, which crossfades over a duration. Advance moves both
 * clocks, and Evaluate samples and blends them into placement. Sample reads an entity's keyframe
 * tracks into position, rotation and scale, or into a whole matrix. The same tracks can also drive
 * a light's intensity or the node's emission interval. Any change to placement sets PRS_DIRTY.
 */
#include "corvane/scene/prs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "corvane/foundation/angles.h"
#include "corvane/foundation/error.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/keyframe_controller.h"

void PRS::Copy(const PRS& other) {
  flags = other.flags;
  skin_matrix = other.skin_matrix;
  node_matrix = other.node_matrix;
  placement = other.placement;
  entity = other.entity;
  animation_a = other.animation_a;
  animation_b = other.animation_b;
  time_a = other.time_a;
  time_b = other.time_b;
  blend_duration = other.blend_duration;
  children.Copy(other.children);
}

void PRS::SetPos(const VECTOR4& position) {
  // A placement held as a matrix has no separate position to replace; Error is fatal.
  if (placement.kind == TRANSFORM::KIND_MATRIX) Error("Unable to SetPos");
  placement.prs.position = position;
  // Marks the placement as given by its parts and as changed.
  flags = (flags & ~PRS_MATRIX_GIVEN) | PRS_DIRTY;
}

void PRS::SetRot(const VECTOR4& rotation) {
  if (placement.kind == TRANSFORM::KIND_MATRIX) Error("Unable to SetRot");
  placement.prs.rotation = rotation;
  flags = (flags & ~PRS_MATRIX_GIVEN) | PRS_DIRTY;
}

void PRS::GetMatrix(MATRIX& out, bool without_translation) const {
  out = node_matrix;
  // Row 3 of the node matrix holds its translation.
  if (without_translation) out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0f;
}

namespace {

// The placement an animation entity starts from, or null for none.
const ENTITY* AnimationEntity(int index) { return index == -1 ? nullptr : EntityAt(index); }

// The key of a matrix track that time t selects.
int32_t MatrixKeyAt(const KEYFRAME_CONTROLLER& track, float t) {
  // With keys at 0, 1 and 2 and a looping track, t = 3.5 wraps to 1.5 and selects key 1; with
  // hold-after, any t of 2 or more selects key 2.
  const int32_t last = track.key_count - 1;
  const float first_time = track.KeyTime(0);
  const float last_time = track.KeyTime(last);
  if (t >= last_time && track.after_mode == KEYFRAME_CONTROLLER::MODE_HOLD) return last;
  if (t < first_time && track.before_mode == KEYFRAME_CONTROLLER::MODE_HOLD) return 0;
  // A track that ends at time 0 has no period to wrap by: it holds its last key.
  if (last_time == 0.0f) return last;
  const float wrapped = std::fmod(t, last_time) - first_time;
  int32_t key = 0;
  while (key < last && track.KeyTime(key + 1) < wrapped) ++key;
  return std::min(key, last);
}

// Writes a track's value into one component when it differs; true when it did.
bool WriteComponent(float& component, float value) {
  // The equality test keeps unchanged values from marking the node dirty.
  if (component == value) return false;
  component = value;
  return true;
}

}  // namespace

void PRS::SetAnimation(int animation, float duration) {
  blend_duration = duration;
  int target = entity;
  // The chosen animation is the child of the hierarchy with this node's entity name, or -1 when
  // there is none; animation -1 means the node's own entity.
  if (animation != -1) {
    const ENTITY* hierarchy = EntityAt(animation);
    const ENTITY* own = EntityAt(entity);
    target = hierarchy && own ? hierarchy->FindChild(own->name) : -1;
  }
  // A zero duration switches A at once and snaps placement to the chosen entity's; otherwise the
  // target becomes B for a crossfade.
  if (duration == 0.0f) {
    animation_a = target;
    time_a = 0.0f;
    if (const ENTITY* chosen = AnimationEntity(target)) {
      placement.Copy(chosen->placement);
      flags |= PRS_DIRTY;
    }
  } else {
    animation_b = target;
    time_b = 0.0f;
  }
}

void PRS::SetTime(float t) {
  time_a = t;
  // Weight 0 samples only A.
  Evaluate(t, 0.0f, time_b);
}

void PRS::Advance(float dt, bool force) {
  if (!force && !(flags & PRS_ANIMATE)) return;
  const bool hidden = (flags & PRS_HIDDEN) != 0;
  time_a += dt;
  if (blend_duration != 0.0f) {
    time_b += dt;
    // When the blend weight reaches 1, B becomes A and A's clock continues from B's time.
    const float weight = time_b / blend_duration;
    if (!hidden) Evaluate(time_a, weight, time_b);
    if (weight >= 1.0f) {
      if (!hidden) animation_a = animation_b;
      time_a = time_b;
      blend_duration = 0.0f;
    }
    // No particle update happens on a blending step.
    return;
  }
  // Hidden nodes still advance their clocks but are not sampled.
  if (hidden) return;
  Evaluate(time_a, 0.0f, 0.0f);
  const ENTITY* own = EntityAt(entity);
  if (own && own->type == ENTITY_TYPE_PARTICLE_SYSTEM) UpdateParticles(dt, node_matrix);
}

// During a blend the reported time is B's.
float PRS::GetAnimTime() const { return blend_duration != 0.0f ? time_b : time_a; }

float PRS::GetAnimLength() const {
  const ENTITY* a = AnimationEntity(animation_a);
  if (a && blend_duration == 0.0f) return a->TrackLength();
  if (const ENTITY* b = AnimationEntity(animation_b)) return b->TrackLength();
  return 0.0f;
}

void PRS::Evaluate(float a_time, float weight, float b_time) {
  weight = std::clamp(weight, 0.0f, 1.0f);
  const ENTITY* b = AnimationEntity(animation_b);
  // Weight 0 or a missing B samples A alone over the current placement.
  if (weight == 0.0f || !b) {
    if (Sample(animation_a, a_time, &placement)) flags |= PRS_DIRTY;
    return;
  }
  const ENTITY* a = AnimationEntity(animation_a);
  if (weight < 1.0f && a) {
    TRANSFORM from;
    TRANSFORM to;
    // Both sides start from their entity's rest placement, so a track with no keys keeps the rest
    // value.
    from.Copy(a->placement);
    to.Copy(b->placement);
    Sample(animation_a, a_time, &from);
    Sample(animation_b, b_time, &to);
    VECTOR4 from_position, from_rotation, from_scale, to_position, to_rotation, to_scale;
    from.Split(from_position, from_rotation, from_scale);
    to.Split(to_position, to_rotation, to_scale);
    VECTOR4 position, scale;
    VECTOR4::Lerp(position, weight, from_position, to_position);
    VECTOR4::Lerp(scale, weight, from_scale, to_scale);
    // Rotation moves from A's angle by WrapAngle's step toward B's, scaled by weight.
    const VECTOR4 rotation(from_rotation.x + WrapAngle(from_rotation.x, to_rotation.x) * weight,
                           from_rotation.y + WrapAngle(from_rotation.y, to_rotation.y) * weight,
                           from_rotation.z + WrapAngle(from_rotation.z, to_rotation.z) * weight, 1.0f);
    placement.Set(position, rotation, scale);
    flags |= PRS_DIRTY;
    return;
  }
  // At full weight, B alone is sampled over B's rest placement.
  placement.Copy(b->placement);
  if (Sample(animation_b, b_time, &placement)) flags |= PRS_DIRTY;
}

bool PRS::Sample(int animation, float t, TRANSFORM* out) {
  ENTITY* source = animation == -1 ? nullptr : EntityAt(animation);
  if (!source || source->track_count <= 0 || !source->tracks) return false;

  const KEYFRAME_CONTROLLER* tracks = source->tracks;
  // A single matrix track copies the key's 4x3 rows; the target placement must be a matrix.
  if (source->track_count == 1 && tracks[0].IsMatrixTrack()) {
    if (tracks[0].IsEmpty()) return false;
    const KEYFRAME_MATRIX_KEY& key = tracks[0].MatrixKey(MatrixKeyAt(tracks[0], t));
    MATRIX matrix;
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 3; ++column) matrix.m[row][column] = key.rows[row][column];
    if (out->kind != TRANSFORM::KIND_MATRIX) Error("Unable to SetMatrix");
    out->matrix = matrix;
    return true;
  }

  // A matrix that cannot be split leaves the identity placement.
  VECTOR4 position, rotation, scale(1.0f, 1.0f, 1.0f, 1.0f);
  out->Split(position, rotation, scale);
  float* components[9] = {&position.x, &position.y, &position.z, &rotation.x, &rotation.y,
                          &rotation.z, &scale.x,    &scale.y,    &scale.z};
  bool changed = false;
  for (int32_t i = 0; i < source->track_count; ++i) {
    const KEYFRAME_CONTROLLER& track = tracks[i];
    if (track.IsEmpty() || track.IsMatrixTrack()) continue;  // keyless tracks stand for none
    const float value = track.Evaluate(t);
    // Track kinds up to TRACK_SCALE_Z index the nine components in the order listed above.
    if (track.kind <= TRACK_SCALE_Z) {
      changed |= WriteComponent(*components[track.kind], value);
    } else if (track.kind == TRACK_LIGHT_INTENSITY) {
      source->SetAnimatedIntensity(value);
    } else if (track.kind == TRACK_EMISSION_RATE) {
      // Rate 4 gives an interval of 0.25 s; rate 0 gives FLT_MAX, so the accumulator never passes
      // the interval.
      SetSpawnInterval(value == 0.0f ? FLT_MAX : 1.0f / value);
    }
  }
  out->Set(position, rotation, scale);
  // Only position, rotation and scale changes count; light and emission tracks never set the
  // result.
  return changed;
}
