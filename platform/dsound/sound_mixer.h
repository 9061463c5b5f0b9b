#pragma once
// The software mixer behind the DirectSound stand-in: every playing buffer is
// resampled (linear interpolation) and summed into one 44100 Hz 16-bit stereo
// stream. The mixer reads each buffer's bytes in place; nothing is copied per
// mix. One lock guards the voices' parameters and positions.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/windows_types.h"

namespace platform::dsound {

constexpr uint32_t kMixRate = 44100;
constexpr uint32_t kMixChannels = 2;

// The PCM layout of a buffer's bytes: 8-bit unsigned or 16-bit signed
// little-endian samples, one or two channels interleaved.
struct PcmLayout {
  uint32_t channels = 0;
  uint32_t bits = 0;
  uint32_t block_align = 0;  // bytes per frame
};

// The bytes of one sound buffer, shared by the buffer and its duplicates.
// Only whole frames play: a trailing partial frame is never heard.
struct SoundData {
  SoundData(const PcmLayout& layout, uint32_t size);

  const PcmLayout layout;
  const uint32_t size;    // bytes
  const uint32_t frames;  // size / block_align
  const std::unique_ptr<uint8_t[]> bytes;
};

// One playing position over shared bytes, with its own controls. `data` and
// `global_focus` are set before the voice is attached; every other field is
// guarded by the mixer's lock.
struct Voice {
  std::shared_ptr<SoundData> data;
  bool playing = false;
  bool looping = false;
  uint64_t position = 0;   // in frames, 32.32 fixed point
  uint32_t frequency = 0;  // Hz
  LONG volume = 0;         // hundredths of a decibel, -10000..0
  LONG pan = 0;            // hundredths of a decibel, -10000 (left)..10000 (right)
  float left_gain = 1.0f;
  float right_gain = 1.0f;
  bool global_focus = false;  // stays audible while the output is muted

  uint32_t frame() const { return static_cast<uint32_t>(position >> 32); }
  // Recomputes the gains from volume and pan.
  void UpdateGains();
};

// Linear gain of an attenuation in hundredths of a decibel; -10000 and
// below are silent.
float AttenuationGain(LONG hundredths_of_db);

class SoundMixer {
 public:
  std::mutex& mutex() { return mutex_; }

  // Voices are mixed while attached; attach and detach take the lock.
  void Attach(Voice* voice);
  void Detach(Voice* voice);

  // Mixes `frames` stereo frames (left, right interleaved) of every playing
  // voice into `out` and advances the voices. A one-shot voice that reaches
  // its end stops and rewinds to 0. While muted only voices with global
  // focus are heard; the others advance silently.
  void Mix(int16_t* out, uint32_t frames);

 private:
  std::mutex mutex_;
  std::vector<Voice*> voices_;
};

}  // namespace platform::dsound
