#include "corvane/audio/mp3_synthesis_filter.h"

#include "corvane/audio/mp3_tables.h"
#include "corvane/audio/mp3_vector.h"

namespace {

// Recursive halving: the sums go to the even outputs, the weighted differences
// (scaled by 1 / (2 cos)) to the odd ones, each through a DCT of half the size.
template <int N>
struct DCT {
  static void Run(float* x, const float* constants) {
    constexpr int kHalf = N / 2;
    float sums[kHalf];
    float differences[kHalf];
    for (int k = 0; k < kHalf; ++k) {
      sums[k] = x[k] + x[N - 1 - k];
      differences[k] = (x[k] - x[N - 1 - k]) * constants[k];
    }
    DCT<kHalf>::Run(sums, constants + kHalf);
    DCT<kHalf>::Run(differences, constants + kHalf);
    for (int j = 0; j < kHalf - 1; ++j) {
      x[2 * j] = sums[j];
      x[2 * j + 1] = differences[j] + differences[j + 1];
    }
    x[N - 2] = sums[kHalf - 1];
    x[N - 1] = differences[kHalf - 1];
  }
};

template <>
struct DCT<1> {
  static void Run(float*, const float*) {}
};

int16_t ToPcm(float value) {
  const float scaled = value * 32768.0f;
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return static_cast<int16_t>(scaled >= 0.0f ? scaled + 0.5f : scaled - 0.5f);
}

}  // namespace

void Mp3Dct32(float* values) { DCT<32>::Run(values, Mp3Tables().dctConstants); }

void MP3_SYNTHESIS_FILTER::Synthesize(const float* subbandSamples, int16_t* out, int stride) {
  const MP3_TABLES& tables = Mp3Tables();
  float x[32];
  for (int i = 0; i < 32; ++i) x[i] = subbandSamples[i];
  Mp3Dct32(x);

  position_ = (position_ + 15) & 15;
  float* v = v_[position_];
  for (int i = 0; i < 16; ++i) v[i] = x[16 + i];
  v[16] = 0.0f;
  for (int i = 17; i <= 48; ++i) v[i] = -x[48 - i];
  for (int i = 49; i < 64; ++i) v[i] = -x[i - 48];

  // Window and sum: output j gathers slot 2i's value j and slot 2i+1's value
  // 32+j of the newest 16 vectors, weighted by D[64i + j] and D[64i + 32 + j].
  const float* d = tables.synthesisWindow;
  float sums[32];
  // Two passes of 16 outputs keep the running sums in registers.
  for (int half = 0; half < 32; half += 16) {
    MP3_VEC4 sum0 = {}, sum1 = {}, sum2 = {}, sum3 = {};
    for (int i = 0; i < 8; ++i) {
      const float* even = v_[(position_ + 2 * i) & 15] + half;
      const float* odd = v_[(position_ + 2 * i + 1) & 15] + 32 + half;
      const float* evenWindow = d + 64 * i + half;
      const float* oddWindow = d + 64 * i + 32 + half;
      sum0 += LoadVec4(even) * LoadVec4(evenWindow) + LoadVec4(odd) * LoadVec4(oddWindow);
      sum1 += LoadVec4(even + 4) * LoadVec4(evenWindow + 4) + LoadVec4(odd + 4) * LoadVec4(oddWindow + 4);
      sum2 += LoadVec4(even + 8) * LoadVec4(evenWindow + 8) + LoadVec4(odd + 8) * LoadVec4(oddWindow + 8);
      sum3 += LoadVec4(even + 12) * LoadVec4(evenWindow + 12) + LoadVec4(odd + 12) * LoadVec4(oddWindow + 12);
    }
    StoreVec4(sums + half, sum0);
    StoreVec4(sums + half + 4, sum1);
    StoreVec4(sums + half + 8, sum2);
    StoreVec4(sums + half + 12, sum3);
  }
  for (int j = 0; j < 32; ++j) out[j * stride] = ToPcm(sums[j]);
}
