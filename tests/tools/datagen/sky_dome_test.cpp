// The sky picture of each course's light, where it meets the fogged valley:
// the horizon and the dome's foot are the fog's own colour all the way
// round, so that the fogged slopes meet the sky without a seam; between
// them the far valley's wooded folds show, fading into that haze; and the
// sky turns blue above the mountains.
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

  // The top level's pixel at (x, row) as 0xRRGGBB, each channel widened to
  // 8 bits as the card does.
  uint32_t At(uint32_t x, uint32_t row) const {
    const size_t texel = static_cast<size_t>(row) * texture.width + x;
    const auto& bytes = texture.frames.at(0);
    if (texture.format == TEXFMT_R5G6B5) {
      const uint32_t v = bytes.at(texel * 2) | static_cast<uint32_t>(bytes.at(texel * 2 + 1)) << 8;
      auto widen = [](uint32_t value, uint32_t top) { return (value * 255 + top / 2) / top; };
      return widen(v >> 11, 31) << 16 | widen((v >> 5) & 63, 63) << 8 | widen(v & 31, 31);
    }
    EXPECT_TRUE(texture.format == TEXFMT_A8R8G8B8 || texture.format == TEXFMT_X8R8G8B8) << texture.format;
    return static_cast<uint32_t>(bytes.at(texel * 4 + 2)) << 16 | static_cast<uint32_t>(bytes.at(texel * 4 + 1)) << 8 |
           bytes.at(texel * 4);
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
  for (float elevation : {0.15f, kSkyDomeFoot}) {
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

// Below the horizon, where the course's fogged slopes end at the far plane
// (a few degrees down on a gentle stretch, more on a steep one), the far
// valley shows: snow and dark stands of forest that change along the row,
// never an empty band of haze, and the nearer the dome's foot the deeper in
// the haze.
TEST_P(SkyDomeTest, BelowTheHorizonTheFarValleyShowsWoodedAndFadesIntoTheHaze) {
  const SKY_PICTURE& sky = Picture(GetParam());
  const int width = static_cast<int>(sky.texture.width);
  // Over each band of elevations: the share of pixels well away from the
  // haze, and of dark ones (the forest, well below the snow's brightness).
  struct BAND {
    float high, low;
    int away = 0, dark = 0, pixels = 0;
  };
  BAND bands[] = {{-2.0f, -9.0f}, {-15.5f, kSkyDomeFoot}};
  for (BAND& band : bands) {
    for (uint32_t row = sky.RowAt(band.high); row < sky.RowAt(band.low); ++row) {
      for (uint32_t x = 0; x < sky.texture.width; ++x) {
        const uint32_t c = sky.At(x, row);
        band.away += FromHaze(c) > 25;
        band.dark += Channel(c, 8) < 0xB0;
        ++band.pixels;
      }
    }
    ASSERT_GT(band.pixels, width);
  }
  const BAND& valley = bands[0];
  const BAND& foot = bands[1];
  EXPECT_GT(valley.away, valley.pixels / 3);
  EXPECT_GT(valley.dark, valley.pixels / 8);
  EXPECT_LT(valley.dark, valley.pixels * 3 / 4);
  EXPECT_LT(foot.away * 4, valley.away);
  // Along a row through the valley the brightness changes: folds and
  // stands, not a level band.
  const uint32_t row = sky.RowAt(-5.0f);
  int changes = 0;
  for (uint32_t x = 0; x + 1 < sky.texture.width; ++x) {
    changes += std::abs(Channel(sky.At(x, row), 8) - Channel(sky.At(x + 1, row), 8)) > 12;
  }
  EXPECT_GT(changes, width / 40);
}

// The ranges are painted point by point, each pixel the bit of slope its
// own line of sight meets. A face painted from a few samples stretched down
// it shows streaks instead: edges across (a step in brightness from one
// column to the next) that run straight down, unchanged, for half a degree
// and more. Few of the ranges' pixels lie on such a streak.
TEST_P(SkyDomeTest, TheRangesShowDetailUpTheirFacesNotStreaksDownThem) {
  const SKY_PICTURE& sky = Picture(GetParam());
  const uint32_t top = sky.RowAt(12.0f), bottom = sky.RowAt(2.0f);
  const uint32_t half_degree = (bottom - top) / 20;
  auto green = [&sky](uint32_t x, uint32_t row) { return Channel(sky.At(x, row), 8); };
  auto edge_across = [&](uint32_t x, uint32_t row) { return std::abs(green(x + 1, row) - green(x, row)) >= 8; };
  int on_streaks = 0, pixels = 0;
  for (uint32_t x = 0; x + 1 < sky.texture.width; ++x) {
    for (uint32_t row = top; row < bottom; ++row) {
      ++pixels;
      if (!edge_across(x, row)) continue;
      uint32_t run = 0;
      while (row + run + 1 < bottom && edge_across(x, row + run + 1) &&
             std::abs(green(x, row + run + 1) - green(x, row + run)) <= 2) {
        ++run;
      }
      if (run >= half_degree) on_streaks += static_cast<int>(run);
    }
  }
  EXPECT_LT(on_streaks, pixels * 6 / 100);
}

// The ranges' snow faces are smooth, as wind-packed snow is: their shading
// changes with the slope, gently across a face, not in lumps a few pixels
// wide. Over the snow (the bright pixels) between 3 and 12 degrees, the
// mean step in brightness between pixels 4 apart stays small; the evening's
// light is flatter, so its snow varies less.
TEST_P(SkyDomeTest, TheRangesSnowFacesAreSmoothNotLumpy) {
  const SKY_PICTURE& sky = Picture(GetParam());
  const double kMeanStepAtMost[] = {6.0, 6.5, 4.0};
  constexpr uint32_t kApart = 4;
  constexpr int kSnow = 190;
  auto green = [&sky](uint32_t x, uint32_t row) { return Channel(sky.At(x, row), 8); };
  double steps = 0.0;
  int pairs = 0;
  for (uint32_t row = sky.RowAt(12.0f); row + kApart < sky.RowAt(3.0f); ++row) {
    for (uint32_t x = 0; x + kApart < sky.texture.width; ++x) {
      const int here = green(x, row), across = green(x + kApart, row), down = green(x, row + kApart);
      if (here < kSnow || across < kSnow || down < kSnow) continue;
      steps += std::abs(here - across) + std::abs(here - down);
      pairs += 2;
    }
  }
  ASSERT_GT(pairs, 10000);
  EXPECT_LE(steps / pairs, kMeanStepAtMost[GetParam()]);
}

// The far valley's forest is a fine grain of dark pines on the snow, as
// woods look from afar, not smooth dark blotches: many of its pixels stand
// out from their four neighbours.
TEST_P(SkyDomeTest, TheFarValleysWoodsAreAFineGrainOfPinesOnTheSnow) {
  const SKY_PICTURE& sky = Picture(GetParam());
  int grain = 0, pixels = 0;
  for (uint32_t row = sky.RowAt(-2.0f) + 1; row + 1 < sky.RowAt(-9.0f); ++row) {
    for (uint32_t x = 1; x + 1 < sky.texture.width; ++x) {
      const int around = Channel(sky.At(x - 1, row), 8) + Channel(sky.At(x + 1, row), 8) +
                         Channel(sky.At(x, row - 1), 8) + Channel(sky.At(x, row + 1), 8);
      grain += std::abs(4 * Channel(sky.At(x, row), 8) - around) > 40;
      ++pixels;
    }
  }
  ASSERT_GT(pixels, 0);
  EXPECT_GT(grain, pixels / 5);
}

// At the horizon the haze thins gradually over a few degrees both ways, so
// that the ranges' feet and the valley's far end both recede into it; a
// haze that ends within a fraction of a degree reads as a hard light line.
TEST_P(SkyDomeTest, AtTheHorizonTheHazeThinsOverDegreesNotInALine) {
  const SKY_PICTURE& sky = Picture(GetParam());
  auto from_haze = [&sky](float elevation) {
    const uint32_t row = sky.RowAt(elevation);
    double sum = 0.0;
    for (uint32_t x = 0; x < sky.texture.width; ++x) sum += FromHaze(sky.At(x, row));
    return sum / sky.texture.width;
  };
  for (float elevation : {0.6f, -0.6f}) EXPECT_LT(from_haze(elevation), 16.0) << elevation;
  for (float elevation : {2.0f, -2.0f}) EXPECT_GT(from_haze(elevation), 20.0) << elevation;
}

// The picture is seen twice around, its last column beside its first: the
// step between them is no larger than between most neighbouring columns,
// or the ranges would show a straight seam down their faces.
TEST_P(SkyDomeTest, ThePictureRepeatsAroundWithoutASeam) {
  const SKY_PICTURE& sky = Picture(GetParam());
  const uint32_t width = sky.texture.width, top = sky.RowAt(20.0f), bottom = sky.RowAt(-9.0f);
  auto step = [&](uint32_t left, uint32_t right) {
    int sum = 0;
    for (uint32_t row = top; row < bottom; ++row) {
      sum += std::abs(Channel(sky.At(left, row), 8) - Channel(sky.At(right, row), 8));
    }
    return sum;
  };
  std::vector<int> steps;
  for (uint32_t x = 0; x + 1 < width; ++x) steps.push_back(step(x, x + 1));
  std::sort(steps.begin(), steps.end());
  EXPECT_LE(step(width - 1, 0), steps[steps.size() * 9 / 10]) << "median step " << steps[steps.size() / 2];
}

// The ranges stand tall and bold: the nearest range's massifs rise well
// into the upper half of the chase camera's view (its top edge is about
// 16.5 degrees up at the start of a course), with saddles and lower ranges between them, yet even
// the tallest peaks stay within that view, never a huge face cut off by the
// frame's top. And where the ranges stand the picture has rows enough (10 a
// degree and more) that its texels are not seen as blocks at 1024 x 768.
// The skyline is read from a picture of the noon course's ring painted
// under a plain magenta sky, so that no cloud or haze is taken for a peak.
TEST(SkyDomeRangesTest, TheRangesStandTallWithinTheViewAndCrisp) {
  COURSE_LIGHT light = CourseLight(1);
  light.zenith = light.horizon = light.glow = light.cloud_lit = light.cloud_shade = RGB{1.0, 0.0, 1.0};
  const SKY_PICTURE sky{SkyTexture(light, 7u + 13u * 1u)};
  // Above 6 degrees the clear sky holds no haze: any green is the ring.
  const uint32_t highest = sky.RowAt(40.0f), lowest = sky.RowAt(6.0f);
  std::vector<float> skyline;
  for (uint32_t x = 0; x < sky.texture.width; ++x) {
    uint32_t row = highest;
    while (row < lowest && Channel(sky.At(x, row), 8) <= 40) ++row;
    skyline.push_back(SkyElevationAt((row + 0.5f) / sky.texture.height));
  }
  std::sort(skyline.begin(), skyline.end());
  auto share = [&skyline](double p) { return skyline[static_cast<size_t>(p * (skyline.size() - 1))]; };
  EXPECT_GT(skyline.back(), 6.5f) << "no range found above the haze";
  EXPECT_GE(share(0.5), 11.5f);
  EXPECT_GE(share(0.9), 14.0f);
  EXPECT_GE(share(0.9) - share(0.1), 5.0f);
  EXPECT_LE(skyline.back(), 16.0f);
  for (float elevation = 0.0f; elevation < skyline.back(); elevation += 1.0f) {
    const float rows = (SkyPictureV(elevation) - SkyPictureV(elevation + 1.0f)) * sky.texture.height;
    EXPECT_GE(rows, 10.0f) << "rows a degree at " << elevation;
  }
}

// The dome reaches down to its foot, and each of its vertices shows the
// picture's row of its own elevation, so that the valley painted below the
// horizon is seen where it was painted for.
TEST(SkyDomeMeshTest, ReachesDownToItsFootAndShowsEachElevationsOwnRow) {
  const MESH_BUILDER dome = SkyDome(0);
  ASSERT_FALSE(dome.Empty());
  float lowest = 90.0f;
  for (const BUILT_VERTEX& vertex : dome.Vertices()) {
    const float elevation = std::asin(std::clamp(vertex.position.y / kSkyRadius, -1.0f, 1.0f)) * 57.29578f;
    lowest = std::min(lowest, elevation);
    EXPECT_NEAR(vertex.v, SkyPictureV(elevation), 1.5f / 512.0f) << elevation;
  }
  EXPECT_NEAR(lowest, kSkyDomeFoot, 0.01f);
}

// Between its rings the dome is flat triangles, across which the rasteriser
// spreads the picture's coordinates evenly: every point of every triangle
// the chase camera can see (up to about 20 degrees above the horizon) shows
// the picture where it was painted for its own direction, within half a
// degree of elevation and of bearing. It holds only where the picture's rows
// are spread evenly by degree between two rings, and where the segments
// around are narrow enough.
TEST(SkyDomeMeshTest, EveryPointInViewShowsThePictureOfItsOwnDirection) {
  constexpr float kDegrees = 57.29578f;
  const MESH_BUILDER dome = SkyDome(0);
  const std::vector<BUILT_VERTEX>& vertices = dome.Vertices();
  auto elevation_of = [](const VECTOR3& p) { return std::atan2(p.y, std::hypot(p.x, p.z)) * kDegrees; };
  float worst_elevation = 0.0f, worst_bearing = 0.0f;
  int triangles = 0;
  for (const auto& group : dome.Triangles()) {
    const std::vector<uint16_t>& index = group.second;
    for (size_t t = 0; t + 2 < index.size(); t += 3) {
      const BUILT_VERTEX* corner[3] = {&vertices.at(index[t]), &vertices.at(index[t + 1]), &vertices.at(index[t + 2])};
      bool in_view = true;
      for (const BUILT_VERTEX* c : corner) in_view = in_view && elevation_of(c->position) < 22.5f;
      if (!in_view) continue;
      ++triangles;
      constexpr int kSteps = 10;
      for (int i = 0; i <= kSteps; ++i) {
        for (int j = 0; i + j <= kSteps; ++j) {
          const float w[3] = {float(i) / kSteps, float(j) / kSteps, float(kSteps - i - j) / kSteps};
          VECTOR3 p(0.0f, 0.0f, 0.0f);
          float u = 0.0f, v = 0.0f;
          for (int k = 0; k < 3; ++k) {
            p = VECTOR3(p.x + w[k] * corner[k]->position.x, p.y + w[k] * corner[k]->position.y,
                        p.z + w[k] * corner[k]->position.z);
            u += w[k] * corner[k]->u;
            v += w[k] * corner[k]->v;
          }
          worst_elevation = std::max(worst_elevation, std::fabs(SkyElevationAt(v) - elevation_of(p)));
          // The picture's u runs 0 to 2 around: half a circle each.
          float bearing = std::atan2(p.x, p.z) * kDegrees - u * 180.0f;
          bearing = std::remainder(bearing, 360.0f);
          worst_bearing = std::max(worst_bearing, std::fabs(bearing));
        }
      }
    }
  }
  EXPECT_GT(triangles, 16 * 3);
  EXPECT_LT(worst_elevation, 0.5f);
  EXPECT_LT(worst_bearing, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(EachCourseLight, SkyDomeTest, ::testing::Values(0, 1, 2));

}  // namespace
