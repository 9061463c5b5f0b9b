/*
 * Mixes every attached voice into 16-bit stereo at kMixRate. Mix takes the mixer's lock and works
 * in chunks of kChunkFrames, summing into a float scratch array. For each playing voice, MixVoice
 * steps a 32.32 fixed-point position by frequency / kMixRate and interpolates linearly between the
 * current frame and the next. Each chunk is then rounded and saturated to int16. The mute flag is
 * process-wide and read once per Mix call.
 */
#include "platform/dsound/sound_mixer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/dsound/sound_control.h"

namespace platform::dsound {
namespace {

std::atomic<bool> g_muted{false};

// Bounds the stack scratch in Mix to 256 frames × 2 channels = 512 floats, whatever length the
// caller asks for.
constexpr uint32_t kChunkFrames = 256;
// 2^-32 turns the low 32 bits of a position into a fraction in [0, 1).
constexpr float kFractionScale = 1.0f / 4294967296.0f;

// One channel of one frame as a float on the 16-bit scale.
float SampleAt(const SoundData& data, uint32_t frame, uint32_t channel) {
  const uint8_t* sample = data.bytes.get() + static_cast<size_t>(frame) * data.layout.block_align;
  // Unsigned 8-bit centred on 128 is scaled to the 16-bit range, so 255 gives 127 × 256 = 32512
  // and 0 gives -32768.
  if (data.layout.bits == 8) return (static_cast<float>(sample[channel]) - 128.0f) * 256.0f;
  sample += channel * 2;
  // Assembles the little-endian pair byte by byte, so the result does not depend on the host's
  // byte order.
  return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(sample[0] | (sample[1] << 8))));
}

float Interpolate(const SoundData& data, uint32_t frame, uint32_t next, float fraction, uint32_t channel) {
  const float here = SampleAt(data, frame, channel);
  return here + (SampleAt(data, next, channel) - here) * fraction;
}

// Adds up to `frames` frames of the voice into `mix` (nothing when not
// audible, though it still advances); stops a one-shot voice at its end.
void MixVoice(Voice& voice, bool audible, float* mix, uint32_t frames) {
  const SoundData& data = *voice.data;
  // For example, a 22050 Hz voice gets step 2^31 (0.5 frame), so each source frame spans two
  // output frames.
  const uint64_t step = (static_cast<uint64_t>(voice.frequency) << 32) / kMixRate;
  const uint64_t end = static_cast<uint64_t>(data.frames) << 32;
  // A mono voice reads channel 0 for both sides.
  const uint32_t right_channel = data.layout.channels == 2 ? 1 : 0;
  const float left_gain = audible ? voice.left_gain : 0.0f;
  const float right_gain = audible ? voice.right_gain : 0.0f;
  for (uint32_t i = 0; i < frames; ++i) {
    const uint32_t frame = voice.frame();
    // At the last frame, a looping voice interpolates towards frame 0. A one-shot voice repeats
    // the last frame, so no read goes past the data.
    const uint32_t next = frame + 1 < data.frames ? frame + 1 : (voice.looping ? 0 : frame);
    const float fraction = static_cast<float>(static_cast<uint32_t>(voice.position)) * kFractionScale;
    mix[2 * i] += Interpolate(data, frame, next, fraction, 0) * left_gain;
    mix[2 * i + 1] += Interpolate(data, frame, next, fraction, right_channel) * right_gain;
    voice.position += step;
    if (voice.position < end) continue;
    if (voice.looping) {
      // The modulo keeps the overshoot. For example, a 100-frame loop reaching 100.25 continues at
      // 0.25 rather than 0.
      voice.position %= end;
    } else {
      voice.playing = false;
      voice.position = 0;
      return;
    }
  }
}

int16_t ToSample(float value) {
  // lrint rounds to nearest, and the clamp saturates sums of several loud voices that leave the
  // 16-bit range.
  return static_cast<int16_t>(std::clamp(std::lrint(value), -32768L, 32767L));
}

}  // namespace

SoundData::SoundData(const PcmLayout& layout, uint32_t size)
    : layout(layout), size(size), frames(size / layout.block_align), bytes(new uint8_t[size]) {
  // Fills with silence: 0x80 is the 8-bit midpoint, and 0 is silence for 16-bit.
  std::memset(bytes.get(), layout.bits == 8 ? 0x80 : 0, size);
}

float AttenuationGain(LONG hundredths_of_db) {
  if (hundredths_of_db <= -10000) return 0.0f;
  // For example, -600 gives 10^-0.3 ≈ 0.5, and 0 gives 1.
  return static_cast<float>(std::pow(10.0, hundredths_of_db / 2000.0));
}

void Voice::UpdateGains() {
  const float gain = AttenuationGain(volume);
  // Pan attenuates only the opposite side. Pan 600 leaves right at full gain and multiplies left
  // by about 0.5.
  left_gain = gain * (pan > 0 ? AttenuationGain(-pan) : 1.0f);
  right_gain = gain * (pan < 0 ? AttenuationGain(pan) : 1.0f);
}

void SoundMixer::Attach(Voice* voice) {
  std::lock_guard<std::mutex> guard(mutex_);
  voices_.push_back(voice);
}

void SoundMixer::Detach(Voice* voice) {
  std::lock_guard<std::mutex> guard(mutex_);
  voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end());
}

void SoundMixer::Mix(int16_t* out, uint32_t frames) {
  float mix[kChunkFrames * kMixChannels];
  std::lock_guard<std::mutex> guard(mutex_);
  const bool muted = IsMuted();
  while (frames > 0) {
    const uint32_t count = std::min(frames, kChunkFrames);
    std::fill(mix, mix + count * kMixChannels, 0.0f);
    for (Voice* voice : voices_) {
      // A muted voice without global focus still runs MixVoice with zero gains, so it advances and
      // can stop at its end.
      if (voice->playing) MixVoice(*voice, !muted || voice->global_focus, mix, count);
    }
    for (uint32_t i = 0; i < count * kMixChannels; ++i) out[i] = ToSample(mix[i]);
    out += count * kMixChannels;
    frames -= count;
  }
}

void SetMuted(bool muted) { g_muted.store(muted); }
bool IsMuted() { return g_muted.load(); }

}  // namespace platform::dsound
