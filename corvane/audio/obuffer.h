#pragma once
// The PCM of one frame: interleaved signed 16-bit samples, channel c starting
// at sample c and stepping by the channel count.
#include <cstdint>

class OBUFFER {
 public:
  static constexpr int kMaxSamplesPerChannel = 1152;

  explicit OBUFFER(int channels) : channels_(channels) { Reset(); }

  int Channels() const { return channels_; }
  // Where the next sample of the channel goes; samples of one channel are `Channels()` apart.
  int16_t* Next(int channel) { return samples_ + write_[channel]; }
  // Moves the channel on by `count` samples (at most a frame's worth in all).
  void Advance(int channel, int count) { write_[channel] += count * channels_; }
  const int16_t* Data() const { return samples_; }
  uint32_t Bytes() const { return uint32_t(write_[0]) * 2; }
  void Reset() {
    for (int c = 0; c < 2; ++c) write_[c] = c;
  }

 private:
  int channels_;
  int write_[2];
  int16_t samples_[kMaxSamplesPerChannel * 2] = {};
};
