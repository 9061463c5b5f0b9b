/*
 * Builds a downhill course's centre line once, in the constructor, and answers position and
 * terrain queries from it. The constructor steps kStep units at a time: a heading made of two
 * sines and a slope that varies along the run, slowed at the start and after the finish. It stores
 * each station's centre and heading. Centre interpolates between stored centres, while Forward,
 * Turn and Profile use the nearest station. Ground combines them and interpolates the profile
 * between ProfileColumns the way the mesh does. Noise makes the profile's bumps and mounds
 * repeatable for a seed.
 */
#include "tools/datagen/course_path.h"

#include <algorithm>
#include <cmath>

#include "tools/datagen/mesh_builder.h"

namespace {
// Hashes the seed and two integer indices into a value in [0, 0.9999] in steps of 0.0001; equal
// inputs always give the same value.
float Noise(unsigned seed, int i, int j) {
  uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(i) * 0x85EBCA77u ^ static_cast<uint32_t>(j) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return static_cast<float>(h % 10000) / 10000.0f;
}
}  // namespace

const std::vector<float>& ProfileColumns() {
  // Symmetric about the centre and denser near it; ±16 matches kTrackHalfWidth and ±56 matches
  // kHalfWidth.
  static const std::vector<float> columns = {-56, -42, -30, -22, -16, -10, -5, 0, 5, 10, 16, 22, 30, 42, 56};
  return columns;
}

COURSE_PATH::COURSE_PATH(const COURSE_SHAPE& shape) : shape_(shape) {
  // With the default shape, Length is 2260, and ceil(2260 / 6) + 1 = 378 stations, so the last
  // one, at s = 2262, reaches the end.
  const int count = static_cast<int>(std::ceil(Length() / kStep)) + 1;
  VECTOR3 p(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < count; ++i) {
    const float s = i * kStep;
    const float heading = shape.turn_amplitude * std::sin(6.2831853f * s / shape.turn_period + shape.phase) +
                          shape.wiggle_amplitude * std::sin(6.2831853f * s / shape.wiggle_period + 2.0f * shape.phase);
    // Pushed before stepping, so station 0 is the origin and station i's heading sets the step
    // from i to i + 1.
    centre_.push_back(p);
    heading_.push_back(heading);
    // Steeper and gentler pitches; a gentle start and a flat run-out.
    float slope = shape.slope * (1.0f + 0.35f * std::sin(6.2831853f * s / 420.0f + shape.phase));
    // Halves the slope for stations 0 to 4 (s = 0 to 24).
    if (s < 30.0f) slope *= 0.5f;
    // With finish 2100, the slope fades linearly from s = 2060 (at s = 2100 it is half), but it
    // never drops below 0.05.
    const float past = s - (shape.finish - 40.0f);
    if (past > 0.0f) slope = std::max(0.05f, slope * (1.0f - past / 80.0f));
    // Each step covers kStep horizontally, so s is horizontal distance and not 3D length. Heading
    // 0 points along +z.
    p = Add3(p, VECTOR3(std::sin(heading) * kStep, -slope * kStep, std::cos(heading) * kStep));
  }
}

VECTOR3 COURSE_PATH::Centre(float s) const {
  // Clamping i to size - 2 keeps i + 1 in range at the last station, where t becomes 1. For
  // example, s = 9 gives f = 1.5, i = 1 and t = 0.5.
  const float f = std::clamp(s / kStep, 0.0f, static_cast<float>(centre_.size() - 1));
  const int i = std::min(static_cast<int>(f), static_cast<int>(centre_.size()) - 2);
  const float t = f - i;
  return Add3(Scale3(centre_[i], 1.0f - t), Scale3(centre_[i + 1], t));
}

VECTOR3 COURSE_PATH::Forward(float s) const {
  // Rounds to the nearest station, so the direction changes in steps and is not interpolated.
  const int i = std::clamp(static_cast<int>(std::lround(s / kStep)), 0, static_cast<int>(heading_.size()) - 1);
  return VECTOR3(std::sin(heading_[i]), 0.0f, std::cos(heading_[i]));
}

VECTOR3 COURSE_PATH::Left(float s) const { return Cross3(Forward(s), VECTOR3(0.0f, 1.0f, 0.0f)); }

float COURSE_PATH::Profile(int station, float u) const {
  const float a = std::fabs(u);
  // The track is a shallow bowl: 0.384 at its edge (u = ±16). Beyond it, a steeper parabola gives
  // 19.58 at u = ±56 before bumps.
  if (a <= kTrackHalfWidth) return 0.0015f * u * u;
  float h = 0.0015f * kTrackHalfWidth * kTrackHalfWidth + 0.012f * (a - kTrackHalfWidth) * (a - kTrackHalfWidth);
  // Only the outer columns (±30, ±42, ±56) get up to 1.5 of bumps, keyed by the truncated u.
  if (a >= 29.0f) h += 1.5f * Noise(shape_.seed, station, static_cast<int>(u));
  // Broad mounds on the valley sides, rising with the distance from the
  // track, so the slopes turn to and from the sun.
  if (a >= 22.0f) {
    // Mound heights are set every 5 stations and blended between them; station 12 gives k = 2 and
    // t = 0.4. Their weight grows from 0 at |u| = 22 to full at 42.
    const float along = station / 5.0f, k = std::floor(along), t = along - k;
    const int column = static_cast<int>(u);
    const float mound = Noise(shape_.seed + 7u, static_cast<int>(k), column) * (1.0f - t) +
                        Noise(shape_.seed + 7u, static_cast<int>(k) + 1, column) * t;
    h += 4.0f * std::min((a - 22.0f) / 20.0f, 1.0f) * mound;
  }
  return h;
}

VECTOR3 COURSE_PATH::Ground(float s, float u) const {
  // Across: piecewise linear between the profile's columns, as the mesh is.
  const int i = std::clamp(static_cast<int>(std::lround(s / kStep)), 0, StationCount() - 1);
  const auto& columns = ProfileColumns();
  // Used as is only when u lies outside every column interval; at a shared column both
  // neighbouring intervals give the same value.
  float height = Profile(i, u);
  for (size_t j = 0; j + 1 < columns.size(); ++j) {
    if (u >= columns[j] && u <= columns[j + 1]) {
      const float t = (u - columns[j]) / (columns[j + 1] - columns[j]);
      height = Profile(i, columns[j]) * (1.0f - t) + Profile(i, columns[j + 1]) * t;
    }
  }
  const VECTOR3 c = Centre(s);
  return Add3(Add3(c, Scale3(Left(s), u)), VECTOR3(0.0f, height, 0.0f));
}

// Radius is step length over heading change: 0.02 rad over 6 units gives 300. Stays 1e30 for a
// course that never turns.
float COURSE_PATH::SmallestRadius() const {
  float smallest = 1e30f;
  for (size_t i = 1; i < heading_.size(); ++i) {
    const float turn = std::fabs(heading_[i] - heading_[i - 1]);
    if (turn > 1e-6f) smallest = std::min(smallest, kStep / turn);
  }
  return smallest;
}

float COURSE_PATH::Turn(float s) const {
  const int last = static_cast<int>(heading_.size()) - 1;
  // Central difference over two steps; the clamp keeps both neighbours in range, which needs at
  // least three stations.
  const int i = std::clamp(static_cast<int>(std::lround(s / kStep)), 1, last - 1);
  return (heading_[i + 1] - heading_[i - 1]) / (2.0f * kStep);
}
