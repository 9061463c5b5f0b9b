/*
 * Samples the track at a centre-line parameter. The centre's direction comes from a small
 * parameter step ahead, and a horizontal side vector perpendicular to it carries 20-unit reaches
 * either way to the border lines. Border directions use the same step. The player's lateral place
 * is the fraction along the nearer centre-to-border segment.
 */
#include "game/world/track_query.h"

#include "corvane/foundation/geometry.h"

namespace {

constexpr float kAhead = 0.01f;
constexpr float kBorderReach = 20.0f;

// The border's own direction near a parameter: not normalised.
VECTOR4 BorderDirection(const Spline& border, float p) {
  VECTOR4 a, b;
  border.PointAt(a, p);
  border.PointAt(b, p + kAhead);
  return VECTOR4(b.x - a.x, b.y - a.y, b.z - a.z);
}

}  // namespace

void QueryTrack(const TRACK_SPLINES& track, float t, const VECTOR4& player_position, TRACK_INFO& info) {
  VECTOR4 c, e;
  track.centre.PointAt(c, t);
  track.centre.PointAt(e, t + kAhead);
  info.centre = c;
  VECTOR3 direction = e - c;
  direction.Normalize();
  info.direction = VECTOR4(direction);
  VECTOR3 side(-direction.z, 0.0f, direction.x);
  side.Normalize();
  info.side = VECTOR4(side);

  const float pl = track.left.Intersect(c, VECTOR4(side * kBorderReach), &info.left, nullptr);
  const float pr = track.right.Intersect(c, VECTOR4(side * -kBorderReach), &info.right, nullptr);
  info.left_direction = BorderDirection(track.left, pl);
  info.right_direction = BorderDirection(track.right, pr);
  info.player_position = player_position;

  float sl = 0.0f, sr = 0.0f;
  const float dl = PointSegmentDistSq(player_position, c, info.left - c, &sl);
  const float dr = PointSegmentDistSq(player_position, c, info.right - c, &sr);
  // A player halfway to the right border gives 0.5; toward the left the fraction is negated.
  info.lateral = dr <= dl ? sr : -sl;
}
