#pragma once
// The camera that follows the player: pitch, yaw and roll follow target
// angles like springs with a limited lag, the camera sits at the player's
// position plus an offset turned by those angles, and aims above the player.
#include "corvane/foundation/vector.h"
#include "corvane/scene/camera.h"

class GAME_CAMERA : public CAMERA {
 public:
  // The owner writes the targets directly.
  VECTOR4 target_angles{0.0f, 0.0f, 0.0f, 1.0f};
  VECTOR4 angles{0.0f, 0.0f, 0.0f, 1.0f};
  VECTOR4 stiffness{2.5f, 2.5f, 2.5f, 1.0f};

  GAME_CAMERA();

  void Reset(const VECTOR4& new_angles);
  const VECTOR4* GetAngles() const { return &angles; }
  // Smooths the angles, places the camera at position + offset turned by
  // them, and looks at look_at + (0, 1.5, 0).
  void Update(const VECTOR4& position, const VECTOR4& offset, const VECTOR4& look_at, float dt);

  // Moves one angle toward its target: fastest at 90 degrees apart, never
  // more than 75 degrees behind, never past the target.
  static void SmoothAngle(const float* target, float* angle, const float* stiffness, float dt);
};
