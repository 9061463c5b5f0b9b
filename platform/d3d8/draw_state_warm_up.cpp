#include "platform/d3d8/draw_state_warm_up.h"

#include <algorithm>
#include <iterator>

#include "platform/d3d8/device_base.h"

namespace platform::d3d8 {

namespace {

// Values a shader reads, not what decides its code, and the device's own
// vertex processing (the same for every draw of a device). The alpha
// test's reference stays: the OpenGL device leaves blending off behind a
// test that passes only opaque pixels.
constexpr D3DRENDERSTATETYPE kReadValues[] = {
    D3DRS_FOGCOLOR,      D3DRS_FOGSTART,      D3DRS_FOGEND,       D3DRS_FOGDENSITY,   D3DRS_AMBIENT,
    D3DRS_TEXTUREFACTOR, D3DRS_POINTSIZE,     D3DRS_POINTSIZE_MIN, D3DRS_POINTSIZE_MAX, D3DRS_POINTSCALE_A,
    D3DRS_POINTSCALE_B,  D3DRS_POINTSCALE_C,  D3DRS_SOFTWAREVERTEXPROCESSING};

bool IsReadValue(DWORD state) {
  return std::find(std::begin(kReadValues), std::end(kReadValues), D3DRENDERSTATETYPE(state)) != std::end(kReadValues);
}

bool IsIdentity(const D3DMATRIX& m) {
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      if (m.m[row][column] != (row == column ? 1.0f : 0.0f)) return false;
    }
  }
  return true;
}

// One draw's states, as the device holds them or as a combination asks.
struct DRAW_STATES {
  D3DPRIMITIVETYPE type;
  DWORD fvf;
  const DWORD* render_states;
  const DWORD (*stage_states)[D3D_STAGE_STATE_COUNT];
  WarmPicture pictures[kWarmStages];
  DWORD directional_lights, other_lights;
  bool texture_transform;
};

DrawStateKey KeyOf(const DRAW_STATES& draw) {
  DrawStateKey key;
  key.push_back(draw.type == D3DPT_POINTLIST ? 1 : 0);
  key.push_back(draw.fvf);
  for (DWORD state = 0; state < D3D_RENDER_STATE_COUNT; ++state) {
    if (!IsReadValue(state)) key.push_back(draw.render_states[state]);
  }
  for (DWORD stage = 0; stage < kWarmStages; ++stage) {
    const DWORD* states = draw.stage_states[stage];
    if (states[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
    for (DWORD type = 0; type < D3D_STAGE_STATE_COUNT; ++type) {
      if (type != D3DTSS_BORDERCOLOR) key.push_back(states[type]);
    }
    key.push_back(DWORD(draw.pictures[stage].format));
    key.push_back(draw.pictures[stage].mipmapped ? 1 : 0);
  }
  // Lights count only for lit draws of untransformed vertices.
  const bool lit = draw.render_states[D3DRS_LIGHTING] != FALSE && (draw.fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW;
  key.push_back(lit ? draw.directional_lights : 0);
  key.push_back(lit ? draw.other_lights : 0);
  const bool transformed = draw.stage_states[0][D3DTSS_COLOROP] != D3DTOP_DISABLE &&
                           draw.stage_states[0][D3DTSS_TEXTURETRANSFORMFLAGS] != D3DTTFF_DISABLE;
  key.push_back(transformed && draw.texture_transform ? 1 : 0);
  return key;
}

}  // namespace

DrawStateKey KeyOfDeviceDraw(const DeviceBase& device, D3DPRIMITIVETYPE type) {
  DWORD render_states[D3D_RENDER_STATE_COUNT];
  DWORD stage_states[D3D_TEXTURE_STAGE_COUNT][D3D_STAGE_STATE_COUNT];
  for (DWORD state = 0; state < D3D_RENDER_STATE_COUNT; ++state) render_states[state] = device.render_state(state);
  for (DWORD stage = 0; stage < D3D_TEXTURE_STAGE_COUNT; ++stage) {
    for (DWORD state = 0; state < D3D_STAGE_STATE_COUNT; ++state)
      stage_states[stage][state] = device.stage_state(stage, state);
  }
  DRAW_STATES draw{type, device.fvf(), render_states, stage_states, {}, 0, 0, false};
  for (DWORD stage = 0; stage < kWarmStages; ++stage) {
    if (const Texture* texture = device.texture(stage))
      draw.pictures[stage] = WarmPicture{texture->format(), texture->level_count() > 1};
  }
  for (const auto& entry : device.lights()) {
    if (!entry.second.enabled) continue;
    ++(entry.second.light.Type == D3DLIGHT_DIRECTIONAL ? draw.directional_lights : draw.other_lights);
  }
  draw.texture_transform = !IsIdentity(device.transform(D3DTS_TEXTURE0));
  return KeyOf(draw);
}

DrawStateKey KeyOfWarmDraw(const WarmDraw& warm) {
  DWORD render_states[D3D_RENDER_STATE_COUNT];
  DWORD stage_states[D3D_TEXTURE_STAGE_COUNT][D3D_STAGE_STATE_COUNT];
  DeviceBase::WarmDrawStates(warm, render_states, stage_states);
  DRAW_STATES draw{warm.type, warm.fvf, render_states, stage_states, {}, warm.directional_lights, 0,
                   warm.texture_transform};
  std::copy(std::begin(warm.pictures), std::end(warm.pictures), draw.pictures);
  return KeyOf(draw);
}

bool WarmDrawStates(IDirect3DDevice8* device, const std::vector<WarmDraw>& draws) {
  auto* base = dynamic_cast<DeviceBase*>(device);
  if (base) base->WarmDrawStates(draws);
  return base != nullptr;
}

bool NoteDrawStateKeys(IDirect3DDevice8* device, bool on) {
  auto* base = dynamic_cast<DeviceBase*>(device);
  if (base) base->NoteDrawStateKeys(on);
  return base != nullptr;
}

std::vector<DrawStateKey> NotedDrawStateKeys(IDirect3DDevice8* device) {
  auto* base = dynamic_cast<DeviceBase*>(device);
  return base ? base->noted_draw_state_keys() : std::vector<DrawStateKey>{};
}

}  // namespace platform::d3d8
