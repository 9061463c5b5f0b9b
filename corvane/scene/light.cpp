/*
 * Builds lights from model-bank entity records, keeps their Direct3D parameters in step with their
 * node and intensity, and sends a view's copy to the device. The constructor and Update both end
 * in SetDiffuseFromIntensity, so the diffuse colour follows intensity times colour. The
 * ShadowLight global is cleared by both the destructor and Release when it points at the light
 * being removed.
 */
#include "corvane/scene/light.h"

#include <cstring>

#include "corvane/render/d3d_failure.h"
#include "corvane/scene/bank_fields.h"
#include "corvane/scene/instance.h"
#include "corvane/scene/prs.h"
#include "platform/d3d8/d3d8.h"

LIGHT* ShadowLight = nullptr;

namespace {

D3DLIGHTTYPE DeviceType(uint32_t kind) {
  switch (kind) {
    // Record kinds 0, 1 and 2 map to directional, point and spot lights; any other kind gives type
    // 0.
    case 0:
      return D3DLIGHT_DIRECTIONAL;
    case 1:
      return D3DLIGHT_POINT;
    case 2:
      return D3DLIGHT_SPOT;
    default:
      return static_cast<D3DLIGHTTYPE>(0);
  }
}

// Direct3D 8 numbers point 1, spot 2 and directional 3, so this range takes exactly the three
// types and rejects 0.
bool IsDeviceType(D3DLIGHTTYPE type) { return type >= D3DLIGHT_POINT && type <= D3DLIGHT_DIRECTIONAL; }

}  // namespace

LIGHT::LIGHT(const BANK_RECORD* record) : ENTITY(record) {
  type = ENTITY_TYPE_LIGHT;
  // Zeroes every Direct3D field the record does not fill, among them specular, ambient and the
  // other attenuation terms.
  std::memset(&light, 0, sizeof light);
  colour = VECTOR4(0.0f, 0.0f, 0.0f, 1.0f);
  if (record) {
    namespace lr = light_record;
    light.Type = DeviceType(record->U32(lr::kKind));
    colour = ReadPoint(*record, lr::kColour);
    light.Range = record->F32(lr::kRange);
    light.Falloff = record->F32(lr::kFalloff);
    light.Theta = record->F32(lr::kTheta);
    light.Phi = record->F32(lr::kPhi);
    intensity = record->F32(lr::kIntensity);
    glare_inner = record->F32(lr::kGlareInner);
    glare_outer = record->F32(lr::kGlareOuter);
    glare_colour = record->U32(lr::kGlareColour);
  }
  // With Direct3D's attenuation 1 / (a0 + a1 d + a2 d^2) and the other terms 0, the light falls
  // off as 1 / d.
  light.Attenuation1 = 1.0f;
  SetDiffuseFromIntensity();
}

LIGHT::~LIGHT() {
  // Keeps the global from pointing at a destroyed light.
  if (ShadowLight == this) ShadowLight = nullptr;
}

bool LIGHT::IsDeviceLight() const { return IsDeviceType(light.Type); }

// Not clamped: an intensity above 1 over-brightens.
void LIGHT::SetDiffuseFromIntensity() {
  light.Diffuse.r = intensity * colour.x;
  light.Diffuse.g = intensity * colour.y;
  light.Diffuse.b = intensity * colour.z;
  light.Diffuse.a = 1.0f;
}

void LIGHT::Update(INSTANCE* instance, int node_index) {
  const PRS* node = instance->Node(node_index);
  // Without a node, the light keeps its last placement and colour.
  if (!node) return;
  const MATRIX& m = node->node_matrix;
  light.Position.x = m.m[3][0];
  light.Position.y = m.m[3][1];
  light.Position.z = m.m[3][2];
  // (0, 0, 1) through the rotation part alone is row 2.
  light.Direction.x = m.m[2][0];
  light.Direction.y = m.m[2][1];
  light.Direction.z = m.m[2][2];
  SetDiffuseFromIntensity();
}

bool LIGHT::Apply(IDirect3DDevice8* device, int index, const D3DLIGHT8& copy) {
  // A copy of type 0 from an unknown kind stops here, before any device call.
  if (!IsDeviceType(copy.Type)) return false;
  D3D_CHECK(device->SetLight(static_cast<DWORD>(index), &copy));
  D3D_CHECK(device->LightEnable(static_cast<DWORD>(index), TRUE));
  return true;
}

void LIGHT::Release() {
  ENTITY::Release();
  if (ShadowLight == this) ShadowLight = nullptr;
}
