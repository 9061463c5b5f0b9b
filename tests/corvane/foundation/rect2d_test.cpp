#include <gtest/gtest.h>

#include "corvane/foundation/rect2d.h"

// The fields are left, right, top, bottom in that order, as the interface
// code writes them in braces.
TEST(Rect2D, CornersAndCentreComeFromTheFieldsInOrder) {
  const RECT2D rect{10.0f, 30.0f, 100.0f, 140.0f};
  struct Case {
    const char* name;
    VECTOR2 point;
    float x, y;
  };
  const Case cases[] = {
      {"top left", rect.TopLeft(), 10.0f, 100.0f},         {"top right", rect.TopRight(), 30.0f, 100.0f},
      {"bottom left", rect.BottomLeft(), 10.0f, 140.0f},   {"bottom right", rect.BottomRight(), 30.0f, 140.0f},
      {"centre", rect.Centre(), 20.0f, 120.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.point.x, c.x) << c.name;
    EXPECT_EQ(c.point.y, c.y) << c.name;
  }
}
