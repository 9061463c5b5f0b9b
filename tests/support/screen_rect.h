#pragma once
// A flat-coloured screen rectangle in a layer of the primitive buffer: what
// the tests that draw screen layers on a device put in a frame.
#include <cstdint>

#include "corvane/render/prim_buffer.h"

inline void AddScreenRect(uint32_t layer, float left, float top, float right, float bottom, D3DCOLOR colour) {
  PRIM* prim = PRIM_BUFFER::Begin(PRIM_SCREEN_TRIANGLES, 2);
  prim->SetLayer(layer);
  const VECTOR2 corners[6] = {{left, top},  {right, top},    {left, bottom},
                              {right, top}, {right, bottom}, {left, bottom}};
  for (int i = 0; i < 6; ++i) prim->SetVertex2D(i, corners[i], colour);
  PRIM_BUFFER::End(prim);
}
