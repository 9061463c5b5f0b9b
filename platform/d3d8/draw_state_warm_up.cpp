/*
 * Keys and prepares draw-state combinations ahead of their first real draw. KeyOf reduces a
 * DRAW_STATES to a flat DWORD vector; KeyOfDeviceDraw fills it from the device's current states,
 * and KeyOfWarmDraw fills it from a queued combination laid over defaults. WarmDrawStates queues
 * combinations under the device lock, and PrepareDrawStates later calls MakeWarmDraws to draw them
 * and restore the device. When noting is on, PrepareDrawStates also records each new key, so tests
 * can compare the keys of real draws with KeyOfWarmDraw.
 */
#include "platform/d3d8/draw_state_warm_up.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>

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

// Linear search over the thirteen kReadValues entries; called once for each render state while a
// key is built.
bool IsReadValue(DWORD state) {
  return std::find(std::begin(kReadValues), std::end(kReadValues), D3DRENDERSTATETYPE(state)) != std::end(kReadValues);
}

// Exact float comparison: a matrix counts as identity only if every diagonal entry is exactly 1
// and every other entry is exactly 0.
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
  // Only point lists are told apart from other types in the key.
  D3DPRIMITIVETYPE type;
  DWORD fvf;
  const DWORD* render_states;
  // Rows for every texture stage, though KeyOf reads only the first kWarmStages.
  const DWORD (*stage_states)[D3D_STAGE_STATE_COUNT];
  WarmPicture pictures[kWarmStages];
  DWORD directional_lights, other_lights;
  bool texture_transform;
};

DrawStateKey KeyOf(const DRAW_STATES& draw) {
  DrawStateKey key;
  // Every non-point type keys as 0, matching MakeWarmDraws, which draws those as one triangle.
  key.push_back(draw.type == D3DPT_POINTLIST ? 1 : 0);
  key.push_back(draw.fvf);
  for (DWORD state = 0; state < D3D_RENDER_STATE_COUNT; ++state) {
    // The key holds every render state below D3D_RENDER_STATE_COUNT except the read values, in
    // index order, so two keys compare element by element.
    if (!IsReadValue(state)) key.push_back(draw.render_states[state]);
  }
  for (DWORD stage = 0; stage < kWarmStages; ++stage) {
    const DWORD* states = draw.stage_states[stage];
    // Stages after the first disabled one add nothing. With stage 0 disabled, no stage data enters
    // the key at all.
    if (states[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
    for (DWORD type = 0; type < D3D_STAGE_STATE_COUNT; ++type) {
      if (type != D3DTSS_BORDERCOLOR) key.push_back(states[type]);
    }
    // A stage's picture adds two entries: its format, and whether it has more than one level.
    key.push_back(DWORD(draw.pictures[stage].format));
    key.push_back(draw.pictures[stage].mipmapped ? 1 : 0);
  }
  // Lights count only for lit draws of untransformed vertices.
  const bool lit = draw.render_states[D3DRS_LIGHTING] != FALSE && (draw.fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW;
  key.push_back(lit ? draw.directional_lights : 0);
  key.push_back(lit ? draw.other_lights : 0);
  // The texture transform counts only when stage 0 is enabled and its transform flags are not
  // disabled.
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
  // Pictures start as none and light counts at zero; the next loops fill them.
  DRAW_STATES draw{type, device.fvf(), render_states, stage_states, {}, 0, 0, false};
  for (DWORD stage = 0; stage < kWarmStages; ++stage) {
    // A stage without a texture keeps format D3DFMT_UNKNOWN.
    if (const Texture* texture = device.texture(stage))
      draw.pictures[stage] = WarmPicture{texture->format(), texture->level_count() > 1};
  }
  for (const auto& entry : device.lights()) {
    // Disabled lights are skipped; every enabled non-directional light goes into other_lights.
    if (!entry.second.enabled) continue;
    ++(entry.second.light.Type == D3DLIGHT_DIRECTIONAL ? draw.directional_lights : draw.other_lights);
  }
  // Any difference from the identity, however small, sets the flag.
  draw.texture_transform = !IsIdentity(device.transform(D3DTS_TEXTURE0));
  return KeyOf(draw);
}

DrawStateKey KeyOfWarmDraw(const WarmDraw& warm) {
  DWORD render_states[D3D_RENDER_STATE_COUNT];
  DWORD stage_states[D3D_TEXTURE_STAGE_COUNT][D3D_STAGE_STATE_COUNT];
  // Defaults first, then the combination's listed states on top, exactly as MakeWarmDraws sets
  // them.
  DeviceBase::WarmDrawStates(warm, render_states, stage_states);
  // other_lights stays 0 because MakeWarmDraws adds only directional lights.
  DRAW_STATES draw{warm.type, warm.fvf, render_states, stage_states, {}, warm.directional_lights, 0,
                   warm.texture_transform};
  std::copy(std::begin(warm.pictures), std::end(warm.pictures), draw.pictures);
  return KeyOf(draw);
}

bool WarmDrawStates(IDirect3DDevice8* device, const std::vector<WarmDraw>& draws) {
  // The cast is null for a device not derived from DeviceBase; such a device is left alone and
  // false is returned.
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

// ---- The device's side ------------------------------------------------------

void DeviceBase::WarmDrawStates(const std::vector<WarmDraw>& draws) {
  DeviceLock lock(mutex_);
  // A backend that does not warm drops the combinations rather than queueing them.
  if (!BackendWarmsDrawStates()) return;
  warm_draws_.insert(warm_draws_.end(), draws.begin(), draws.end());
}

void DeviceBase::WarmDrawStates(const WarmDraw& draw, DWORD* render_states,
                                DWORD stage_states[D3D_TEXTURE_STAGE_COUNT][D3D_STAGE_STATE_COUNT]) {
  DefaultRenderStates(render_states, true, false);
  DefaultStageStates(stage_states);
  for (const RenderStateValue& item : draw.render_states) {
    // Entries whose state or stage falls outside the arrays are ignored.
    if (DWORD(item.state) < D3D_RENDER_STATE_COUNT) render_states[item.state] = item.value;
  }
  for (const StageStateValue& item : draw.stage_states) {
    if (item.stage < D3D_TEXTURE_STAGE_COUNT && DWORD(item.type) < D3D_STAGE_STATE_COUNT)
      stage_states[item.stage][item.type] = item.value;
  }
}

Texture* DeviceBase::WarmPictureOf(const WarmPicture& picture, std::vector<Texture*>* made) {
  // No picture leaves the stage's texture null.
  if (picture.format == D3DFMT_UNKNOWN) return nullptr;
  // 4 x 4 holds a block of the compressed formats; three levels are its chain.
  IDirect3DTexture8* texture = nullptr;
  // If creation fails, the stage samples nothing but the draw is still made.
  if (FAILED(CreateTexture(4, 4, picture.mipmapped ? 3 : 1, 0, picture.format, D3DPOOL_MANAGED, &texture)))
    return nullptr;
  // Kept in made so MakeWarmDraws releases it after the device's textures are restored.
  made->push_back(static_cast<Texture*>(texture));
  return made->back();
}

// The combinations waiting are drawn each with its own states, pictures of
// the same kinds and zeroed vertices; every state is then put back, so the
// caller's draw that follows finds the device as it left it. Building a
// combination's code takes milliseconds with the device's lock held: once
// another thread waits for the lock (a loader making textures), the rest are
// left for the next draw.
void DeviceBase::MakeWarmDraws() {
  std::vector<WarmDraw> draws;
  // Taking the whole queue empties warm_draws_; if CheckCanDraw fails, the taken combinations are
  // dropped.
  draws.swap(warm_draws_);
  if (CheckCanDraw() != D3D_OK) return;
  DWORD saved_render[D3D_RENDER_STATE_COUNT];
  DWORD saved_stages[D3D_TEXTURE_STAGE_COUNT][D3D_STAGE_STATE_COUNT];
  std::memcpy(saved_render, render_states_, sizeof saved_render);
  std::memcpy(saved_stages, stage_states_, sizeof saved_stages);
  Texture* saved_textures[D3D_TEXTURE_STAGE_COUNT];
  std::copy(std::begin(textures_), std::end(textures_), saved_textures);
  const DWORD saved_fvf = fvf_;
  const VertexLayout saved_layout = layout_;
  const D3DMATRIX saved_texture_transform = transforms_[TransformSlot(D3DTS_TEXTURE0)];
  std::map<DWORD, LightSlot> saved_lights;
  saved_lights.swap(lights_);
  std::vector<Texture*> pictures;
  // Three vertices of the largest layout, all at one point.
  static const uint8_t kZeroVertices[3 * 256] = {};
  for (size_t next = 0; next < draws.size(); ++next) {
    // The check is skipped for the first draw, so each call makes at least one combination before
    // yielding; the rest go back in the queue.
    if (next > 0 && mutex_.Wanted()) {
      warm_draws_.assign(draws.begin() + ptrdiff_t(next), draws.end());
      break;
    }
    const WarmDraw& draw = draws[next];
    VertexLayout layout;
    // Formats that fail to describe, or whose vertices exceed 256 bytes, are skipped, because
    // kZeroVertices holds three vertices of at most 256 bytes each.
    if (!DescribeVertexFormat(draw.fvf, &layout) || layout.size == 0 || layout.size > 256) continue;
    WarmDrawStates(draw, render_states_, stage_states_);
    // Vertex processing belongs to the device and is left out of keys, so the device's own value
    // is kept.
    render_states_[D3DRS_SOFTWAREVERTEXPROCESSING] = saved_render[D3DRS_SOFTWAREVERTEXPROCESSING];
    // Stages beyond kWarmStages sample nothing.
    std::fill(std::begin(textures_), std::end(textures_), nullptr);
    for (DWORD stage = 0; stage < kWarmStages; ++stage)
      textures_[stage] = WarmPictureOf(draw.pictures[stage], &pictures);
    lights_.clear();
    for (DWORD light = 0; light < draw.directional_lights; ++light) {
      D3DLIGHT8 directional{};
      directional.Type = D3DLIGHT_DIRECTIONAL;
      directional.Direction.z = 1.0f;
      lights_[light] = LightSlot{directional, true};
    }
    // Bumping the version marks the lights as changed; it is bumped again after the saved lights
    // return.
    ++lights_version_;
    D3DMATRIX transform = IdentityMatrix();
    // Any transform but the identity builds the same code.
    if (draw.texture_transform) transform._11 = 0.5f;
    transforms_[TransformSlot(D3DTS_TEXTURE0)] = transform;
    fvf_ = draw.fvf;
    layout_ = layout;
    const bool points = draw.type == D3DPT_POINTLIST;
    DrawRequest request{};
    request.type = points ? D3DPT_POINTLIST : D3DPT_TRIANGLELIST;
    request.primitive_count = 1;
    // One point needs one vertex; one triangle needs three.
    request.element_count = points ? 1 : 3;
    request.vertices = kZeroVertices;
    request.stride = layout.size;
    request.vertex_begin = 0;
    request.vertex_end = request.element_count;
    request.fvf = draw.fvf;
    BackendWarmDraw(request);
    ++warm_draws_made_;
  }
  // Restoring every saved field leaves the device as the caller left it, so the caller's own draw
  // is unaffected.
  std::memcpy(render_states_, saved_render, sizeof saved_render);
  std::memcpy(stage_states_, saved_stages, sizeof saved_stages);
  std::copy(std::begin(saved_textures), std::end(saved_textures), textures_);
  // Released only after textures_ holds the saved textures again, so no stage still points at
  // them.
  for (Texture* picture : pictures) picture->Release();
  fvf_ = saved_fvf;
  layout_ = saved_layout;
  transforms_[TransformSlot(D3DTS_TEXTURE0)] = saved_texture_transform;
  lights_.swap(saved_lights);
  ++lights_version_;
}

void DeviceBase::PrepareDrawStates(D3DPRIMITIVETYPE type) {
  // Queued combinations are drawn before the caller's draw is keyed, and MakeWarmDraws restores
  // the states that key reads.
  if (!warm_draws_.empty()) MakeWarmDraws();
  if (noting_keys_) {
    DrawStateKey key = KeyOfDeviceDraw(*this, type);
    // A linear search keeps each key once, in the order first seen.
    if (std::find(noted_keys_.begin(), noted_keys_.end(), key) == noted_keys_.end())
      noted_keys_.push_back(std::move(key));
  }
}

void DeviceBase::NoteDrawStateKeys(bool on) {
  DeviceLock lock(mutex_);
  noting_keys_ = on;
  // Both turning noting on and turning it off discard the keys kept so far.
  noted_keys_.clear();
}

std::vector<DrawStateKey> DeviceBase::noted_draw_state_keys() const {
  DeviceLock lock(mutex_);
  return noted_keys_;
}

}  // namespace platform::d3d8
