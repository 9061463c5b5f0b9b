#include "corvane/scene/view.h"

#include <cmath>
#include <cstring>

#include "corvane/foundation/colour.h"
#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/current_view.h"
#include "corvane/render/d3d_failure.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/prim_buffer.h"
#include "corvane/render/render_switches.h"
#include "corvane/render/texture.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/camera.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/light.h"

thread_local VIEW* CurrentView = nullptr;

namespace {

uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

int32_t PriorityOf(const LIGHT& light) {
  switch (light.light.Type) {
    case D3DLIGHT_POINT:
      return LIGHT_PRIORITY_POINT;
    case D3DLIGHT_DIRECTIONAL:
      return LIGHT_PRIORITY_DIRECTIONAL;
    default:
      return LIGHT_PRIORITY_OTHER;
  }
}

VECTOR3 Normalised(VECTOR3 v) {
  if (v.Length() > 0.0f) v.Normalize();
  return v;
}

VECTOR3 ToVector(const D3DVECTOR& v) { return VECTOR3(v.x, v.y, v.z); }

// Inserts before the first element for which `before` holds.
template <class Before>
void InsertSorted(ARRAY<RENDER_OBJECT>& list, INSTANCE* instance, float key, Before before) {
  int32_t at = list.Count();
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (before(list[i]->key)) {
      at = i;
      break;
    }
  }
  RENDER_OBJECT* element = list.InsertAt(uint32_t(at));
  element->key = key;
  element->instance = instance;
}

}  // namespace

void ScaleColour(uint32_t* colour, float factor) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float scaled = float((*colour >> shift) & 255) * factor;
    int32_t byte = int32_t(scaled);
    if (byte < 0) byte = 0;
    if (byte > 255) byte = 255;
    out |= uint32_t(byte) << shift;
  }
  *colour = out;
}

ACTIVE_LIGHT::ACTIVE_LIGHT(LIGHT* source) : light(source) {
  if (source) copy = source->light;
}

VIEW::VIEW() { Reset(); }

VIEW::~VIEW() {
  EmptyLists();
  // A pass that ended in the fatal error never reached End.
  if (CurrentView == this) CurrentView = nullptr;
}

void VIEW::EmptyLists() {
  lights.Reset();
  render_list.Reset();
  sort_list.Reset();
  trans_list.Reset();
  shadow_list.Reset();
  receiver_list.Reset();
}

void VIEW::Reset() {
  shadow_list.Reset();
  receiver_list.Reset();
  lights.SetName("LightList");
  render_list.SetName("RenderList");
  sort_list.SetName("RenderSortList");
  trans_list.SetName("RenderTransList");
  shadow_list.SetName("ShadowList");
  receiver_list.SetName("ReceiverList");
  near_plane = 0.25f;
  far_plane = 500.0f;
  camera = nullptr;
  card = nullptr;
  card_index = -1;
  target_slot = 0;
  target = nullptr;
  clear_depth = 1.0f;
  clear_stencil = 0;
  clear_flags = 0;
  if (InterfaceWidth > 0.0f && InterfaceHeight > 0.0f) {
    const RECT2D whole{0.0f, InterfaceWidth, 0.0f, InterfaceHeight};
    window_rect = whole;
    projection_rect = whole;
    window_scale[0] = window_scale[1] = 1.0f;
    SetViewportRect(whole);
  }
  for (float& c : colour) c = 1.0f;
  fog = 0;
  fog_start = 1.0f;
  fog_end = 10.0f;
  fog_colour = 0xFFFFFFFF;
  ambient = 0xFF202020;
}

void VIEW::SetTarget(int32_t card_number, int32_t texture_slot) {
  card = (card_number >= 0 && card_number < MAX_VIDEO_CARDS) ? VideoCards[card_number] : nullptr;
  card_index = card_number;
  target_slot = texture_slot;
  target = nullptr;
  if (card && texture_slot >= 0 && texture_slot < card->textures.Count()) target = card->textures[texture_slot];
  clear_depth = 1.0f;
  clear_stencil = 0;
  clear_flags = VIEW_CLEAR_DEPTH | VIEW_CLEAR_STENCIL;
}

void VIEW::SetFog(float start, float end, const uint32_t* fog_rgb) {
  fog = 1;
  fog_start = start;
  fog_end = end;
  fog_colour = *fog_rgb;
  clear_colour = *fog_rgb;
  clear_flags |= VIEW_CLEAR_TARGET;
}

void VIEW::SetViewport(const RECT2D& rect) {
  window_rect = rect;
  if (InterfaceWidth > 0.0f) window_scale[0] = (rect.right - rect.left) / InterfaceWidth;
  if (InterfaceHeight > 0.0f) window_scale[1] = (rect.bottom - rect.top) / InterfaceHeight;
}

void VIEW::SetViewportRect(const RECT2D& rect) {
  viewport_rect = rect;
  disabled = rect.bottom < 0.0f || rect.top >= InterfaceHeight || rect.right < 0.0f || rect.left >= InterfaceWidth ||
             int32_t(rect.left) == int32_t(rect.right) || int32_t(rect.top) == int32_t(rect.bottom);
}

void VIEW::ScaleRect(RECT2D& out, const RECT2D& rect) const {
  const float wf = target ? target->width_fraction : 1.0f;
  const float hf = target ? target->height_fraction : 1.0f;
  out.left = rect.left * wf;
  out.right = rect.right * wf;
  out.top = rect.top * hf;
  out.bottom = rect.bottom * hf;
}

void VIEW::Begin() {
  CurrentView = this;
  depth_cleared_ = false;
  if (!card) Error("VIDEO_CARD not associated to VIEW");
  CurrentViewState.card = card;
  IDirect3DDevice8* device = card->device;
  if (!disabled) {
    const float tw = target ? float(target->width) : InterfaceWidth;
    const float th = target ? float(target->height) : InterfaceHeight;
    MATRIX m, step;
    m.Multiply(step.Scaling(window_scale[0], window_scale[1], 1.0f));
    m.Multiply(step.Translation(-0.5f * InterfaceWidth, -0.5f * InterfaceHeight, 0.0f));
    m.Multiply(step.Translation(window_rect.left, window_rect.top, 0.0f));
    m.Multiply(step.Scaling(tw / InterfaceWidth, th / InterfaceHeight, 1.0f));
    m.Multiply(step.Translation(0.5f * tw, 0.5f * th, 0.0f));
    interface_to_screen = m;
    CurrentViewState.interface_to_screen = m;

    if (target) target->SetRenderTarget(device);
    D3D_CHECK(device->BeginScene());
    if (fog) {
      card->SetRenderState(D3DRS_FOGENABLE, TRUE);
      card->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
      card->SetRenderState(D3DRS_FOGSTART, FloatBits(fog_start));
      card->SetRenderState(D3DRS_FOGEND, FloatBits(fog_end));
      card->SetRenderState(D3DRS_FOGCOLOR, fog_colour);
    } else {
      card->SetRenderState(D3DRS_FOGENABLE, FALSE);
    }
    RECT2D r;
    ScaleRect(r, viewport_rect);
    auto clampf = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
    r.left = clampf(r.left, 0.0f, tw);
    r.top = clampf(r.top, 0.0f, th);
    r.right = clampf(r.right, 2.0f, tw);
    r.bottom = clampf(r.bottom, 2.0f, th);
    D3DVIEWPORT8 viewport{};
    viewport.X = DWORD(int32_t(r.left));
    viewport.Y = DWORD(int32_t(r.top));
    viewport.Width = DWORD(int32_t(r.right) - int32_t(viewport.X));
    viewport.Height = DWORD(int32_t(r.bottom) - int32_t(viewport.Y));
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    D3D_CHECK(device->SetViewport(&viewport));
    if (card->caps.multisample_available && card->settings && card->settings->anti_alias)
      card->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
    DWORD clear = 0;
    if (clear_flags & VIEW_CLEAR_TARGET) clear |= D3DCLEAR_TARGET;
    if ((clear_flags & VIEW_CLEAR_DEPTH) && card->has_depth) clear |= D3DCLEAR_ZBUFFER;
    if ((clear_flags & VIEW_CLEAR_STENCIL) && card->has_stencil) clear |= D3DCLEAR_STENCIL;
    if (clear) D3D_CHECK(device->Clear(0, nullptr, clear, clear_colour, clear_depth, clear_stencil));
    depth_cleared_ = (clear & D3DCLEAR_ZBUFFER) != 0 && clear_depth >= 1.0f;
  }
  if (camera) {
    CAMERA_VIEW settings;
    settings.device = device;
    settings.viewport = viewport_rect;
    settings.projection = projection_rect;
    settings.near_plane = near_plane;
    settings.far_plane = far_plane;
    settings.fog = fog != 0;
    settings.fog_end = fog_end;
    camera->Update(settings);
    CurrentViewState.has_camera = true;
    CurrentViewState.camera_view = camera->view_matrix;
    CurrentViewState.camera_texture_projection = camera->texture_projection;
  } else {
    CurrentViewState.has_camera = false;
  }
  PRIM_BUFFER::Reset(card);
  card->SetRenderState(D3DRS_LIGHTING, TRUE);
  card->SetRenderState(D3DRS_AMBIENT, ShadowPass ? 0xFFFFFFFF : ambient);
}

void VIEW::AddRenderObject(INSTANCE* instance, float key) {
  if (colour[3] != 1.0f) {
    InsertSorted(trans_list, instance, key, [key](float k) { return k >= key; });
    return;
  }
  if (instance->flags & INSTANCE_UNSORTED) {
    RENDER_OBJECT* element = render_list.Add();
    element->key = key;
    element->instance = instance;
    return;
  }
  const bool opaque = instance->colour.w * instance->fade == 1.0f && !(instance->flags & INSTANCE_TRANSLUCENT);
  InsertSorted(opaque ? sort_list : trans_list, instance, key, [key](float k) { return k <= key; });
}

void VIEW::AddShadow(INSTANCE_SHADOW* shadow, INSTANCE* instance) {
  ACTIVE_SHADOW* element = shadow_list.Add();
  element->shadow = shadow;
  element->instance = instance;
}

void VIEW::AddReceiver(INSTANCE* instance) { receiver_list.Add()->instance = instance; }

void VIEW::AddLight(LIGHT* light) {
  const int32_t p = PriorityOf(*light);
  int32_t i = lights.Count();
  for (int32_t k = 0; k < lights.Count(); ++k) {
    if (lights[k]->priority < p) {
      i = k;
      break;
    }
  }
  if (i >= MAX_VIEW_LIGHTS) return;
  lights.AddItem(TRACKED_NEW("VIEW::AddLight") ACTIVE_LIGHT(light));
  const int32_t last = lights.Count() - 1;
  if (i != last) std::swap(lights.items[i], lights.items[last]);
  if (lights.Count() > MAX_VIEW_LIGHTS) lights.RemoveAt(uint32_t(lights.Count() - 1));
  lights[i]->priority = p;
  if (!ShadowLight && light->light.Type == D3DLIGHT_DIRECTIONAL) ShadowLight = light;
  if (!(light->flags & ENTITY_FLAG_LIGHT_GLARE)) return;
  const float factor = GlareFactor(*light);
  if (factor > 0.0f) DrawGlare(*light, factor);
}

float VIEW::GlareFactor(const LIGHT& light) const {
  if (!camera) return 0.0f;
  VECTOR4 light_pos, camera_pos;
  light.placement.GetPos(light_pos);
  camera->placement.GetPos(camera_pos);
  const VECTOR3 forward(camera->forward.x, camera->forward.y, camera->forward.z);
  VECTOR3 g;
  switch (light.light.Type) {
    case D3DLIGHT_DIRECTIONAL:
      g = -ToVector(light.light.Direction);
      break;
    case D3DLIGHT_POINT:
      g = VECTOR3(light_pos.x - camera_pos.x, light_pos.y - camera_pos.y, light_pos.z - camera_pos.z);
      break;
    case D3DLIGHT_SPOT: {
      const VECTOR3 u = Normalised(-ToVector(light.light.Direction));
      g = VECTOR3(light_pos.x - camera_pos.x, light_pos.y - camera_pos.y, light_pos.z - camera_pos.z);
      if (Dot(u, Normalised(g)) <= 1.0f - std::cos(light.light.Phi)) return 0.0f;
      break;
    }
    default:
      return 0.0f;
  }
  const float d = Dot(Normalised(g), Normalised(forward));
  const float c_out = std::cos(light.glare_outer);
  const float c_in = std::cos(light.glare_inner);
  if (d <= 1.0f - c_out) return 0.0f;
  // Beyond the outer cone nothing, inside the inner cone everything; equal
  // cones switch between the two without a division by zero.
  float f;
  if (c_in == c_out)
    f = d > c_out ? 1.0f : 0.0f;
  else
    f = (d - c_out) / (c_in - c_out);
  if (f > 1.0f) f = 1.0f;
  return f > 0.0f ? f : 0.0f;
}

void VIEW::DrawGlare(const LIGHT& light, float factor) {
  uint32_t colour_value = light.glare_colour;
  if (light.flags & ENTITY_FLAG_GLARE_LIGHT_COLOUR)
    colour_value = PackColour(light.light.Diffuse.r, light.light.Diffuse.g, light.light.Diffuse.b, 1.0f);
  ScaleColour(&colour_value, factor);
  PRIM* prim = PRIM_BUFFER::Begin(PRIM_SCREEN_TRIANGLES, 2);
  prim->SetLayer(PRIM_LAYER_GLARE);
  SetRenderSortKey(prim, 0, 0, 0, true);
  const float w = InterfaceWidth, h = InterfaceHeight;
  prim->SetVertex2D(0, VECTOR2(0, 0), colour_value);
  prim->SetVertex2D(1, VECTOR2(w, 0), colour_value);
  prim->SetVertex2D(2, VECTOR2(0, h), colour_value);
  prim->SetVertex2D(3, VECTOR2(w, 0), colour_value);
  prim->SetVertex2D(4, VECTOR2(w, h), colour_value);
  prim->SetVertex2D(5, VECTOR2(0, h), colour_value);
  PRIM_BUFFER::End(prim);
}

void VIEW::ApplyLights() {
  // Lights of a kind no device takes keep their place in the list but are
  // never sent.
  for (int32_t i = 0; i < lights.Count(); ++i) LIGHT::Apply(card->device, i, lights[i]->copy);
}

namespace {

// An opaque instance whose every pixel tests and writes depth: drawn before
// or after another such one, it leaves the same picture. A particle system
// draws its sprites without writing depth, like an instance flagged so.
bool WritesItsDepth(const INSTANCE& instance) {
  return !(instance.flags & (INSTANCE_NO_ZTEST | INSTANCE_NO_ZWRITE | INSTANCE_HAS_PARTICLES));
}

}  // namespace

void VIEW::DrawInstance(INSTANCE* instance) {
  card->PushStates();
  instance->Draw();
  card->PopStates();
}

void VIEW::RenderList(ARRAY<RENDER_OBJECT>& list) {
  for (int32_t i = 0; i < list.Count(); ++i) DrawInstance(list[i]->instance);
  for (int32_t i = 0; i < list.Count(); ++i) list[i]->instance->ReceiveShadows();
}

// The opaque list is filed far to near, the order a painter draws in. Where
// the target has a depth buffer, each stretch of instances that test and
// write the depth of every pixel they draw (between two that do not, such
// as particle systems, which keep their places) is drawn near to far
// instead: within a stretch the order cannot change a pixel, since each
// draws only pixels of full alpha and the nearest wins wherever it is
// drawn from, but what a nearer instance covers then fails the depth test
// before it is shaded, which on a software rasteriser is most of what a
// covered pixel costs. A shadow pass draws far to near.
void VIEW::RenderOpaqueList() {
  ARRAY<RENDER_OBJECT>& list = sort_list;
  if (!OpaqueStretchesCanRunNearFirst()) {
    RenderList(list);
    return;
  }
  const int32_t count = list.Count();
  int32_t first = 0;
  while (first < count) {
    int32_t end = first;
    while (end < count && WritesItsDepth(*list[end]->instance)) ++end;
    for (int32_t i = end - 1; i >= first; --i) DrawInstance(list[i]->instance);
    if (end < count) DrawInstance(list[end]->instance);
    first = end + 1;
  }
  for (int32_t i = 0; i < count; ++i) list[i]->instance->ReceiveShadows();
}

bool VIEW::OpaqueStretchesCanRunNearFirst() const {
  if (ShadowPass || !card->has_depth) return false;
  IDirect3DSurface8* depth = nullptr;
  if (card->device->GetDepthStencilSurface(&depth) != D3D_OK || !depth) return false;
  depth->Release();
  return true;
}

// The unsorted list is the background (the sky): drawn first, with the depth
// test off and no depth written, it shows wherever nothing opaque is drawn
// over it. Drawn after the opaque list instead, at the far plane with the
// depth test on, it shows in exactly those pixels, each as before: every
// opaque pixel replaces what lies under it (opaque instances draw only
// pixels of full alpha) and writes a depth nearer than the cleared 1.0, which
// rejects the background there before it is shaded; everywhere else the
// depth is still 1.0 and the background draws as it did first. Its own
// layers keep their order and blending (they still write no depth). The
// translucent list, which blends over the background, stays after it.
bool VIEW::BackgroundCanFollowOpaque() const {
  if (ShadowPass || !card->has_depth) return false;
  if (!(clear_flags & VIEW_CLEAR_DEPTH) || clear_depth != 1.0f) return false;
  constexpr uint32_t kNoDepth = INSTANCE_NO_ZTEST | INSTANCE_NO_ZWRITE;
  for (int32_t i = 0; i < render_list.Count(); ++i) {
    if ((render_list[i]->instance->flags & kNoDepth) != kNoDepth) return false;
  }
  // An opaque instance that writes no depth would be drawn over.
  for (int32_t i = 0; i < sort_list.Count(); ++i) {
    if (sort_list[i]->instance->flags & kNoDepth) return false;
  }
  // The target drawn into (the back buffer or a texture) has its depth.
  IDirect3DSurface8* depth = nullptr;
  if (card->device->GetDepthStencilSurface(&depth) != D3D_OK || !depth) return false;
  depth->Release();
  return true;
}

void VIEW::RenderBackgroundAtFarPlane() {
  IDirect3DDevice8* device = card->device;
  D3DVIEWPORT8 viewport{};
  D3D_CHECK(device->GetViewport(&viewport));
  D3DVIEWPORT8 far_plane_only = viewport;
  far_plane_only.MinZ = 1.0f;
  far_plane_only.MaxZ = 1.0f;
  D3D_CHECK(device->SetViewport(&far_plane_only));
  background_depth_tested = true;
  RenderList(render_list);
  background_depth_tested = false;
  D3D_CHECK(device->SetViewport(&viewport));
}

void VIEW::RenderLists() {
  card->PushStates();
  if (render_list.Count() > 0 && BackgroundCanFollowOpaque()) {
    RenderOpaqueList();
    RenderBackgroundAtFarPlane();
  } else {
    RenderList(render_list);
    RenderOpaqueList();
  }
  RenderList(trans_list);
  card->PopStates();
}

bool VIEW::DepthUntouched() const {
  return depth_cleared_ && render_list.Count() == 0 && sort_list.Count() == 0 && trans_list.Count() == 0 &&
         shadow_list.Count() == 0;
}

void VIEW::End() {
  if (!disabled) {
    const bool depth_unused = !depth_read_after && DepthUntouched();
    if (camera) {
      ApplyLights();
      RenderLists();
    }
    PRIM_BUFFER::Flush(card, depth_unused);
    D3D_CHECK(card->device->EndScene());
    if (target) target->EndRenderTarget();
  }
  for (int32_t i = 0; i < lights.Count(); ++i) {
    if (lights[i]->copy.Type == D3DLIGHT_POINT || lights[i]->copy.Type == D3DLIGHT_SPOT ||
        lights[i]->copy.Type == D3DLIGHT_DIRECTIONAL)
      D3D_CHECK(card->device->LightEnable(DWORD(i), FALSE));
  }
  EmptyLists();
  CurrentView = nullptr;
  CurrentViewState = CURRENT_VIEW_STATE();
}
