/*
 * Builds materials and their texture stages from model-bank records, animates them by keyframe
 * tracks, and sets the device state for drawing with them. A material record gives the name,
 * flags, colours and stages, with texture and link indices offset by the bank's first slots.
 * SetTime evaluates the material's tracks and then each stage's. Apply resolves a link material
 * through the global Materials. It then sets lighting, culling, depth, blending and alpha-test
 * state and the device material, sets up each stage through ApplyStage, and disables the stage
 * after the last.
 */
#include "corvane/scene/material.h"

#include <cmath>
#include <cstring>

#include "corvane/foundation/colour.h"
#include "corvane/foundation/error.h"
#include "corvane/foundation/memory.h"
#include "corvane/render/current_view.h"
#include "corvane/render/d3d_failure.h"
#include "corvane/render/render_switches.h"
#include "corvane/render/texture.h"
#include "corvane/render/texture_info.h"
#include "corvane/render/vertex_buffer.h"
#include "corvane/render/video_card.h"
#include "corvane/scene/stream.h"
#include "corvane/scene/view.h"

SPARSE_ARRAY<MATERIAL> Materials;
MATERIAL DefaultMaterial;

MATERIAL* MaterialAt(int32_t index) {
  // An index outside Materials gives null, which Resolve treats as a link that does not resolve.
  if (index < 0 || index >= Materials.Count()) return nullptr;
  return Materials[index];
}

namespace {

constexpr uint32_t kTextureFlagRecordOnly = 1u << 28;
constexpr int32_t kTextureClassA1R5G5B5 = 4;

D3DCOLORVALUE Unpack(uint32_t colour) {
  // Splits an A8R8G8B8 value into 0..1 channels: 0x80FF0000 gives r 1, g 0, b 0 and a 128 / 255 ≈
  // 0.502.
  return D3DCOLORVALUE{float((colour >> 16) & 255) / 255.0f, float((colour >> 8) & 255) / 255.0f,
                       float(colour & 255) / 255.0f, float(colour >> 24) / 255.0f};
}

uint32_t FloatBits(float value) {
  uint32_t bits;
  // Texture-stage states take float values as raw DWORD bits; memcpy reads those bits without
  // breaking aliasing rules.
  std::memcpy(&bits, &value, 4);
  return bits;
}

TEXTURE* CardTexture(VIDEO_CARD* card, int32_t slot) {
  // Slot -1, for a stage without a texture, and any slot outside the card's list both give null,
  // which every caller reads as no texture.
  if (!card || slot < 0 || slot >= card->textures.Count()) return nullptr;
  return card->textures[slot];
}

// The texture a stage draws: a special texture for flags 4 and 8.
int32_t StageTextureSlot(const TEXTURE_STAGE& stage) {
  // When both special flags are set, special texture 1 wins.
  if (stage.flags & STAGE_SPECIAL_TEXTURE_1) return SpecialTexture1;
  if (stage.flags & STAGE_SPECIAL_TEXTURE_2) return SpecialTexture2;
  return stage.texture;
}

void InitControllers(ARRAY<KEYFRAME_CONTROLLER>& out, const BANK_BLOCK& block, int32_t count, uint32_t table,
                     const char* what) {
  // The table is checked only when there are tracks, so a record without tracks may leave it at 0.
  if (count <= 0) return;
  if (table == 0) Error("Corrupt model bank: %d %s tracks without a table", count, what);
  block.RequireTable(table, count, KEYFRAME_CONTROLLER::TRACK_RECORD_SIZE, what);
  // RequireTable has covered all count records; each offset is computed in 64 bits.
  for (int32_t i = 0; i < count; ++i) out.Add()->Init(block, table + uint64_t(i) * KEYFRAME_CONTROLLER::TRACK_RECORD_SIZE);
}

}  // namespace

// ---- TEXTURE_STAGE ----

TEXTURE_STAGE::TEXTURE_STAGE() { controllers.SetName("TEXTURE_STAGE::KeyframeController"); }

// Only the flags, texture slot and time are copied; the copy's track list starts empty.
TEXTURE_STAGE::TEXTURE_STAGE(const TEXTURE_STAGE& source)
    : flags(source.flags), texture(source.texture), time(source.time) {
  controllers.SetName("TEXTURE_STAGE::KeyframeController");
}

TEXTURE_STAGE::~TEXTURE_STAGE() { controllers.Reset(); }

void TEXTURE_STAGE::Update(float t) {
  time = t;
  for (int32_t i = 0; i < controllers.Count(); ++i) {
    KEYFRAME_CONTROLLER* c = controllers[i];
    if (c->IsMatrixTrack() || c->IsEmpty()) continue;
    const float v = c->Evaluate(t);
    // With D3DTTFF_COUNT2, a two-component coordinate is extended as (u, v, 1), so row 2 of the
    // matrix acts as a translation of u and v.
    if (c->kind == CONTROLLER_U_OFFSET) matrix.m[2][0] = v;
    if (c->kind == CONTROLLER_V_OFFSET) matrix.m[2][1] = v;
  }
}

// ---- MATERIAL ----

MATERIAL::MATERIAL() {
  // A zeroed name stays NUL-terminated, since the record loop writes at most kNameLength - 1
  // characters.
  std::memset(name, 0, sizeof(name));
  stages.SetName("TextureStage");
  controllers.SetName("KeyframeController");
  const D3DCOLORVALUE white{1.0f, 1.0f, 1.0f, 1.0f};
  device_material.Diffuse = white;
  device_material.Ambient = white;
  device_material.Specular = white;
  device_material.Emissive = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.0f};
  device_material.Power = 50.0f;
}

MATERIAL::MATERIAL(const BANK_RECORD& record, int32_t first_material_slot, int32_t first_texture_slot) : MATERIAL() {
  namespace mr = material_record;
  // If reading throws part way, the stages and tracks already added are released before the
  // exception goes on.
  try {
    for (uint32_t i = 0; i < mr::kNameLength - 1; ++i) {
      const char c = static_cast<char>(record.U8(mr::kName + i));
      if (c == '\0') break;
      name[i] = c;
    }
    const uint32_t stored = record.U32(mr::kFlags);
    // Stored bits 0, 3 and 1 become two-sided, additive and translucent; other stored bits are
    // dropped.
    if (stored & (1u << 0)) flags |= MATERIAL_TWO_SIDED;
    if (stored & (1u << 3)) flags |= MATERIAL_ADDITIVE;
    if (stored & (1u << 1)) flags |= MATERIAL_TRANSLUCENT;
    ReadStages(record, first_texture_slot);
    uint32_t colour = record.U32(mr::kColour);
    // With any stage, red, green and blue are forced to 255 and alpha is kept: 0x80336699 becomes
    // 0x80FFFFFF.
    if (stages.Count() > 0) colour |= 0x00FFFFFF;
    SetDiffuse(colour);
    SetAmbient(colour);
    const float grey = record.F32(mr::kGrey);
    SetEmissive(PackColour(grey, grey, grey, 1.0f));
    SetSpecular(0);
    device_material.Power = 0.0f;
    bump_scale = record.F32(mr::kParam1);
    kind = record.U8(mr::kParam4);
    count = record.U8(mr::kParam5);
    const int32_t linked = record.S32(mr::kLinked);
    // 0 means no link; any other value counts from the bank's first material slot, so 3 with a
    // first slot of 100 gives 103.
    link = linked == 0 ? 0 : linked + first_material_slot;
    InitControllers(controllers, record.Block(), record.S32(mr::kTrackCount), record.U32(mr::kTrackTable),
                    "material");
  } catch (...) {
    Clear();
    throw;
  }
}

void MATERIAL::ReadStages(const BANK_RECORD& record, int32_t first_texture_slot) {
  namespace mr = material_record;
  int32_t stage_count = record.S32(mr::kStageCount);
  // With no stages, the stage table is neither read nor checked.
  if (stage_count <= 0) return;
  const uint32_t table = record.U32(mr::kStageTable);
  if (table == 0) Error("Corrupt model bank: a material of %d stages has no stage table", stage_count);
  const BANK_BLOCK& block = record.Block();
  block.RequireTable(table, stage_count, mr::kStageSize, "material stages");
  const VIDEO_CARD* card = FirstVideoCard();
  const int32_t limit = card ? card->caps.texture_stages : 8;
  // The whole table was checked above; stages beyond what the card (or 8 without a card) takes are
  // simply not built.
  if (stage_count > limit) stage_count = limit;
  for (int32_t i = 0; i < stage_count; ++i) {
    const BANK_RECORD entry(block, table + uint64_t(i) * mr::kStageSize, mr::kStageSize, "material stage");
    TEXTURE_STAGE* stage = stages.Add();
    stage->flags = entry.U32(mr::kStageFlags);
    // Stage texture indices count from the bank's first texture slot.
    stage->texture = entry.S32(mr::kStageTexture) + first_texture_slot;
    const int32_t tracks = entry.S32(mr::kStageTrackCount);
    // A stage with tracks is marked animated, which makes ApplyStage send its texture matrix.
    if (tracks > 0) stage->flags |= STAGE_ANIMATED;
    InitControllers(stage->controllers, block, tracks, entry.U32(mr::kStageTrackTable), "stage");
  }
}

MATERIAL::~MATERIAL() { Clear(); }

void MATERIAL::SetAmbient(uint32_t colour) { device_material.Ambient = Unpack(colour); }

void MATERIAL::SetDiffuse(uint32_t colour) {
  device_material.Diffuse = Unpack(colour);
  // base_colour keeps the diffuse without the render tint, because Apply overwrites
  // device_material.Diffuse each time.
  base_colour[0] = device_material.Diffuse.r;
  base_colour[1] = device_material.Diffuse.g;
  base_colour[2] = device_material.Diffuse.b;
  base_colour[3] = device_material.Diffuse.a;
}

void MATERIAL::SetSpecular(uint32_t colour) { device_material.Specular = Unpack(colour); }
void MATERIAL::SetEmissive(uint32_t colour) { device_material.Emissive = Unpack(colour); }

void MATERIAL::Clear() {
  stages.Reset();
  controllers.Reset();
}

void MATERIAL::Copy(const MATERIAL& source) {
  if (&source == this) return;
  std::memcpy(name, source.name, sizeof(name));
  time = source.time;
  // Keeps this material's own translucent flag and takes two-sided and additive from the source.
  flags = (flags & MATERIAL_TRANSLUCENT) | (source.flags & (MATERIAL_TWO_SIDED | MATERIAL_ADDITIVE));
  device_material = source.device_material;
  const D3DCOLORVALUE& d = source.device_material.Diffuse;
  // Refreshes base_colour from the source's diffuse, which is otherwise copied without it.
  SetDiffuse(PackColour(d.r, d.g, d.b, d.a));
  stages.Reset();
  // Copied stages keep flags, texture slot and time but no tracks.
  for (int32_t i = 0; i < source.stages.Count(); ++i) stages.AddItem(TRACKED_NEW("MATERIAL::Copy") TEXTURE_STAGE(*source.stages[i]));
  controllers.Reset();
  for (int32_t i = 0; i < source.controllers.Count(); ++i) controllers.Append(*source.controllers[i]);
}

void MATERIAL::AddStage(int32_t texture_slot) { stages.Add()->texture = texture_slot; }

void MATERIAL::SetTime(float t) {
  time = t;
  for (int32_t i = 0; i < controllers.Count(); ++i) {
    KEYFRAME_CONTROLLER* c = controllers[i];
    if (c->IsMatrixTrack() || c->IsEmpty()) continue;
    const float v = c->Evaluate(t);
    if (c->kind == CONTROLLER_EMISSIVE) SetEmissive(PackColour(v, v, v, 1.0f));
    // Fade changes only base_colour alpha, which Apply folds into the device material on the next
    // draw.
    if (c->kind == CONTROLLER_FADE) base_colour[3] = v;
  }
  // Stages run after the material tracks, at the same time t.
  for (int32_t i = 0; i < stages.Count(); ++i) stages[i]->Update(t);
}

bool MATERIAL::IsTransparent() const {
  if (base_colour[3] < 1.0f) return true;
  if (flags & (MATERIAL_ADDITIVE | MATERIAL_TRANSLUCENT)) return true;
  VIDEO_CARD* card = FirstVideoCard();
  for (int32_t i = 0; i < stages.Count(); ++i) {
    // A stage without a texture (-1) has no alpha to consider.
    const TEXTURE* texture = CardTexture(card, stages[i]->texture);
    if (!texture || !(texture->flags & TEXTURE_FLAG_PARTIAL_ALPHA)) continue;
    // A partial-alpha texture makes the material transparent unless it is a class-4 (A1R5G5B5)
    // texture without the record-only flag.
    if (texture->class_code != kTextureClassA1R5G5B5 || (texture->flags & kTextureFlagRecordOnly)) return true;
  }
  return false;
}

bool MATERIAL::TexturesAreOpaque(VIDEO_CARD* card) const {
  // A material with no stages never counts as opaque, so Apply keeps alpha test and blending on
  // for it.
  if (stages.Count() == 0) return false;
  for (int32_t i = 0; i < stages.Count(); ++i) {
    if (!stages[i]) return false;
    const TEXTURE* texture = CardTexture(card, StageTextureSlot(*stages[i]));
    if (!texture || !(texture->flags & TEXTURE_FLAG_OPAQUE)) return false;
  }
  return true;
}

void MATERIAL::RequestTextures() {
  for (int32_t i = 0; i < stages.Count(); ++i) {
    const TEXTURE_STAGE* stage = stages[i];
    if (!stage) continue;
    // Asks for the same texture that StageTextureSlot picks for drawing.
    if (stage->flags & STAGE_SPECIAL_TEXTURE_1)
      Stream.RequestTexture(SpecialTexture1);
    else if (stage->flags & STAGE_SPECIAL_TEXTURE_2)
      Stream.RequestTexture(SpecialTexture2);
    else
      Stream.RequestTexture(stage->texture);
  }
}

const MATERIAL* MATERIAL::Resolve(bool* followed) const {
  const MATERIAL* m = this;
  *followed = false;
  // At most kHopLimit hops, so a cycle of links ends. A chain that runs out of hops, or reaches a
  // missing slot, gives null.
  for (int hop = 0; hop < kHopLimit && m && m->IsLink(); ++hop) {
    m = MaterialAt(m->link);
    *followed = true;
  }
  return m && !m->IsLink() ? m : nullptr;
}

bool MATERIAL::Apply(int32_t vertex_buffer) {
  bool followed = false;
  MATERIAL* m = const_cast<MATERIAL*>(Resolve(&followed));
  if (!m) return false;
  // The resolved material draws with -1, so no vertex buffer's alpha enters its alpha reference;
  // its result is returned.
  if (m != this) return m->Apply(-1);
  VIDEO_CARD* card = CurrentViewCard("MATERIAL::Apply");
  IDirect3DDevice8* device = card->device;
  const bool additive = (flags & MATERIAL_ADDITIVE) != 0;
  const VIEW* view = CurrentView;

  card->SetRenderState(D3DRS_LIGHTING, TRUE);
  const uint32_t view_ambient = view ? view->ambient : 0xFF202020;
  // Additive materials, or any material while ambient rendering is off, get full white ambient.
  card->SetRenderState(D3DRS_AMBIENT, (RenderAmbient && !additive) ? view_ambient : 0xFFFFFFFF);
  bool fog = view && view->fog && RenderFog;
  uint32_t cull = D3DCULL_CCW;
  if (flags & MATERIAL_TWO_SIDED)
    cull = D3DCULL_NONE;
  else if (RenderCullReverse)
    cull = D3DCULL_CW;
  card->SetRenderState(D3DRS_CULLMODE, cull);

  D3DCOLORVALUE& d = device_material.Diffuse;
  // Rebuilt from base_colour on every call, so the RenderColour tint never builds up across draws;
  // ambient and specular take the same colour.
  d = D3DCOLORVALUE{RenderColour[0] * base_colour[0], RenderColour[1] * base_colour[1],
                    RenderColour[2] * base_colour[2], RenderColour[3] * base_colour[3]};
  device_material.Ambient = d;
  device_material.Specular = d;

  // In the shadow pass, the lighting colours come from the material instead of the vertex colour,
  // and fog stays off.
  if (ShadowPass) {
    card->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    card->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    fog = false;
  } else {
    card->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    card->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  }
  card->SetRenderState(D3DRS_ZFUNC, RenderZTest ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
  card->SetRenderState(D3DRS_ZENABLE, TRUE);
  card->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  if (additive) {
    card->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    card->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    fog = false;
  } else {
    card->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    card->SetRenderState(D3DRS_ZWRITEENABLE, RenderZWrite);
  }

  // With ALPHAFUNC GREATER, a reference of 0xFE passes only pixels of alpha 255, while 0 passes
  // any non-zero alpha.
  uint32_t reference = d.a == 1.0f ? 0xFE : 0;
  if (IsTransparent()) reference = 0;
  const VERTEX_BUFFER* buffer = vertex_buffer != -1 && vertex_buffer < card->vertex_buffers.Count()
                                    ? card->vertex_buffers[vertex_buffer]
                                    : nullptr;
  // A buffer that carries vertex alpha drops the reference to 0.
  if (buffer && buffer->has_alpha) reference = 0;
  card->SetRenderState(D3DRS_ALPHAREF, reference);
  card->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  // At full material alpha, with vertices of full alpha and textures whose
  // every texel is at full alpha, every pixel passes the test: it is left
  // off, which lets the rasteriser test depth before it shades. Such a pixel
  // has full alpha, so the blend would give its own colour: blending is left
  // off too, which spares reading and mixing the target under every pixel.
  const bool every_pixel_passes = reference == 0xFE && buffer && !additive && TexturesAreOpaque(card);
  card->SetRenderState(D3DRS_ALPHATESTENABLE, every_pixel_passes ? FALSE : TRUE);
  card->SetRenderState(D3DRS_ALPHABLENDENABLE, every_pixel_passes ? FALSE : TRUE);
  card->SetRenderState(D3DRS_FOGENABLE, fog);
  D3D_CHECK(device->SetMaterial(&device_material));

  for (int32_t s = 0; s < stages.Count(); ++s) ApplyStage(s, *stages[s]);
  const int32_t next = stages.Count();
  // Disabling the first unused stage ends the stage cascade; it is done only when the card has
  // that stage.
  if (card->caps.texture_stages > next) {
    card->SetTextureStageState(next, D3DTSS_COLOROP, D3DTOP_DISABLE);
    card->SetTextureStageState(next, D3DTSS_TEXCOORDINDEX, next);
    D3D_CHECK(device->SetTexture(next, nullptr));
  }
  return true;
}

void MATERIAL::ApplyStage(int32_t s, const TEXTURE_STAGE& stage) {
  VIDEO_CARD* card = CurrentViewCard("MATERIAL::Apply");
  IDirect3DDevice8* device = card->device;
  TEXTURE* texture = CardTexture(card, StageTextureSlot(stage));
  IDirect3DTexture8* picture = nullptr;
  uint32_t address = D3DTADDRESS_WRAP;
  if (texture) {
    // A single frame, or no positive frame time, shows frame 0.
    int32_t frame = 0;
    // The frame is floor(time / frame_time) mod frames. Time 1.0, frame time 0.25 and 3 frames
    // give 4 mod 3 = 1. Time -0.25 gives -1, which becomes 2.
    if (texture->frames > 1 && texture->frame_time > 0.0f) {
      const double steps = std::floor(double(stage.time) / double(texture->frame_time));
      frame = int32_t(std::fmod(steps, double(texture->frames)));
      if (frame < 0) frame += texture->frames;
    }
    int32_t palette = 0;
    // RenderPalette is clamped to 0 .. palettes - 1: a value of 5 with 3 palettes gives 2.
    if (texture->palettes > 0) palette = RenderPalette < texture->palettes - 1 ? RenderPalette : texture->palettes - 1;
    if (palette < 0) palette = 0;
    picture = texture->GetTexture(frame, palette);
    // Clamp wins over border; with neither flag, the stage wraps.
    if (texture->flags & TEXTURE_FLAG_CLAMP)
      address = D3DTADDRESS_CLAMP;
    else if (texture->flags & TEXTURE_FLAG_BORDER)
      address = D3DTADDRESS_BORDER;
  }
  // A missing texture leaves the stage with no picture.
  D3D_CHECK(device->SetTexture(s, picture));
  card->SetTextureStageState(s, D3DTSS_ADDRESSU, address);
  card->SetTextureStageState(s, D3DTSS_ADDRESSV, address);

  const D3DTRANSFORMSTATETYPE slot = D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + s);
  // An animated stage sends its track matrix. A sphere-mapped stage scales the camera-space normal
  // by 0.5 with v flipped and offsets it by 0.5, taking x and y from -1..1 into 0..1. Any other
  // stage sends identity with the transform off.
  if (stage.flags & STAGE_ANIMATED) {
    D3D_CHECK(device->SetTransform(slot, reinterpret_cast<const D3DMATRIX*>(&stage.matrix)));
    card->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    card->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
  } else if (stage.flags & STAGE_SPHERE_MAP) {
    MATRIX sphere;
    sphere.m[0][0] = 0.5f;
    sphere.m[1][1] = -0.5f;
    sphere.m[3][0] = 0.5f;
    sphere.m[3][1] = 0.5f;
    D3D_CHECK(device->SetTransform(slot, reinterpret_cast<const D3DMATRIX*>(&sphere)));
    card->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    card->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
  } else {
    const MATRIX identity;
    D3D_CHECK(device->SetTransform(slot, reinterpret_cast<const D3DMATRIX*>(&identity)));
    card->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    card->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
  }
  if (stage.flags & STAGE_BUMP) {
    // The bump matrix is bump_scale times identity, so both offsets are scaled alike.
    card->SetTextureStageState(s, D3DTSS_BUMPENVMAT00, FloatBits(bump_scale));
    card->SetTextureStageState(s, D3DTSS_BUMPENVMAT01, FloatBits(0.0f));
    card->SetTextureStageState(s, D3DTSS_BUMPENVMAT10, FloatBits(0.0f));
    card->SetTextureStageState(s, D3DTSS_BUMPENVMAT11, FloatBits(bump_scale));
  }
  // Bump wins over add; otherwise the stage modulates.
  uint32_t colour_op = D3DTOP_MODULATE;
  if (stage.flags & STAGE_BUMP)
    colour_op = D3DTOP_BUMPENVMAP;
  else if (stage.flags & STAGE_ADD)
    colour_op = D3DTOP_ADD;
  card->SetTextureStageState(s, D3DTSS_COLOROP, colour_op);
  card->SetTextureStageState(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  card->SetTextureStageState(s, D3DTSS_COLORARG2, D3DTA_CURRENT);
  card->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  card->SetTextureStageState(s, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  // Stage 0 and add stages multiply the texture alpha by the diffuse alpha; every other stage
  // multiplies it by the alpha so far.
  card->SetTextureStageState(s, D3DTSS_ALPHAARG2, (s == 0 || (stage.flags & STAGE_ADD)) ? D3DTA_DIFFUSE : D3DTA_CURRENT);
  card->SetTextureStageState(s, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  card->SetTextureStageState(s, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  card->SetTextureStageState(s, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
}
