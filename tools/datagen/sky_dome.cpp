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
// The lowest elevation the picture holds: a little below the dome's foot,
// so that the far valley's pines have rows enough to show their tops.
constexpr float kLowest = -4.0f;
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
RGB Add(RGB a, RGB b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

double Step(double lo, double hi, double x) { return Smooth(std::clamp((x - lo) / (hi - lo), 0.0, 1.0)); }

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

// The mountain ring is a landscape around the valley, seen from it: a
// height field over the half circle the picture covers (u across it) and
// the distance out from the valley (r, from the nearest range to the
// farthest), marched outward column by column. Each pixel shows the
// nearest ground that rises above its line of sight, shaded by that
// ground's slope against the light, snow where it is gentle or high, bare
// rock on the steep faces, bluer and hazier with distance.
constexpr double kNearest = 1.0, kFarthest = 6.0;
constexpr int kRingSteps = 260;
constexpr int kRingSamples = 2;  // per picture column, across

double RingDistance(int k) { return kNearest * std::pow(kFarthest / kNearest, static_cast<double>(k) / (kRingSteps - 1)); }

// Ridged noise, 0 to 1, sharp crests along its lines, repeating with u.
double Ridged(uint32_t seed, double u, double r, int32_t period, int octaves) {
  double sum = 0.0, weight = 0.5, total = 0.0, sharpen = 1.0;
  for (int o = 0; o < octaves; ++o) {
    const int32_t p = period << o;
    const double crest = 1.0 - std::fabs(2.0 * Noise(seed + 31u * o, u * p, r * p / 3.0, p) - 1.0);
    const double value = crest * crest * sharpen;
    sum += weight * value;
    total += weight;
    // Detail follows the crests: the gullies between them stay smooth.
    sharpen = std::clamp(value * 1.6, 0.0, 1.0);
    weight *= 0.5;
  }
  return sum / total;
}

// The ground's height at (u, r), in the distance's units: the ranges rise
// with the distance, the massifs among them stand higher.
double RingHeight(uint32_t seed, double u, double r) {
  const double t = std::max(r - kNearest, 0.0) / (kFarthest - kNearest);
  const double massifs = Fractal(seed + 11u, u, r * 0.6, 4, 2);
  const double envelope = r * std::tan((1.5 + 12.0 * std::sqrt(t) * (0.45 + 0.8 * massifs)) * kPi / 180.0);
  const double foothills = 0.35 + 0.65 * Step(0.0, 0.12, t);
  return envelope * foothills * (0.25 + 0.85 * Ridged(seed, u, r, 9, 5));
}

struct RING_SAMPLE {
  double elevation;  // degrees: the ground's top as seen from the valley
  RGB colour;
};

// One column's samples, nearest first.
std::vector<RING_SAMPLE> RingColumn(const COURSE_LIGHT& light, uint32_t seed, double u) {
  std::vector<RING_SAMPLE> column(kRingSteps);
  const double du = 0.25 / kWidth;
  // Light from the picture's right, in front and above: faces turned to
  // +u and toward the valley take it.
  const double lx = 0.62, ly = 0.55, lz = -0.56;
  for (int k = 0; k < kRingSteps; ++k) {
    const double r = RingDistance(k);
    const double dr = r * 0.01;
    const double h = RingHeight(seed, u, r);
    // Slopes across (per unit of ground: u spans half a circle) and outward.
    const double across = (RingHeight(seed, u + du, r) - RingHeight(seed, u - du, r)) / (2.0 * du * kPi * r);
    const double outward = (RingHeight(seed, u, r + dr) - RingHeight(seed, u, r - dr)) / (2.0 * dr);
    const double n_len = std::sqrt(across * across + 1.0 + outward * outward);
    const double nx = -across / n_len, ny = 1.0 / n_len, nz = -outward / n_len;
    const double lit = std::clamp(nx * lx + ny * ly + nz * lz, 0.0, 1.0);
    // Snow holds on the gentler ground and everywhere high up; steep faces
    // show the rock, in streaks down the gullies.
    const double t = (r - kNearest) / (kFarthest - kNearest);
    const double grain = Fractal(seed + 3u, u, r * 2.0, 96, 3);
    const double snow = Step(0.62, 0.78, ny + 0.3 * (grain - 0.5) + 0.1 * t);
    const RGB snow_colour = Mix(light.peak_shade, light.peak_lit, Step(0.1, 0.75, lit));
    const RGB rock_colour = Mix(Mix(Times(light.rock, 0.45), light.rock, Step(0.0, 0.8, lit)), light.peak_shade, 0.15);
    RGB colour = Mix(rock_colour, snow_colour, snow);
    // Farther, bluer and hazier.
    colour = Mix(colour, Mix(light.horizon, kHaze, 0.5), 0.15 + 0.55 * std::pow(t, 0.8));
    column[k] = {std::atan(h / r) * 180.0 / kPi, colour};
  }
  return column;
}

// Paints the ring over the sky: for each column, each pixel the nearest
// ground that rises above its line of sight; the ring's top edge is
// smoothed over the pixel it crosses, and its foot dissolves into the
// horizon's haze, which the valley's fog meets.
void PaintRing(const COURSE_LIGHT& light, uint32_t seed, std::vector<RGB>& pixels) {
  std::vector<double> highest(kRingSteps);
  for (int x = 0; x < kWidth; ++x) {
    std::vector<RGB> sum(kHeight, RGB{0.0, 0.0, 0.0});
    std::vector<double> cover(kHeight, 0.0);
    for (int sub = 0; sub < kRingSamples; ++sub) {
      const double u = (x + (sub + 0.5) / kRingSamples) / kWidth;
      const std::vector<RING_SAMPLE> column = RingColumn(light, seed, u);
      double top = -90.0;
      for (int k = 0; k < kRingSteps; ++k) highest[k] = top = std::max(top, column[k].elevation);
      for (int y = 0; y < kHeight; ++y) {
        const double upper = SkyElevationAt(static_cast<float>(y) / kHeight);
        const double lower = SkyElevationAt(static_cast<float>(y + 1) / kHeight);
        const double middle = 0.5 * (upper + lower);
        if (lower > top || middle < 0.0) continue;
        // The nearest sample whose ground reaches above the pixel's middle.
        const auto first = std::lower_bound(highest.begin(), highest.end(), std::min(middle, top));
        const RING_SAMPLE& seen = column[static_cast<size_t>(first - highest.begin())];
        const double covered = std::clamp((top - lower) / std::max(upper - lower, 1e-6), 0.0, 1.0);
        sum[y] = Add(sum[y], Times(seen.colour, covered));
        cover[y] += covered;
      }
    }
    for (int y = 0; y < kHeight; ++y) {
      if (cover[y] <= 0.0) continue;
      const double elevation = SkyElevationAt((y + 0.5f) / kHeight);
      RGB& pixel = pixels[static_cast<size_t>(y) * kWidth + x];
      const RGB ground = Mix(Times(sum[y], 1.0 / cover[y]), kHaze, 1.0 - Step(0.0, 0.6 * kHazeTop, elevation));
      pixel = Mix(pixel, ground, cover[y] / kRingSamples);
    }
  }
}

// The far valley below the horizon: its far end wooded, seen as two rows
// of distant pines, the farther fainter, standing in groups with gaps of
// open snow between them. Their pointed tops are soft against the haze and
// their feet fade down into it, in which the fogged ground ends (the game's
// fog reaches its full colour at the far plane).
struct TREELINE {
  uint32_t seed;
  double foot;       // degrees: where the row stands, on average
  double tallest;    // degrees: its tallest pines' height
  double strength;   // how much of it shows through the haze, at most
  double hazing;     // how much of the haze is already in its colour
};

constexpr double kDegreesAcross = 180.0;  // the picture's width
constexpr int kPineCells = 420;            // one pine a cell, per picture

// The row's ground line at u, and the top of its tallest pine there
// (below the ground line where no pine stands).
double TreelineFoot(const TREELINE& row, double u) { return row.foot + 0.9 * (Fractal(row.seed, u, 0.5, 3, 2) - 0.5); }

double TreelineTop(const TREELINE& row, double u) {
  // The groups: where the slow noise is high the pines stand tall and
  // close; where it is low, open snow.
  const double cell_width = 1.0 / kPineCells;
  const int cell = static_cast<int>(std::floor(u / cell_width));
  double top = -90.0;
  for (int k = cell - 4; k <= cell + 4; ++k) {
    const int wrapped = ((k % kPineCells) + kPineCells) % kPineCells;
    const double centre = (k + Lattice(row.seed + 1u, wrapped, 0, kPineCells)) * cell_width;
    const double group = Step(0.42, 0.62, Fractal(row.seed + 2u, centre, 1.5, 7, 2));
    if (group <= 0.0) continue;
    const double height = row.tallest * group * (0.3 + 0.7 * std::pow(Lattice(row.seed + 3u, wrapped, 0, kPineCells), 1.5));
    // A narrow cone; close neighbours overlap into a jagged line of tops.
    const double half_width = 0.38 * height;
    const double off = std::fabs(u - centre) * kDegreesAcross;
    if (off < half_width) top = std::max(top, TreelineFoot(row, centre) + height * (1.0 - off / half_width));
  }
  return top;
}

// One row over the pixels below the horizon, each pixel's cover
// supersampled so that the tops stay soft.
void PaintTreeline(const COURSE_LIGHT& light, const TREELINE& row, std::vector<RGB>& pixels) {
  constexpr int kAcross = 4, kDown = 4;
  const RGB forest = Mix(light.rock, RGB{0.10, 0.22, 0.18}, 0.5);
  const RGB seen = Mix(forest, kHaze, row.hazing);
  for (int x = 0; x < kWidth; ++x) {
    double tops[kAcross];
    for (int a = 0; a < kAcross; ++a) tops[a] = TreelineTop(row, (x + (a + 0.5) / kAcross) / kWidth);
    const double ground = TreelineFoot(row, (x + 0.5) / kWidth);
    // Some groups stand nearer and show more.
    const double nearness = 0.6 + 0.4 * Fractal(row.seed + 4u, (x + 0.5) / kWidth, 2.5, 4, 2);
    for (int y = 0; y < kHeight; ++y) {
      const double upper = SkyElevationAt(static_cast<float>(y) / kHeight);
      const double lower = SkyElevationAt(static_cast<float>(y + 1) / kHeight);
      if (upper >= 0.0 || lower < kDomeFoot) continue;
      int covered = 0;
      for (int d = 0; d < kDown; ++d) {
        const double elevation = upper + (lower - upper) * (d + 0.5) / kDown;
        for (int a = 0; a < kAcross; ++a) covered += elevation < tops[a];
      }
      if (covered == 0) continue;
      const double middle = 0.5 * (upper + lower);
      // Full near the tops, lost in the mist toward the feet and the
      // dome's foot.
      const double mist = Step(ground - 1.2, ground + 0.6, middle) * Step(kDomeFoot, kDomeFoot + 0.7, middle);
      const double strength = row.strength * nearness * mist * covered / (kAcross * kDown);
      RGB& pixel = pixels[static_cast<size_t>(y) * kWidth + x];
      pixel = Mix(pixel, seen, strength);
    }
  }
}

void PaintSky(const COURSE_LIGHT& light, uint32_t seed, std::vector<RGB>& pixels) {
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
      pixels[static_cast<size_t>(y) * kWidth + x] = colour;
    }
  }
  PaintRing(light, seed + 303u, pixels);
  // The valley's far forest stands in front of the ring, the farther row
  // first.
  PaintTreeline(light, {seed + 505u, -1.5, 0.9, 0.3, 0.35}, pixels);
  PaintTreeline(light, {seed + 606u, -2.2, 1.2, 0.42, 0.15}, pixels);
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
