// Compares the decoder's 16-bit output with a reference decoder's float output
// of the same files (made once with mpg123 -e f32 --no-gapless): after lining
// the two streams up, the RMS difference must be at most 0.4 of one 16-bit
// step (rounding alone gives 0.29) and no sample that is not clipped may be
// more than 2 steps off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/corvane/audio/mp3_test_files.h"

namespace {

struct ACCURACY_CASE {
  const char* name;
  int channels;
  int rate;
};

struct COMPARISON {
  long offset = 0;  // reference frame index = our frame index + offset
  double rms = 1e9;
  double worst = 0.0;
  size_t compared = 0;
};

std::vector<float> ReadReference(const std::string& name) {
  const std::vector<uint8_t> bytes = ReadMp3Fixture(name);
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

double SquaredError(const std::vector<int16_t>& ours, const std::vector<float>& reference, long offset,
                    int channels, size_t step, size_t* count, double* worst) {
  double sum = 0.0;
  *count = 0;
  const long frames = static_cast<long>(ours.size() / channels);
  const long referenceFrames = static_cast<long>(reference.size() / channels);
  for (long frame = 0; frame < frames; frame += static_cast<long>(step)) {
    const long other = frame + offset;
    if (other < 0 || other >= referenceFrames) continue;
    for (int c = 0; c < channels; ++c) {
      const double expected = reference[other * channels + c] * 32768.0;
      const double difference = ours[frame * channels + c] - expected;
      sum += difference * difference;
      if (worst && std::fabs(expected) < 32767.0) *worst = std::max(*worst, std::fabs(difference));
      ++*count;
    }
  }
  return sum;
}

COMPARISON Compare(const std::vector<int16_t>& ours, const std::vector<float>& reference, int channels) {
  // Line the streams up on a coarse pass (every 5th frame), then measure every sample.
  COMPARISON best;
  for (long offset = -4608; offset <= 4608; ++offset) {
    size_t count = 0;
    const double sum = SquaredError(ours, reference, offset, channels, 5, &count, nullptr);
    if (count < 1000) continue;
    const double rms = std::sqrt(sum / count);
    if (rms < best.rms) {
      best.rms = rms;
      best.offset = offset;
    }
  }
  const double sum = SquaredError(ours, reference, best.offset, channels, 1, &best.compared, &best.worst);
  best.rms = best.compared ? std::sqrt(sum / best.compared) : 1e9;
  return best;
}

class Mp3Accuracy : public ::testing::TestWithParam<ACCURACY_CASE> {};

TEST_P(Mp3Accuracy, MatchesTheReferenceDecoder) {
  const ACCURACY_CASE& test = GetParam();
  const std::vector<uint8_t> file = ReadMp3Fixture(std::string(test.name) + ".mp3");
  const std::vector<float> reference = ReadReference(std::string(test.name) + ".f32");
  ASSERT_FALSE(file.empty());
  ASSERT_FALSE(reference.empty());

  const DECODED_MP3 decoded = DecodeMp3Bytes(file);
  EXPECT_EQ(decoded.channels, test.channels);
  EXPECT_EQ(decoded.rate, test.rate);

  const COMPARISON result = Compare(decoded.samples, reference, test.channels);
  // Nearly all of the shorter stream must be matched, not just a corner of it
  // (the reference keeps silence for frames whose main data it could not reach).
  EXPECT_GT(result.compared, std::min(reference.size(), decoded.samples.size()) * 9 / 10);
  EXPECT_LE(result.rms, 0.4) << "offset " << result.offset;
  EXPECT_LE(result.worst, 2.0) << "offset " << result.offset;
}

INSTANTIATE_TEST_SUITE_P(Files, Mp3Accuracy,
                         ::testing::Values(ACCURACY_CASE{"mono22050", 1, 22050},      // MPEG-2
                                           ACCURACY_CASE{"joint44100", 2, 44100},     // mid/side, two tones
                                           ACCURACY_CASE{"mono8000", 1, 8000},        // MPEG 2.5
                                           ACCURACY_CASE{"crc32000", 1, 32000},       // CRC-protected
                                           ACCURACY_CASE{"impulses44100", 1, 44100},  // short blocks
                                           ACCURACY_CASE{"cut44100", 2, 44100},       // starts inside the reservoir
                                           // Written by a small bitstream writer with random spectra, for
                                           // the tools the encoder never uses: intensity stereo (with
                                           // long, short, start and stop blocks) and mixed blocks.
                                           ACCURACY_CASE{"intensity44100", 2, 44100},
                                           ACCURACY_CASE{"intensity22050", 2, 22050},
                                           ACCURACY_CASE{"mixed44100", 2, 44100},
                                           ACCURACY_CASE{"mixed22050", 2, 22050},
                                           // Stereo and mono parts cut together; the reference is forced
                                           // to the first frame's channel count (--stereo, --mono) as ours is.
                                           ACCURACY_CASE{"switch22050", 2, 22050},
                                           ACCURACY_CASE{"switch44100", 1, 44100}),
                         [](const ::testing::TestParamInfo<ACCURACY_CASE>& info) { return std::string(info.param.name); });

}  // namespace
