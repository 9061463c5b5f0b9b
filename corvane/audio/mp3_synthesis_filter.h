#pragma once
// Polyphase synthesis of one channel: 32 subband samples in, 32 PCM samples
// out, 18 time slots per granule.
#include <cstdint>

class MP3_SYNTHESIS_FILTER {
 public:
  static constexpr int kSlots = 18;
  // Rows of subband samples are padded to whole groups of four slots.
  static constexpr int kSlotStride = 20;

  // subbands[sb][t] is subband sb's sample in time slot t. Writes the
  // granule's 18 x 32 samples to pcm[0..575], scaled by 32768, rounded to the
  // nearest integer and clamped to 16 bits.
  void SynthesizeGranule(const float (*subbands)[kSlotStride], int16_t* pcm);

 private:
  void WindowNewestSlot(const float (*folded)[4][16], int16_t* pcm) const;

  // The DCT outputs x of the last 16 slots, each row holding x[k] at kForward + k
  // (k < 32, then zeros) and x[32 - m] at kReversed + m (0 for m = 0), so every
  // window sum reads both in ascending order. Row position_ is the newest and
  // rows position_ + 1 ... + 15 the older ones: each slot is kept twice, 16
  // rows apart, so the 16 rows from any position follow each other.
  static constexpr int kForward = 0;
  static constexpr int kReversed = 36;
  static constexpr int kRow = 68;
  alignas(16) float history_[32][kRow] = {};
  int position_ = 0;
};

// The 32-point DCT-II (x[k] cos(pi (2k+1) j / 64), unscaled) used by the synthesis; in place.
void Mp3Dct32(float* values);
