/*
 * Holds the 32 channels and hands them out. Play searches only the 2D group [0, count_2d) and may
 * take a channel from a lower-priority sound. Positional sources get channels from the 3D group
 * [count_2d, 32) in Update3D. There, each source's distance and pan come from the nearest
 * listener, and they set its volume, pan and pitch. Init must run before Play or AddSound3D, since
 * it splits the channels between the groups. Update is meant to run once per tick: it advances the
 * timer, updates sources, then updates every channel.
 */
#include "corvane/audio/channel_controller.h"

#include <cmath>

#include "corvane/audio/sample.h"
#include "corvane/audio/sample_bank.h"
#include "corvane/foundation/error.h"
#include "corvane/foundation/memory_profiler.h"

namespace {

constexpr int32_t kReservedSources = 256;
constexpr int32_t kReservedListeners = 2;
constexpr int32_t kSourcePriority = 2;

template <class T>
void Reserve(ARRAY<T>& array, int32_t n) {
  array.Add(n);
  array.RemoveAt(0, n);
}

}  // namespace

CHANNEL_CONTROLLER g_channel_controller;

CHANNEL_CONTROLLER::CHANNEL_CONTROLLER() {
  listener_list.SetName("CHANNEL_CONTROLLER::ListenerList");
  sound3d_list.SetName("CHANNEL_CONTROLLER::Sound3DList");
}

CHANNEL_CONTROLLER::~CHANNEL_CONTROLLER() { Reset(); }

void CHANNEL_CONTROLLER::Init(int32_t channels_3d) {
  MEMORY_POOL_SCOPE pool("ChannelController");
  // A request for more channels than exist is fatal; the remainder after the 3D channels becomes
  // the 2D group.
  if (channels_3d > kChannelCount) Error("CHANNEL_CONTROLLER::Init, Too many 3D channels requested");
  count_3d = channels_3d;
  count_2d = kChannelCount - channels_3d;
  Reset();
  last_delta = 0.0f;
  timer.Reset();
  suspended = false;
  volume_changed = true;
  master_volume = 1.0f;
  group_volume = 1.0f;
  // The source and listener lists are only prepared when a 3D group exists.
  if (channels_3d > 0) {
    Reserve(sound3d_list, kReservedSources);
    Reserve(listener_list, kReservedListeners);
  }
}

// The first idle 2D channel wins. Otherwise the first channel (by index) with a strictly lower
// priority is stopped and reused. Equal priority is never taken, and -1 means nothing was free.
// E.g. priorities 5, 3, 1 and a new sound at 4 take channel 1, not the lowest, 2.
int32_t CHANNEL_CONTROLLER::Play(SAMPLE* sample, bool loop, int32_t priority) {
  int32_t lower = -1;
  for (int32_t i = 0; i < count_2d; ++i) {
    if (!channels[i].playing) {
      channels[i].Play(sample, loop, priority);
      return i;
    }
    if (lower < 0 && channels[i].priority < priority) lower = i;
  }
  if (lower < 0) return -1;
  channels[lower].Stop();
  channels[lower].Play(sample, loop, priority);
  return lower;
}

void CHANNEL_CONTROLLER::Stop(int32_t channel) {
  // Any index in [0, 32), including 3D channels, is accepted. Others, such as the -1 of a source
  // without a channel, are ignored; UpdateSource relies on this.
  if (channel >= 0 && channel < kChannelCount) channels[channel].Stop();
}

void CHANNEL_CONTROLLER::SetVolume(int32_t channel, float volume) {
  if (channel >= 0 && channel < kChannelCount) channels[channel].SetVolume(volume);
}

void CHANNEL_CONTROLLER::Pause(int32_t channel) {
  if (channel >= 0 && channel < kChannelCount && channels[channel].playing) channels[channel].voice->Pause();
}

void CHANNEL_CONTROLLER::Resume(int32_t channel) {
  if (channel >= 0 && channel < kChannelCount && channels[channel].playing) channels[channel].voice->Resume();
}

// Counts only 2D channels, the ones Play can hand out.
int32_t CHANNEL_CONTROLLER::CountFree() const {
  int32_t free_channels = 0;
  for (int32_t i = 0; i < count_2d; ++i) {
    if (!channels[i].playing) ++free_channels;
  }
  return free_channels;
}

void CHANNEL_CONTROLLER::StopAll() {
  for (CHANNEL& channel : channels) channel.Stop();
  // Clear after Stop resets priority and volume to 1 and drops any voice left over.
  for (CHANNEL& channel : channels) channel.Clear();
}

void CHANNEL_CONTROLLER::Reset() {
  StopAll();
  listener_list.Reset();
  sound3d_list.Reset();
  suspended = false;
}

LISTENER* CHANNEL_CONTROLLER::AddListener() { return listener_list.Add(1); }

void CHANNEL_CONTROLLER::RemoveListener(LISTENER* listener) {
  for (int32_t i = 0; i < listener_list.count; ++i) {
    if (listener_list[i] == listener) {
      listener_list.RemoveAt(static_cast<uint32_t>(i), 1);
      return;
    }
  }
}

SOUND3D* CHANNEL_CONTROLLER::AddSound3D(SAMPLE_BANK* bank, int32_t sample_index, bool loop) {
  SOUND3D* source = sound3d_list.Add(1);
  source->bank = bank;
  source->sample_index = sample_index;
  source->loop = loop;
  return source;
}

void CHANNEL_CONTROLLER::RemoveSound3D(SOUND3D* source) {
  for (int32_t i = 0; i < sound3d_list.count; ++i) {
    if (sound3d_list[i] == source) {
      sound3d_list.RemoveAt(static_cast<uint32_t>(i), 1);
      return;
    }
  }
}

void CHANNEL_CONTROLLER::Update() {
  if (suspended) return;
  float delta = timer.GetDelta(true);
  // Caps the step at 1/15 s, so after a stall channel ages grow by at most that much.
  if (delta > kMaximumDelta) delta = kMaximumDelta;
  last_delta = delta;
  // Sources are updated before the channels, so their new volume, pan and pitch apply in the same
  // tick.
  Update3D();
  for (CHANNEL& channel : channels) channel.Update();
  // Cleared only after every channel has applied the changed master or group volume.
  volume_changed = false;
}

int32_t CHANNEL_CONTROLLER::FirstIdle3DChannel() const {
  for (int32_t i = count_2d; i < kChannelCount; ++i) {
    if (!channels[i].playing) return i;
  }
  return -1;
}

void CHANNEL_CONTROLLER::Update3D() {
  for (int32_t i = 0; i < listener_list.count; ++i) listener_list[i]->UpdateMatrix();

  // A source whose sound ended still holds its old channel index. Settle
  // those before any channel is handed out, so no source adopts a sound that
  // another one starts on that channel: a one-shot has played and goes, a
  // looping source asks for a channel again.
  for (int32_t i = sound3d_list.count - 1; i >= 0; --i) {
    SOUND3D* source = sound3d_list[i];
    if (source->channel < 0 || channels[source->channel].playing) continue;
    source->channel = -1;
    if (!source->loop) sound3d_list.RemoveAt(static_cast<uint32_t>(i), 1);
  }
  for (int32_t i = 0; i < sound3d_list.count; ++i) UpdateSource(sound3d_list[i]);

  // A one-shot left without a channel, out of range or with no idle 3D channel, is dropped, not
  // retried. Walking backwards keeps RemoveAt from skipping the next entry.
  for (int32_t i = sound3d_list.count - 1; i >= 0; --i) {
    SOUND3D* source = sound3d_list[i];
    if (source->channel < 0 && !source->loop) sound3d_list.RemoveAt(static_cast<uint32_t>(i), 1);
  }
}

void CHANNEL_CONTROLLER::UpdateSource(SOUND3D* source) {
  float distance = 0.0f;
  float pan = 0.0f;
  bool heard = false;
  for (int32_t i = 0; i < listener_list.count; ++i) {
    VECTOR4 point = source->Point();
    point.Transform(listener_list[i]->matrix);
    const float d = std::sqrt(point.x * point.x + point.y * point.y + point.z * point.z);
    // The nearest listener decides distance and pan; with no listeners the source is left
    // untouched.
    if (!heard || d < distance) {
      heard = true;
      distance = d;
      // At the listener's own position the sound is centred.
      pan = d > 0.0f ? point.x / d : 0.0f;
      pan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
    }
  }
  if (!heard) return;

  // Beyond the maximum distance the channel is freed. A looping source asks for one again when it
  // comes back in range.
  if (distance >= source->maximum_distance) {
    Stop(source->channel);
    source->channel = -1;
    return;
  }
  if (source->channel < 0) {
    const int32_t channel = FirstIdle3DChannel();
    if (channel < 0) return;
    channels[channel].Play(source->bank->Get(source->sample_index), source->loop, kSourcePriority);
    source->channel = channel;
  }
  CHANNEL& channel = channels[source->channel];
  if (!channel.playing) {
    source->channel = -1;
    return;
  }
  channel.SetPan(pan);
  // A linear fall-off: with maximum 100, minimum 10, distance 55 and volume 1, this is 45 / 90 =
  // 0.5. Closer than the minimum the result exceeds 1, and CHANNEL::SetVolume clamps it.
  channel.SetVolume((source->maximum_distance - distance) * source->volume /
                    (source->maximum_distance - source->minimum_distance));
  float frequency = source->frequency_factor;
  // FLT_MAX marks a source with no earlier distance. Moving from 20 to 10 doubles the pitch;
  // moving away lowers it.
  if (source->pitch_by_distance && source->last_distance != FLT_MAX && distance > 0.0f) {
    frequency *= source->last_distance / distance;
  }
  channel.SetFrequency(frequency);
  source->last_distance = distance;
}
