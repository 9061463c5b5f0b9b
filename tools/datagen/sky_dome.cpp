#include "tools/datagen/sky_dome.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "tools/datagen/surface_textures.h"

namespace {

constexpr int kWidth = 2048, kHeight = 512;
constexpr double kPi = 3.14159265358979;
// The picture's rows by elevation: from the lowest elevation it holds (a
// little below the dome's foot) to the zenith, evenly by degree between
// these marks. The rows are spent where they are seen magnified: 11 to 14
// a degree from the horizon to 22 degrees, where the ranges stand, about 8
// in the far valley below it; the smooth upper sky, rarely in view, has few
// (35 rows between 22 and 36 degrees, 18 above 56). The dome has a ring at
// each mark at or above its foot:
// between two rings a flat band of triangles shows the picture's rows at
// their own elevations (within about half a degree) only where the rows are
// spread evenly between them. Few rings keep the triangles large on screen,
// which is what the software rasteriser pays for at their edges.
struct ROW_MARK {
  float elevation, v;
};
constexpr ROW_MARK kRowMarks[] = {{-20.0f, 1.0f},       {0.0f, 348 / 512.0f}, {5.0f, 278 / 512.0f}, {12.0f, 187 / 512.0f},
                                  {22.0f, 77 / 512.0f}, {36.0f, 42 / 512.0f}, {56.0f, 18 / 512.0f}, {90.0f, 0.0f}};
constexpr int kRowMarkCount = static_cast<int>(sizeof kRowMarks / sizeof kRowMarks[0]);
constexpr double kDomeFoot = kSkyDomeFoot;
// The elevation (degrees) up to which the horizon's haze thins into the sky.
constexpr double kHazeTop = 6.0;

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
// the distance out from the valley (r, from the valley's far slopes to the
// farthest range), marched outward column by column. The nearest ground is
// the valley's far side, below the horizon: wooded slopes rising into the
// feet of the ranges behind. Each pixel shows the nearest ground that rises
// above its line of sight, shaded by that ground's slope against the light,
// snow where it is gentle, bare rock on the steep faces, forest in the
// valley, bluer and hazier with distance.
constexpr double kNearest = 1.0, kFarthest = 6.0;
constexpr int kRingSteps = 260;
constexpr int kRingSamples = 1;  // per picture column, across

double RingDistance(int k) { return kNearest * std::pow(kFarthest / kNearest, static_cast<double>(k) / (kRingSteps - 1)); }

// 0 at the nearest ground, 1 at the farthest.
double RingDepth(double r) { return std::max(r - kNearest, 0.0) / (kFarthest - kNearest); }

// Ridged noise, 0 to 1, sharp crests along its lines, repeating with u.
double Ridged(uint32_t seed, double u, double r, int32_t period, int octaves) {
  double sum = 0.0, weight = 0.5, total = 0.0, sharpen = 1.0;
  for (int o = 0; o < octaves; ++o) {
    const int32_t p = period << o;
    const double crest = 1.0 - std::fabs(2.0 * Noise(seed + 31u * o, u * p, r * p / 7.0, p) - 1.0);
    const double value = crest * crest * sharpen;
    sum += weight * value;
    total += weight;
    // Detail follows the crests: the gullies between them stay smooth.
    sharpen = std::clamp(value * 1.6, 0.0, 1.0);
    weight *= 0.5;
  }
  return sum / total;
}

// The ground's elevation (degrees) at (u, r) as seen from the valley: the
// valley's floor, well below the horizon at the nearest, climbs to it; the
// ranges rise from it, higher with the distance, the massifs among them
// higher still.
double RingFloor(double t) { return -24.0 * std::pow(1.0 - Step(0.0, 0.5, t), 1.6); }

// A height eased down from `ease` toward `cap`, unchanged below `ease`.
double Ease(double value, double ease, double cap) {
  if (value <= ease) return value;
  return ease + (cap - ease) * std::tanh((value - ease) / (cap - ease));
}

double RingElevation(uint32_t seed, double u, double r) {
  const double t = RingDepth(r);
  const double floor = RingFloor(t);
  // The ranges stand up from the valley's far end: the nearest range
  // tallest in view, its massifs and saddles varied along it, the ranges
  // behind it lower (farther), seen in its saddles.
  const double massifs = Fractal(seed + 11u, u, r * 0.6, 4, 2);
  const double nearest_range = Step(0.38, 0.56, t) * (1.0 - 0.5 * Step(0.56, 1.0, t));
  // The tallest massifs are eased in their overall height, not at their
  // tops, so that their crests keep their shape while the highest peaks
  // stay within the chase camera's view (its top edge about 16.5 degrees up) at the start of
  // a course.
  const double envelope = Ease(1.5 + 29.0 * nearest_range * (0.18 + 1.1 * massifs * massifs), 10.5, 16.5);
  // Near the valley the slopes roll; the sharp crests stand farther out,
  // in broad forms on the nearest range and finer ones behind.
  const double rugged = Step(0.0, 0.3, t);
  const double far = Step(0.55, 0.85, t);
  const double ridges = (1.0 - far) * Ridged(seed, u, r, 7, 5) + far * Ridged(seed + 50u, u, r, 13, 5);
  double hills = 0.0;
  if (rugged < 1.0) {
    // The valley's far side: low rolling ground rising gently away.
    hills = (1.0 - rugged) * (1.6 * Fractal(seed + 13u, u, r * 4.0, 9, 2) + 1.2 * Fractal(seed + 14u, u, r * 1.5, 24, 3));
  }
  return Ease(floor + hills + envelope * (0.2 + 0.9 * ridges) * (0.3 + 0.7 * rugged), 13.5, 15.8);
}

double RingHeight(uint32_t seed, double u, double r) { return r * std::tan(RingElevation(seed, u, r) * kPi / 180.0); }

// The far forest's pines along the skyline of a wooded fold: how many
// across the picture, and the tallest's height (degrees).
constexpr double kSilhouettePines = 1000.0;
constexpr double kPineTop = 0.3;

// How much of the valley's ground is wooded at (u, r), seen at an
// elevation: stands with open snow between them. The ranges beyond are too
// far for the forest to show.
double Woodland(uint32_t seed, double u, double r, double elevation) {
  const double t = RingDepth(r);
  const double in_valley = 1.0 - Step(0.35, 0.5, t);
  if (in_valley <= 0.0) return 0.0;
  // Stands longer across than deep, as ground seen at a low angle is, and
  // smaller with the distance.
  const double farther = Step(0.15, 0.45, t);
  const double stands =
      (1.0 - farther) * Fractal(seed + 5u, u, r * 8.0, 14, 3) + farther * Fractal(seed + 6u, u, r * 20.0, 36, 3);
  // Toward the valley's far end the woods thin out into open snow, so that
  // the ground meets the haze at the horizon as light as the haze is.
  return in_valley * Step(0.46, 0.58, stands) * (1.0 - Step(-2.2, -0.6, elevation));
}

// The pines' tops along a wooded skyline: small cones, at most one a cell
// across, placed and sized at random, some cells empty.
double PineTops(uint32_t seed, double u, double r, double wooded) {
  if (wooded <= 0.0) return 0.0;
  const double cell = u * kSilhouettePines;
  const int32_t column = static_cast<int32_t>(std::floor(cell));
  const int32_t row = static_cast<int32_t>(std::floor(RingDepth(r) * 60.0));
  const double size = Lattice(seed + 10u, column, row, 1 << 20);
  if (size < 0.3) return 0.0;
  const double centre = 0.3 + 0.4 * Lattice(seed + 19u, column, row, 1 << 20);
  const double offset = std::min(std::fabs(cell - column - centre) * 2.5, 1.0);
  return wooded * kPineTop * size * (1.0 - offset);
}

// The ground's top as seen from the valley (degrees), pines included.
double RingTop(uint32_t seed, double u, double r) {
  const double elevation = RingElevation(seed, u, r);
  return elevation + PineTops(seed, u, r, Woodland(seed, u, r, elevation));
}

// The ranges' fine detail (relief, gullies, outcrops): value noise with
// `per_unit` cells a unit of ground across at the nearest range's distance,
// a whole number of them across the picture so that it repeats seamlessly.
constexpr double kNearestRange = 3.5;

double RangeDetail(uint32_t seed, double u, double y, double per_unit) {
  const int32_t cells = static_cast<int32_t>(std::lround(per_unit * kPi * kNearestRange));
  return Noise(seed, u * cells, y, cells);
}

// The light: from the picture's right and above, a little in front: faces
// turned to +u take it, the others stand in their own shade.
constexpr double kLightX = 0.82, kLightY = 0.52, kLightZ = -0.24;

// The colour of the ground at (u, r), seen at an elevation (degrees): the
// point of the landscape one line of sight meets, shaded there, so that
// each pixel shows its own bit of slope and rock, never a neighbour's
// stretched over it.
RGB ShadeGround(const COURSE_LIGHT& light, uint32_t seed, double u, double r, double seen_at) {
  const double t = RingDepth(r);
  const double elevation = RingElevation(seed, u, r);
  const double height = r * std::tan(elevation * kPi / 180.0);
  // Slopes across (per unit of ground: u spans half a circle) and outward.
  const double du = 0.2 / kWidth, dr = 0.0025 * r;
  const double across = (RingHeight(seed, u + du, r) - height) / (du * kPi * r);
  const double outward = (RingHeight(seed, u, r + dr) - height) / dr;
  const double n_len = std::sqrt(across * across + 1.0 + outward * outward);
  const double nx = -across / n_len, ny = 1.0 / n_len, nz = -outward / n_len;
  // Ground coordinates for the fine detail: across (arc length) and up.
  const double gx = u * kPi * r, gy = height;
  // The snow's small relief (drifts, hollows): a gentle swell too fine for
  // the height field, tilting the light a little so that the faces read
  // smooth, as wind-packed snow does, not lumpy.
  const double tilt_x = RangeDetail(seed + 21u, u, gy * 24.0, 24.0) - 0.5;
  const double tilt_y = RangeDetail(seed + 22u, u, gy * 24.0 + 0.5, 24.0) - 0.5;
  const double raw_lit = std::clamp(nx * kLightX + ny * kLightY + nz * kLightZ + 0.14 * tilt_x * kLightX -
                                    0.14 * tilt_y * kLightZ + 0.1 * tilt_y * kLightY * (1.0 - ny),
                                0.0, 1.0);
  // The valley's low rolling ground is lit almost evenly: its snow shows
  // no faces turned to the light as the ranges do.
  const double valley = 1.0 - Step(0.3, 0.5, t);
  const double lit = raw_lit + (0.62 + 0.25 * (raw_lit - 0.62) - raw_lit) * valley;
  // Snow holds on the gentler ground, in the hollows and everywhere high
  // up; the steep faces show their rock where the ground stands out of the
  // face across (buttresses and ribs, read from the height field's bend a
  // few pixels either side), in broken outcrops of all sizes, as wide as
  // they are tall, and with snow on their ledges, which bend and break.
  const double reach = 5.0 / kWidth;
  const double bend = (2.0 * height - RingHeight(seed, u - reach, r) - RingHeight(seed, u + reach, r)) / (reach * kPi * r);
  const double rib = std::clamp(bend * 2.0, -1.0, 1.0);
  const double grain = Fractal(seed + 3u, u, r * 2.0, 160, 3);
  const double warp = Fractal(seed + 7u, u, r * 3.0, 48, 3);
  const double strata = 0.5 + 0.5 * std::sin(gy * 40.0 + 16.0 * warp + 5.0 * grain);
  const double ledge_breaks = RangeDetail(seed + 12u, u, gy * 16.0, 16.0);
  const double ledge = Step(0.62, 0.85, strata) * Step(0.35, 0.6, ledge_breaks);
  const double outcrop =
      0.6 * RangeDetail(seed + 15u, u, gy * 9.0, 9.0) + 0.4 * RangeDetail(seed + 16u, u, gy * 26.0 + 0.3, 26.0);
  const double steep = 1.0 - ny;
  const double bare = 0.1 + steep + 0.2 * rib * Step(0.1, 0.4, steep) + 0.5 * (outcrop - 0.5) + 0.1 * (grain - 0.5) -
                      0.35 * ledge * Step(0.15, 0.5, steep) - 0.08 * t;
  // In the valley the snow lies deep on everything but the cliffs.
  const double snow = 1.0 - Step(0.55, 0.63, bare + 0.25 * Step(0.3, 0.45, t) - 0.25);
  const RGB shade = Times(light.peak_shade, 0.84 + 0.16 * t);
  const RGB snow_colour = Mix(shade, light.peak_lit, Step(0.3, 0.85, lit));
  // Rock in its own shade takes the blue of the sky above it.
  const RGB rock_lit = Mix(Times(light.rock, 0.95), light.sun, 0.08);
  const RGB rock_shaded = Mix(Times(light.rock, 0.45), Times(light.peak_shade, 0.6), 0.35);
  const RGB rock_colour = Mix(rock_shaded, rock_lit, Step(0.05, 0.75, lit) * (0.75 + 0.25 * strata));
  RGB colour = Mix(rock_colour, snow_colour, snow);
  // The valley's forest: pines too small to tell apart, a fine dark grain
  // on the snow, in stands; their tops along the skylines.
  const double wooded = Woodland(seed, u, r, elevation);
  if (wooded > 0.0) {
    const RGB pine = Mix(Mix(light.rock, RGB{0.04, 0.13, 0.09}, 0.75), light.sun, 0.05 * lit);
    // About a pine a pixel and a half, a little taller than wide.
    const double trees = Noise(seed + 9u, gx * 140.0, elevation * 6.0 + r * 40.0, 1 << 20);
    // Open snow between the pines, less of it deep in a stand.
    const double threshold = 0.64 - 0.24 * wooded;
    double dark = Step(threshold - 0.04, threshold + 0.04, trees);
    if (seen_at > elevation + 0.1) dark = 1.0;  // a pine's top against what lies behind
    colour = Mix(colour, Times(pine, 0.7 + 0.4 * lit), 0.95 * dark);
  }
  // Farther, bluer and hazier.
  colour = Mix(colour, Mix(light.horizon, kHaze, 0.5), 0.05 + 0.3 * t);
  // The valley's far ground recedes into the haze toward its end, where it
  // meets the horizon.
  return Mix(colour, kHaze, valley * 0.9 * std::pow(Step(0.05, 0.5, t), 1.5));
}

// The ground's top along one column (nearest first) and the highest of it
// up to each step: a line of sight at an elevation meets the ground at the
// first step whose highest reaches it.
struct RING_COLUMN {
  std::vector<double> top, highest;
};

RING_COLUMN RingColumn(uint32_t seed, double u) {
  RING_COLUMN column{std::vector<double>(kRingSteps), std::vector<double>(kRingSteps)};
  double highest = -90.0;
  for (int k = 0; k < kRingSteps; ++k) {
    column.top[k] = RingTop(seed, u, RingDistance(k));
    column.highest[k] = highest = std::max(highest, column.top[k]);
  }
  return column;
}

// Where the line of sight at an elevation meets the ground of the column,
// given the first step whose highest reaches it: between that step and the
// one before, where the ground rises through the line.
double RingHit(const RING_COLUMN& column, size_t k, double elevation) {
  if (k == 0) return RingDistance(0);
  const double below = column.top[k - 1], above = column.top[k];
  const double f = above > below ? std::clamp((elevation - below) / (above - below), 0.0, 1.0) : 1.0;
  return RingDistance(static_cast<int>(k) - 1) + f * (RingDistance(static_cast<int>(k)) - RingDistance(static_cast<int>(k) - 1));
}

// How much of the haze hangs in front of the landscape at an elevation:
// wholly the fog's colour at the horizon, where the valley's far end and
// the ranges' feet lie deepest in it, thinning both ways fastest near the
// horizon and slowly over about 3 degrees, so that it leaves no flat pale
// band with edges; and again toward the dome's foot (where the fogged near
// slopes end).
double ValleyMist(double elevation) {
  const double from_horizon = std::clamp((std::fabs(elevation) - 0.15) / 2.85, 0.0, 1.0);
  const double horizon = std::pow(1.0 - from_horizon, 2.2);
  if (elevation >= 0.0) return horizon;
  const double valley = 1.0 - Step(kDomeFoot + 0.5, -9.0, elevation);
  return std::max(horizon, valley);
}

// Paints the ring over the sky: each pixel sampled across and down, each
// sample the ground its line of sight meets, shaded where it meets it; the
// haze lies over it as ValleyMist says.
void PaintRingColumns(const COURSE_LIGHT& light, uint32_t seed, int first, int last, std::vector<RGB>& pixels) {
  constexpr int kDown = 2;
  for (int x = first; x < last; ++x) {
    std::vector<RGB> sum(kHeight, RGB{0.0, 0.0, 0.0});
    std::vector<int> cover(kHeight, 0);
    for (int sub = 0; sub < kRingSamples; ++sub) {
      const double u = (x + (sub + 0.5) / kRingSamples) / kWidth;
      const RING_COLUMN column = RingColumn(seed, u);
      const double top = column.highest.back();
      for (int y = 0; y < kHeight; ++y) {
        const double upper = SkyElevationAt(static_cast<float>(y) / kHeight);
        const double lower = SkyElevationAt(static_cast<float>(y + 1) / kHeight);
        if (lower > top) continue;
        for (int d = 0; d < kDown; ++d) {
          const double elevation = upper + (lower - upper) * (d + 0.5) / kDown;
          if (elevation > top) continue;
          const auto first_step = std::lower_bound(column.highest.begin(), column.highest.end(), elevation);
          const size_t k = static_cast<size_t>(first_step - column.highest.begin());
          sum[y] = Add(sum[y], ShadeGround(light, seed, u, RingHit(column, k, elevation), elevation));
          ++cover[y];
        }
      }
    }
    for (int y = 0; y < kHeight; ++y) {
      if (cover[y] == 0) continue;
      const double elevation = SkyElevationAt((y + 0.5f) / kHeight);
      RGB& pixel = pixels[static_cast<size_t>(y) * kWidth + x];
      const RGB ground = Mix(Times(sum[y], 1.0 / cover[y]), kHaze, ValleyMist(elevation));
      pixel = Mix(pixel, ground, static_cast<double>(cover[y]) / (kRingSamples * kDown));
    }
  }
}

// The columns are independent: painted on a few threads, each a stripe.
void PaintRing(const COURSE_LIGHT& light, uint32_t seed, std::vector<RGB>& pixels) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back(PaintRingColumns, std::cref(light), seed, kWidth * i / kThreads, kWidth * (i + 1) / kThreads,
                         std::ref(pixels));
  }
  for (std::thread& thread : threads) thread.join();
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
}

}  // namespace

float SkyPictureV(float elevation) {
  elevation = std::clamp(elevation, kRowMarks[0].elevation, kRowMarks[kRowMarkCount - 1].elevation);
  int m = 1;
  while (m + 1 < kRowMarkCount && elevation > kRowMarks[m].elevation) ++m;
  const ROW_MARK& a = kRowMarks[m - 1];
  const ROW_MARK& b = kRowMarks[m];
  return a.v + (b.v - a.v) * (elevation - a.elevation) / (b.elevation - a.elevation);
}

float SkyElevationAt(float v) {
  v = std::clamp(v, kRowMarks[kRowMarkCount - 1].v, kRowMarks[0].v);
  int m = 1;
  while (m + 1 < kRowMarkCount && v < kRowMarks[m].v) ++m;
  const ROW_MARK& a = kRowMarks[m - 1];
  const ROW_MARK& b = kRowMarks[m];
  return a.elevation + (b.elevation - a.elevation) * (v - a.v) / (b.v - a.v);
}

file_writer::TextureDesc SkyTexture(const COURSE_LIGHT& light, uint32_t seed, const std::string& png_path) {
  std::vector<RGB> pixels(static_cast<size_t>(kWidth) * kHeight);
  PaintSky(light, seed, pixels);
  // Stored in 16 bits (5:6:5): twice the columns in the bytes of a 32-bit
  // picture half as wide. Each channel is rounded to one of its steps by a
  // 4 x 4 ordered dither, so that the smooth gradients of the sky show no
  // bands; the fog's grey, which the horizon and the dome's foot must match,
  // is rounded plainly (to the step nearest it, 230.3 of 255).
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  std::vector<uint32_t> argb(pixels.size());
  CANVAS canvas(kWidth, kHeight);
  cairo_surface_flush(canvas.surface());
  unsigned char* data = cairo_image_surface_get_data(canvas.surface());
  const int stride = cairo_image_surface_get_stride(canvas.surface());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const RGB& c = pixels[static_cast<size_t>(y) * kWidth + x];
      const bool haze = std::fabs(c.r - kHaze.r) + std::fabs(c.g - kHaze.g) + std::fabs(c.b - kHaze.b) < 1e-6;
      const double dither = haze ? 0.5 : (kBayer[y & 3][x & 3] + 0.5) / 16.0;
      // A channel's step (0 to steps), and the byte that step stands for.
      auto quantise = [dither](double value, int steps) {
        const int step = std::clamp(static_cast<int>(std::floor(std::clamp(value, 0.0, 1.0) * steps + dither)), 0, steps);
        return static_cast<uint32_t>(step * 255 / steps);
      };
      const uint32_t pixel = 0xFF000000u | quantise(c.r, 31) << 16 | quantise(c.g, 63) << 8 | quantise(c.b, 31);
      argb[static_cast<size_t>(y) * kWidth + x] = pixel;
      std::memcpy(data + y * stride + x * 4, &pixel, 4);
    }
  }
  cairo_surface_mark_dirty(canvas.surface());
  if (!png_path.empty()) canvas.WritePng(png_path);
  // The sky is seen magnified: one level, sampled without mip selection,
  // costs the software rasteriser far less over the whole screen.
  return file_writer::MakeTexture(TEXFMT_R5G6B5, kWidth, kHeight, argb, 1);
}

MESH_BUILDER SkyDome(uint32_t material) {
  // A ring at the foot and at each of the picture's marks above it; around,
  // 16 segments keep the rings' chords close enough to the circle.
  std::vector<float> rings{static_cast<float>(kDomeFoot)};
  for (const ROW_MARK& mark : kRowMarks) {
    if (mark.elevation > rings.front()) rings.push_back(mark.elevation);
  }
  const int ring_count = static_cast<int>(rings.size());
  const int segments = 16;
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
