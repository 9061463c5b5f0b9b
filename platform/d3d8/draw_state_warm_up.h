#pragma once
// Preparing draw-state combinations before they are first drawn (not part
// of Direct3D 8). A software rasteriser builds code for each combination of
// states the first time it draws with it (Mesa's llvmpipe keeps its
// triangle set-up code in no on-disk cache); a caller that knows which
// combinations a scene will use can have that code built earlier, beside
// other work.
//
// A combination is written as Direct3D states over the defaults of a device
// with a depth buffer, with the kind of picture each stage samples, the
// directional lights that are on, and whether the first stage's texture
// transform is more than the identity: all that decides which code is built.
// The device draws them at its next draw from any thread (what is left when
// another thread waits for the device, at the draws after), each as one
// primitive that covers no pixel, with small pictures of its own of the same formats,
// and then puts every state, picture, light and transform back as it was.
// Devices without such a rasteriser (the fake device) do nothing.
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace platform::d3d8 {

struct StageStateValue {
  DWORD stage;
  D3DTEXTURESTAGESTATETYPE type;
  DWORD value;
};

struct RenderStateValue {
  D3DRENDERSTATETYPE state;
  DWORD value;
};

// The picture a stage samples: its format, and whether it has more than one
// level. D3DFMT_UNKNOWN: none.
struct WarmPicture {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  bool mipmapped = false;
};

constexpr DWORD kWarmStages = 2;

struct WarmDraw {
  D3DPRIMITIVETYPE type;
  DWORD fvf;
  std::vector<RenderStateValue> render_states;
  std::vector<StageStateValue> stage_states;
  WarmPicture pictures[kWarmStages] = {};
  DWORD directional_lights = 0;
  bool texture_transform = false;
};

// Everything about a draw that decides which code a rasteriser builds for
// it: the kind of primitive, the vertex format, every render state and the
// stages up to the first disabled one (their pictures' kinds among them),
// the lights where lighting applies, the texture transform where it is used.
// Values a shader only reads (fog colour and range, ambient light, alpha
// reference, texture factor, point sizes, border colour) are left out.
using DrawStateKey = std::vector<DWORD>;
// The key of the device's draw as its states stand.
class DeviceBase;
DrawStateKey KeyOfDeviceDraw(const DeviceBase& device, D3DPRIMITIVETYPE type);
// The key of a combination as the device draws it.
DrawStateKey KeyOfWarmDraw(const WarmDraw& draw);

// Asks the device to prepare these combinations; false for a device that is
// not ours.
bool WarmDrawStates(IDirect3DDevice8* device, const std::vector<WarmDraw>& draws);
// Whether the device keeps the keys of the draws made from now on (tests),
// and the keys kept, each once, in the order first drawn.
bool NoteDrawStateKeys(IDirect3DDevice8* device, bool on);
std::vector<DrawStateKey> NotedDrawStateKeys(IDirect3DDevice8* device);

}  // namespace platform::d3d8
