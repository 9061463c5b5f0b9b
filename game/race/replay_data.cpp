#include "game/race/replay_data.h"

#include <cmath>
#include <cstring>

#include "corvane/foundation/memory.h"

namespace {

float Lerp(float a, float b, float f) { return a + (b - a) * f; }

}  // namespace

ReplayData::~ReplayData() { Destroy(); }

void ReplayData::Destroy() {
  if (frames) Free(frames, __FILE__, "ReplayData::Destroy", __LINE__);
  frames = nullptr;
  frame_count = 0;
  interval = 0.0f;
  last_time = -99999.0f;
  last_index = -99999;
}

void ReplayData::Create(float new_interval, float duration) {
  Destroy();
  interval = new_interval;
  const float quotient = duration / new_interval;
  frame_count = std::isfinite(quotient) && quotient > 0.0f ? static_cast<int32_t>(quotient) : 0;
  if (frame_count > 0) {
    const int64_t bytes = static_cast<int64_t>(frame_count) * static_cast<int64_t>(sizeof(REPLAY_FRAME));
    frames = static_cast<REPLAY_FRAME*>(Malloc(static_cast<int32_t>(bytes), __FILE__, "ReplayData::Create", __LINE__));
    std::memset(frames, 0, static_cast<size_t>(bytes));
  }
  last_time = -1.0f;
  last_index = -1;
  end_time = -1.0f;
}

void ReplayData::Clear() {
  if (frames) std::memset(frames, 0, static_cast<size_t>(frame_count) * sizeof(REPLAY_FRAME));
  last_time = -1.0f;
  last_index = -1;
  end_time = -1.0f;
}

void ReplayData::Record(float t, const REPLAY_FRAME& frame) {
  // A negative time would index before the table.
  if (!frames || !(t >= 0.0f)) return;
  const float slot = t / interval;
  if (!(slot < static_cast<float>(frame_count))) return;
  const int32_t i = static_cast<int32_t>(slot);
  if (i >= frame_count) return;
  const float slot_start = static_cast<float>(i) * interval;
  if (i == last_index && std::fabs(last_time - slot_start) < std::fabs(t - slot_start)) return;
  for (int32_t k = last_index + 1; k < i; ++k) {
    if (k >= 0) frames[k] = frame;
  }
  frames[i] = frame;
  last_time = t;
  last_index = i;
  end_time = slot_start;
}

REPLAY_FRAME& ReplayData::Playback(REPLAY_FRAME& out, float t) const {
  std::memset(&out, 0, sizeof out);
  // Nothing recorded yet: there is no frame to read.
  if (!frames || last_index < 0) return out;
  if (!(t >= 0.0f)) t = 0.0f;
  const float slot = t / interval;
  int32_t lo = static_cast<int32_t>(std::fmin(std::floor(slot), static_cast<float>(frame_count - 1)));
  int32_t hi = static_cast<int32_t>(std::fmin(std::ceil(slot), static_cast<float>(frame_count - 1)));
  if (lo > last_index) lo = last_index;
  if (hi > last_index) hi = last_index;
  const REPLAY_FRAME& a = frames[lo];
  if (lo == hi) return out = a;
  const REPLAY_FRAME& b = frames[hi];
  float f = (t - static_cast<float>(lo) * interval) / interval;
  f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;

  for (int k = 0; k < 3; ++k) out.position[k] = Lerp(a.position[k], b.position[k], f);
  // q and -q are the same turn, and the recorder stores either. Blended as
  // stored, two neighbouring poses of opposite signs would pass through the
  // turn the other way round (the rider spun half a turn for a frame): blend
  // toward the form of the later rotation on the earlier one's side.
  float dot = 0.0f;
  for (int k = 0; k < 4; ++k) dot += a.rotation[k] * b.rotation[k];
  const float b_sign = dot < 0.0f ? -1.0f : 1.0f;
  float q[4], length_sq = 0.0f;
  for (int k = 0; k < 4; ++k) {
    q[k] = Lerp(a.rotation[k], b_sign * b.rotation[k], f);
    length_sq += q[k] * q[k];
  }
  if (length_sq > 0.0f) {
    const float inverse = 1.0f / std::sqrt(length_sq);
    for (int k = 0; k < 4; ++k) out.rotation[k] = q[k] * inverse;
  } else {
    std::memcpy(out.rotation, f <= 0.5f ? a.rotation : b.rotation, sizeof out.rotation);
  }
  out.animation_time = f <= 0.5f ? a.animation_time : b.animation_time;
  out.yaw = Lerp(a.yaw, b.yaw, f);
  return out;
}
