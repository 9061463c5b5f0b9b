// The sky picture of each course's light, where it meets the fogged valley:
// the horizon and the dome's foot are the fog's own colour all the way
// round (no band of another grey between the far slopes and the sky), the
// mountains' feet dissolve into it, and the sky turns blue above it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/datagen/course_light.h"
#include "tools/datagen/sky_dome.h"

namespace {

struct SKY_PICTURE {
  file_writer::TextureDesc texture;

  // The top level's pixel at (x, row) as 0xRRGGBB.
  uint32_t At(uint32_t x, uint32_t row) const {
    const size_t at = (static_cast<size_t>(row) * texture.width + x) * 4;
    const auto& bytes = texture.frames.at(0);
    return static_cast<uint32_t>(bytes.at(at + 2)) << 16 | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
           bytes.at(at);
  }
  uint32_t RowAt(float elevation) const {
    return std::min(static_cast<uint32_t>(SkyPictureV(elevation) * texture.height), texture.height - 1);
  }
};

int Channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 255u); }

// How far a colour lies from the fog's 0xE6E6E6, in the worst channel.
int FromHaze(uint32_t rgb) {
  int worst = 0;
  for (int shift : {16, 8, 0}) worst = std::max(worst, std::abs(Channel(rgb, shift) - 0xE6));
  return worst;
}

class SkyDomeTest : public ::testing::TestWithParam<int> {
 protected:
  static const SKY_PICTURE& Picture(int course) {
    static SKY_PICTURE pictures[3];
    SKY_PICTURE& picture = pictures[course];
    if (picture.texture.frames.empty()) picture.texture = SkyTexture(CourseLight(course), 7u + 13u * course);
    return picture;
  }
};

TEST_P(SkyDomeTest, TheHorizonAndTheDomesFootAreTheFogsColourAllRound) {
  const SKY_PICTURE& sky = Picture(GetParam());
  // Just above the horizon, where the mountains' feet stand, and at the
  // dome's lowest ring, under which the view's clear colour (the fog's)
  // shows.
  for (float elevation : {0.15f, -3.0f}) {
    SCOPED_TRACE(elevation);
    const uint32_t row = sky.RowAt(elevation);
    int worst = 0;
    for (uint32_t x = 0; x < sky.texture.width; ++x) worst = std::max(worst, FromHaze(sky.At(x, row)));
    EXPECT_LE(worst, 3);
  }
}

TEST_P(SkyDomeTest, TheHazeThinsUpwardIntoABlueSky) {
  const SKY_PICTURE& sky = Picture(GetParam());
  // High above the mountains the sky is blue, far from the haze.
  const uint32_t high = sky.RowAt(40.0f);
  int blue = 0;
  for (uint32_t x = 0; x < sky.texture.width; ++x) {
    const uint32_t c = sky.At(x, high);
    blue += Channel(c, 0) > Channel(c, 16) + 20 && FromHaze(c) > 30;
  }
  EXPECT_GT(blue, static_cast<int>(sky.texture.width) / 2);
}

// Below the horizon the far valley's forest stands faintly in the haze: a
// line of pointed pine tops, broken into groups with open haze between
// them, never a smooth band of another grey.
TEST_P(SkyDomeTest, TheFarValleysForestIsAFaintLineOfPointedTopsInGroups) {
  const SKY_PICTURE& sky = Picture(GetParam());
  const uint32_t horizon = sky.RowAt(0.0f), foot = sky.RowAt(-3.0f);
  // Each column's highest row that the forest darkens, or none.
  std::vector<int> top(sky.texture.width, -1);
  int strongest = 0;
  for (uint32_t x = 0; x < sky.texture.width; ++x) {
    for (uint32_t row = horizon; row < foot; ++row) {
      const int away = FromHaze(sky.At(x, row));
      strongest = std::max(strongest, away);
      if (away > 6 && top[x] < 0) top[x] = static_cast<int>(row);
    }
  }
  int wooded = 0, steps = 0, rises = 0;
  for (uint32_t x = 0; x < sky.texture.width; ++x) {
    wooded += top[x] >= 0;
    const uint32_t next = (x + 1) % sky.texture.width;
    if (top[x] >= 0 && top[next] >= 0) {
      ++steps;
      rises += std::abs(top[next] - top[x]);
    }
  }
  const int width = static_cast<int>(sky.texture.width);
  EXPECT_GT(wooded, width / 3);
  EXPECT_LT(wooded, width * 19 / 20);
  // The tops rise and fall from column to column: on average at least a
  // row a column, where a band's edge would run level.
  ASSERT_GT(steps, 0);
  EXPECT_GE(static_cast<double>(rises) / steps, 1.0);
  EXPECT_LT(strongest, 110);
}

INSTANTIATE_TEST_SUITE_P(EachCourseLight, SkyDomeTest, ::testing::Values(0, 1, 2));

}  // namespace
