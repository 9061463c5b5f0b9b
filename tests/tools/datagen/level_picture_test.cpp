// The generated levels drawn by the engine on the OpenGL device, as a person
// would look at them: from the start point down the run, and from above.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/gl_driver.h"
#include "tests/tools/datagen/generated_set.h"
#include "tools/snapshot/subjects.h"

namespace {

struct PIXEL_COUNTS {
  int snow = 0;   // bright, bluish white
  int pine = 0;   // dark green
  int black = 0;  // background
};

PIXEL_COUNTS Count(const SNAPSHOT_IMAGE& image, uint32_t y0, uint32_t y1) {
  PIXEL_COUNTS counts;
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint32_t p = image.pixels[size_t(y) * image.width + x];
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      counts.snow += r > 170 && g > 180 && b > 200;
      counts.pine += g > r + 25 && g < 150 && b < 140;
      counts.black += r < 10 && g < 10 && b < 10;
    }
  }
  return counts;
}

// "GlDevice" in the name selects the leak-checker settings for the GL driver.
class LevelPictureOnGlDevice : public ::testing::TestWithParam<TITLE> {
 protected:
  void SetUp() override { ASSERT_TRUE(KeepOpenGLDriverLoaded()); }

  SNAPSHOT_IMAGE Draw(const std::string& level, const SNAPSHOT_OPTIONS& view) {
    SNAPSHOT_OPTIONS options = view;
    options.input = GeneratedSet(GetParam()).folder + "/levels/" + level;
    SNAPSHOT_ENGINE engine(options.width, options.height);
    return SnapshotModelBank(engine, options);
  }
};

TEST_P(LevelPictureOnGlDevice, FromTheStartTheTrackRunsAheadBetweenPines) {
  for (const char* level : {"level1sp.3df", "level2sl.3df", "level3to.3df"}) {
    SCOPED_TRACE(level);
    SNAPSHOT_OPTIONS options;
    options.marker = "StartPoint";
    const SNAPSHOT_IMAGE image = Draw(level, options);
    // The lower half is the snow of the track; pines stand in the picture.
    const PIXEL_COUNTS lower = Count(image, image.height / 2, image.height);
    EXPECT_GT(lower.snow, int(image.width * image.height / 2) * 2 / 3);
    const PIXEL_COUNTS whole = Count(image, 0, image.height);
    EXPECT_GT(whole.pine, 300);
  }
}

TEST_P(LevelPictureOnGlDevice, FromAboveTheValleyFillsTheViewWithTreesOnItsSides) {
  SNAPSHOT_OPTIONS options;
  options.eye = VECTOR3(0, 60, -40);
  options.target = VECTOR3(0, -10, 60);
  const SNAPSHOT_IMAGE image = Draw("level1sp.3df", options);
  const PIXEL_COUNTS whole = Count(image, 0, image.height);
  const int area = int(image.width * image.height);
  EXPECT_GT(whole.snow, area / 3);
  EXPECT_GT(whole.pine, 500);
  EXPECT_GT(whole.black, area / 20);  // the sky above the far end of the valley
}

INSTANTIATE_TEST_SUITE_P(BothTitles, LevelPictureOnGlDevice, ::testing::Values(TITLE::kKaltaro, TITLE::kPellorin),
                         [](const auto& info) { return TitleName(info.param); });

}  // namespace
