#include "game/world/animated_model.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "corvane/render/current_view.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_bank.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance_shadow.h"
#include "corvane/scene/view.h"
#include "game/title.h"

namespace {

bool NamesMatch(const char* a, const char* b, bool exact) {
  return exact ? std::strcmp(a, b) == 0 : strcasecmp(a, b) == 0;
}

float Clamp(float value, float low, float high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

// Where a forward loop of [start, end) lands after running past its end:
// the time minus whole lengths until it is below the end. A remainder does
// this in one step however far past the end the time is.
float WrapForward(float t, float start, float end) {
  const float length = end - start;
  if (!(length > 0.0f)) return start;
  float wrapped = start + std::fmod(t - end, length);
  if (!std::isfinite(wrapped) || wrapped < start || wrapped >= end) wrapped = start;
  return wrapped;
}

// The same for a backward loop that ran past its start: the time plus whole
// lengths until it is above the start.
float WrapBackward(float t, float start, float end) {
  const float length = end - start;
  if (!(length > 0.0f)) return end;
  float wrapped = end - std::fmod(start - t, length);
  if (!std::isfinite(wrapped) || wrapped <= start || wrapped > end) wrapped = end;
  return wrapped;
}

}  // namespace

ANIMATED_MODEL::ANIMATED_MODEL() = default;

ANIMATED_MODEL::~ANIMATED_MODEL() { instance.Release(); }

bool ANIMATED_MODEL::IsBound() const { return instance.levels.Count() > 0 && instance.NodeCount() > 0; }

void ANIMATED_MODEL::Bind(ENTITY_BANK& bank, const char* name, int32_t /*unused*/) {
  const bool exact = CurrentTitle().model_names_exact;
  int match = -1;
  for (int32_t i = 0; name && i < bank.entity_count; ++i) {
    const int index = bank.first_entity + i;
    const ENTITY* entity = EntityAt(index);
    if (entity && NamesMatch(entity->name, name, exact)) match = index;
  }
  if (match >= 0) {
    instance.SetEntity(match, 0.0f);
  } else {
    // No such model: the model is left without levels and draws nothing
    // (rather than going on drawing whatever it was bound to before).
    instance.Release();
  }
  range_start = range_end = 0.0f;
  playing = 0;
  paused = 0;
}

void ANIMATED_MODEL::Play(const ANIMATION_RANGE& range, uint32_t mode) {
  range_start = range.start;
  range_end = range.end;
  speed = range.speed;
  reverse = (mode == PLAY_LOOP_BACKWARD || mode == PLAY_ONCE_BACKWARD) ? 1 : 0;
  if (mode == PLAY_LOOP_BACKWARD) mode = PLAY_LOOP;
  if (mode == PLAY_ONCE_BACKWARD) mode = PLAY_ONCE;
  play_mode = mode;
  playing = 1;
  SetAnimTime(reverse ? range_end : range_start);
}

void ANIMATED_MODEL::PlayForward() {
  reverse = 0;
  play_mode = PLAY_ONCE;
  if (!playing && GetTime() != range_end) playing = 1;
}

void ANIMATED_MODEL::PlayBackward() {
  reverse = 1;
  play_mode = PLAY_ONCE;
  if (!playing && GetTime() != range_start) playing = 1;
}

void ANIMATED_MODEL::Rewind() {
  playing = 1;
  SetAnimTime(reverse ? range_end : range_start);
}

void ANIMATED_MODEL::Update(float dt) {
  if (!playing || paused || play_mode == PLAY_HELD) return;
  const float step = dt * speed;
  if (reverse) {
    instance.Advance(-step, false);
    const float t = GetTime();
    if (t > range_start) return;
    switch (play_mode) {
      case PLAY_THERE_AND_BACK:
      case PLAY_ONCE:
        SetAnimTime(range_start);
        playing = 0;
        break;
      case PLAY_LOOP:
        SetAnimTime(WrapBackward(t, range_start, range_end));
        break;
      default:
        break;
    }
    return;
  }
  instance.Advance(step, false);
  const float t = GetTime();
  if (t < range_end) return;
  switch (play_mode) {
    case PLAY_THERE_AND_BACK:
      SetAnimTime(range_end);
      reverse = 1;
      break;
    case PLAY_LOOP:
      SetAnimTime(WrapForward(t, range_start, range_end));
      break;
    case PLAY_ONCE:
      SetAnimTime(range_end);
      playing = 0;
      break;
    default:
      break;
  }
}

void ANIMATED_MODEL::SetTime(float t) { SetAnimTime(Clamp(t, range_start, range_end)); }

void ANIMATED_MODEL::SetFraction(float f) {
  SetAnimTime(range_start + (range_end - range_start) * Clamp(f, 0.0f, 1.0f));
}

float ANIMATED_MODEL::GetTime() const { return instance.GetAnimTime(0); }

float ANIMATED_MODEL::GetFraction() const {
  const float length = range_end - range_start;
  // An empty range has no inside: it counts as not begun.
  if (length == 0.0f) return 0.0f;
  return Clamp((GetTime() - range_start) / length, 0.0f, 1.0f);
}

void ANIMATED_MODEL::SetMatrix(const MATRIX& matrix) {
  world_matrix = matrix;
  instance.SetNodeMatrix(matrix, 0);
}

void ANIMATED_MODEL::UpdateShadow() {
  if (!IsBound() || !instance.shadow) return;
  instance.SetNodeMatrix(world_matrix, 0);
  instance.shadow->Update(&instance);
}

void ANIMATED_MODEL::Draw() {
  if (!IsBound()) return;
  // The instance files its own shadow when it is marked as casting one;
  // filing it here as well would darken the receivers twice.
  if (instance.shadow && CurrentView && !(instance.flags & INSTANCE_CASTS_SHADOW))
    CurrentView->AddShadow(instance.shadow, &instance);
  instance.SetNodeMatrix(world_matrix, 0);
  instance.Render();
}

void ANIMATED_MODEL::SetAnimTime(float t) { instance.SetTime(t); }
