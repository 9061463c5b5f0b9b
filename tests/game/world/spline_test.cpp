/*
 * Tests the track splines: ExtractPoints builds sections from points and sets the length, Smooth
 * thins crowded sections, and the queries work on section parameters running from 0 to 1. Fill is
 * the usual order, extract then smooth. The last tests check QueryTrack's lateral position between
 * left and right border splines, and DropToGround against a collision mesh built as a level's is.
 */
#include "game/world/spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/world/mesh_geom.h"
#include "game/world/track_query.h"
#include "tests/support/file_system_sandbox.h"

namespace {

void Fill(Spline& spline, const std::vector<VECTOR4>& points) {
  spline.ExtractPoints(points.data(), static_cast<int32_t>(points.size()));
  spline.Smooth();
}

std::vector<float> ThinnedXs(const std::vector<VECTOR4>& points);

std::vector<VECTOR4> XPoints(std::vector<float> xs) {
  std::vector<VECTOR4> points;
  for (float x : xs) points.emplace_back(x, 0.0f, 0.0f);
  return points;
}

// The x of each section Smooth leaves, in order.
std::vector<float> ThinnedXs(const std::vector<VECTOR4>& points) {
  Spline spline;
  Fill(spline, points);
  std::vector<float> xs;
  for (int32_t i = 0; i < spline.Count(); ++i) xs.push_back(spline.sections[i].position.x);
  return xs;
}

// Twenty points 1 apart end 4 apart with the last, 19, dropped; points 3 apart end 6 apart; points
// 4 apart all stay. The last row shows crowding is not judged by the full 3D distance, which is
// about 10.4 there.
TEST(Spline, SmoothThinsCrowdedPointsInFivePasses) {
  std::vector<float> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back(static_cast<float>(i));
  EXPECT_EQ(ThinnedXs(XPoints(twenty)), (std::vector<float>{0, 4, 8, 12, 16}));
  EXPECT_EQ(ThinnedXs(XPoints({0, 3, 6, 9, 12})), (std::vector<float>{0, 6, 12}));
  EXPECT_EQ(ThinnedXs(XPoints({0, 4, 8, 12})), (std::vector<float>{0, 4, 8, 12}));
  // 3 apart across, 10 apart in height: crowded all the same.
  EXPECT_EQ(ThinnedXs({VECTOR4(0, 0, 0), VECTOR4(3, 10, 0)}).size(), 1u);
}

// The length is the sum of segment lengths, 1 + 1 + 1 + 7 = 10, set by ExtractPoints and left
// alone by Smooth.
TEST(Spline, ExtractSetsTheLengthBeforeThinning) {
  Spline spline;
  const auto points = XPoints({0, 1, 2, 3, 10});
  spline.ExtractPoints(points.data(), 5);
  EXPECT_FLOAT_EQ(spline.length, 10.0f);
  spline.Smooth();
  EXPECT_FLOAT_EQ(spline.length, 10.0f);
  EXPECT_FLOAT_EQ(spline.sections[spline.Count() - 1].parameter, 1.0f);
}

TEST(Spline, DegenerateLinesGiveFiniteAnswers) {
  // One point: no length to divide by.
  Spline one;
  // A single point has parameter 0; every t maps to it and every query's nearest parameter is 0.
  Fill(one, {VECTOR4(5, 1, 2)});
  ASSERT_EQ(one.Count(), 1);
  EXPECT_EQ(one.sections[0].parameter, 0.0f);
  VECTOR4 p;
  one.PointAt(p, 0.5f);
  EXPECT_EQ(p.x, 5.0f);
  EXPECT_EQ(one.NearestParameter(VECTOR4(9, 9, 9)), 0.0f);

  // Two points in one place and a zero-length first segment.
  Spline repeated;
  const std::vector<VECTOR4> points = {VECTOR4(0, 0, 0), VECTOR4(0, 0, 0), VECTOR4(10, 0, 0)};
  repeated.ExtractPoints(points.data(), 3);
  // Set by hand so the first segment has zero length in both space and parameter; t outside 0..1
  // is tried too.
  repeated.sections[0].parameter = 0.0f;
  repeated.sections[1].parameter = 0.0f;
  repeated.sections[2].parameter = 1.0f;
  for (float t : {-0.5f, 0.0f, 0.5f, 1.0f, 2.0f}) {
    repeated.PointAt(p, t);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << t;
    repeated.DirectionAt(p, t);
    EXPECT_TRUE(std::isfinite(p.x)) << t;
  }
  EXPECT_TRUE(std::isfinite(repeated.NearestParameter(VECTOR4(3, 1, 0))));

  // An empty spline answers the origin with w 1, and an empty track has length 0 and a finite
  // lateral.
  Spline empty;
  empty.Smooth();
  empty.PointAt(p, 0.3f);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.w, 1.0f);
  TRACK_SPLINES track;
  TRACK_INFO info;
  QueryTrack(track, 0.5f, VECTOR4(1, 2, 3), info);
  EXPECT_EQ(track.Length(), 0.0f);
  EXPECT_TRUE(std::isfinite(info.lateral));
}

// A quarter circle of radius 100 in 40 steps.
void FillArc(Spline& arc) {
  std::vector<VECTOR4> points;
  for (int i = 0; i <= 40; ++i) {
    // Points run from (0, 0, 0) to (100, 0, 100) around the centre (0, 0, 100); 1.5707964 is a
    // quarter turn in radians.
    const float a = 1.5707964f * i / 40.0f;
    points.emplace_back(100.0f * std::sin(a), 0.0f, 100.0f - 100.0f * std::cos(a));
  }
  Fill(arc, points);
}

TEST(Spline, PointAtAndNearestParameterAgreeWithBruteForce) {
  Spline arc;
  FillArc(arc);
  VECTOR4 p;
  arc.PointAt(p, 1.0f);
  EXPECT_NEAR(p.x, 100.0f, 1e-3);
  EXPECT_NEAR(p.z, 100.0f, 1e-3);
  // The last segment heads along +z, so carrying it past t 1 raises z above 100.
  arc.PointAt(p, 1.1f);
  EXPECT_GT(p.z, 100.0f) << "beyond the end the last segment is extended";

  for (int k = 0; k < 50; ++k) {
    // Queries cover x and z from -10 to under 110, 3 above the arc's plane. With 20001 samples the
    // step is 0.00005, so the 2e-4 tolerance is four steps.
    const VECTOR4 query(std::fmod(k * 37.0f, 120.0f) - 10.0f, 3.0f, std::fmod(k * 53.0f, 120.0f) - 10.0f);
    // Brute force: sample the line finely.
    float best_t = 0.0f, best_d = 1e30f;
    for (int s = 0; s <= 20000; ++s) {
      const float t = s / 20000.0f;
      VECTOR4 q;
      arc.PointAt(q, t);
      const float d = (q - query).Length();
      if (d < best_d) {
        best_d = d;
        best_t = t;
      }
    }
    EXPECT_NEAR(arc.NearestParameter(query), best_t, 2e-4) << k;
  }
  EXPECT_EQ(arc.NearestParameter(VECTOR4(-50, 0, 0)), 0.0f) << "before the start clamps to 0";

  VECTOR4 d;
  arc.DirectionAt(d, 0.5f);
  EXPECT_NEAR(d.Length(), 1.0f, 1e-5);
  arc.PointAt(p, 0.5f);
  // p minus the centre is a radius; its dot with a unit tangent, over the radius 100, should be
  // near 0.
  EXPECT_NEAR(Dot(d, VECTOR3(p.x, 0, p.z - 100.0f)) / 100.0f, 0.0f, 0.05f) << "about tangent to the circle";
}

TEST(Spline, IntersectAndParameterRange) {
  Spline line;
  Fill(line, XPoints({0, 10, 20, 30, 40}));
  VECTOR4 on_spline, on_segment;
  // The line runs along x from 0 to 40, so a parameter is x / 40; the segment from (25, 0, -5)
  // along +z crosses it at x 25, giving 0.625, where the segment's own point has z 0.
  const float t = line.Intersect(VECTOR4(25, 0, -5), VECTOR4(0, 0, 10), &on_spline, &on_segment);
  EXPECT_NEAR(t, 25.0f / 40.0f, 1e-5);
  EXPECT_NEAR(on_spline.x, 25.0f, 1e-4);
  EXPECT_NEAR(on_segment.z, 0.0f, 1e-4);

  float low, high;
  // (20, 0, 3) lies 3 from the line, inside the radius 5, and its nearest parameter is 20 / 40 =
  // 0.5.
  line.ParameterRange(VECTOR4(20, 0, 3), 0.05f, 5.0f, low, high);
  // Each segment within the radius contributes its nearest point, widened by the margin.
  EXPECT_NEAR(low, 0.5f - 0.05f, 1e-5);
  EXPECT_NEAR(high, 0.5f + 0.05f, 1e-5);
  // (30, 0, 50) is 50 away, so the range is its nearest parameter, 30 / 40, with no margin.
  line.ParameterRange(VECTOR4(30, 0, 50), 0.05f, 5.0f, low, high);
  EXPECT_NEAR(low, 0.75f, 1e-5) << "far from every segment: the nearest parameter";
  EXPECT_EQ(low, high);

  Spline single;
  Fill(single, {VECTOR4(0, 0, 0)});
  VECTOR4 untouched(7, 7, 7);
  // A one-point spline has no segment to cross: the result is 0, on_spline is not written, and a
  // null on_segment is accepted.
  EXPECT_EQ(single.Intersect(VECTOR4(), VECTOR4(1, 0, 0), &untouched, nullptr), 0.0f);
  EXPECT_EQ(untouched.x, 7.0f);
}

TEST(TrackQuery, LateralPositionRunsFromLeftToRight) {
  TRACK_SPLINES track;
  Fill(track.centre, XPoints({0, 10, 20, 30}));
  std::vector<VECTOR4> left, right;
  for (float x : {0.f, 10.f, 20.f, 30.f}) {
    left.emplace_back(x, 0.0f, -8.0f);
    right.emplace_back(x, 0.0f, 8.0f);
  }
  Fill(track.left, left);
  Fill(track.right, right);
  // Down +x, the side vector (-dz, 0, dx) points to -z... left border at z = -8.
  const struct {
    float z, lateral;
  } cases[] = {{0, 0}, {-4, -0.5f}, {4, 0.5f}, {-8, -1}, {30, 1}, {-30, -1}};
  for (const auto& c : cases) {
    TRACK_INFO info;
    QueryTrack(track, 0.5f, VECTOR4(15, 0, c.z), info);
    EXPECT_NEAR(info.lateral, c.lateral, 1e-5) << c.z;
    EXPECT_NEAR(info.left.z, -8.0f, 1e-4);
    EXPECT_NEAR(info.right.z, 8.0f, 1e-4);
    EXPECT_NEAR(info.direction.x, 1.0f, 1e-6);
  }
}

TEST(Spline, DropToGroundTakesTheNearerSurface) {
  FILE_SYSTEM_SANDBOX sandbox;
  dSpaceID space = dHashSpaceCreate(nullptr);
  {
    MeshGeomBuilder builder;
    // Two floors over x 0..10: one at y = 0, one at y = 10.
    const VECTOR3 vertices[] = {{0, 0, -5}, {10, 0, -5}, {10, 0, 5}, {0, 0, 5},
                                {0, 10, -5}, {10, 10, -5}, {10, 10, 5}, {0, 10, 5}};
    const MESH_SOURCE_POLYGON polygons[] = {{0, 2, 1, "SNOW"}, {0, 3, 2, "SNOW"}, {4, 5, 6, "SNOW"}, {4, 6, 7, "SNOW"}};
    MeshGeom mesh;
    builder.AddPolygons("GROUND", MATRIX().Identity(), vertices, 8, polygons, 4);
    builder.Save(mesh, space, "floors");
    Spline spline;
    // Without Smooth all four sections stay. Height 3 is 3 from the lower floor and 7 from the
    // upper, height 7 the reverse, height 5 is a tie that goes below, and x 50 is past both
    // floors.
    const std::vector<VECTOR4> points = {VECTOR4(2, 3, 0), VECTOR4(4, 7, 0), VECTOR4(6, 5, 0), VECTOR4(50, 3, 0)};
    spline.ExtractPoints(points.data(), 4);
    spline.DropToGround(mesh);
    EXPECT_NEAR(spline.sections[0].position.y, 0.0f, 1e-4) << "nearer below";
    EXPECT_NEAR(spline.sections[1].position.y, 10.0f, 1e-4) << "nearer above";
    EXPECT_NEAR(spline.sections[2].position.y, 0.0f, 1e-4) << "equal: the one below";
    EXPECT_EQ(spline.sections[3].position.y, 3.0f) << "nothing hit: unchanged";
  }
  dSpaceDestroy(space);
}

}  // namespace
