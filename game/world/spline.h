#pragma once
// A polyline through space whose parameter runs from 0 at its first point to
// 1 at its last, in proportion to the distance along it. The race keeps three
// (the track's centre line and its borders), extracted from animated path
// objects of the level's scene, dropped onto the ground and thinned.
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/vector.h"

class MeshGeom;
class INSTANCE;

class Spline {
 public:
  struct SplineSection {
    float parameter;
    VECTOR4 position;
  };

  STRUCT_ARRAY<SplineSection> sections;
  // Sum of the distances between the points as extracted.
  float length = 0.0f;

  // Appends the points of an animated path object: node 0's position at
  // every distinct key time of its entity's tracks, in time order (one point
  // when it has no keys), and sets the length. A null instance adds nothing.
  void Extract(INSTANCE* instance);
  // Appends the points of a path, in order, and sets the length.
  // Parameters are left for Smooth.
  void ExtractPoints(const VECTOR4* points, int32_t count);
  // Moves every point onto the level's surface, in the title's way of
  // fitting (the title's drop_to_ground).
  void DropToGround(const MeshGeom& mesh);
  // Removes crowded points (five passes) and sets the parameters from 0 to 1.
  void Smooth();

  VECTOR4& PointAt(VECTOR4& out, float t) const;
  VECTOR4& DirectionAt(VECTOR4& out, float t) const;
  float NearestParameter(VECTOR4 point) const;
  float Intersect(const VECTOR4& origin, const VECTOR4& direction, VECTOR4* spline_point,
                  VECTOR4* segment_point) const;
  void ParameterRange(VECTOR4 point, float margin, float radius, float& low, float& high) const;

  int32_t Count() const { return sections.Count(); }

 private:
  VECTOR3 SegmentDirection(int32_t i) const;
  float SegmentParameter(int32_t i, float s) const;
};

// The ski title's ground fit: every point moves onto the nearer surface below
// or above it within 1000 units (below on a tie); a point no ray hits stays.
void DropToNearestGround(Spline& spline, const MeshGeom& mesh);
