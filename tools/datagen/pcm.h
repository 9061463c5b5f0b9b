#pragma once
// Mono sound buffers in floats (-1..1) and the small signal toolkit the
// generated effects are built from: seeded noise, filters, envelopes and
// a seam-free loop maker.
#include <cstdint>
#include <vector>

constexpr int kSampleRate = 22050;

using SIGNAL = std::vector<float>;

// A small deterministic random generator (xorshift), so every run writes the
// same bytes.
class NOISE_SOURCE {
 public:
  explicit NOISE_SOURCE(uint32_t seed) : state_(seed ? seed : 1) {}
  uint32_t Next();
  // Uniform in [-1, 1).
  float White();
  // Uniform in [low, high).
  float Range(float low, float high);

 private:
  uint32_t state_;
};

int SampleCount(float seconds);
SIGNAL Silence(float seconds);
SIGNAL WhiteNoise(float seconds, uint32_t seed);

// One-pole low-pass and high-pass filters with a fixed corner (Hz).
void LowPass(SIGNAL& signal, float corner);
void HighPass(SIGNAL& signal, float corner);
// Resonant band-pass whose centre (Hz) follows centre(t) for t in 0..1.
void BandPass(SIGNAL& signal, float (*centre)(float), float q);
void BandPass(SIGNAL& signal, float centre_start, float centre_end, float q);

// Multiplies by an attack / hold / release envelope (seconds; the release
// runs to the end of the signal).
void Envelope(SIGNAL& signal, float attack, float release_start);
// Multiplies by exp(-t / time).
void Decay(SIGNAL& signal, float time);
void Gain(SIGNAL& signal, float gain);
// Adds source into target starting at a time (target grows as needed).
void MixInto(SIGNAL& target, const SIGNAL& source, float at_seconds, float gain = 1.0f);

// A sine sweep from one frequency to another (exponential glide), optionally
// with some odd harmonics for a brighter tone.
SIGNAL Tone(float seconds, float from_hz, float to_hz, float brightness = 0.0f);
// An inharmonic struck-metal tone: partials at ratios of the base, each
// decaying at its own rate.
SIGNAL Bell(float seconds, float base_hz, const std::vector<float>& ratios, float decay);

// Turns a signal into a loop of the given length that plays on seamlessly:
// the signal must be longer; what lies past the loop is faded into its start.
SIGNAL MakeLoop(const SIGNAL& signal, float loop_seconds);

// Turns a rendered piece into a loop of the given length by adding what
// rings on past the end onto the start, so the ring-out of the last notes
// continues over the beginning when the loop comes round.
SIGNAL FoldTail(const SIGNAL& rendered, float loop_seconds);

// Scales so the loudest sample reaches the peak (0..1).
void Normalise(SIGNAL& signal, float peak);
// To 16-bit PCM with rounding and clipping.
std::vector<int16_t> ToPcm16(const SIGNAL& signal);
