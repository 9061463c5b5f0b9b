#include "corvane/foundation/geometry.h"

#include <algorithm>
#include <cmath>

float PointSegmentDistSq(const VECTOR3& point, const VECTOR3& origin, const VECTOR3& direction, float* t_out) {
  VECTOR3 offset = point - origin;
  float t = Dot(offset, direction);
  if (t <= 0.0f) {
    t = 0.0f;
  } else {
    const float length_sq = Dot(direction, direction);
    if (t >= length_sq) {
      offset.Subtract(direction);
      t = 1.0f;
    } else {
      t /= length_sq;
      offset.Subtract(direction * t);
    }
  }
  if (t_out) *t_out = t;
  return Dot(offset, offset);
}

namespace {

struct ClosestPair {
  float distance_sq;
  float s;
  float t;
};

float PairDistanceSq(const VECTOR3& o1, const VECTOR3& d1, const VECTOR3& o2, const VECTOR3& d2, float s, float t) {
  const VECTOR3 between = (o1 + d1 * s) - (o2 + d2 * t);
  return Dot(between, between);
}

}  // namespace

// The squared distance is a convex quadratic in (s, t). Its minimum over the
// unit square lies either at the unconstrained minimum, when that falls
// inside the square, or on one of the square's four sides, and each side is
// a point-to-segment distance. Taking the least of these candidates is exact
// whether or not the segments are parallel (or nearly so, where the
// unconstrained solution is ill-conditioned: its candidate is then only
// accepted if it really is closer).
float SegmentSegmentDistSq(const VECTOR3& origin1, const VECTOR3& direction1, const VECTOR3& origin2,
                           const VECTOR3& direction2, float& s, float& t) {
  const VECTOR3 end1 = origin1 + direction1;
  const VECTOR3 end2 = origin2 + direction2;
  ClosestPair best;
  float parameter;
  best.distance_sq = PointSegmentDistSq(origin1, origin2, direction2, &parameter);
  best.s = 0.0f;
  best.t = parameter;

  auto consider = [&best](float distance_sq, float candidate_s, float candidate_t) {
    if (distance_sq < best.distance_sq) best = ClosestPair{distance_sq, candidate_s, candidate_t};
  };
  float d = PointSegmentDistSq(end1, origin2, direction2, &parameter);
  consider(d, 1.0f, parameter);
  d = PointSegmentDistSq(origin2, origin1, direction1, &parameter);
  consider(d, parameter, 0.0f);
  d = PointSegmentDistSq(end2, origin1, direction1, &parameter);
  consider(d, parameter, 1.0f);

  // The closest points of the two infinite lines, with n = d1 x d2 and
  // w = o2 - o1: s = (w x d2) . n / n . n and t = (w x d1) . n / n . n.
  // n . n equals (d1 . d1)(d2 . d2) - (d1 . d2)^2 but keeps its precision
  // for long, nearly parallel segments, where that difference cancels.
  const VECTOR3 normal = Cross(direction1, direction2);
  const float normal_sq = Dot(normal, normal);
  if (normal_sq > 0.0f) {
    const VECTOR3 between = origin2 - origin1;
    const float interior_s = Dot(Cross(between, direction2), normal) / normal_sq;
    const float interior_t = Dot(Cross(between, direction1), normal) / normal_sq;
    if (interior_s >= 0.0f && interior_s <= 1.0f && interior_t >= 0.0f && interior_t <= 1.0f)
      consider(PairDistanceSq(origin1, direction1, origin2, direction2, interior_s, interior_t), interior_s,
               interior_t);
  }
  s = best.s;
  t = best.t;
  return best.distance_sq;
}

bool PlaneBoxOverlap(const VECTOR3& normal, float d, const VECTOR3& half_size) {
  // The box corners nearest to and farthest from the plane along its normal.
  const float n[3] = {normal.x, normal.y, normal.z};
  const float h[3] = {half_size.x, half_size.y, half_size.z};
  float vmin[3], vmax[3];
  for (int q = 0; q < 3; ++q) {
    vmin[q] = n[q] > 0.0f ? -h[q] : h[q];
    vmax[q] = -vmin[q];
  }
  if (n[0] * vmin[0] + n[1] * vmin[1] + n[2] * vmin[2] + d > 0.0f) return false;
  return n[0] * vmax[0] + n[1] * vmax[1] + n[2] * vmax[2] + d >= 0.0f;
}

namespace {

// Whether the projections of the triangle and the box onto `axis` are apart.
bool SeparatedOnAxis(const VECTOR3& axis, const VECTOR3 (&v)[3], const VECTOR3& half) {
  const float p0 = Dot(axis, v[0]), p1 = Dot(axis, v[1]), p2 = Dot(axis, v[2]);
  const float radius = half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
  return std::min({p0, p1, p2}) > radius || std::max({p0, p1, p2}) < -radius;
}

}  // namespace

bool TriBoxOverlap(const VECTOR3& box_centre, const VECTOR3& box_half_size, const VECTOR3& v0, const VECTOR3& v1,
                   const VECTOR3& v2) {
  // Work in the box's frame: the box is then [-half, +half].
  const VECTOR3 v[3] = {v0 - box_centre, v1 - box_centre, v2 - box_centre};
  const VECTOR3 edges[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
  const VECTOR3 box_axes[3] = {VECTOR3(1, 0, 0), VECTOR3(0, 1, 0), VECTOR3(0, 0, 1)};

  // 1. The nine axes perpendicular to one triangle edge and one box axis.
  for (const VECTOR3& edge : edges)
    for (const VECTOR3& box_axis : box_axes)
      if (SeparatedOnAxis(Cross(box_axis, edge), v, box_half_size)) return false;

  // 2. The box's own axes: the triangle's bounds against the box.
  for (const VECTOR3& box_axis : box_axes)
    if (SeparatedOnAxis(box_axis, v, box_half_size)) return false;

  // 3. The triangle's plane.
  const VECTOR3 normal = Cross(edges[0], edges[1]);
  return PlaneBoxOverlap(normal, -Dot(normal, v[0]), box_half_size);
}

bool BoxTriangleOverlap(const VECTOR3& v0, const VECTOR3& v1, const VECTOR3& v2, const VECTOR3& box_min,
                        const VECTOR3& box_max) {
  const VECTOR3 centre = (box_min + box_max) * 0.5f;
  const VECTOR3 half_size = (box_max - box_min) * 0.5f;
  return TriBoxOverlap(centre, half_size, v0, v1, v2);
}
