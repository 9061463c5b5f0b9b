#pragma once
// A rectangle of the 640 x 480 interface space (x grows to the right, y down).
#include "corvane/foundation/vector.h"

struct RECT2D {
  float left = 0.0f;
  float right = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;

  VECTOR2 TopLeft() const { return VECTOR2(left, top); }
  VECTOR2 TopRight() const { return VECTOR2(right, top); }
  VECTOR2 BottomLeft() const { return VECTOR2(left, bottom); }
  VECTOR2 BottomRight() const { return VECTOR2(right, bottom); }
  VECTOR2 Centre() const { return VECTOR2((left + right) / 2.0f, (top + bottom) / 2.0f); }
};
