#pragma once
// The back buffer the OpenGL device tests draw into, and the pre-transformed
// coloured vertex most of their draws use.
#include "platform/d3d8/d3d8.h"

constexpr UINT kWidth = 64;
constexpr UINT kHeight = 48;

struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
constexpr DWORD kScreenFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
