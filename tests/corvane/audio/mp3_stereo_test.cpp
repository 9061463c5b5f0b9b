// Hand-computed checks of the stages the encoder of the fixtures never uses:
// intensity stereo (at both sampling-frequency families) and mixed blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "corvane/audio/mp3_layer3_decoder.h"
#include "corvane/audio/mp3_tables.h"

namespace {

// Joint stereo with intensity stereo on and mid/side off.
constexpr uint32_t kLsfIntensityHeader = 0xFFF38050;   // MPEG-2, 22050 Hz
constexpr uint32_t kMpeg1IntensityHeader = 0xFFFB9050;  // MPEG-1, 44100 Hz

struct STEREO_FIXTURE {
  std::unique_ptr<MP3_LAYER3_DECODER> decoder = std::make_unique<MP3_LAYER3_DECODER>(2);
  MP3_HEADER header;

  explicit STEREO_FIXTURE(uint32_t headerWord) {
    EXPECT_TRUE(header.Parse(headerWord));
    decoder->SetFrameHeader(header);
    for (int i = 0; i < 576; ++i) {
      decoder->Spectrum(0)[i] = 1.0f;
      decoder->Spectrum(1)[i] = 0.0f;
      decoder->QuantizedValues(0, 1)[i] = 0;
    }
    decoder->SetSpectrumBound(0, 576);
    decoder->SetSpectrumBound(1, 0);
  }
  const MP3_BAND_TABLE& Bands() const { return kMp3Bands[header.bandTable]; }
  // Left and right of the first line of a long band.
  std::pair<float, float> LongBand(int band) {
    const int line = Bands().longBands[band];
    return {decoder->Spectrum(0)[line], decoder->Spectrum(1)[line]};
  }
};

struct INTENSITY_CASE {
  int position;
  float left;
  float right;
};

TEST(Mp3Stereo, LowerSamplingFrequencyIntensityPositions) {
  const float quarter = std::pow(2.0f, -0.25f);
  for (int scale = 0; scale < 2; ++scale) {
    SCOPED_TRACE(scale);
    const float step = scale ? std::sqrt(0.5f) : quarter;
    const INTENSITY_CASE cases[] = {
        {0, 1.0f, 1.0f},  {1, step, 1.0f},        {2, 1.0f, step},
        {3, step * step, 1.0f}, {6, 1.0f, step * step * step},
        {7, 1.0f, 0.0f},  // no intensity position: left as it was
        {9, step * step * step * step * step, 1.0f},
    };
    STEREO_FIXTURE fixture(kLsfIntensityHeader);
    MP3_SCALE_FACTORS& factors = fixture.decoder->ScaleFactors(0, 1);
    factors.intensityScale = scale;
    for (int band = 0; band < 22; ++band) {
      factors.longBands[band] = static_cast<uint8_t>(cases[band % 7].position);
    }
    fixture.decoder->ProcessStereo(0);
    for (int band = 0; band < 21; ++band) {
      SCOPED_TRACE(band);
      const INTENSITY_CASE& expected = cases[band % 7];
      EXPECT_NEAR(fixture.LongBand(band).first, expected.left, 1e-6f);
      EXPECT_NEAR(fixture.LongBand(band).second, expected.right, 1e-6f);
    }
  }
}

TEST(Mp3Stereo, Mpeg1IntensityPositions) {
  const INTENSITY_CASE cases[] = {
      {0, 0.0f, 1.0f}, {3, 0.5f, 0.5f}, {6, 1.0f, 0.0f}, {7, 1.0f, 0.0f},  // 7: no position, left as it was
  };
  STEREO_FIXTURE fixture(kMpeg1IntensityHeader);
  MP3_SCALE_FACTORS& factors = fixture.decoder->ScaleFactors(0, 1);
  for (int band = 0; band < 22; ++band) {
    factors.longBands[band] = static_cast<uint8_t>(cases[band % 4].position);
  }
  fixture.decoder->ProcessStereo(0);
  for (int band = 0; band < 20; ++band) {
    SCOPED_TRACE(band);
    EXPECT_NEAR(fixture.LongBand(band).first, cases[band % 4].left, 1e-6f);
    EXPECT_NEAR(fixture.LongBand(band).second, cases[band % 4].right, 1e-6f);
  }
  // The last band has no factor of its own and follows band 20 (position 0 here).
  EXPECT_NEAR(fixture.LongBand(21).first, cases[20 % 4].left, 1e-6f);
}

TEST(Mp3Stereo, IntensityStartsAboveTheRightChannelsLastNonzeroBand) {
  STEREO_FIXTURE fixture(kLsfIntensityHeader);
  // Every position 0: L = R = 1 above the right channel's last coded band.
  const int lastCoded = fixture.Bands().longBands[5] + 1;
  fixture.decoder->QuantizedValues(0, 1)[lastCoded] = 1;
  fixture.decoder->Spectrum(1)[lastCoded] = 0.25f;
  fixture.decoder->ProcessStereo(0);
  for (int band = 0; band <= 5; ++band) EXPECT_EQ(fixture.LongBand(band).second, 0.0f) << band;
  EXPECT_EQ(fixture.decoder->Spectrum(1)[lastCoded], 0.25f);
  for (int band = 6; band < 22; ++band) EXPECT_EQ(fixture.LongBand(band).second, 1.0f) << band;
}

TEST(Mp3Stereo, MixedBlocksReorderOnlyTheirShortBands) {
  auto decoder = std::make_unique<MP3_LAYER3_DECODER>(1);
  MP3_HEADER header;
  ASSERT_TRUE(header.Parse(0xFFFB90C0));  // MPEG-1, 44100 Hz, mono
  decoder->SetFrameHeader(header);
  MP3_GRANULE_INFO& info = decoder->MutableSideInfo().granules[0][0];
  info.windowSwitching = true;
  info.blockType = 2;
  info.mixedBlock = true;
  float* xr = decoder->Spectrum(0);
  for (int i = 0; i < 576; ++i) xr[i] = static_cast<float>(i);
  decoder->Reorder(0, 0);

  const MP3_BAND_TABLE& bands = kMp3Bands[header.bandTable];
  for (int i = 0; i < 36; ++i) EXPECT_EQ(xr[i], i) << "long part, line " << i;
  // Short band s holds its three windows one after another; afterwards each
  // frequency line carries its three window values side by side.
  for (int band = 3; band < 13; ++band) {
    const int width = bands.shortBands[band + 1] - bands.shortBands[band];
    const int base = bands.shortBands[band] * 3;
    for (int line = 0; line < width; ++line) {
      for (int window = 0; window < 3; ++window) {
        ASSERT_EQ(xr[base + 3 * line + window], base + window * width + line)
            << "band " << band << " line " << line << " window " << window;
      }
    }
  }
}

}  // namespace
