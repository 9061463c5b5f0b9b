#include "tools/datagen/sky_dome.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tools/datagen/surface_textures.h"

namespace {

constexpr int kWidth = 1024, kHeight = 512;
constexpr double kPi = 3.14159265358979;
// Where the horizon lies in the picture; below it the haze.
constexpr float kHorizonV = 0.92f;
constexpr float kLowest = -20.0f;
// The dome's lowest ring (degrees): the far valley's forest fades into the
// haze above it, and the view's clear colour, the fog's, shows below.
constexpr double kDomeFoot = -3.0;
// The elevation (degrees) up to which the horizon's haze thins into the sky.
constexpr double kHazeTop = 9.0;

uint32_t Hash(uint32_t seed, int32_t x, int32_t y) {
  uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^ static_cast<uint32_t>(y) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

double Lattice(uint32_t seed, int32_t x, int32_t y, int32_t period) {
  x = ((x % period) + period) % period;
  return static_cast<double>(Hash(seed, x, y) & 0xFFFF) / 65535.0;
}

double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise, 0 to 1, repeating every `period` cells along x.
double Noise(uint32_t seed, double x, double y, int32_t period) {
  const double fx = std::floor(x), fy = std::floor(y);
  const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  const double tx = Smooth(x - fx), ty = Smooth(y - fy);
  const double a = Lattice(seed, ix, iy, period), b = Lattice(seed, ix + 1, iy, period);
  const double c = Lattice(seed, ix, iy + 1, period), d = Lattice(seed, ix + 1, iy + 1, period);
  return (a + (b - a) * tx) * (1.0 - ty) + (c + (d - c) * tx) * ty;
}

// Octaves of noise over u (0 to 1, repeating) and y.
double Fractal(uint32_t seed, double u, double y, int32_t base_period, int octaves) {
  double sum = 0.0, weight = 0.5, total = 0.0;
  int32_t period = base_period;
  for (int o = 0; o < octaves; ++o) {
    sum += weight * Noise(seed + 17u * o, u * period, y * period / static_cast<double>(base_period) * (1 << o), period);
    total += weight;
    weight *= 0.5;
    period *= 2;
  }
  return sum / total;
}

RGB Mix(RGB a, RGB b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
RGB Times(RGB a, double k) { return {a.r * k, a.g * k, a.b * k}; }

double Step(double lo, double hi, double x) { return Smooth(std::clamp((x - lo) / (hi - lo), 0.0, 1.0)); }

// The height (degrees) of a ridge of mountains at u: broad massifs with
// sharp peaks, repeating with u.
double Ridge(uint32_t seed, double u, double base, double height) {
  const double broad = Fractal(seed, u, 0.5, 5, 2);
  const double sharp = 1.0 - std::fabs(2.0 * Fractal(seed + 5u, u, 3.5, 11, 4) - 1.0);
  return base + height * (0.55 * broad + 0.6 * sharp * sharp);
}

// The clear sky at an elevation (degrees), with the glow on the sun's side.
RGB ClearSky(const COURSE_LIGHT& light, double elevation, double sunward) {
  const double t = std::pow(std::clamp(elevation / 90.0, 0.0, 1.0), 0.45);
  RGB sky = Mix(light.horizon, light.zenith, t);
  const double glow = sunward * (1.0 - Step(0.0, 28.0, elevation));
  sky = Mix(sky, light.glow, 0.75 * glow);
  // Winter haze: the fog's own colour at the horizon, where the fogged far
  // valley meets the sky, thinning upward into the blue.
  return Mix(kHaze, sky, std::pow(Step(0.0, kHazeTop, elevation), 0.8));
}

// One column of a range of mountains: its top, how much sun its face
// takes and its snow line (degrees).
struct RANGE_COLUMN {
  double top, lit, snow_line;
};

std::vector<RANGE_COLUMN> RangeColumns(uint32_t seed, double base, double height) {
  std::vector<RANGE_COLUMN> columns(kWidth);
  const double du = 1.0 / kWidth;
  for (int x = 0; x < kWidth; ++x) {
    const double u = (x + 0.5) / kWidth;
    const double slope = (Ridge(seed, u + du, base, height) - Ridge(seed, u - du, base, height)) / (2.0 * du * 180.0);
    // Faces rising toward +u take the sun; the others lie in shade.
    columns[x] = {Ridge(seed, u, base, height), std::clamp(0.5 + 1.6 * slope, 0.0, 1.0),
                  base + height * (0.35 + 0.25 * Fractal(seed + 9u, u, 7.0, 23, 3))};
  }
  return columns;
}

// The range over the pixel at (u, elevation): its colour, when it covers it.
bool Mountain(const COURSE_LIGHT& light, uint32_t seed, const RANGE_COLUMN& column, double u, double elevation,
              double height, double haze, RGB& out) {
  if (elevation > column.top) return false;
  const double streaks = Fractal(seed + 3u, u, elevation * 0.4, 64, 2);
  const bool snow = elevation > column.snow_line - 0.8 * (streaks - 0.5) * height;
  // Bare rock, seen through miles of air, takes on the shaded snow's blue.
  RGB colour = snow ? Mix(light.peak_shade, light.peak_lit, column.lit)
                    : Mix(Mix(Times(light.rock, 0.8), light.rock, column.lit), light.peak_shade, 0.35);
  // Farther, hazier; the foot dissolves into the haze the valley's fog
  // meets, so no band of another grey lies between the two.
  colour = Mix(colour, Mix(light.horizon, kHaze, 0.6), haze);
  out = Mix(colour, kHaze, 1.0 - Step(0.0, 0.5 * kHazeTop, elevation));
  return true;
}

// The far valley below the horizon: the wooded slopes at its far end, a
// ragged line of forest fading down into the haze, in which the fogged
// ground ends (the game's fog reaches its full colour at the far plane).
RGB FarValley(const COURSE_LIGHT& light, uint32_t seed, double u, double elevation, RGB colour) {
  // Rolling wooded hills, and a ragged edge of treetops along them, all
  // below the horizon: the run looks down the valley.
  const double hills = std::min(-2.2 + 4.5 * std::max(Fractal(seed, u, 0.5, 6, 3) - 0.25, 0.0), -0.6);
  const double tops = hills + 0.5 * Fractal(seed + 1u, u, 1.5, 180, 2);
  if (elevation > tops) return colour;
  const RGB forest = Mix(light.rock, RGB{0.10, 0.22, 0.18}, 0.5);
  const RGB snowy = Mix(forest, light.peak_lit, 0.35 * Fractal(seed + 2u, u, elevation * 0.8, 96, 2));
  // Most of it lost in the haze, more so down toward the nearer, fogged
  // ground; the treetops soft against the haze behind them.
  const double strength = 0.3 * Step(kDomeFoot, hills - 0.5, elevation) * Step(0.0, 0.5, tops - elevation);
  return Mix(colour, snowy, strength);
}

// The two ranges of the ring (degrees): the nearer, lower one and the high
// massifs behind it.
struct RANGE_SIZE {
  double base, height;
};
constexpr RANGE_SIZE kNear{0.8, 6.0}, kFar{2.0, 10.5};

void PaintSky(const COURSE_LIGHT& light, uint32_t seed, std::vector<RGB>& pixels) {
  const std::vector<RANGE_COLUMN> near = RangeColumns(seed + 303u, kNear.base, kNear.height),
                                 far = RangeColumns(seed + 404u, kFar.base, kFar.height);
  for (int y = 0; y < kHeight; ++y) {
    const double elevation = SkyElevationAt((y + 0.5f) / kHeight);
    for (int x = 0; x < kWidth; ++x) {
      const double u = (x + 0.5) / kWidth;
      // The sun's side of the sky: one broad glow in each repeat.
      const double sunward = std::pow(0.5 + 0.5 * std::cos(2.0 * kPi * (u - 0.3)), 3.0);
      RGB colour = ClearSky(light, elevation, sunward);
      if (elevation > 1.0 && elevation < 89.0) {
        // Clouds: flatter and smaller toward the horizon, as on a layer
        // seen from below.
        const double depth = 1.0 / std::tan(std::max(elevation, 2.0) * kPi / 180.0);
        const double density = Fractal(seed + 101u, u, 2.0 / (depth + 0.6), 6, 5);
        const double cover = Step(0.62 - 0.3 * light.cloud_cover, 0.86 - 0.25 * light.cloud_cover, density);
        const double fade = Step(1.0, 10.0, elevation) * (1.0 - 0.5 * Step(50.0, 90.0, elevation));
        const double shade = Step(0.3, 0.9, Fractal(seed + 202u, u + 0.01, 2.0 / (depth + 0.6) + 0.05, 12, 3));
        const RGB cloud = Mix(light.cloud_lit, light.cloud_shade, 0.55 * shade + 0.3 * (1.0 - sunward));
        colour = Mix(colour, cloud, cover * fade);
      }
      RGB mountain;
      if (Mountain(light, seed + 303u, near[x], u, elevation, kNear.height, 0.3, mountain)) {
        colour = mountain;
      } else if (Mountain(light, seed + 404u, far[x], u, elevation, kFar.height, 0.45, mountain)) {
        colour = mountain;
      }
      // The valley's far slopes stand in front of the ring.
      if (elevation < 0.6) colour = FarValley(light, seed + 505u, u, elevation, colour);
      pixels[static_cast<size_t>(y) * kWidth + x] = colour;
    }
  }
}

}  // namespace

float SkyPictureV(float elevation) {
  if (elevation < 0.0f) return kHorizonV + (1.0f - kHorizonV) * std::min(elevation / kLowest, 1.0f);
  return kHorizonV * (1.0f - std::pow(std::min(elevation / 90.0f, 1.0f), 0.7f));
}

float SkyElevationAt(float v) {
  if (v > kHorizonV) return kLowest * (v - kHorizonV) / (1.0f - kHorizonV);
  return 90.0f * std::pow(std::max(1.0f - v / kHorizonV, 0.0f), 1.0f / 0.7f);
}

file_writer::TextureDesc SkyTexture(const COURSE_LIGHT& light, uint32_t seed, const std::string& png_path) {
  std::vector<RGB> pixels(static_cast<size_t>(kWidth) * kHeight);
  PaintSky(light, seed, pixels);
  CANVAS canvas(kWidth, kHeight);
  cairo_surface_flush(canvas.surface());
  unsigned char* data = cairo_image_surface_get_data(canvas.surface());
  const int stride = cairo_image_surface_get_stride(canvas.surface());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const RGB& c = pixels[static_cast<size_t>(y) * kWidth + x];
      auto byte = [](double value) { return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); };
      const uint32_t pixel = 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
      std::memcpy(data + y * stride + x * 4, &pixel, 4);
    }
  }
  cairo_surface_mark_dirty(canvas.surface());
  // The sky is seen magnified: one level, sampled without mip selection,
  // costs the software rasteriser far less over the whole screen.
  return CanvasTexture(canvas, png_path, false);
}

MESH_BUILDER SkyDome(uint32_t material) {
  const float rings[] = {static_cast<float>(kDomeFoot), -1.0f, 0.0f, 1.5f, 3.5f, 6.0f, 9.5f,
                         14.0f, 20.0f, 28.0f, 38.0f, 52.0f, 70.0f, 90.0f};
  const int ring_count = static_cast<int>(sizeof rings / sizeof rings[0]);
  const int segments = 24;
  MESH_BUILDER mesh;
  std::vector<uint16_t> index;
  for (int r = 0; r < ring_count; ++r) {
    const float e = rings[r] * 3.14159265f / 180.0f;
    // Half a texel in from the picture's top and bottom rows.
    const float v = 0.5f / kHeight + SkyPictureV(rings[r]) * (1.0f - 1.0f / kHeight);
    for (int j = 0; j <= segments; ++j) {
      const float a = 6.2831853f * j / segments;
      const VECTOR3 p(kSkyRadius * std::cos(e) * std::sin(a), kSkyRadius * std::sin(e), kSkyRadius * std::cos(e) * std::cos(a));
      index.push_back(mesh.AddVertex({p, Unit3(Scale3(p, -1.0f)), 2.0f * j / segments, v}));
    }
  }
  const int width = segments + 1;
  for (int r = 0; r + 1 < ring_count; ++r) {
    for (int j = 0; j < segments; ++j) {
      const uint16_t a = index[r * width + j], b = index[r * width + j + 1];
      const uint16_t c = index[(r + 1) * width + j + 1], d = index[(r + 1) * width + j];
      mesh.AddTriangle(material, a, c, b);
      if (r + 2 < ring_count) mesh.AddTriangle(material, a, d, c);
    }
  }
  return mesh;
}
