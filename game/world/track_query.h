#pragma once
// Where the track is at a parameter of its centre line: the centre point and
// direction, the border points across it, and where the player stands
// between them (-1 at the left border, 0 on the centre line, +1 at the right).
#include "corvane/foundation/vector.h"
#include "game/world/spline.h"

struct TRACK_INFO {
  VECTOR4 player_position{0, 0, 0, 1};
  VECTOR4 centre{0, 0, 0, 1};
  VECTOR4 left{0, 0, 0, 1};
  VECTOR4 right{0, 0, 0, 1};
  VECTOR4 side{0, 0, 0, 1};
  VECTOR4 direction{0, 0, 0, 1};
  VECTOR4 left_direction{0, 0, 0, 1};
  VECTOR4 right_direction{0, 0, 0, 1};
  float lateral = 0.0f;
};

// The three lines of a track.
struct TRACK_SPLINES {
  Spline centre;
  Spline left;
  Spline right;

  // The centre line's length as extracted; 0 for a level without a track.
  float Length() const { return centre.length; }
};

void QueryTrack(const TRACK_SPLINES& track, float t, const VECTOR4& player_position, TRACK_INFO& info);
