#include "corvane/scene/instance_shadow.h"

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
constexpr float kLift = 0.007f;
constexpr uint32_t kShadowClear = 0x00FFFFFF;
constexpr uint32_t kShadowTextureFormat = 5;

void ScreenRectangle(uint32_t layer, uint32_t colour) {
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
  description.format = kShadowTextureFormat;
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
  ScreenRectangle(14, soft ? 0x80FFFFFF : 0xC0FFFFFF);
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
    prim->SetLayer(15);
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
  VIDEO_CARD* card = CurrentViewCard("INSTANCE::RenderShadow");
  IDirect3DDevice8* device = card->device;

  MATRIX inverse_view, texture_matrix;
  CurrentView->camera->view_matrix.Inverse(inverse_view);
  inverse_view.Product(s->texture_transform, texture_matrix);

  card->SetRenderState(D3DRS_LIGHTING, FALSE);
  card->SetRenderState(D3DRS_FOGENABLE, FALSE);
  card->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  card->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  card->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  card->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0xFFFFFFFF);
  IDirect3DTexture8* picture = nullptr;
  if (s->texture_slot >= 0 && s->texture_slot < card->textures.Count() && card->textures[s->texture_slot])
    picture = card->textures[s->texture_slot]->GetTexture(0, 0);
  D3D_CHECK(device->SetTexture(0, picture));
  D3D_CHECK(device->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&texture_matrix)));
  card->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
  card->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  card->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  card->SetRenderState(D3DRS_ZENABLE, TRUE);
  card->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  card->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  card->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  card->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
  card->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  card->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  card->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  card->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  card->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  card->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  card->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  card->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  card->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  card->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
  card->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  card->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  D3D_CHECK(device->SetTexture(1, nullptr));

  // The caster's root in the receiver's space.
  const PRS* caster_root = caster.instance->Node(0);
  if (!caster_root) return;
  VECTOR3 c;
  if (caster_root->flags & PRS_MATRIX_GIVEN) {
    c = VECTOR3(caster_root->node_matrix.m[3][0], caster_root->node_matrix.m[3][1], caster_root->node_matrix.m[3][2]);
  } else {
    VECTOR4 p;
    caster_root->GetPos(p);
    c = VECTOR3(p.x, p.y, p.z);
  }
  MATRIX inverse_root;
  nodes[0]->node_matrix.Inverse(inverse_root);
  inverse_root.TransformPoint3(c, VECTOR3(c));
  const VECTOR3 h = caster.instance->shadow_half_size;
  int found = 0;
  root_entity->tree->Query(c - h, c + h, &found, QueryBuffer, SHADOW_QUERY_CAPACITY);
  if (found == 0) return;

  UPL_NON_INDEXED* list = s->polygons;
  list->Reset();
  uint8_t* w = list->LockVertices();
  if (!w) return;
  const VECTOR3 d(ShadowLight->light.Direction.x, ShadowLight->light.Direction.y, ShadowLight->light.Direction.z);
  const SPATIALTREE& tree = *root_entity->tree;
  for (int i = 0; i < found && list->VerticesLeft() >= 3; ++i) {
    const SPATIALTREE_POLYGON& polygon = tree.polygons.data[QueryBuffer[i]];
    VECTOR3 a = tree.vertices.data[polygon.vertices[0]];
    const VECTOR3 b = tree.vertices.data[polygon.vertices[1]];
    VECTOR3 cc = tree.vertices.data[polygon.vertices[2]];
    VECTOR3 n = Cross(cc - a, cc - b);
    if (!(n.x * d.x + n.y * d.y + n.z * d.z < 0.0f)) continue;
    n.Normalize();
    if (polygon.flags & 1) std::swap(a, cc);
    const VECTOR3 lift = n * kLift;
    for (const VECTOR3& v : {a, b, cc}) {
      WriteVector(w, v + lift);
      const float zero[2] = {0.0f, 0.0f};
      std::memcpy(w, zero, 8);
      w += 8;
    }
    list->SetVertexEnd(w);
  }
  list->world = nodes[0]->node_matrix;
  list->Draw();
  list->Reset();
}
