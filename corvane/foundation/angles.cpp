/*
 * Computes shortest signed angle differences by reducing both angles into [0, period) and
 * comparing the direct gap with the gap the other way round. For example, a = 0.1 and b = 6.2
 * radians give a direct gap of 6.1 against 0.1832 the other way, so the result is -0.1832.
 */
#include "corvane/foundation/angles.h"

#include <cmath>

namespace {

// fmod keeps the sign of the dividend; bring a negative remainder into [0, period).
float Remainder(float angle, float period) {
  float r = std::fmod(angle, period);
  if (r < 0.0f) r += period;
  return r;
}

}  // namespace

float AngleDifference(float a, float b, float period) {
  const float from = Remainder(a, period);
  const float to = Remainder(b, period);
  if (from == to) return 0.0f;
  if (from < to) {
    if (to - from < from + period - to) return to - from;
    return to - from - period;
  }
  if (from - to < to + period - from) return to - from;
  return to + period - from;
}

float WrapAngle(float a, float b) { return AngleDifference(a, b, kTwoPi); }

VECTOR4 WrapAngles(const VECTOR3& a, const VECTOR3& b) {
  return VECTOR4(WrapAngle(a.x, b.x), WrapAngle(a.y, b.y), WrapAngle(a.z, b.z));
}
