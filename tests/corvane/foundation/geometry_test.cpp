/*
 * Tests the distance and overlap routines: point to segment and segment to segment squared
 * distance, plane to box overlap and triangle to box overlap. Each is checked against hand-worked
 * cases and against brute-force sampling of seeded random inputs. Segments are an origin plus a
 * direction, with the parameter running from 0 to 1. The sampling helpers return the closest
 * sample found and a bound on how far the true answer can lie from it. The checks allow that slack
 * plus a tolerance that grows with the size of the inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "corvane/foundation/geometry.h"
#include "tests/support/maths_expect.h"

namespace {

// Clamping each axis gives the point of a box nearest to v.
float Clamp3(float v, float lo, float hi) { return std::min(hi, std::max(v, lo)); }

float DistanceSq(const VECTOR3& a, const VECTOR3& b) {
  const VECTOR3 d = a - b;
  return Dot(d, d);
}

// t = 0 gives the origin and t = 1 the far end.
VECTOR3 At(const VECTOR3& origin, const VECTOR3& direction, float t) { return origin + direction * t; }

struct SegmentPair {
  const char* name;
  VECTOR3 o1, d1, o2, d2;
};

// Hand-picked pairs where a segment-segment method typically goes wrong.
const SegmentPair kSpecialPairs[] = {
    {"crossing", VECTOR3(-1, 0, 0), VECTOR3(2, 0, 0), VECTOR3(0, -1, 1), VECTOR3(0, 2, 0)},
    {"short crossing", VECTOR3(-0.02f, 0, 0), VECTOR3(0.04f, 0, 0), VECTOR3(0, -0.02f, 0.001f),
     VECTOR3(0, 0.04f, 0)},
    {"long, nearly parallel, crossing", VECTOR3(0, 0, 0), VECTOR3(100, 0, 0), VECTOR3(0, -0.05f, 0),
     VECTOR3(100, 0.1f, 0)},
    {"parallel, overlapping", VECTOR3(0, 0, 0), VECTOR3(2, 0, 0), VECTOR3(1, 1, 0), VECTOR3(2, 0, 0)},
    {"parallel, apart", VECTOR3(0, 0, 0), VECTOR3(2, 0, 0), VECTOR3(3, 1, 0), VECTOR3(2, 0, 0)},
    {"antiparallel", VECTOR3(0, 0, 0), VECTOR3(2, 0, 0), VECTOR3(3, 1, 0), VECTOR3(-2, 0, 0)},
    {"collinear, apart", VECTOR3(0, 0, 0), VECTOR3(1, 0, 0), VECTOR3(3, 0, 0), VECTOR3(1, 0, 0)},
    {"first is a point", VECTOR3(1, 1, 1), VECTOR3(0, 0, 0), VECTOR3(0, 0, 0), VECTOR3(2, 0, 0)},
    {"both are points", VECTOR3(1, 1, 1), VECTOR3(0, 0, 0), VECTOR3(0, 0, 0), VECTOR3(0, 0, 0)},
    {"T, end on the middle", VECTOR3(0, 0, 0), VECTOR3(2, 0, 0), VECTOR3(1, 3, 0), VECTOR3(0, -2, 0)},
    {"skew, closest at corner", VECTOR3(0, 0, 0), VECTOR3(1, 0, 0), VECTOR3(2, 1, 1), VECTOR3(0, 1, 0)},
};

// Brute force: the least squared distance over a grid of (s, t), and how
// far a true closest pair can lie from the grid.
struct BruteForce {
  // The square root of the least sampled squared distance.
  float distance;
  // Each point lies within about |d| / steps of a sample along its own segment, so the sum for
  // both segments bounds how much closer the true pair can be.
  float grid_error;
};

// steps + 1 samples on each segment, so steps = 1000 compares about a million pairs.
BruteForce SampleSegments(const SegmentPair& p, int steps) {
  float best = INFINITY;
  for (int i = 0; i <= steps; ++i) {
    const VECTOR3 a = At(p.o1, p.d1, static_cast<float>(i) / steps);
    for (int j = 0; j <= steps; ++j) best = std::min(best, DistanceSq(a, At(p.o2, p.d2, static_cast<float>(j) / steps)));
  }
  return {std::sqrt(best), (p.d1.Length() + p.d2.Length()) / steps};
}

// s and t are checked with ASSERT because the checks below are meaningless for parameters outside
// 0 to 1.
void ExpectClosestPair(const SegmentPair& p, int steps) {
  float s = -1.0f, t = -1.0f;
  const float distance_sq = SegmentSegmentDistSq(p.o1, p.d1, p.o2, p.d2, s, t);
  ASSERT_GE(s, 0.0f) << p.name;
  ASSERT_LE(s, 1.0f) << p.name;
  ASSERT_GE(t, 0.0f) << p.name;
  ASSERT_LE(t, 1.0f) << p.name;
  // The parameters name a pair of points that really are this far apart...
  const float scale = 1.0f + p.o1.Length() + p.d1.Length() + p.o2.Length() + p.d2.Length();
  EXPECT_NEAR(std::sqrt(DistanceSq(At(p.o1, p.d1, s), At(p.o2, p.d2, t))), std::sqrt(distance_sq), 2e-6f * scale)
      << p.name;
  // ...and no sampled pair is closer than the grid allows.
  const BruteForce brute = SampleSegments(p, steps);
  // Every sample is a real pair of points, so the exact least distance cannot exceed the best
  // sample.
  EXPECT_LE(std::sqrt(distance_sq), brute.distance + 2e-6f * scale) << p.name;
  // The exact result may fall below the best sample only by the grid bound.
  EXPECT_GE(std::sqrt(distance_sq), brute.distance - brute.grid_error - 2e-6f * scale) << p.name;
}

}  // namespace

TEST(Geometry, PointSegmentDistance) {
  struct Case {
    const char* name;
    VECTOR3 point, origin, direction;
    float distance_sq, t;
  };
  // Worked example for "beside the middle": (4, 2, 0) projects onto the x axis at 4, which is t =
  // 0.4 of 10, and lies 2 away, giving 4. A zero-length segment gives t = 0 and the distance to
  // the origin: 1 + 4 + 4 = 9.
  const Case cases[] = {
      {"before the start", VECTOR3(-3, 4, 0), VECTOR3(0, 0, 0), VECTOR3(10, 0, 0), 25.0f, 0.0f},
      {"beside the middle", VECTOR3(4, 2, 0), VECTOR3(0, 0, 0), VECTOR3(10, 0, 0), 4.0f, 0.4f},
      {"beyond the end", VECTOR3(13, 0, 4), VECTOR3(0, 0, 0), VECTOR3(10, 0, 0), 25.0f, 1.0f},
      {"exactly at the end", VECTOR3(11, 2, 3), VECTOR3(1, 2, 3), VECTOR3(10, 0, 0), 0.0f, 1.0f},
      {"zero-length segment", VECTOR3(1, 2, 2), VECTOR3(0, 0, 0), VECTOR3(0, 0, 0), 9.0f, 0.0f},
  };
  for (const Case& c : cases) {
    float t = -1.0f;
    EXPECT_FLOAT_EQ(PointSegmentDistSq(c.point, c.origin, c.direction, &t), c.distance_sq) << c.name;
    EXPECT_FLOAT_EQ(t, c.t) << c.name;
    // The t out-pointer is optional and leaving it out does not change the distance.
    EXPECT_FLOAT_EQ(PointSegmentDistSq(c.point, c.origin, c.direction), c.distance_sq) << c.name;
  }
}

TEST(Geometry, PointSegmentDistanceMatchesSampling) {
  // A fixed seed makes every run draw the same cases.
  std::mt19937 generator(21);
  const int steps = 4000;
  for (int i = 0; i < 300; ++i) {
    const VECTOR3 point = UniformVector(generator, -10, 10);
    const VECTOR3 origin = UniformVector(generator, -10, 10);
    const VECTOR3 direction = UniformVector(generator, -10, 10);
    float t;
    const float distance = std::sqrt(PointSegmentDistSq(point, origin, direction, &t));
    float best = INFINITY;
    for (int k = 0; k <= steps; ++k)
      best = std::min(best, DistanceSq(point, At(origin, direction, static_cast<float>(k) / steps)));
    EXPECT_NEAR(distance, std::sqrt(DistanceSq(point, At(origin, direction, t))), 1e-4f);
    EXPECT_LE(distance, std::sqrt(best) + 1e-4f);
    // direction.Length() / steps is the spacing of the sample grid.
    EXPECT_GE(distance, std::sqrt(best) - direction.Length() / steps - 1e-4f);
  }
}

TEST(Geometry, SegmentSegmentDistanceOfKnownPairs) {
  struct Case {
    SegmentPair pair;
    float distance_sq;
  };
  const Case cases[] = {
      {kSpecialPairs[0], 1.0f},   // crossing one unit apart in z
      {kSpecialPairs[4], 2.0f},   // parallel: from (2, 0, 0) to (3, 1, 0)
      {kSpecialPairs[6], 4.0f},   // collinear: from (1, 0, 0) to (3, 0, 0)
      {kSpecialPairs[9], 1.0f},   // T: the end (1, 1, 0) above the middle
      {kSpecialPairs[10], 3.0f},  // corner (1, 0, 0) to corner (2, 1, 1)
  };
  for (const Case& c : cases) {
    float s, t;
    EXPECT_FLOAT_EQ(SegmentSegmentDistSq(c.pair.o1, c.pair.d1, c.pair.o2, c.pair.d2, s, t), c.distance_sq)
        << c.pair.name;
  }
  float s, t;
  SegmentSegmentDistSq(kSpecialPairs[0].o1, kSpecialPairs[0].d1, kSpecialPairs[0].o2, kSpecialPairs[0].d2, s, t);
  // The first segment runs along x from -1 to 1 at z = 0, the second along y from -1 to 1 at z =
  // 1. They pass closest over the origin, the midpoint of each.
  EXPECT_FLOAT_EQ(s, 0.5f);
  EXPECT_FLOAT_EQ(t, 0.5f);
}

TEST(Geometry, SegmentSegmentDistanceOfAwkwardPairsMatchesSampling) {
  for (const SegmentPair& pair : kSpecialPairs) ExpectClosestPair(pair, 1000);
}

TEST(Geometry, SegmentSegmentDistanceOfRandomPairsMatchesSampling) {
  std::mt19937 generator(17);
  for (int i = 0; i < 150; ++i) {
    SegmentPair pair{"random", UniformVector(generator, -5, 5), UniformVector(generator, -5, 5),
                     UniformVector(generator, -5, 5), UniformVector(generator, -5, 5)};
    // Every third pair is parallel. A negative factor makes it antiparallel and a factor near 0
    // nearly a point.
    if (i % 3 == 1) pair.d2 = pair.d1 * Uniform(generator, -2, 2);  // parallel
    // In another third the first segment is 1/100 of its drawn length, short against long.
    if (i % 3 == 2) pair.d1 = pair.d1 * 0.01f;                     // short against long
    ExpectClosestPair(pair, 300);
  }
}

TEST(Geometry, PlaneBoxOverlap) {
  const VECTOR3 half(1, 2, 3);
  struct Case {
    const char* name;
    VECTOR3 normal;
    float d;
    bool overlaps;
  };
  // The box is centred at the origin with half-sizes (1, 2, 3), and a plane is normal · p + d = 0.
  // Normal (1, 0, 0) with d = -1 is x = 1, which touches the face. Normal (1, 1, 1) with d = -6
  // passes through the corner (1, 2, 3) since 1 + 2 + 3 = 6. Normal (0, 0, -1) with d = 2.9 is z =
  // 2.9, inside the half-size of 3.
  const Case cases[] = {
      {"through the centre", VECTOR3(0.3f, -0.5f, 0.8f), 0.0f, true},
      {"touching a face", VECTOR3(1, 0, 0), -1.0f, true},
      {"beyond a face", VECTOR3(1, 0, 0), -1.001f, false},
      {"beyond the opposite face", VECTOR3(1, 0, 0), 1.001f, false},
      {"touching a corner", VECTOR3(1, 1, 1), -6.0f, true},
      {"beyond a corner", VECTOR3(-1, 1, -1), -6.01f, false},
      {"negative normal, inside", VECTOR3(0, 0, -1), 2.9f, true},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaneBoxOverlap(c.normal, c.d, half), c.overlaps) << c.name;
}

namespace {

struct Triangle {
  VECTOR3 v0, v1, v2;
};

// Samples the triangle on a barycentric grid: whether a sample lies inside
// the box, and the least distance from a sample to the box.
struct TriangleSamples {
  bool inside;
  float distance;
  float grid_error;
};

// i + j <= steps keeps (u, v) inside the triangle. A distance of exactly 0 means the sample is in
// the box or on its surface.
TriangleSamples SampleTriangle(const Triangle& tri, const VECTOR3& box_min, const VECTOR3& box_max, int steps) {
  TriangleSamples result{false, INFINITY, 0.0f};
  for (int i = 0; i <= steps; ++i)
    for (int j = 0; i + j <= steps; ++j) {
      const float u = static_cast<float>(i) / steps, v = static_cast<float>(j) / steps;
      const VECTOR3 p = tri.v0 + (tri.v1 - tri.v0) * u + (tri.v2 - tri.v0) * v;
      const VECTOR3 nearest(Clamp3(p.x, box_min.x, box_max.x), Clamp3(p.y, box_min.y, box_max.y),
                            Clamp3(p.z, box_min.z, box_max.z));
      const float distance = std::sqrt(DistanceSq(p, nearest));
      result.distance = std::min(result.distance, distance);
      if (distance == 0.0f) result.inside = true;
    }
  // Grid spacing along each of the two edges from v0, summed as a bound.
  result.grid_error = ((tri.v1 - tri.v0).Length() + (tri.v2 - tri.v0).Length()) / steps;
  return result;
}

}  // namespace

TEST(Geometry, TriangleBoxOverlapOfKnownCases) {
  const VECTOR3 box_min(-1, -1, -1), box_max(1, 1, 1);
  struct Case {
    const char* name;
    Triangle tri;
    bool overlaps;
  };
  // "across an edge" is the mirror of "beside an edge": the edge through (0.5, 1.4) and (1.4, 0.5)
  // has x + y = 1.9, below the corner's 2. The tilted triangles lie in the plane x + y + z = k,
  // and the corner (1, 1, 1) gives 3, so k = 3.05 misses and k = 2.9 cuts. The last four are a
  // point and a segment given as triangles.
  const Case cases[] = {
      {"inside", {VECTOR3(-0.5f, 0, 0), VECTOR3(0.5f, 0, 0), VECTOR3(0, 0.5f, 0.2f)}, true},
      {"box inside a large triangle", {VECTOR3(-10, -10, 0.3f), VECTOR3(10, -10, 0.3f), VECTOR3(0, 20, 0.3f)}, true},
      {"plane misses the box", {VECTOR3(-10, -10, 1.5f), VECTOR3(10, -10, 1.5f), VECTOR3(0, 20, 1.5f)}, false},
      // Bounds overlap and the plane z = 0 cuts the box, but the edge x + y = 3
      // keeps the triangle off the corner: only an edge axis separates them.
      {"beside an edge", {VECTOR3(0.5f, 2.5f, 0), VECTOR3(2.5f, 0.5f, 0), VECTOR3(2.5f, 2.5f, 0)}, false},
      {"across an edge", {VECTOR3(0.5f, 1.4f, 0), VECTOR3(1.4f, 0.5f, 0), VECTOR3(2.5f, 2.5f, 0)}, true},
      {"vertex touching a face", {VECTOR3(1, 0, 0), VECTOR3(3, 1, 0), VECTOR3(3, -1, 0)}, true},
      {"vertex just off a face", {VECTOR3(1.001f, 0, 0), VECTOR3(3, 1, 0), VECTOR3(3, -1, 0)}, false},
      {"tilted plane past a corner", {VECTOR3(3.05f, 0, 0), VECTOR3(0, 3.05f, 0), VECTOR3(0, 0, 3.05f)}, false},
      {"tilted plane through a corner", {VECTOR3(2.9f, 0, 0), VECTOR3(0, 2.9f, 0), VECTOR3(0, 0, 2.9f)}, true},
      {"a point inside", {VECTOR3(0.2f, 0.3f, 0.4f), VECTOR3(0.2f, 0.3f, 0.4f), VECTOR3(0.2f, 0.3f, 0.4f)}, true},
      {"a point outside", {VECTOR3(1.2f, 0.3f, 0.4f), VECTOR3(1.2f, 0.3f, 0.4f), VECTOR3(1.2f, 0.3f, 0.4f)}, false},
      {"a segment through", {VECTOR3(-3, 0.5f, 0), VECTOR3(3, 0.5f, 0), VECTOR3(0, 0.5f, 0)}, true},
      {"a segment past a corner", {VECTOR3(0, 2.5f, 0), VECTOR3(2.5f, 0, 0), VECTOR3(1.25f, 1.25f, 0)}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoxTriangleOverlap(c.tri.v0, c.tri.v1, c.tri.v2, box_min, box_max), c.overlaps) << c.name;
    // The same box moved and given as centre and half-size.
    const VECTOR3 shift(5, -7, 2);
    // TriBoxOverlap takes the centre and half-size first and then the vertices, unlike
    // BoxTriangleOverlap, which takes the vertices and then the min and max.
    EXPECT_EQ(TriBoxOverlap(shift, VECTOR3(1, 1, 1), c.tri.v0 + shift, c.tri.v1 + shift, c.tri.v2 + shift),
              c.overlaps)
        << c.name;
  }
}

TEST(Geometry, TriangleBoxOverlapMatchesSampling) {
  std::mt19937 generator(33);
  int overlapping = 0, apart = 0;
  for (int i = 0; i < 400; ++i) {
    const VECTOR3 centre = UniformVector(generator, -2, 2);
    // Half-sizes of at least 0.2 keep every box from being flat.
    const VECTOR3 half = UniformVector(generator, 0.2f, 1.5f);
    const Triangle tri{UniformVector(generator, -4, 4), UniformVector(generator, -4, 4),
                       UniformVector(generator, -4, 4)};
    const VECTOR3 box_min = centre - half, box_max = centre + half;
    const bool overlaps = TriBoxOverlap(centre, half, tri.v0, tri.v1, tri.v2);
    const TriangleSamples samples = SampleTriangle(tri, box_min, box_max, 150);
    // Only one direction is exact: a sample inside proves overlap, but an overlap can fall between
    // samples, so overlaps are checked by distance instead.
    if (samples.inside) {
      EXPECT_TRUE(overlaps) << "case " << i << ": a sample lies in the box";
    }
    if (overlaps) {
      // Some point of the triangle is in the box, so a sample is near it.
      EXPECT_LE(samples.distance, samples.grid_error + 1e-4f) << "case " << i;
      ++overlapping;
    } else {
      ++apart;
    }
  }
  // The inputs exercise both outcomes.
  EXPECT_GT(overlapping, 50);
  EXPECT_GT(apart, 50);
}
