/*
 * Builds and queries the track polylines. Extract and ExtractPoints append points and set the
 * length, DropToGround fits them through the selected title's hook, and Smooth thins them and sets
 * parameters from 0 to 1 by cumulative distance. The queries search the parameters as ascending
 * ranges, so they expect Smooth to have run. The length comes from extraction only and is not
 * updated by dropping or thinning.
 */
#include "game/world/spline.h"

#include <cmath>
#include <vector>

#include "corvane/foundation/error.h"
#include "corvane/foundation/geometry.h"
#include "corvane/scene/entity.h"
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/keyframe_controller.h"
#include "game/world/mesh_geom.h"
#include "game/world/world_title_hooks.h"

namespace {

constexpr int kThinningPasses = 5;
constexpr float kCrowdedDistance = 4.0f;
constexpr float kGroundSearch = 1000.0f;

float Distance(const VECTOR3& a, const VECTOR3& b) { return (b - a).Length(); }

}  // namespace

VECTOR3 Spline::SegmentDirection(int32_t i) const { return sections[i + 1].position - sections[i].position; }

float Spline::SegmentParameter(int32_t i, float s) const {
  return sections[i].parameter + (sections[i + 1].parameter - sections[i].parameter) * s;
}

void Spline::Extract(INSTANCE* instance) {
  if (!instance) return;
  STRUCT_ARRAY<float> times;
  if (const ENTITY* entity = EntityAt(instance->RootEntity())) {
    for (int32_t t = 0; t < entity->track_count; ++t) {
      const KEYFRAME_CONTROLLER& track = entity->tracks[t];
      for (int32_t k = 0; k < track.key_count; ++k) {
        // Every key form starts with its time.
        const float time = track.keys[k].key.time;
        bool known = false;
        // A linear search, so a time shared by several keys or tracks adds one point, not one per
        // key.
        for (int32_t i = 0; i < times.Count() && !known; ++i) known = times[i] == time;
        if (!known) times.Add(time);
      }
    }
  }
  times.Sort(true);
  std::vector<VECTOR4> points;
  for (int32_t i = 0; i < times.Count(); ++i) {
    // Setting the instance's time poses it, so node 0 is sampled at each key time.
    instance->SetTime(times[i]);
    points.push_back(instance->GetNodePos(0));
  }
  // A path without keys still gives one point, at whatever time the instance holds.
  if (points.empty()) points.push_back(instance->GetNodePos(0));
  ExtractPoints(points.data(), static_cast<int32_t>(points.size()));
}

void Spline::ExtractPoints(const VECTOR4* points, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    SplineSection section;
    section.parameter = 0.0f;
    section.position = points[i];
    // w is forced to 1 so every stored point is a position, whatever the source's w.
    section.position.w = 1.0f;
    sections.Add(section);
  }
  DebugPrint("Extracted %d points\n", count);
  // The length is summed over every section held, including any appended by an earlier call.
  length = 0.0f;
  for (int32_t i = 0; i + 1 < sections.Count(); ++i) length += Distance(sections[i].position, sections[i + 1].position);
}

void Spline::DropToGround(const MeshGeom& mesh) { CurrentWorldHooks().drop_to_ground(*this, mesh); }

void DropToNearestGround(Spline& spline, const MeshGeom& mesh) {
  for (int32_t i = 0; i < spline.sections.Count(); ++i) {
    const VECTOR4 p = spline.sections[i].position;
    VECTOR4 hit, normal;
    // The sentinel lets an upward hit win when the downward ray missed; with strict < a tie keeps
    // the point below.
    float best = 999999.0f;
    if (mesh.RayCast(p, VECTOR4(p.x, p.y - kGroundSearch, p.z), hit, normal)) {
      spline.sections[i].position = VECTOR4(hit.x, hit.y, hit.z);
      best = Distance(hit, p);
    }
    // Both rays start from the original point p, not from a point already moved by the downward
    // hit.
    if (mesh.RayCast(p, VECTOR4(p.x, p.y + kGroundSearch, p.z), hit, normal) && Distance(hit, p) < best) {
      spline.sections[i].position = VECTOR4(hit.x, hit.y, hit.z);
    }
  }
}

void Spline::Smooth() {
  for (int pass = 0; pass < kThinningPasses; ++pass) {
    for (int32_t i = 0; i < sections.Count() - 1; ++i) {
      const VECTOR3& a = sections[i].position;
      const VECTOR3& b = sections[i + 1].position;
      const float dx = b.x - a.x, dz = b.z - a.z;
      // Only the horizontal (x, z) gap counts. After removing point i+1 the loop advances, so
      // point i meets its new neighbour only in the next pass: with x = 0, 2, 4, 6, 10 the first
      // pass leaves 0, 4, 10 and the second changes nothing.
      if (std::sqrt(dx * dx + dz * dz) < kCrowdedDistance) sections.RemoveAt(static_cast<uint32_t>(i + 1));
    }
  }
  if (sections.Count() == 0) return;
  sections[0].parameter = 0.0f;
  // Parameters first hold the cumulative 3D distance along the thinned line, then are divided by
  // the total: points at x = 0, 4, 10 get 0, 0.4, 1.
  for (int32_t i = 1; i < sections.Count(); ++i) {
    sections[i].parameter = sections[i - 1].parameter + Distance(sections[i - 1].position, sections[i].position);
  }
  // A line of one point, or of points all in one place, has no length to
  // divide by: its parameters stay 0.
  const float last = sections[sections.Count() - 1].parameter;
  if (!(last > 0.0f)) return;
  for (int32_t i = 0; i < sections.Count(); ++i) sections[i].parameter /= last;
}

VECTOR4& Spline::PointAt(VECTOR4& out, float t) const {
  const int32_t n = sections.Count();
  if (n == 0) return out = VECTOR4(0.0f, 0.0f, 0.0f, 1.0f);
  if (n == 1) return out = VECTOR4(sections[0].position.x, sections[0].position.y, sections[0].position.z);
  int32_t i = n - 2;  // at or beyond the last parameter: the last segment, extended
  // A t before the first parameter extrapolates the first segment backwards; a t at or after the
  // last parameter finds no range and keeps the last segment.
  if (t < sections[0].parameter) {
    i = 0;
  } else {
    for (int32_t k = 0; k + 1 < n; ++k) {
      if (sections[k].parameter <= t && t < sections[k + 1].parameter) {
        i = k;
        break;
      }
    }
  }
  const float span = sections[i + 1].parameter - sections[i].parameter;
  const VECTOR3& origin = sections[i].position;
  // A segment of no parameter length (a point repeated) gives its start.
  if (!(span != 0.0f)) return out = VECTOR4(origin.x, origin.y, origin.z);
  // With parameters 0, 0.5, 1 and t = 0.75, i = 1 and s = 0.5, halfway along the second segment; s
  // leaves 0..1 when extrapolating.
  const float s = (t - sections[i].parameter) / span;
  out.Add(origin, SegmentDirection(i) * s);
  return out;
}

VECTOR4& Spline::DirectionAt(VECTOR4& out, float t) const {
  const int32_t n = sections.Count();
  if (n < 2) return out = VECTOR4(0.0f, 0.0f, 0.0f, 1.0f);
  for (int32_t i = 0; i + 1 < n; ++i) {
    // The segment whose half-open parameter range holds t gives the normalised direction.
    if (sections[i].parameter <= t && t < sections[i + 1].parameter) {
      VECTOR3 d = SegmentDirection(i);
      d.Normalize();
      return out = VECTOR4(d);
    }
  }
  return out = VECTOR4(SegmentDirection(0));
}

float Spline::NearestParameter(VECTOR4 point) const {
  if (sections.Count() < 2) return 0.0f;
  float best = 9999999.0f, result = -1.0f;
  for (int32_t i = 0; i + 1 < sections.Count(); ++i) {
    float s = 0.0f;
    // Squared distances are compared, and the nearest point's fraction s on the nearest segment is
    // mapped to a line parameter.
    const float d = PointSegmentDistSq(point, sections[i].position, SegmentDirection(i), &s);
    if (d < best) {
      best = d;
      result = SegmentParameter(i, s);
    }
  }
  return result;
}

float Spline::Intersect(const VECTOR4& origin, const VECTOR4& direction, VECTOR4* spline_point,
                        VECTOR4* segment_point) const {
  if (sections.Count() < 2) return 0.0f;
  float best = 9999999.0f, result = -1.0f;
  for (int32_t i = 0; i + 1 < sections.Count(); ++i) {
    float s = 0.0f, t = 0.0f;
    const VECTOR3 d = SegmentDirection(i);
    // The closest approach between each segment and the segment from origin along direction picks
    // the winner; the optional outputs get the two closest points of that winner.
    const float distance = SegmentSegmentDistSq(sections[i].position, d, origin, direction, s, t);
    if (distance < best) {
      best = distance;
      result = SegmentParameter(i, s);
      if (spline_point) spline_point->Add(sections[i].position, d * s);
      if (segment_point) segment_point->Add(origin, direction * t);
    }
  }
  return result;
}

void Spline::ParameterRange(VECTOR4 point, float margin, float radius, float& low, float& high) const {
  low = high = 0.0f;
  if (sections.Count() < 2) return;
  // 5 and -5 lie outside the 0..1 parameter range, so they show that no segment came within
  // radius.
  float lo = 5.0f, hi = -5.0f, nearest = 5.0f, best = 999999.0f;
  for (int32_t i = 0; i + 1 < sections.Count(); ++i) {
    float s = 0.0f;
    const float d = PointSegmentDistSq(point, sections[i].position, SegmentDirection(i), &s);
    const float u = SegmentParameter(i, s);
    if (d < best) {
      best = d;
      nearest = u;
    }
    // Each segment within radius widens the range by margin around its nearest parameter: hits at
    // 0.3 and 0.4 with margin 0.05 give 0.25 to 0.45.
    if (d < radius * radius) {
      if (u - margin < lo) lo = u - margin;
      if (u + margin > hi) hi = u + margin;
    }
  }
  if (lo != 5.0f && hi != -5.0f) {
    low = lo;
    high = hi;
  } else {
    // With no segment within radius the range collapses to the nearest segment's parameter.
    low = high = nearest;
  }
}
