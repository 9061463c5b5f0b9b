#pragma once
// One of the controller's 32 voices: plays one sample.
#include <cstdint>

class SAMPLE;

class CHANNEL {
 public:
  int32_t priority = 0;
  bool playing = false;
  float age = 0.0f;  // seconds since the channel started
  float volume = 1.0f;
  bool owns_voice = false;  // the voice is a copy made for this channel
  SAMPLE* voice = nullptr;

  CHANNEL() = default;
  CHANNEL(const CHANNEL&) = delete;
  CHANNEL& operator=(const CHANNEL&) = delete;
  ~CHANNEL() { Clear(); }

  void Play(SAMPLE* sample, bool loop, int32_t priority);
  void Stop();
  void Clear();
  void SetVolume(float volume);
  void SetPan(float pan);
  void SetFrequency(float factor);
  void Update();

 private:
  void ApplyVolume();
};
