#include "corvane/audio/mp3_synthesis_filter.h"

#include <cmath>

#include "corvane/audio/mp3_tables.h"

namespace {

// Recursive halving: the sums go to the even outputs, the weighted differences
// (scaled by 1 / (2 cos)) to the odd ones, each through a DCT of half the size.
void Dct(float* x, int n, const float* constants) {
  if (n == 1) return;
  const int half = n / 2;
  float sums[16];
  float differences[16];
  for (int k = 0; k < half; ++k) {
    sums[k] = x[k] + x[n - 1 - k];
    differences[k] = (x[k] - x[n - 1 - k]) * constants[k];
  }
  Dct(sums, half, constants + half);
  Dct(differences, half, constants + half);
  for (int j = 0; j < half; ++j) {
    x[2 * j] = sums[j];
    x[2 * j + 1] = differences[j] + (j + 1 < half ? differences[j + 1] : 0.0f);
  }
}

int16_t ToPcm(float value) {
  const float scaled = value * 32768.0f;
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return static_cast<int16_t>(std::lrint(scaled));
}

}  // namespace

void Mp3Dct32(float* values) { Dct(values, 32, Mp3Tables().dctConstants); }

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

  const float* d = tables.synthesisWindow;
  for (int j = 0; j < 32; ++j) {
    float sum = 0.0f;
    for (int i = 0; i < 8; ++i) {
      sum += v_[(position_ + 2 * i) & 15][j] * d[64 * i + j];
      sum += v_[(position_ + 2 * i + 1) & 15][32 + j] * d[64 * i + 32 + j];
    }
    out[j * stride] = ToPcm(sum);
  }
}
