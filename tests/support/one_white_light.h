#pragma once
// Lighting tests on a device start from one white directional light shining
// along +z into the screen, in slot 0 and enabled; returns the light set.
#include "platform/d3d8/d3d8.h"

inline D3DLIGHT8 LightWithOneWhiteLight(IDirect3DDevice8* device) {
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
  light.Direction = D3DVECTOR{0, 0, 1};
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  return light;
}
