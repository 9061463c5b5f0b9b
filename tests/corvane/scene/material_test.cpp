/*
 * Exercises MATERIAL::Apply, which turns a material, the vertex buffer being drawn and the global
 * switches (RenderColour, RenderCullReverse, ShadowPass, RenderPalette, CurrentView) into device
 * render states, texture-stage states and a device material. The DrawTest fixture reads these back
 * through State, Stage and DeviceMaterial. Apply works through whatever material a link chain
 * resolves to, so Resolve is tested alongside it. Other tests drive keyframe tracks through
 * SetTime and AddTime, check IsTransparent, and construct a MATERIAL from a record written by
 * MODEL_BANK_WRITER.
 */
#include "corvane/scene/material.h"

#include <gtest/gtest.h>

#include "corvane/foundation/colour.h"
#include "corvane/render/texture_info.h"
#include "tests/corvane/scene/draw_fixture.h"
#include "tests/support/bank_records.h"

namespace {

using MaterialApply = DrawTest;

// With full tint alpha and no buffer, a reference of 0xFE under GREATER lets only texels of alpha
// 255 through. Once the tint's alpha drops below 1, the reference falls to 0, so any pixel with
// alpha above 0 passes.
TEST_F(MaterialApply, AlphaReferenceKeepsOnlyOpaqueTexelsOfAnOpaqueMaterial) {
  MATERIAL* m = AddMaterial();
  m->Apply(-1);
  EXPECT_EQ(State(D3DRS_ALPHAREF), 0xFEu);
  EXPECT_EQ(State(D3DRS_ALPHAFUNC), DWORD(D3DCMP_GREATER));
  EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), DWORD(TRUE));
  RenderColour[3] = 0.99f;  // a fading instance
  m->Apply(-1);
  EXPECT_EQ(State(D3DRS_ALPHAREF), 0u);
}

// The reference drops to 0 only for a buffer flagged with vertex alpha. Applying again with -1
// brings back 0xFE, so Apply sets the reference anew on each call rather than keeping the last
// value.
TEST_F(MaterialApply, VertexAlphaOfTheDrawnBufferLowersTheReference) {
  MATERIAL* m = AddMaterial();
  const int32_t slot = card_->vertex_buffers.Add(1);
  card_->vertex_buffers[slot] = new VERTEX_BUFFER();
  card_->vertex_buffers[slot]->has_alpha = 1;
  m->Apply(slot);
  EXPECT_EQ(State(D3DRS_ALPHAREF), 0u);
  m->Apply(-1);
  EXPECT_EQ(State(D3DRS_ALPHAREF), 0xFEu);
}

// An opaque material drawn from a buffer without vertex alpha, whose every
// stage's texture has all its texels at full alpha, passes every pixel of the
// 254 test at full alpha: the test and the blend are left off. Any doubt
// keeps both on.
TEST_F(MaterialApply, AlphaTestAndBlendAreLeftOffWhereEveryPixelWouldPass) {
  // Each row breaks at most one of the conditions for leaving the test off. The field tested is
  // the expected state of both the alpha test and the blend, and given_buffer chooses whether
  // Apply gets the buffer or -1.
  struct Case {
    const char* name;
    uint32_t texture_flags;
    bool buffer_has_alpha;
    bool given_buffer;
    float fade;
    uint32_t material_flags;
    bool tested;
  };
  const Case cases[] = {
      {"opaque texels, opaque buffer", TEXTURE_FLAG_OPAQUE, false, true, 1.0f, 0, false},
      {"texels below full alpha", 0, false, true, 1.0f, 0, true},
      {"vertex alpha", TEXTURE_FLAG_OPAQUE, true, true, 1.0f, 0, true},
      {"no buffer named", TEXTURE_FLAG_OPAQUE, false, false, 1.0f, 0, true},
      {"fading", TEXTURE_FLAG_OPAQUE, false, true, 0.5f, 0, true},
      {"additive", TEXTURE_FLAG_OPAQUE, false, true, 1.0f, MATERIAL_ADDITIVE, true},
  };
  // Every case adds its own texture, material and buffer, so one case's flags cannot reach the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t texture_slot;
    AddTexture(&texture_slot)->flags = c.texture_flags;
    MATERIAL* m = AddMaterial();
    m->AddStage(texture_slot);
    m->flags = c.material_flags;
    const int32_t buffer = card_->vertex_buffers.Add(1);
    card_->vertex_buffers[buffer] = new VERTEX_BUFFER();
    card_->vertex_buffers[buffer]->has_alpha = c.buffer_has_alpha ? 1 : 0;
    RenderColour[3] = c.fade;
    // For "no buffer named", passing -1 leaves Apply unable to rule out vertex alpha, so the test
    // stays on even though the buffer itself has none.
    m->Apply(c.given_buffer ? buffer : -1);
    EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), DWORD(c.tested ? TRUE : FALSE));
    EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), DWORD(c.tested ? TRUE : FALSE));
    // Reset after the checks: a failing EXPECT does not leave the loop body, so the next case
    // always starts at full alpha.
    RenderColour[3] = 1.0f;
  }
}

// Fog comes from CurrentView's SetFog. The plain material takes it, while the additive one turns
// fog and depth writes off, takes white ambient and adds its source-alpha-weighted colour onto the
// target (SRCALPHA, ONE).
TEST_F(MaterialApply, AdditiveMaterialIsNeverFoggedWritesNoDepthAndTakesWhiteAmbient) {
  VIEW view;
  const uint32_t grey = 0xFF808080;
  view.SetFog(1.0f, 10.0f, &grey);
  CurrentView = &view;
  MATERIAL* m = AddMaterial();
  m->Apply(-1);
  EXPECT_EQ(State(D3DRS_FOGENABLE), DWORD(TRUE));
  EXPECT_EQ(State(D3DRS_AMBIENT), 0xFF202020u);
  EXPECT_EQ(State(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
  m->flags |= MATERIAL_ADDITIVE;
  m->Apply(-1);
  EXPECT_EQ(State(D3DRS_FOGENABLE), DWORD(FALSE));
  EXPECT_EQ(State(D3DRS_ZWRITEENABLE), DWORD(FALSE));
  EXPECT_EQ(State(D3DRS_AMBIENT), 0xFFFFFFFFu);
  EXPECT_EQ(State(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
  EXPECT_EQ(State(D3DRS_DESTBLEND), DWORD(D3DBLEND_ONE));
}

// Culling is CCW by default and CW once RenderCullReverse is set. A two-sided material gets NONE
// even while the reverse switch is still 1.
TEST_F(MaterialApply, CullingFollowsTwoSidedThenTheReverseSwitch) {
  MATERIAL* m = AddMaterial();
  m->Apply(-1);
  EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
  RenderCullReverse = 1;
  m->Apply(-1);
  EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_CW));
  m->flags |= MATERIAL_TWO_SIDED;
  m->Apply(-1);
  EXPECT_EQ(State(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
}

// 0xFF8000FF gives red 128/255 and blue 1. The red tint of 0.5 halves red to about 0.251, while
// blue stays 1. Ambient and specular copy diffuse, and ShadowPass moves the diffuse and ambient
// sources from the vertex colour to the material.
TEST_F(MaterialApply, DeviceColoursAreTheTintTimesTheBaseColour) {
  MATERIAL* m = AddMaterial();
  m->SetDiffuse(0xFF8000FF);  // r 0.5, b 1
  RenderColour[0] = 0.5f;
  m->Apply(-1);
  const D3DMATERIAL8 d = DeviceMaterial();
  EXPECT_NEAR(d.Diffuse.r, 0.5f * 128 / 255.0f, 1e-6);
  EXPECT_FLOAT_EQ(d.Diffuse.b, 1.0f);
  EXPECT_FLOAT_EQ(d.Ambient.r, d.Diffuse.r);
  EXPECT_FLOAT_EQ(d.Specular.b, d.Diffuse.b);
  EXPECT_EQ(State(D3DRS_DIFFUSEMATERIALSOURCE), DWORD(D3DMCS_COLOR1));
  ShadowPass = 1;
  m->Apply(-1);
  EXPECT_EQ(State(D3DRS_DIFFUSEMATERIALSOURCE), DWORD(D3DMCS_MATERIAL));
  EXPECT_EQ(State(D3DRS_AMBIENTMATERIALSOURCE), DWORD(D3DMCS_MATERIAL));
}

// One row of MaterialFrames: the texture's frame count and time per frame, the stage's time, and
// the frame the texture must be asked for.
struct FRAME_CASE {
  const char* name;
  int32_t frames;
  float frame_time;
  float stage_time;
  int32_t frame;
};

class MaterialFrames : public DrawTest, public ::testing::WithParamInterface<FRAME_CASE> {};

TEST_P(MaterialFrames, StageTimeSelectsTheFrame) {
  const FRAME_CASE& c = GetParam();
  int32_t slot;
  RECORDING_TEXTURE* texture = AddTexture(&slot);
  texture->frames = c.frames;
  texture->frame_time = c.frame_time;
  MATERIAL* m = AddMaterial();
  m->AddStage(slot);
  m->stages[0]->time = c.stage_time;
  m->Apply(-1);
  EXPECT_EQ(texture->asked_frame, c.frame);
}

// 0.6 / 0.25 = 2.4 picks frame 2, and 1.25 / 0.25 = 5 wraps to 5 - 4 = 1. A single frame is always
// frame 0, and a frame time of 0 or below picks frame 0 instead of being divided by.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaterialFrames,
    ::testing::Values(FRAME_CASE{"four_frames_at_0_6", 4, 0.25f, 0.6f, 2}, FRAME_CASE{"four_frames_at_1_25", 4, 0.25f, 1.25f, 1},
                      FRAME_CASE{"one_frame", 1, 0.25f, 5.0f, 0}, FRAME_CASE{"frame_time_0", 4, 0.0f, 0.6f, 0},
                      FRAME_CASE{"negative_frame_time", 4, -1.0f, 0.6f, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The switch value 5 lies past the texture's last palette index (2 of its three palettes), and the
// texture is asked for 2.
TEST_F(MaterialApply, PaletteIsTheSwitchLimitedToTheTexturesPalettes) {
  int32_t slot;
  RECORDING_TEXTURE* texture = AddTexture(&slot);
  texture->palettes = 3;
  MATERIAL* m = AddMaterial();
  m->AddStage(slot);
  RenderPalette = 5;
  m->Apply(-1);
  EXPECT_EQ(texture->asked_palette, 2);
}

// The same material is reapplied after each flag change, so Apply reads the texture's flags on
// every call.
TEST_F(MaterialApply, ClampBeatsBorderAndBorderBeatsWrap) {
  int32_t slot;
  RECORDING_TEXTURE* texture = AddTexture(&slot);
  MATERIAL* m = AddMaterial();
  m->AddStage(slot);
  texture->flags = TEXTURE_FLAG_CLAMP | TEXTURE_FLAG_BORDER;
  m->Apply(-1);
  EXPECT_EQ(Stage(0, D3DTSS_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
  EXPECT_EQ(Stage(0, D3DTSS_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
  texture->flags = TEXTURE_FLAG_BORDER;
  m->Apply(-1);
  EXPECT_EQ(Stage(0, D3DTSS_ADDRESSU), DWORD(D3DTADDRESS_BORDER));
  texture->flags = 0;
  m->Apply(-1);
  EXPECT_EQ(Stage(0, D3DTSS_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
}

TEST_F(MaterialApply, BumpStageGetsTheScaleMatrixAndTheBumpOperation) {
  int32_t slot;
  AddTexture(&slot);
  MATERIAL* m = AddMaterial();
  m->AddStage(slot);
  m->stages[0]->flags = STAGE_BUMP;
  m->bump_scale = 0.5f;
  m->Apply(-1);
  // Stage states are DWORDs, so the float matrix entries are compared by their bit patterns.
  EXPECT_EQ(Stage(0, D3DTSS_BUMPENVMAT00), BitsOf(0.5f));
  EXPECT_EQ(Stage(0, D3DTSS_BUMPENVMAT11), BitsOf(0.5f));
  EXPECT_EQ(Stage(0, D3DTSS_BUMPENVMAT01), BitsOf(0.0f));
  EXPECT_EQ(Stage(0, D3DTSS_BUMPENVMAT10), BitsOf(0.0f));
  EXPECT_EQ(Stage(0, D3DTSS_COLOROP), DWORD(D3DTOP_BUMPENVMAP));
}

// Stages 0 and 1 take their second alpha argument from the diffuse colour. The sphere-mapped stage
// 2 takes it from the current result and uses the camera-space normal as 2D coordinates. The first
// unused stage is disabled, with its coordinate index equal to its own number, 3. A material with
// no stages disables stage 0.
TEST_F(MaterialApply, StageOperationsAndTheDisabledStageAfterThem) {
  int32_t slot;
  AddTexture(&slot);
  MATERIAL* m = AddMaterial();
  for (int i = 0; i < 3; ++i) m->AddStage(slot);
  m->stages[1]->flags = STAGE_ADD;
  m->stages[2]->flags = STAGE_SPHERE_MAP;
  m->Apply(-1);
  EXPECT_EQ(Stage(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
  EXPECT_EQ(Stage(0, D3DTSS_ALPHAARG2), DWORD(D3DTA_DIFFUSE));
  EXPECT_EQ(Stage(1, D3DTSS_COLOROP), DWORD(D3DTOP_ADD));
  EXPECT_EQ(Stage(1, D3DTSS_ALPHAARG2), DWORD(D3DTA_DIFFUSE));
  EXPECT_EQ(Stage(2, D3DTSS_ALPHAARG2), DWORD(D3DTA_CURRENT));
  EXPECT_EQ(Stage(2, D3DTSS_TEXCOORDINDEX), DWORD(D3DTSS_TCI_CAMERASPACENORMAL));
  EXPECT_EQ(Stage(2, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_COUNT2));
  EXPECT_EQ(Stage(3, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
  EXPECT_EQ(Stage(3, D3DTSS_TEXCOORDINDEX), 3u);
  MATERIAL* bare = AddMaterial();
  bare->Apply(-1);
  EXPECT_EQ(Stage(0, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
}

// A stage given texture -1 binds a null texture exactly once per Apply. The failure message lists
// the SetTexture calls that were recorded.
TEST_F(MaterialApply, StageWithoutTextureBindsNoneAndIsNotTransparent) {
  MATERIAL* m = AddMaterial();
  m->AddStage(-1);
  Fake()->ClearCalls();
  m->Apply(-1);
  EXPECT_EQ(Fake()->CountCalls("SetTexture(0, (nil))"), 1u) << ::testing::PrintToString(Fake()->CallTexts("SetTexture"));
  EXPECT_FALSE(m->IsTransparent());
}

// The link has no stages of its own (count 0) and draws with its target's green diffuse. The
// reference stays 0xFE even though the buffer has vertex alpha.
TEST_F(MaterialApply, LinkedMaterialDrawsAsItsTargetIgnoringVertexAlpha) {
  int32_t target_slot;
  MATERIAL* target = AddMaterial(&target_slot);
  target->SetDiffuse(0xFF00FF00);
  MATERIAL* link = AddMaterial();
  link->kind = MATERIAL_KIND_LINK;
  link->count = 0;
  link->link = target_slot;
  const int32_t vb = card_->vertex_buffers.Add(1);
  card_->vertex_buffers[vb] = new VERTEX_BUFFER();
  card_->vertex_buffers[vb]->has_alpha = 1;
  link->Apply(vb);
  EXPECT_FLOAT_EQ(DeviceMaterial().Diffuse.g, 1.0f);
  EXPECT_FLOAT_EQ(DeviceMaterial().Diffuse.r, 0.0f);
  EXPECT_EQ(State(D3DRS_ALPHAREF), 0xFEu);
}

// A chase that ends on a link (a cycle of any length, a link to itself or to
// an empty slot) resolves to nothing, and Apply draws nothing with it.
TEST_F(MaterialApply, LinkChaseThatEndsOnALinkDrawsNothing) {
  int32_t slots[3];
  MATERIAL* chain[3];
  for (int i = 0; i < 3; ++i) {
    chain[i] = AddMaterial(&slots[i]);
    chain[i]->kind = MATERIAL_KIND_LINK;
  }
  const struct {
    const char* what;
    int32_t links[3];
  } cases[] = {
      {"cycle of three", {slots[1], slots[2], slots[0]}},
      {"cycle of two", {slots[1], slots[0], slots[0]}},
      {"link to itself at the end", {slots[1], slots[1], 0}},
      {"link to an empty slot", {slots[1], 999, 0}},
  };
  for (const auto& c : cases) {
    // Each case rewrites all three links. The chase stops before any entry it does not reach, such
    // as the trailing 0s.
    for (int i = 0; i < 3; ++i) chain[i]->link = c.links[i];
    bool followed = false;
    EXPECT_EQ(chain[0]->Resolve(&followed), nullptr) << c.what;
    Fake()->ClearCalls();
    EXPECT_FALSE(chain[0]->Apply(-1)) << c.what;
    EXPECT_EQ(Fake()->CountCalls("SetMaterial"), 0u) << c.what;
  }
  // The same chain ending on a plain material draws with that material.
  chain[1]->link = slots[2];
  chain[2]->kind = 0;
  bool followed = false;
  // With chain[2] made plain, the chase 0 -> 1 -> 2 ends on a material, and followed reports that
  // a link was taken.
  EXPECT_EQ(chain[0]->Resolve(&followed), chain[2]);
  EXPECT_TRUE(followed);
  EXPECT_TRUE(chain[0]->Apply(-1));
}

// A key of 1.2 is clamped to 1. A key of 0.5 gives 0.5 * 255 = 127.5, truncated to 127, hence
// 127/255. AddTime adds to the time 0 set before, giving 0.5.
TEST_F(MaterialApply, EmissiveTrackIsClampedAndTruncated) {
  MATERIAL* m = AddMaterial();
  KEYFRAME_CONTROLLER* c = m->controllers.Add();
  c->kind = CONTROLLER_EMISSIVE;
  KEYFRAME_KEY key;
  key.value = 1.2f;
  c->SetKeys(&key, 1);
  m->SetTime(0.0f);
  EXPECT_FLOAT_EQ(m->device_material.Emissive.r, 1.0f);
  key.value = 0.5f;
  c->SetKeys(&key, 1);
  m->AddTime(0.5f);
  EXPECT_FLOAT_EQ(m->device_material.Emissive.g, 127 / 255.0f);
  EXPECT_FLOAT_EQ(m->time, 0.5f);
}

// k[1] holds value 2 at time 1. At time 0.25 the U offset is 0.5, a quarter of the way from 0 to
// 2, and it lands in m[2][0] of the stage matrix. The stage's time follows the material's.
TEST_F(MaterialApply, StageOffsetTracksMoveTheTextureMatrix) {
  MATERIAL* m = AddMaterial();
  m->AddStage(-1);
  KEYFRAME_CONTROLLER* u = m->stages[0]->controllers.Add();
  u->kind = CONTROLLER_U_OFFSET;
  KEYFRAME_KEY k[2];
  k[0].type = k[1].type = 3;
  k[1].time = 1.0f;
  k[1].value = 2.0f;
  u->SetKeys(k, 2);
  m->SetTime(0.25f);
  EXPECT_FLOAT_EQ(m->stages[0]->matrix.m[2][0], 0.5f);
  EXPECT_FLOAT_EQ(m->stages[0]->time, 0.25f);
}

// IsTransparent reads the texture on each call. Partial alpha counts with class code 5 but not 4,
// and a base-colour alpha of 0.5 is transparent without any texture alpha.
TEST_F(MaterialApply, TransparencyFromFadeFlagsAndTextureAlpha) {
  int32_t slot;
  RECORDING_TEXTURE* texture = AddTexture(&slot);
  MATERIAL* m = AddMaterial();
  m->AddStage(slot);
  EXPECT_FALSE(m->IsTransparent());
  texture->flags = TEXTURE_FLAG_PARTIAL_ALPHA;
  texture->class_code = 4;  // one bit of alpha: cut out, not blended
  EXPECT_FALSE(m->IsTransparent());
  texture->class_code = 5;
  EXPECT_TRUE(m->IsTransparent());
  texture->flags = 0;
  m->base_colour[3] = 0.5f;
  EXPECT_TRUE(m->IsTransparent());
}

TEST(MaterialRecord, ReadsColoursStagesLinkAndKind) {
  MODEL_BANK_WRITER writer;
  BANK_MATERIAL& record = writer.AddMaterial("snow");
  record.flags = (1u << 0) | (1u << 3);
  record.colour = 0x80102030;
  record.grey = 0.5f;
  record.param4 = 2;
  record.param5 = 0;
  record.linked = 3;
  BANK_STAGE stage;
  stage.texture = 2;
  stage.tracks.push_back(BANK_TRACK{CONTROLLER_U_OFFSET, 0, 1, 1, {BANK_KEY{}}, {}});
  record.stages.push_back(stage);
  writer.AddEntity("e", 1);
  WRITTEN_BANK bank(writer.Write());
  const BANK_RECORD view(bank.main, bank.image.material_offsets.at(0), material_record::kSize, "material");
  // The values 10 and 20 are added to the record's link and texture indices, so linked 3 becomes
  // 13 and stage texture 2 becomes 22.
  MATERIAL m(view, 10, 20);
  EXPECT_STREQ(m.name, "snow");
  // Bits 0 and 3 of the record's flags come out as TWO_SIDED and ADDITIVE, and a stage carrying a
  // track is flagged animated.
  EXPECT_EQ(m.flags, MATERIAL_TWO_SIDED | MATERIAL_ADDITIVE);
  ASSERT_EQ(m.stages.Count(), 1);
  EXPECT_EQ(m.stages[0]->texture, 22);
  EXPECT_EQ(m.stages[0]->flags, STAGE_ANIMATED);
  EXPECT_EQ(m.stages[0]->controllers.Count(), 1);
  EXPECT_FLOAT_EQ(m.base_colour[0], 1.0f);  // stages make the colour white
  EXPECT_NEAR(m.base_colour[3], 128 / 255.0f, 1e-6);
  // The record's grey of 0.5 gives 127.5, truncated to 127, in the emissive red, while the
  // colour's alpha byte 0x80 gives base alpha 128/255.
  EXPECT_NEAR(m.device_material.Emissive.r, 127 / 255.0f, 1e-6);
  EXPECT_EQ(m.kind, 2u);
  EXPECT_EQ(m.link, 13);
}

}  // namespace
