/*
 * Implements the mono float toolkit at kSampleRate. Generators return new buffers sized by
 * SampleCount, while filters and shapers change a buffer in place in one pass from first to last
 * sample. The usual path is to generate, then filter and shape, mix with MixInto, loop with
 * MakeLoop or FoldTail, normalise, and finally convert with ToPcm16, which clips anything outside
 * -1..1.
 */
#include "tools/datagen/pcm.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kPi = 3.14159265358979f;
}

// Xorshift with shifts 13, 17 and 5. The constructor maps a seed of 0 to 1, and a nonzero state
// never turns to zero.
uint32_t NOISE_SOURCE::Next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

// Keeps the top 24 bits and divides by 2^23, giving 0 to just under 2, then shifts down by 1.
float NOISE_SOURCE::White() { return static_cast<float>(Next() >> 8) / 8388608.0f - 1.0f; }

// The top 24 bits divided by 2^24 give a fraction in [0, 1).
float NOISE_SOURCE::Range(float low, float high) {
  return low + (high - low) * static_cast<float>(Next() >> 8) / 16777216.0f;
}

// Rounds to the nearest sample: 0.5 s gives 11025.
int SampleCount(float seconds) { return static_cast<int>(std::lround(seconds * kSampleRate)); }

SIGNAL Silence(float seconds) { return SIGNAL(SampleCount(seconds), 0.0f); }

SIGNAL WhiteNoise(float seconds, uint32_t seed) {
  NOISE_SOURCE noise(seed);
  SIGNAL signal(SampleCount(seconds));
  for (float& s : signal) s = noise.White();
  return signal;
}

void LowPass(SIGNAL& signal, float corner) {
  // At a 1000 Hz corner, a = 1 - exp(-0.285), about 0.248, so y closes a quarter of its gap to the
  // input each sample.
  const float a = 1.0f - std::exp(-2.0f * kPi * corner / kSampleRate);
  float y = 0.0f;
  for (float& s : signal) s = y += a * (s - y);
}

void HighPass(SIGNAL& signal, float corner) {
  const float a = 1.0f - std::exp(-2.0f * kPi * corner / kSampleRate);
  float low = 0.0f;
  for (float& s : signal) {
    low += a * (s - low);
    // Subtracting the low-pass leaves what lies above the same corner.
    s -= low;
  }
}

namespace {

// A state-variable filter's band output, centre and q per sample.
template <typename CENTRE>
void BandPassWith(SIGNAL& signal, CENTRE centre, float q) {
  float low = 0.0f, band = 0.0f;
  const float damping = 1.0f / q;
  const size_t n = signal.size();
  for (size_t i = 0; i < n; ++i) {
    // t runs from 0 to 1 over the buffer; a one-sample buffer uses t = 0.
    const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
    // Caps the centre at a fifth of the sample rate, 4410 Hz, so higher requests all give the same
    // f.
    const float f = 2.0f * std::sin(kPi * std::min(centre(t), kSampleRate * 0.2f) / kSampleRate);
    // low must take the previous band before high is formed; reordering changes the filter.
    low += f * band;
    const float high = signal[i] - low - damping * band;
    band += f * high;
    signal[i] = band;
  }
}

}  // namespace

void BandPass(SIGNAL& signal, float (*centre)(float), float q) { BandPassWith(signal, centre, q); }

void BandPass(SIGNAL& signal, float centre_start, float centre_end, float q) {
  // Exponential glide: from 200 to 800 Hz, the centre at t = 0.5 is 400 Hz.
  BandPassWith(
      signal, [=](float t) { return centre_start * std::pow(centre_end / centre_start, t); }, q);
}

void Envelope(SIGNAL& signal, float attack, float release_start) {
  const size_t n = signal.size();
  // A zero attack gives attack_end 0, so there is no fade-in.
  const size_t attack_end = std::min(n, static_cast<size_t>(SampleCount(attack)));
  const size_t release = std::min(n, static_cast<size_t>(SampleCount(release_start)));
  for (size_t i = 0; i < n; ++i) {
    float g = 1.0f;
    if (i < attack_end) g = static_cast<float>(i) / static_cast<float>(attack_end);
    // Linear fall from 1 at the release start. With n = 100 and release = 80, sample 90 gets 0.5.
    // The n > release test keeps the divisor above zero.
    if (i >= release && n > release) g *= 1.0f - static_cast<float>(i - release) / static_cast<float>(n - release);
    signal[i] *= g;
  }
}

void Decay(SIGNAL& signal, float time) {
  // k is chosen so that after time seconds the gain has fallen to 1/e.
  const float k = std::exp(-1.0f / (time * kSampleRate));
  float g = 1.0f;
  for (float& s : signal) {
    s *= g;
    g *= k;
  }
}

void Gain(SIGNAL& signal, float gain) {
  for (float& s : signal) s *= gain;
}

void MixInto(SIGNAL& target, const SIGNAL& source, float at_seconds, float gain) {
  const size_t start = static_cast<size_t>(SampleCount(at_seconds));
  // Grows the target with zeros when the source would run past its end.
  if (target.size() < start + source.size()) target.resize(start + source.size(), 0.0f);
  for (size_t i = 0; i < source.size(); ++i) target[start + i] += gain * source[i];
}

SIGNAL Tone(float seconds, float from_hz, float to_hz, float brightness) {
  SIGNAL signal(SampleCount(seconds));
  const size_t n = signal.size();
  double phase = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
    // The phase is accumulated rather than computed from t, so the glide changes pitch without
    // jumps.
    const double hz = from_hz * std::pow(to_hz / from_hz, t);
    phase += 2.0 * kPi * hz / kSampleRate;
    float s = static_cast<float>(std::sin(phase));
    if (brightness > 0.0f) {
      // Third and fifth harmonics at 1/3 and 1/5 of brightness make a square-like tone.
      s += brightness * static_cast<float>(std::sin(3.0 * phase)) / 3.0f;
      s += brightness * static_cast<float>(std::sin(5.0 * phase)) / 5.0f;
    }
    signal[i] = s;
  }
  return signal;
}

SIGNAL Bell(float seconds, float base_hz, const std::vector<float>& ratios, float decay) {
  SIGNAL signal(SampleCount(seconds), 0.0f);
  for (size_t p = 0; p < ratios.size(); ++p) {
    const double hz = base_hz * ratios[p];
    // Higher partials are quieter and fade sooner: partial 2 has amplitude 1/3 and a decay of
    // decay/2.2.
    const float partial_decay = decay / (1.0f + 0.6f * static_cast<float>(p));
    const float amplitude = 1.0f / (1.0f + static_cast<float>(p));
    const float k = std::exp(-1.0f / (partial_decay * kSampleRate));
    float g = amplitude;
    for (size_t i = 0; i < signal.size(); ++i) {
      signal[i] += g * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(i) / kSampleRate));
      g *= k;
    }
  }
  // A few milliseconds of attack keep the strike from clicking.
  Envelope(signal, 0.002f, seconds);
  return signal;
}

SIGNAL MakeLoop(const SIGNAL& signal, float loop_seconds) {
  const size_t length = static_cast<size_t>(SampleCount(loop_seconds));
  // A signal shorter than the loop is padded with silence and has no overhang.
  SIGNAL loop(signal.begin(), signal.begin() + std::min(length, signal.size()));
  loop.resize(length, 0.0f);
  // Cross-fade the overhang into the start: at the seam the loop's end runs
  // straight on into what would have followed it.
  const size_t overhang = signal.size() > length ? std::min(signal.size() - length, length) : 0;
  for (size_t i = 0; i < overhang; ++i) {
    const float w = static_cast<float>(i) / static_cast<float>(overhang);
    const float fade_in = std::sin(0.5f * kPi * w);
    const float fade_out = std::cos(0.5f * kPi * w);
    // At i = 0 the loop starts with signal[length], the sample that followed its end, and fades
    // towards its own start.
    loop[i] = loop[i] * fade_in + signal[length + i] * fade_out;
  }
  return loop;
}

SIGNAL FoldTail(const SIGNAL& rendered, float loop_seconds) {
  const size_t length = std::min(rendered.size(), static_cast<size_t>(SampleCount(loop_seconds)));
  SIGNAL loop(rendered.begin(), rendered.begin() + length);
  // Wraps by modulo, so a tail longer than the loop folds on more than once. An empty loop adds
  // nothing.
  for (size_t i = length; i < rendered.size() && length > 0; ++i) loop[(i - length) % length] += rendered[i];
  return loop;
}

void Normalise(SIGNAL& signal, float peak) {
  float loudest = 0.0f;
  for (float s : signal) loudest = std::max(loudest, std::fabs(s));
  // A silent signal is left as it is.
  if (loudest > 0.0f) Gain(signal, peak / loudest);
}

std::vector<int16_t> ToPcm16(const SIGNAL& signal) {
  std::vector<int16_t> pcm(signal.size());
  for (size_t i = 0; i < signal.size(); ++i) {
    // -1 maps to -32767, not -32768.
    const float v = std::clamp(signal[i], -1.0f, 1.0f) * 32767.0f;
    pcm[i] = static_cast<int16_t>(std::lround(v));
  }
  return pcm;
}
