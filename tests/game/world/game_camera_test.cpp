#include "game/world/game_camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kDegree = 3.14159265f / 180.0f;

float Smoothed(float target, float angle, float dt, float k = 2.5f) {
  GAME_CAMERA::SmoothAngle(&target, &angle, &k, dt);
  return angle;
}

TEST(ChaseCamera, SmoothingCases) {
  // 180 degrees apart: pulled to 75 behind the target (at -180), and
  // sin(180) = 0 moves it no further.
  EXPECT_NEAR(Smoothed(180 * kDegree, 0.0f, 0.04f), -105 * kDegree, 1e-5);
  // Exactly 75 is not limited: only the sine step applies.
  const float step = std::sin(75 * kDegree) * 2.5f * 0.04f;
  EXPECT_NEAR(Smoothed(75 * kDegree, 0.0f, 0.04f), step, 1e-5);
  // dt 5 with stiffness 2.5 closes 30 degrees either way in one call.
  EXPECT_NEAR(Smoothed(30 * kDegree, 0.0f, 5.0f), 30 * kDegree, 1e-6);
  EXPECT_NEAR(Smoothed(-30 * kDegree, 0.0f, 5.0f), -30 * kDegree, 1e-6);
  // Across the wrap: from 170 to -170 the short way, up through 180.
  EXPECT_NEAR(Smoothed(-170 * kDegree, 170 * kDegree, 5.0f), 190 * kDegree, 1e-5);
  // 150 degrees closes in two snap calls.
  EXPECT_NEAR(Smoothed(150 * kDegree, Smoothed(150 * kDegree, 0.0f, 5.0f), 5.0f), 150 * kDegree, 1e-5);
  // Stiffness w is never read.
  GAME_CAMERA camera;
  camera.stiffness.w = 99.0f;
  camera.target_angles.y = 0.5f;
  camera.Update(VECTOR4(0, 0, 0), VECTOR4(-5.0f, 2.7f, 0.0f), VECTOR4(0, 0, 0), 0.04f);
  EXPECT_NEAR(camera.GetAngles()->y, std::sin(0.5f) * 2.5f * 0.04f, 1e-6);
}

TEST(ChaseCamera, SitsBehindThePlayerAndLooksAboveIt) {
  GAME_CAMERA camera;
  camera.target_angles.y = 0.0f;
  camera.Update(VECTOR4(10, 0, 20), VECTOR4(-5.0f, 2.7f, 0.0f), VECTOR4(10, 0, 20), 0.04f);
  VECTOR4 position, rotation;
  camera.placement.GetPos(position);
  EXPECT_NEAR(position.x, 5.0f, 1e-5);
  EXPECT_NEAR(position.y, 2.7f, 1e-5);
  EXPECT_NEAR(position.z, 20.0f, 1e-5);
  // Facing +x and down toward the point 1.5 above the player.
  camera.placement.GetRot(rotation);
  EXPECT_NEAR(std::fabs(rotation.x), std::atan2(1.2f, 5.0f), 1e-4);
}

}  // namespace
