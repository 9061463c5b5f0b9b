#include "corvane/scene/instance_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
#include "corvane/scene/entity_table.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/light.h"
#include "corvane/scene/material.h"
#include "corvane/scene/spatial_tree.h"
#include "corvane/scene/upl.h"
#include "corvane/scene/view.h"

namespace {

constexpr float kCameraHeight = 10.0f;
constexpr float kViewScale = 2.6f;
// How far above the caster's root a receiver's polygons can take its
// shadow (the snow of a slope rising beside the rider).
constexpr float kReachAbove = 4.0f;
constexpr float kLift = 0.007f;
constexpr uint32_t kShadowClear = 0x00FFFFFF;

void ScreenRectangle(PRIM_LAYER layer, uint32_t colour) {
  PRIM* prim = PRIM_BUFFER::Begin(PRIM_SCREEN_TRIANGLES, 2);
  prim->SetLayer(layer);
  const float w = InterfaceWidth, h = InterfaceHeight;
  prim->SetVertex2D(0, VECTOR2(0, 0), colour);
  prim->SetVertex2D(1, VECTOR2(w, 0), colour);
  prim->SetVertex2D(2, VECTOR2(0, h), colour);
  prim->SetVertex2D(3, VECTOR2(w, 0), colour);
  prim->SetVertex2D(4, VECTOR2(w, h), colour);
  prim->SetVertex2D(5, VECTOR2(0, h), colour);
  PRIM_BUFFER::End(prim);
}

void WriteVector(uint8_t*& p, const VECTOR3& v) {
  std::memcpy(p, &v.x, 4);
  std::memcpy(p + 4, &v.y, 4);
  std::memcpy(p + 8, &v.z, 4);
  p += 12;
}

uint16_t QueryBuffer[SHADOW_QUERY_CAPACITY];

// The part of a receiver the shadow's picture can darken: the points whose
// projected texture coordinates (s, t, q) lie in the drawn area of the
// picture, left <= s/q <= right and top <= t/q <= bottom. Each bound is a
// plane of the receiver's own space.
class SHADOW_CLIP {
 public:
  // A triangle clipped by four planes gains at most one corner per plane.
  static constexpr int MAX_CLIPPED = 3 + 4;

  // to_texture: the receiver's space to the shadow's texture coordinates;
  // area: left, top, right, bottom.
  SHADOW_CLIP(const MATRIX& to_texture, const VECTOR4& area) {
    for (int k = 0; k < 4; ++k) {
      const float s = to_texture.m[k][0], t = to_texture.m[k][1], q = to_texture.m[k][3];
      planes_[0][k] = s - area.x * q;
      planes_[1][k] = area.z * q - s;
      planes_[2][k] = t - area.y * q;
      planes_[3][k] = area.w * q - t;
    }
  }

  // Clips the convex polygon of `count` corners (room for MAX_CLIPPED) in
  // place; the corners left (fewer than 3: nothing).
  int Clip(VECTOR3* polygon, int count) const {
    VECTOR3 kept[MAX_CLIPPED];
    for (const float* plane : planes_) {
      int n = 0;
      for (int i = 0; i < count; ++i) {
        const VECTOR3& a = polygon[i];
        const VECTOR3& b = polygon[(i + 1) % count];
        const float da = Side(plane, a), db = Side(plane, b);
        if (da >= 0.0f) kept[n++] = a;
        if ((da >= 0.0f) != (db >= 0.0f)) kept[n++] = a + (b - a) * (da / (da - db));
      }
      if (n < 3) return 0;
      std::copy(kept, kept + n, polygon);
      count = n;
    }
    return count;
  }

 private:
  static float Side(const float* plane, const VECTOR3& p) {
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
  }
  float planes_[4][4];
};

// Grows the texture-space rectangle `area` (left, top, right, bottom) by the
// boxes of the instance's drawn nodes from `entity` on; false when a box
// reaches behind the shadow's camera.
bool GrowDrawnArea(const INSTANCE& instance, int entity, int* node_index, const MATRIX& to_texture, VECTOR4& area) {
  const PRS* node = instance.Node(*node_index);
  const ENTITY* e = EntityAt(entity);
  if (!node || !e) {
    ++*node_index;
    return true;
  }
  if (node->flags & PRS_HIDDEN) {
    instance.SkipNode(node_index);
    return true;
  }
  ++*node_index;
  // The box the view culls the node by holds what it draws; a point box
  // (a marker's) draws nothing.
  const VECTOR4* corners = e->bound_box.corners;
  bool drawn = false;
  for (int c = 1; c < 8 && !drawn; ++c)
    drawn = corners[c].x != corners[0].x || corners[c].y != corners[0].y || corners[c].z != corners[0].z;
  if (drawn) {
    for (int c = 0; c < 8; ++c) {
      const VECTOR4 h = to_texture.TransformPoint(node->node_matrix.TransformPoint(corners[c]));
      if (!(h.w > 0.0f)) return false;
      const float u = h.x / h.w, v = h.y / h.w;
      area = VECTOR4(std::min(area.x, u), std::min(area.y, v), std::max(area.z, u), std::max(area.w, v));
    }
  }
  for (int i = 0; i < node->children.Count(); ++i)
    if (!GrowDrawnArea(instance, node->children.data[i], node_index, to_texture, area)) return false;
  return true;
}

// Where the caster lands in its picture: its drawn nodes' boxes, and the
// picture's centre, toward which the blur's smaller copies shrink, grown by
// the texels the filter reaches; the whole picture when that is unknown.
VECTOR4 DrawnArea(const INSTANCE& instance, const MATRIX& to_texture) {
  VECTOR4 area(0.5f, 0.5f, 0.5f, 0.5f);
  int k = 0;
  if (!GrowDrawnArea(instance, instance.RootEntity(), &k, to_texture, area)) return VECTOR4(0.0f, 0.0f, 1.0f, 1.0f);
  const float margin = 2.0f / float(SHADOW_TEXTURE_SIZE);
  return VECTOR4(std::max(area.x - margin, 0.0f), std::max(area.y - margin, 0.0f), std::min(area.z + margin, 1.0f),
                 std::min(area.w + margin, 1.0f));
}

// The caster's root in world space.
VECTOR3 CasterPosition(const PRS& root) {
  if (root.flags & PRS_MATRIX_GIVEN)
    return VECTOR3(root.node_matrix.m[3][0], root.node_matrix.m[3][1], root.node_matrix.m[3][2]);
  VECTOR4 p;
  root.GetPos(p);
  return VECTOR3(p.x, p.y, p.z);
}

// The box of a receiver's space (inverse_world: world to it) that holds
// every point the shadow of a caster at `caster` can fall on: the shadow's
// camera looks along y from kCameraHeight below the caster, so its square
// is a pyramid from the camera, widest kReachAbove above the caster.
void ReachBox(const CAMERA& camera, const VECTOR3& caster, const MATRIX& inverse_world, VECTOR3& lo, VECTOR3& hi) {
  const float depth = kCameraHeight + kReachAbove;
  const float scale = std::min(camera.view_scale.x, camera.view_scale.y);
  const float half = depth * std::tan(camera.field_of_view / 2.0f) * std::max(camera.aspect, 1.0f) / scale;
  const VECTOR3 world_lo(caster.x - half, caster.y - kCameraHeight, caster.z - half);
  const VECTOR3 world_hi(caster.x + half, caster.y + kReachAbove, caster.z + half);
  for (int corner = 0; corner < 8; ++corner) {
    const VECTOR3 p((corner & 1) ? world_hi.x : world_lo.x, (corner & 2) ? world_hi.y : world_lo.y,
                    (corner & 4) ? world_hi.z : world_lo.z);
    VECTOR3 local;
    inverse_world.TransformPoint3(local, p);
    if (corner == 0) lo = hi = local;
    lo = VECTOR3(std::min(lo.x, local.x), std::min(lo.y, local.y), std::min(lo.z, local.z));
    hi = VECTOR3(std::max(hi.x, local.x), std::max(hi.y, local.y), std::max(hi.z, local.z));
  }
}

// The device states of the receiver pass: the shadow's picture projected
// from the view's camera space and multiplied into the frame, over the
// frame's depth without writing it.
void SetReceiverStates(VIDEO_CARD& card, const INSTANCE_SHADOW& shadow) {
  IDirect3DDevice8* device = card.device;
  MATRIX inverse_view, texture_matrix;
  CurrentView->camera->view_matrix.Inverse(inverse_view);
  inverse_view.Product(shadow.texture_transform, texture_matrix);

  card.SetRenderState(D3DRS_LIGHTING, FALSE);
  card.SetRenderState(D3DRS_FOGENABLE, FALSE);
  card.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  card.SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  card.SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  card.SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0xFFFFFFFF);
  IDirect3DTexture8* picture = nullptr;
  if (shadow.texture_slot >= 0 && shadow.texture_slot < card.textures.Count() && card.textures[shadow.texture_slot])
    picture = card.textures[shadow.texture_slot]->GetTexture(0, 0);
  D3D_CHECK(device->SetTexture(0, picture));
  D3D_CHECK(device->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&texture_matrix)));
  card.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
  card.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  card.SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  card.SetRenderState(D3DRS_ZENABLE, TRUE);
  card.SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  card.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  card.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  card.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
  card.SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  card.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  card.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  card.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  card.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  card.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  card.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  card.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  card.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  card.SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
  card.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  card.SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  D3D_CHECK(device->SetTexture(1, nullptr));
}

}  // namespace

INSTANCE_SHADOW::INSTANCE_SHADOW() {
  camera = TRACKED_NEW("INSTANCE_SHADOW") CAMERA();
  view = TRACKED_NEW("INSTANCE_SHADOW") VIEW();
  polygons = TRACKED_NEW("INSTANCE_SHADOW") UPL_NON_INDEXED(UPL_POSITION | UPL_TEX1, SHADOW_LIST_VERTICES);
  DefaultMaterial.SetAmbient(0xFF000000);
  DefaultMaterial.SetDiffuse(0xFF000000);
}

INSTANCE_SHADOW::~INSTANCE_SHADOW() {
  if (texture_slot != -1) {
    for (VIDEO_CARD* card : VideoCards)
      if (card && texture_slot < card->textures.Count()) card->textures.RemoveAt(uint32_t(texture_slot));
  }
  delete polygons;
  delete view;
  delete camera;
}

bool INSTANCE_SHADOW::Init() {
  description = TEXTURE_INFO();
  description.format = SHADOW_TEXTURE_CODE;
  description.width = description.height = SHADOW_TEXTURE_SIZE;
  description.flags = TEXTURE_FLAG_RENDER_TARGET;
  VIDEO_CARD* first = FirstVideoCard();
  if (!first) return false;
  texture_slot = first->textures.Add(1);
  for (VIDEO_CARD* card : VideoCards) {
    if (!card) continue;
    while (card->textures.Count() <= texture_slot) card->textures.Add(1);
    if (MATERIAL* m = polygons->OwnMaterial()) {
      m->Clear();
      m->AddStage(texture_slot);
    }
    TEXTURE_INFO info = description;
    if (!card->CreateTexture(texture_slot, &info, false)) return false;
    card->textures[texture_slot]->flags |= TEXTURE_FLAG_CLAMP;
  }
  camera->aspect = 1.0f;
  view->SetTarget(0, texture_slot);
  view->clear_flags |= VIEW_CLEAR_TARGET | VIEW_CLEAR_DEPTH;
  view->clear_colour = kShadowClear;
  view->clear_depth = 1.0f;
  view->SetCamera(camera);
  if (view->card) {
    VIEW* outer = CurrentView;
    const CURRENT_VIEW_STATE saved = CurrentViewState;
    view->Begin();
    view->End();
    CurrentView = outer;
    CurrentViewState = saved;
  }
  return true;
}

void INSTANCE_SHADOW::Update(INSTANCE* instance) {
  if (!ShadowLight || !view->card || instance->NodeCount() == 0) return;
  VIDEO_CARD* card0 = VideoCards[0];
  if (!card0) return;
  if (card0->shadow_texture == -1) instance->flags &= ~INSTANCE_SOFT_SHADOW;
  const int lowest = instance->levels.Count() - 1;
  if (lowest >= 0) {
    int k = 0;
    const MATRIX identity;
    instance->UpdateHierarchy(instance->levels[lowest]->entity, &k, &identity, true);
  }
  const MATRIX& root = instance->nodes[0]->node_matrix;
  const VECTOR3 p(root.m[3][0], root.m[3][1], root.m[3][2]);
  camera->SetPos(VECTOR4(p.x, p.y - kCameraHeight, p.z));
  camera->SetRot(VECTOR4(-1.5707964f, 0.0f, 0.0f));
  camera->view_scale.x = camera->view_scale.y = kViewScale;

  VIEW* outer = CurrentView;
  const CURRENT_VIEW_STATE saved = CurrentViewState;
  const bool soft = (instance->flags & INSTANCE_SOFT_SHADOW) != 0;
  ShadowPass = 1;
  view->SetTarget(0, soft ? card0->shadow_texture : texture_slot);
  view->clear_flags |= VIEW_CLEAR_TARGET | VIEW_CLEAR_DEPTH;
  view->clear_colour = kShadowClear;
  view->clear_depth = 1.0f;
  view->Begin();
  const uint32_t saved_flags = instance->flags;
  instance->flags &= ~INSTANCE_NO_AMBIENT;
  instance->Render();
  instance->flags = saved_flags;
  ScreenRectangle(PRIM_LAYER_SHADOW_VEIL, soft ? 0x80FFFFFF : 0xC0FFFFFF);
  view->End();
  ShadowPass = 0;
  if (soft) {
    view->SetTarget(0, texture_slot);
    view->clear_flags |= VIEW_CLEAR_TARGET;
    view->clear_colour = kShadowClear;
    view->Begin();
    const int32_t step = (card0->textures[card0->shadow_texture]->width / 2) / SHADOW_BLUR_TAPS;
    const uint32_t colour = (uint32_t(255 / SHADOW_BLUR_TAPS) << 24) + 0xFFFFFF;
    PRIM* prim = PRIM_BUFFER::Begin(PRIM_SCREEN_TEXTURED, 2 * SHADOW_BLUR_TAPS);
    prim->SetLayer(PRIM_LAYER_SHADOW_BLUR);
    SetRenderSortKey(prim, uint16_t(card0->shadow_texture), 0, 0, false);
    for (int32_t i = 0; i < SHADOW_BLUR_TAPS; ++i) {
      const float in = float(i * step);
      const float l = in, t = in, r = InterfaceWidth - in, b = InterfaceHeight - in;
      prim->SetVertex2DUV(6 * i + 0, VECTOR2(l, t), colour, VECTOR2(0, 0));
      prim->SetVertex2DUV(6 * i + 1, VECTOR2(r, t), colour, VECTOR2(1, 0));
      prim->SetVertex2DUV(6 * i + 2, VECTOR2(l, b), colour, VECTOR2(0, 1));
      prim->SetVertex2DUV(6 * i + 3, VECTOR2(r, t), colour, VECTOR2(1, 0));
      prim->SetVertex2DUV(6 * i + 4, VECTOR2(r, b), colour, VECTOR2(1, 1));
      prim->SetVertex2DUV(6 * i + 5, VECTOR2(l, b), colour, VECTOR2(0, 1));
    }
    PRIM_BUFFER::End(prim);
    view->End();
  }
  CurrentView = outer;
  CurrentViewState = saved;
  if (outer && outer->card) {
    // The main view's camera transforms go back on the device.
    if (outer->camera) {
      D3D_CHECK(outer->card->device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&outer->camera->view_matrix)));
      D3D_CHECK(outer->card->device->SetTransform(D3DTS_PROJECTION,
                                                  reinterpret_cast<const D3DMATRIX*>(&outer->camera->projection_matrix)));
    }
  }
  MATRIX bias;
  bias.TextureBias();
  camera->view_matrix.Product(camera->projection_matrix, texture_transform);
  texture_transform.Multiply(bias);
  drawn_area = DrawnArea(*instance, texture_transform);
}

// ---- The receiving side ----

void INSTANCE::ReceiveShadows() {
  if (ShadowPass || !(flags & INSTANCE_RECEIVES_SHADOWS) || !CurrentView) return;
  ARRAY<ACTIVE_SHADOW>& casters = CurrentView->shadow_list;
  for (int32_t i = 0; i < casters.Count(); ++i)
    if (casters[i]->instance != this) RenderShadow(*casters[i]);
}

void INSTANCE::RenderShadow(const ACTIVE_SHADOW& caster) {
  INSTANCE_SHADOW* s = caster.shadow;
  if (!s || !ShadowLight || nodes.Count() == 0 || !CurrentView || !CurrentView->camera) return;
  // A receiver whose root has no spatial tree has no polygons to receive on.
  const ENTITY* root_entity = levels.Count() ? EntityAt(levels[0]->entity) : nullptr;
  if (!root_entity || !root_entity->tree) return;
  const PRS* caster_root = caster.instance->Node(0);
  if (!caster_root) return;

  // Only the receiver's polygons under the part of the picture the caster
  // was drawn into are drawn, each clipped to it: elsewhere the picture is
  // white and changes no pixel, while whole ground triangles around the
  // rider fill far more of the screen than the shadow does.
  const MATRIX& world = nodes[0]->node_matrix;
  MATRIX to_texture;
  world.Product(s->texture_transform, to_texture);
  const SHADOW_CLIP clip(to_texture, s->drawn_area);
  MATRIX inverse_world;
  world.Inverse(inverse_world);
  VECTOR3 lo, hi;
  ReachBox(*s->camera, CasterPosition(*caster_root), inverse_world, lo, hi);
  int found = 0;
  root_entity->tree->Query(lo, hi, &found, QueryBuffer, SHADOW_QUERY_CAPACITY);
  if (found == 0) return;

  UPL_NON_INDEXED* list = s->polygons;
  list->Reset();
  uint8_t* w = list->LockVertices();
  if (!w) return;
  const VECTOR3 d(ShadowLight->light.Direction.x, ShadowLight->light.Direction.y, ShadowLight->light.Direction.z);
  const SPATIALTREE& tree = *root_entity->tree;
  for (int i = 0; i < found; ++i) {
    const SPATIALTREE_POLYGON& polygon = tree.polygons.data[QueryBuffer[i]];
    VECTOR3 a = tree.vertices.data[polygon.vertices[0]];
    const VECTOR3 b = tree.vertices.data[polygon.vertices[1]];
    VECTOR3 cc = tree.vertices.data[polygon.vertices[2]];
    VECTOR3 n = Cross(cc - a, cc - b);
    if (!(n.x * d.x + n.y * d.y + n.z * d.z < 0.0f)) continue;
    n.Normalize();
    if (polygon.flags & 1) std::swap(a, cc);
    const VECTOR3 lift = n * kLift;
    VECTOR3 clipped[SHADOW_CLIP::MAX_CLIPPED];
    clipped[0] = a + lift;
    clipped[1] = b + lift;
    clipped[2] = cc + lift;
    const int count = clip.Clip(clipped, 3);
    if (count < 3 || list->VerticesLeft() < 3 * (count - 2)) continue;
    for (int k = 1; k + 1 < count; ++k) {
      for (const VECTOR3& v : {clipped[0], clipped[k], clipped[k + 1]}) {
        WriteVector(w, v);
        const float zero[2] = {0.0f, 0.0f};
        std::memcpy(w, zero, 8);
        w += 8;
      }
    }
    list->SetVertexEnd(w);
  }
  if (list->vertex_count == 0) return;

  VIDEO_CARD* card = CurrentViewCard("INSTANCE::RenderShadow");
  SetReceiverStates(*card, *s);
  list->world = world;
  list->Draw();
  list->Reset();
}
