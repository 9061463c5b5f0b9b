// The two ways the generator closes a loop: a cross-fade of the overhang into
// the start (noisy effects) and the fold of a piece's ring-out onto its start
// (music). Either way the wrap from the last sample to the first is as smooth
// as the signal itself.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/datagen/pcm.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// A sine that does not fit a whole number of periods into a second.
SIGNAL Sine(float seconds, float hz) {
  SIGNAL s(SampleCount(seconds));
  for (size_t i = 0; i < s.size(); ++i) s[i] = std::sin(2.0f * kPi * hz * i / kSampleRate);
  return s;
}

float LargestStep(const SIGNAL& s) {
  float largest = 0.0f;
  for (size_t i = 1; i < s.size(); ++i) largest = std::max(largest, std::fabs(s[i] - s[i - 1]));
  return largest;
}

float WrapStep(const SIGNAL& s) { return std::fabs(s.front() - s.back()); }

TEST(LoopTest, ACrossFadedLoopWrapsAsSmoothlyAsItRuns) {
  const SIGNAL long_sine = Sine(1.3f, 333.3f);
  const SIGNAL cut(long_sine.begin(), long_sine.begin() + SampleCount(1.0f));
  ASSERT_GT(WrapStep(cut), 5 * LargestStep(cut)) << "a plain cut clicks";
  const SIGNAL loop = MakeLoop(long_sine, 1.0f);
  ASSERT_EQ(loop.size(), static_cast<size_t>(kSampleRate));
  EXPECT_LE(WrapStep(loop), LargestStep(loop) * 1.01f);
}

TEST(LoopTest, AFoldedTailCarriesTheRingOutOverTheStart) {
  // A note struck 0.1 s before the loop's end, ringing for a second.
  SIGNAL piece = Silence(2.0f);
  SIGNAL note = Sine(1.0f, 440.0f);
  Decay(note, 0.3f);
  MixInto(piece, note, 0.9f);
  const SIGNAL loop = FoldTail(piece, 1.0f);
  ASSERT_EQ(loop.size(), static_cast<size_t>(kSampleRate));
  EXPECT_LE(WrapStep(loop), LargestStep(note) * 1.01f);
  // The start now holds the ring-out: the same samples the note has 0.1 s in.
  EXPECT_NEAR(loop[100], note[SampleCount(0.1f) + 100], 1e-6f);
}

}  // namespace
