#pragma once
// All playback goes through one controller of 32 channels: the first ones
// are the 2D group that callers play on directly, the rest the 3D group that
// only positional sources use.
#include <cstdint>

#include "corvane/audio/channel.h"
#include "corvane/audio/listener.h"
#include "corvane/audio/sound3d.h"
#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/timer.h"

class SAMPLE;
class SAMPLE_BANK;

class CHANNEL_CONTROLLER {
 public:
  static constexpr int32_t kChannelCount = 32;
  static constexpr float kMaximumDelta = 1.0f / 15.0f;

  bool volume_changed = true;
  float master_volume = 1.0f;
  float group_volume = 1.0f;
  float last_delta = 0.0f;
  bool suspended = false;
  TIMER timer;
  int32_t count_2d = kChannelCount;
  int32_t count_3d = 0;
  CHANNEL channels[kChannelCount];
  ARRAY<LISTENER> listener_list;
  ARRAY<SOUND3D> sound3d_list;

  CHANNEL_CONTROLLER();
  CHANNEL_CONTROLLER(const CHANNEL_CONTROLLER&) = delete;
  CHANNEL_CONTROLLER& operator=(const CHANNEL_CONTROLLER&) = delete;
  ~CHANNEL_CONTROLLER();

  void Init(int32_t channels_3d);
  int32_t Play(SAMPLE* sample, bool loop, int32_t priority);
  void Stop(int32_t channel);
  void SetVolume(int32_t channel, float volume);
  void Pause(int32_t channel);
  void Resume(int32_t channel);
  int32_t CountFree() const;
  void StopAll();
  void Reset();
  LISTENER* AddListener();
  // Gives back a listener from AddListener; one not in the list (the list
  // was reset since) is left alone.
  void RemoveListener(LISTENER* listener);
  SOUND3D* AddSound3D(SAMPLE_BANK* bank, int32_t sample_index, bool loop);
  void RemoveSound3D(SOUND3D* source);
  void Update();

 private:
  void Update3D();
  void UpdateSource(SOUND3D* source);
  int32_t FirstIdle3DChannel() const;
};

extern CHANNEL_CONTROLLER g_channel_controller;
