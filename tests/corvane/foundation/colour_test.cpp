/*
 * Checks the two ways four floats are packed into a 32-bit colour with alpha in the top byte, then
 * red, green and blue. PackColour clamps each component to 0..1, scales it by 255 and truncates.
 * PackColourBytes scales without a clamp and keeps only the low byte.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "corvane/foundation/colour.h"

TEST(Colour, PackColourClampsThenTruncates) {
  struct Case {
    float r, g, b, a;
    uint32_t expected;
  };
  // Worked case: 0.2, 0.4, 0.6 and 0.8 scale to 51, 102, 153 and 204, which are 0x33, 0x66, 0x99
  // and alpha 0xCC.
  const Case cases[] = {
      {1.0f, 0.5f, 0.0f, 2.0f, 0xFFFF7F00u},  // alpha clamped to 255, green 127.5 truncated
      {0.0f, 0.0f, 0.0f, 0.0f, 0x00000000u},
      {1.0f, 1.0f, 1.0f, 1.0f, 0xFFFFFFFFu},
      {-1.0f, 7.0f, -0.001f, 0.999f, 0xFE00FF00u},
      {0.2f, 0.4f, 0.6f, 0.8f, 0xCC336699u},
  };
  for (const Case& c : cases) EXPECT_EQ(PackColour(c.r, c.g, c.b, c.a), c.expected) << std::hex << c.expected;
}

TEST(Colour, PackColourBytesKeepsTheLowByteOfOutOfRangeComponents) {
  struct Case {
    float r, g, b, a;
    uint32_t expected;
  };
  const Case cases[] = {
      {1.0f, 1.0f, 1.0f, 1.0f, 0xFFFFFFFFu},
      {0.0f, 0.0f, 0.0f, 0.5f, 0x7F000000u},
      {2.0f, 0.0f, 0.0f, 1.0f, 0xFFFE0000u},   // 510 = 0x1FE
      {0.0f, -0.5f, 0.0f, 1.0f, 0xFF008100u},  // -127 = 0x...81
      {0.0f, 0.0f, 1.01f, 1.0f, 0xFF000001u},  // 257.55 truncated to 257 = 0x101
      {1e12f, 0.0f, 0.0f, 1.0f, 0xFF000000u},  // beyond 32 bits: the low byte is 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(PackColourBytes(c.r, c.g, c.b, c.a), c.expected) << std::hex << c.expected;
}
