#include "corvane/foundation/colour.h"

#include <cmath>

#include "corvane/foundation/clamp.h"

namespace {

// component x 255 truncated toward zero, as a 32-bit integer. A value that
// does not fit (or NaN) gives the processor's "integer indefinite",
// 0x80000000, whose low byte is 0.
uint32_t TruncatedByte(float component) {
  const float scaled = component * 255.0f;
  if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu;
}

uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (a << 24) | (r << 16) | (g << 8) | b; }

}  // namespace

uint32_t PackColour(float r, float g, float b, float a) {
  return Pack(TruncatedByte(Clamp(r, 0.0f, 1.0f)), TruncatedByte(Clamp(g, 0.0f, 1.0f)),
              TruncatedByte(Clamp(b, 0.0f, 1.0f)), TruncatedByte(Clamp(a, 0.0f, 1.0f)));
}

uint32_t PackColourBytes(float r, float g, float b, float a) {
  return Pack(TruncatedByte(r), TruncatedByte(g), TruncatedByte(b), TruncatedByte(a));
}
