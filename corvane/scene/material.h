#pragma once
// How a surface is drawn: colours, blending, culling and depth behaviour, and
// up to one texture per device texture stage, each with an optional animated
// texture matrix. Materials live in one global table and are named by their
// slot; model banks fill runs of it from their material records, and code
// makes materials of its own (particles, polygon lists, the shadow pass).
// Apply sets the current view's device up for drawing with the material.
#include <cstdint>

#include "corvane/foundation/cvstl.h"
#include "corvane/foundation/matrix.h"
#include "corvane/scene/bank_block.h"
#include "corvane/scene/keyframe_controller.h"
#include "platform/d3d8/d3d8_types.h"

class VIDEO_CARD;

// Material flags.
constexpr uint32_t MATERIAL_TWO_SIDED = 1u << 0;
constexpr uint32_t MATERIAL_ADDITIVE = 1u << 1;
constexpr uint32_t MATERIAL_TRANSLUCENT = 1u << 2;
constexpr uint32_t MATERIAL_HIDDEN = 1u << 3;  // groups with this material are not drawn

// Stage flags.
constexpr uint32_t STAGE_SPHERE_MAP = 1u << 0;
constexpr uint32_t STAGE_ADD = 1u << 1;
constexpr uint32_t STAGE_SPECIAL_TEXTURE_1 = 1u << 2;
constexpr uint32_t STAGE_SPECIAL_TEXTURE_2 = 1u << 3;
constexpr uint32_t STAGE_BUMP = 1u << 4;
constexpr uint32_t STAGE_ANIMATED = 1u << 31;

// Material kind whose count 0 makes it stand for its linked material.
constexpr uint32_t MATERIAL_KIND_LINK = 2;

// Controller kinds that materials and stages read.
constexpr uint32_t CONTROLLER_U_OFFSET = 12;
constexpr uint32_t CONTROLLER_V_OFFSET = 13;
constexpr uint32_t CONTROLLER_EMISSIVE = 18;
constexpr uint32_t CONTROLLER_FADE = 21;

// Layout of the 104-byte material record and its 16-byte stage entries.
namespace material_record {
constexpr uint32_t kSize = 104;
constexpr uint32_t kName = 0x00;
constexpr uint32_t kNameLength = 16;
constexpr uint32_t kFlags = 0x10;
constexpr uint32_t kStageCount = 0x14;
constexpr uint32_t kStageTable = 0x18;
constexpr uint32_t kColour = 0x1C;
constexpr uint32_t kGrey = 0x20;
constexpr uint32_t kParam1 = 0x24;  // bump scale
constexpr uint32_t kParam4 = 0x30;  // u8 kind
constexpr uint32_t kParam5 = 0x31;  // u8 count
constexpr uint32_t kLinked = 0x34;
constexpr uint32_t kTrackCount = 0x60;
constexpr uint32_t kTrackTable = 0x64;
constexpr uint32_t kStageSize = 16;
constexpr uint32_t kStageFlags = 0x0;
constexpr uint32_t kStageTexture = 0x4;
constexpr uint32_t kStageTrackCount = 0x8;
constexpr uint32_t kStageTrackTable = 0xC;
}  // namespace material_record

class TEXTURE_STAGE {
 public:
  uint32_t flags = 0;
  int32_t texture = -1;  // texture-table slot, -1 none
  float time = 0.0f;
  ARRAY<KEYFRAME_CONTROLLER> controllers;  // "TEXTURE_STAGE::KeyframeController"
  MATRIX matrix;                           // row 2 holds the u, v offsets

  TEXTURE_STAGE();
  // Flags, texture and time of the source; no controllers; identity matrix.
  explicit TEXTURE_STAGE(const TEXTURE_STAGE& source);
  TEXTURE_STAGE& operator=(const TEXTURE_STAGE&) = delete;
  ~TEXTURE_STAGE();

  void Update(float t);
};

class MATERIAL {
 public:
  static constexpr int kHopLimit = 16;  // link hops before Apply gives up following

  char name[16];
  ARRAY<TEXTURE_STAGE> stages;  // "TextureStage"
  float time = 0.0f;
  ARRAY<KEYFRAME_CONTROLLER> controllers;  // "KeyframeController"
  D3DMATERIAL8 device_material;
  uint32_t flags = 0;
  float base_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // alpha is the fade
  float bump_scale = 0.0f;
  uint32_t kind = 0;
  uint32_t count = 0;
  int32_t link = 0;

  MATERIAL();
  // From a model bank's material record, with the bank's first material and
  // texture slots; a corrupt record is fatal. The stage count is lowered to
  // the first video card's number of texture stages.
  MATERIAL(const BANK_RECORD& record, int32_t first_material_slot, int32_t first_texture_slot);
  MATERIAL(const MATERIAL&) = delete;
  MATERIAL& operator=(const MATERIAL&) = delete;
  ~MATERIAL();

  void SetAmbient(uint32_t colour);
  void SetDiffuse(uint32_t colour);  // also the base colour
  void SetSpecular(uint32_t colour);
  void SetEmissive(uint32_t colour);

  void Clear();
  void Copy(const MATERIAL& source);
  void AddStage(int32_t texture_slot);
  void SetTime(float t);
  void AddTime(float dt) { SetTime(time + dt); }
  bool IsTransparent() const;
  // Whether every stage has a texture on the card whose every texel is at
  // full alpha (none without stages).
  bool TexturesAreOpaque(VIDEO_CARD* card) const;
  void RequestTextures();
  // Sets the current view's device up for drawing with this material;
  // vertex_buffer is the slot of the buffer drawn (its vertex alpha lowers
  // the alpha reference), -1 for none. False, with the device untouched, for
  // a link that resolves to no material: the caller draws nothing.
  bool Apply(int32_t vertex_buffer);

  // The material that Apply draws with: this one, or the end of its chain of
  // links (kind 2, count 0); null when the chase ends on a link (an empty
  // slot, or still a link after kHopLimit hops, as on a cycle).
  const MATERIAL* Resolve(bool* followed) const;
  bool IsLink() const { return kind == MATERIAL_KIND_LINK && count == 0; }

 private:
  void ReadStages(const BANK_RECORD& record, int32_t first_texture_slot);
  void ApplyStage(int32_t s, const TEXTURE_STAGE& stage);
};

// Materials own no Release: the table clears them before deleting.
template <>
struct SPARSE_RELEASE<MATERIAL> {
  static void Run(MATERIAL* element) { element->Clear(); }
};

// The engine's one table of materials.
extern SPARSE_ARRAY<MATERIAL> Materials;
// The material in slot index, or null for an empty slot or an index outside
// the table.
MATERIAL* MaterialAt(int32_t index);

// The engine's default material; the shadow pass draws every mesh with it.
extern MATERIAL DefaultMaterial;
