#pragma once
// The back buffer of a device as 32-bit colours, row by row from the top:
// what the tests that draw on the OpenGL device look at.
#include <vector>

#include "platform/d3d8/d3d8.h"

struct BACK_BUFFER_PIXELS {
  UINT width = 0;
  UINT height = 0;
  std::vector<D3DCOLOR> pixels;  // empty when the buffer could not be read
};

BACK_BUFFER_PIXELS ReadBackBuffer(IDirect3DDevice8* device);
