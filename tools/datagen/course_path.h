#pragma once
// The line of a course: a downhill run that winds between two valley sides,
// sampled every few units. Positions at a distance s along the run and an
// offset u across it (u > 0 toward the left edge, seen going down) give
// the terrain, the track lines and every placed object.
#include <vector>

#include "corvane/foundation/vector.h"

struct COURSE_SHAPE {
  float finish = 2100.0f;        // length of the timed run
  float run_out = 160.0f;        // gentle ground past the finish
  float slope = 0.26f;           // drop per unit along the run
  float turn_amplitude = 0.5f;   // radians of the long bends
  float turn_period = 600.0f;
  float wiggle_amplitude = 0.2f;  // radians of the short bends
  float wiggle_period = 260.0f;
  float phase = 0.0f;
  unsigned seed = 1;
};

class COURSE_PATH {
 public:
  static constexpr float kStep = 6.0f;          // station spacing
  static constexpr float kTrackHalfWidth = 16.0f;
  static constexpr float kHalfWidth = 56.0f;     // terrain edge

  explicit COURSE_PATH(const COURSE_SHAPE& shape);

  const COURSE_SHAPE& Shape() const { return shape_; }
  float Length() const { return shape_.finish + shape_.run_out; }
  int StationCount() const { return static_cast<int>(centre_.size()); }
  // The centre of the terrain at station i (exact at the mesh rows).
  VECTOR3 Station(int i) const { return centre_[i]; }
  // Points between stations interpolate linearly, as the mesh does.
  VECTOR3 Centre(float s) const;
  VECTOR3 Forward(float s) const;  // unit, horizontal
  VECTOR3 Left(float s) const;     // unit, horizontal: Forward x up
  // Height of the terrain across the run, relative to the centre.
  float Profile(int station, float u) const;
  // A point on the terrain (exact at stations and at the profile's columns).
  VECTOR3 Ground(float s, float u) const;
  // Smallest radius of the centre line's bends.
  float SmallestRadius() const;
  // How fast the run turns at s (radians per unit; > 0: to the right, seen
  // going down, so the bend's outside is to the left).
  float Turn(float s) const;

 private:
  COURSE_SHAPE shape_;
  std::vector<VECTOR3> centre_;
  std::vector<float> heading_;
};

// Offsets across the run of the terrain mesh's columns; the track's borders
// are columns, so the track's triangles never straddle them.
const std::vector<float>& ProfileColumns();
