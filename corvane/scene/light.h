#pragma once
// The light entity (type 2) of a model bank: a directional, point or spot
// light with a colour, an intensity, the Direct3D light parameters and an
// optional screen glare. It draws nothing; when an instance's node meets it,
// Update places it by the node's world matrix and the view copies it.
#include <cstdint>

#include "corvane/foundation/vector.h"
#include "corvane/scene/entity.h"
#include "platform/d3d8/d3d8_types.h"

struct IDirect3DDevice8;

// Entity flags of lights: the light draws a glare, and the glare takes the
// light's colour instead of the glare colour.
constexpr uint32_t ENTITY_FLAG_LIGHT_GLARE = 1u << 24;
constexpr uint32_t ENTITY_FLAG_GLARE_LIGHT_COLOUR = 1u << 25;

// Light values of the entity record's type area.
namespace light_record {
constexpr uint32_t kKind = 0x108;    // 0 directional, 1 point, 2 spot
constexpr uint32_t kColour = 0x10C;  // three f32
constexpr uint32_t kRange = 0x118;
constexpr uint32_t kFalloff = 0x128;
constexpr uint32_t kTheta = 0x12C;
constexpr uint32_t kPhi = 0x130;
constexpr uint32_t kIntensity = 0x134;
constexpr uint32_t kGlareInner = 0x138;
constexpr uint32_t kGlareOuter = 0x13C;
constexpr uint32_t kGlareColour = 0x140;
}  // namespace light_record

class INSTANCE;

class LIGHT : public ENTITY {
 public:
  // The Direct3D light; a record of an unknown kind gives type 0, a light no
  // device takes: it stays an entity but never reaches the device.
  D3DLIGHT8 light;
  VECTOR4 colour;            // r, g, b from the record, 1
  float intensity = 0.0f;    // animated by kind-10 tracks
  float glare_inner = 0.0f;  // radians
  float glare_outer = 0.0f;
  uint32_t glare_colour = 0xFFFFFFFF;  // A8R8G8B8

  // From a model-bank entity record; null gives a light of no kind.
  explicit LIGHT(const BANK_RECORD* record);
  ~LIGHT() override;

  // Whether the light's Direct3D type is one a device takes (point, spot,
  // directional).
  bool IsDeviceLight() const;

  // Places the light by the world matrix of the instance's node: position
  // from its translation, direction (0, 0, 1) through its rotation rows, and
  // the diffuse colour from the current intensity.
  void Update(INSTANCE* instance, int node_index);

  // Sends a view's copy of a light to the device as light `index` and
  // switches it on; a failing call is fatal. A copy whose type no device
  // takes is not sent: false.
  static bool Apply(IDirect3DDevice8* device, int index, const D3DLIGHT8& copy);

  // A light draws nothing.
  void Render(INSTANCE* /*instance*/, int* /*node_index*/) override {}
  // Releases the entity and stops being the shadow light.
  void Release() override;
  void SetAnimatedIntensity(float value) override { intensity = value; }

 private:
  void SetDiffuseFromIntensity();
};

// The first directional light any view was given: the direction of
// projected shadows; none until then, and again once that light is released.
extern LIGHT* ShadowLight;
