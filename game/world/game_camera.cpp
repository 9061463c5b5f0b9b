/*
 * Implements the follow camera: each update smooths the three angles independently, turns the
 * offset by them and sets the position and aim.
 */
#include "game/world/game_camera.h"

#include <cmath>

#include "corvane/foundation/angles.h"
#include "corvane/foundation/matrix.h"

namespace {

constexpr float kLagLimit = 1.3089969f;  // 75 degrees
constexpr float kLookAbove = 1.5f;

}  // namespace

GAME_CAMERA::GAME_CAMERA() { Reset(VECTOR4(0.0f, 0.0f, 0.0f, 1.0f)); }

void GAME_CAMERA::Reset(const VECTOR4& new_angles) {
  target_angles = new_angles;
  angles = new_angles;
  stiffness = VECTOR4(2.5f, 2.5f, 2.5f, 1.0f);
}

void GAME_CAMERA::SmoothAngle(const float* target, float* angle, const float* k, float dt) {
  const float d = WrapAngle(*target, *angle);
  // Past 75 degrees, the angle is first moved back to exactly 75 degrees from the target.
  if (d < -kLagLimit) {
    *angle -= d + kLagLimit;
  } else if (d > kLagLimit) {
    *angle -= d - kLagLimit;
  }
  // At stiffness 2.5 and dt 0.02, a 90-degree gap moves 1 * 2.5 * 0.02 = 0.05 radians.
  const float step = std::sin(std::fabs(d)) * *k * dt;
  if (d < 0.0f) {
    *angle += step;
    // e is d plus the step; if its sign flips, the excess is taken back from the angle.
    const float e = d + step;
    if (e > 0.0f) *angle -= e;
  } else if (d > 0.0f) {
    *angle -= step;
    const float e = d - step;
    if (e < 0.0f) *angle -= e;
  }
}

void GAME_CAMERA::Update(const VECTOR4& position, const VECTOR4& offset, const VECTOR4& look_at, float dt) {
  SmoothAngle(&target_angles.x, &angles.x, &stiffness.x, dt);
  SmoothAngle(&target_angles.y, &angles.y, &stiffness.y, dt);
  SmoothAngle(&target_angles.z, &angles.z, &stiffness.z, dt);
  MATRIX turn;
  turn.Rotation(angles.x, angles.y, angles.z);
  const VECTOR4 r = turn.TransformPoint(offset);
  SetPos(VECTOR4(r.x + position.x, r.y + position.y, r.z + position.z, 1.0f));
  LookAt(VECTOR3(look_at.x, look_at.y + kLookAbove, look_at.z));
}
