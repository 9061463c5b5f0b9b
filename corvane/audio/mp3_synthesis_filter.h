#pragma once
// Polyphase synthesis of one channel: 32 subband samples in, 32 PCM samples out.
#include <cstdint>

class MP3_SYNTHESIS_FILTER {
 public:
  // Writes 32 samples to out[0], out[stride], ... scaled by 32768, rounded to
  // the nearest integer and clamped to 16 bits.
  void Synthesize(const float* subbandSamples, int16_t* out, int stride);

 private:
  float v_[16][64] = {};  // the last 16 matrixed vectors; v_[position_] is the newest
  int position_ = 0;
};

// The 32-point DCT-II (x[k] cos(pi (2k+1) j / 64), unscaled) used by the synthesis; in place.
void Mp3Dct32(float* values);
