#pragma once
// Float colour components to a 32-bit A8R8G8B8 colour: alpha in bits 24-31,
// then red, green and blue.
#include <cstdint>

// Each component clamped to 0..1, times 255, truncated toward zero.
uint32_t PackColour(float r, float g, float b, float a);
// Each component times 255, truncated, unclamped: only the low eight bits of
// an out-of-range value remain.
uint32_t PackColourBytes(float r, float g, float b, float a);
