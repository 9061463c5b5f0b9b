#pragma once
// Squared distances between points and segments, and the triangle against
// axis-aligned box overlap test of the spatial tree. A segment is an origin o
// and a direction d: the points o + t d for t in [0, 1].
#include "corvane/foundation/vector.h"

// Squared distance from `point` to the segment; the parameter t of the
// nearest segment point is stored in *t_out when given.
float PointSegmentDistSq(const VECTOR3& point, const VECTOR3& origin, const VECTOR3& direction,
                         float* t_out = nullptr);

// Squared distance between the segments o1 + s d1 and o2 + t d2, with the
// parameters s and t (each in [0, 1]) of a closest pair of points. For
// parallel segments with several closest pairs, the one with s = 0 is
// preferred, then s = 1.
float SegmentSegmentDistSq(const VECTOR3& origin1, const VECTOR3& direction1, const VECTOR3& origin2,
                           const VECTOR3& direction2, float& s, float& t);

// Whether the plane normal . p + d = 0 meets the box of the given half-size
// centred on the origin.
bool PlaneBoxOverlap(const VECTOR3& normal, float d, const VECTOR3& half_size);

// Whether the triangle meets the axis-aligned box (touching counts), by the
// separating-axis theorem.
bool TriBoxOverlap(const VECTOR3& box_centre, const VECTOR3& box_half_size, const VECTOR3& v0, const VECTOR3& v1,
                   const VECTOR3& v2);
// The same test with the box given by its minimum and maximum corners.
bool BoxTriangleOverlap(const VECTOR3& v0, const VECTOR3& v1, const VECTOR3& v2, const VECTOR3& box_min,
                        const VECTOR3& box_max);
