#include "corvane/audio/mp3_synthesis_filter.h"

#include "corvane/audio/mp3_tables.h"
#include "corvane/audio/mp3_vector.h"

namespace {

// Recursive halving: the sums go to the even outputs, the weighted differences
// (scaled by 1 / (2 cos)) to the odd ones, each through a DCT of half the size.
// T is a float, or four floats when four time slots go through together.
template <int N, typename T>
struct DCT {
  static void Run(T* x, const float* constants) {
    constexpr int kHalf = N / 2;
    T sums[kHalf];
    T differences[kHalf];
    #pragma GCC unroll 16
    for (int k = 0; k < kHalf; ++k) {
      sums[k] = x[k] + x[N - 1 - k];
      differences[k] = (x[k] - x[N - 1 - k]) * constants[k];
    }
    DCT<kHalf, T>::Run(sums, constants + kHalf);
    DCT<kHalf, T>::Run(differences, constants + kHalf);
    #pragma GCC unroll 16
    for (int j = 0; j < kHalf - 1; ++j) {
      x[2 * j] = sums[j];
      x[2 * j + 1] = differences[j] + differences[j + 1];
    }
    x[N - 2] = sums[kHalf - 1];
    x[N - 1] = differences[kHalf - 1];
  }
};

template <typename T>
struct DCT<1, T> {
  static void Run(T*, const float*) {}
};

}  // namespace

void Mp3Dct32(float* values) { DCT<32, float>::Run(values, Mp3Tables().dctConstants); }

void MP3_SYNTHESIS_FILTER::SynthesizeGranule(const float (*subbands)[kSlotStride], int16_t* pcm) {
  const MP3_TABLES& tables = Mp3Tables();
  const float* constants = tables.dctConstants;
  for (int first = 0; first < kSlots; first += 4) {
    // Four time slots side by side through one DCT.
    MP3_VEC4 x[32];
    #pragma GCC unroll 32
    for (int k = 0; k < 32; ++k) x[k] = LoadAlignedVec4(subbands[k] + first);
    DCT<32, MP3_VEC4>::Run(x, constants);
    for (int k = 0; k < 32; k += 4) TransposeVec4(x[k], x[k + 1], x[k + 2], x[k + 3]);
    const int slots = kSlots - first < 4 ? kSlots - first : 4;
    for (int s = 0; s < slots; ++s) {
      position_ = (position_ + 15) & 15;
      float* row = history_[position_];
      float* copy = history_[position_ + 16];
      #pragma GCC unroll 32
      for (int k = 0; k < 32; k += 4) {
        StoreVec4(row + kForward + k, x[k + s]);
        StoreVec4(copy + kForward + k, x[k + s]);
      }
      #pragma GCC unroll 32
      for (int m = 0; m < 32; m += 4) {
        const MP3_VEC4 reversed = ReverseVec4(LoadVec4(row + kForward + 29 - m));
        StoreVec4(row + kReversed + m, reversed);
        StoreVec4(copy + kReversed + m, reversed);
      }
      WindowNewestSlot(tables.synthesisFolded, pcm + 32 * (first + s));
    }
  }
}

// Output j (0..15) gathers x[16 + j] of the even slots and x[16 - j] of the
// odd ones; output 16 + q gathers x[32 - q] of the even slots and x[q] of the
// odd ones: the synthesis window, with the signs of the matrixing folded in,
// weighs each (see MP3_TABLES::synthesisFolded).
void MP3_SYNTHESIS_FILTER::WindowNewestSlot(const float (*folded)[4][16], int16_t* pcm) const {
  // Eight running sums of four outputs each, written out so they stay in registers.
  MP3_VEC4 low0 = {}, low1 = {}, low2 = {}, low3 = {};
  MP3_VEC4 high0 = {}, high1 = {}, high2 = {}, high3 = {};
  #pragma GCC unroll 16
  for (int i = 0; i < 8; ++i) {
    const float* even = history_[position_ + 2 * i];
    const float* odd = history_[position_ + 2 * i + 1];
    const float* evenForward = even + kForward + 16;
    const float* oddReversed = odd + kReversed + 16;
    const float* evenReversed = even + kReversed;
    const float* oddForward = odd + kForward;
    const float* w = folded[i][0];  // the four weight rows follow each other
    low0 += LoadAlignedVec4(evenForward) * LoadAlignedVec4(w) + LoadAlignedVec4(oddReversed) * LoadAlignedVec4(w + 16);
    low1 += LoadAlignedVec4(evenForward + 4) * LoadAlignedVec4(w + 4) + LoadAlignedVec4(oddReversed + 4) * LoadAlignedVec4(w + 20);
    low2 += LoadAlignedVec4(evenForward + 8) * LoadAlignedVec4(w + 8) + LoadAlignedVec4(oddReversed + 8) * LoadAlignedVec4(w + 24);
    low3 += LoadAlignedVec4(evenForward + 12) * LoadAlignedVec4(w + 12) + LoadAlignedVec4(oddReversed + 12) * LoadAlignedVec4(w + 28);
    high0 += LoadAlignedVec4(evenReversed) * LoadAlignedVec4(w + 32) + LoadAlignedVec4(oddForward) * LoadAlignedVec4(w + 48);
    high1 += LoadAlignedVec4(evenReversed + 4) * LoadAlignedVec4(w + 36) + LoadAlignedVec4(oddForward + 4) * LoadAlignedVec4(w + 52);
    high2 += LoadAlignedVec4(evenReversed + 8) * LoadAlignedVec4(w + 40) + LoadAlignedVec4(oddForward + 8) * LoadAlignedVec4(w + 56);
    high3 += LoadAlignedVec4(evenReversed + 12) * LoadAlignedVec4(w + 44) + LoadAlignedVec4(oddForward + 12) * LoadAlignedVec4(w + 60);
  }
  StorePcm8(pcm, low0, low1);
  StorePcm8(pcm + 8, low2, low3);
  StorePcm8(pcm + 16, high0, high1);
  StorePcm8(pcm + 24, high2, high3);
}
