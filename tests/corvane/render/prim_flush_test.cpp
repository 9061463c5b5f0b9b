// The primitive buffer's flush on the recording fake device: the calls of a
// whole flush, draw order by layer and sort key, batching, and the states it
// leaves behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "corvane/render/current_view.h"
#include "corvane/render/prim_buffer.h"
#include "corvane/render/texture.h"
#include "corvane/render/video_card.h"
#include "tests/support/fake_graphics.h"

namespace {

// Formats a pointer as %p prints it, so expected SetTexture texts can be compared with the texts
// the fake records.
std::string Pointer(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

// Builds the text of one SetTexture call, with numbers written in decimal as in the helpers below.
std::string Texture(DWORD stage, const void* texture) {
  return "SetTexture(" + std::to_string(stage) + ", " + Pointer(texture) + ")";
}

std::string RenderState(DWORD state, DWORD value) {
  return "SetRenderState(" + std::to_string(state) + ", " + std::to_string(value) + ")";
}

std::string StageState(DWORD stage, DWORD type, DWORD value) {
  return "SetTextureStageState(" + std::to_string(stage) + ", " + std::to_string(type) + ", " + std::to_string(value) +
         ")";
}

// The identity matrix as the fake writes a SetTransform: four rows split by bars.
const char kIdentity[] = "[1 0 0 0 | 0 1 0 0 | 0 0 1 0 | 0 0 0 1]";

// Each test runs on a fresh fake graphics object, with its first video card as the current card, a
// buffer reset for that card and a scene already begun.
class PrimFlushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graphics_ = std::make_unique<FAKE_GRAPHICS>();
    graphics_->Start();
    card_ = VideoCards[0];
    ASSERT_NE(card_, nullptr);
    fake_ = FAKE_GRAPHICS::Fake(card_);
    CurrentViewState = CURRENT_VIEW_STATE();
    CurrentViewState.card = card_;
    PRIM_BUFFER::Init();
    PRIM_BUFFER::Reset(card_);
    ASSERT_EQ(card_->device->BeginScene(), D3D_OK);
    // Clearing last keeps the Start, Init, Reset and BeginScene calls out of every expected list.
    fake_->ClearCalls();
  }
  void TearDown() override {
    // EndScene runs only if SetUp got as far as finding a card.
    if (card_) card_->device->EndScene();
    PRIM_BUFFER::Release();
    CurrentViewState = CURRENT_VIEW_STATE();
    graphics_.reset();
  }

  // A texture of two frames in a new slot of the card.
  int32_t MakeTexture(uint32_t flags = 0, uint8_t alpha = 0xFF) {
    // A 2 by 2 A8R8G8B8 frame is 4 texels of 4 bytes. Every fourth byte, starting at 3, is a
    // texel's alpha, and both frames share this data.
    std::vector<uint8_t> data(16, 0xFF);
    for (size_t i = 3; i < data.size(); i += 4) data[i] = alpha;
    TEXTURE_FRAME_DATA frames[2] = {{data.data(), 16}, {data.data(), 16}};
    TEXTURE_INFO info;
    info.format = TEXFMT_A8R8G8B8;
    info.width = info.height = 2;
    info.mip_levels = 1;
    info.frames = 2;
    info.flags = flags;
    info.frame_data = frames;
    // Add(1) reserves a new slot in the card's texture list. Creation must succeed, and its device
    // calls are cleared so they don't show up in expectations.
    const int32_t slot = card_->textures.Add(1);
    EXPECT_TRUE(card_->CreateTexture(slot, &info, false));
    fake_->ClearCalls();
    return slot;
  }

  // Two triangles covering a 10 by 10 square, all six vertices in one colour, filed on a screen
  // layer.
  static PRIM* Rect(uint32_t layer, uint32_t colour, bool additive = false) {
    PRIM* prim = PRIM_BUFFER::Begin(PRIM_SCREEN_TRIANGLES, 2);
    prim->SetLayer(layer);
    if (additive) prim->sort_key |= PRIM_KEY_ADDITIVE;
    const VECTOR2 corners[6] = {{0, 0}, {10, 0}, {0, 10}, {10, 0}, {10, 10}, {0, 10}};
    for (int i = 0; i < 6; ++i) prim->SetVertex2D(i, corners[i], colour);
    PRIM_BUFFER::End(prim);
    return prim;
  }

  // Writes three vertices with both UV setters; only the one matching the type takes effect, so
  // one helper serves screen, world and camera textured records. The palette is always 0.
  static PRIM* TexturedRecord(uint32_t type, uint32_t layer, int32_t slot, uint8_t frame, bool additive = false,
                              uint32_t colour = 0xFFFFFFFF) {
    PRIM* prim = PRIM_BUFFER::Begin(type, 1);
    prim->SetLayer(layer);
    SetRenderSortKey(prim, uint16_t(slot), frame, 0, additive);
    for (int i = 0; i < 3; ++i) {
      prim->SetVertex2DUV(i, VECTOR2(float(i), 0), colour, VECTOR2());
      prim->SetVertex3DUV(i, VECTOR3(float(i), 0, 1), colour, VECTOR2());
    }
    PRIM_BUFFER::End(prim);
    return prim;
  }

  // Each line takes two vertices, all placed at the origin in white.
  static PRIM* WorldLines(uint32_t lines) {
    PRIM* prim = PRIM_BUFFER::Begin(PRIM_WORLD_LINES, lines);
    for (uint32_t i = 0; i < prim->vertex_count; ++i) prim->SetVertex3D(int32_t(i), VECTOR3(), 0xFFFFFFFF);
    PRIM_BUFFER::End(prim);
    return prim;
  }

  // Pool positions of a record's vertices.
  static std::vector<uint32_t> Indices(const PRIM* prim, int pool) {
    const uint32_t first = uint32_t((static_cast<uint8_t*>(prim->vertices) - PrimBuffer.pools[pool].vertices) /
                                    PRIM_BUFFER::VertexSize(prim->type));
    std::vector<uint32_t> indices;
    for (uint32_t k = 0; k < prim->vertex_count; ++k) indices.push_back(first + k);
    return indices;
  }

  // Keeps only the recorded draw calls, in the order they were made.
  std::vector<d3d8::FakeCall> Draws() const {
    std::vector<d3d8::FakeCall> draws;
    for (const d3d8::FakeCall& call : fake_->calls())
      if (call.text.rfind("Draw", 0) == 0) draws.push_back(call);
    return draws;
  }

  std::unique_ptr<FAKE_GRAPHICS> graphics_;
  VIDEO_CARD* card_ = nullptr;
  d3d8::FakeDevice* fake_ = nullptr;
};

}  // namespace

// A single rect on layer 5 shows a whole flush. First comes the state setup, then one
// SetTexture(0, null) per layer from 23 down, with the only draw at layer 5: six vertices, two
// triangles, 20-byte stride. Last comes the restore, after which the state stack must be back at
// depth 0.
TEST_F(PrimFlushTest, OneFlushSetsItsStatesDrawsFarLayersFirstAndPutsEverythingBack) {
  Rect(5, 0xFF00FF00);
  PRIM_BUFFER::Flush(card_);
  const std::string none = Texture(0, nullptr);
  std::vector<std::string> expected = {
      // Through the cache, only what differs from the device's defaults.
      RenderState(D3DRS_LIGHTING, FALSE), RenderState(D3DRS_ALPHABLENDENABLE, TRUE),
      RenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), RenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
      // Straight to the device.
      StageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), StageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
      StageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE), StageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
      StageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), StageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT),
      StageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP), StageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP),
      StageState(0, D3DTSS_MAGFILTER, D3DTEXF_ANISOTROPIC), StageState(0, D3DTSS_MINFILTER, D3DTEXF_ANISOTROPIC),
      StageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR), StageState(0, D3DTSS_TEXCOORDINDEX, 0), none,
      StageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE), StageState(1, D3DTSS_TEXCOORDINDEX, 1), Texture(1, nullptr),
      RenderState(D3DRS_ALPHATESTENABLE, TRUE), RenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER),
      RenderState(D3DRS_CULLMODE, D3DCULL_NONE), std::string("SetTransform(256, ") + kIdentity + ")", none};
  // Layers 23 to 0; the blend each layer asks for is already set.
  for (int layer = 23; layer >= 0; --layer) {
    // Every layer clears stage 0's texture, even a layer with nothing to draw.
    expected.push_back(none);
    if (layer == 5) {
      expected.push_back("SetVertexShader(0x44)");
      expected.push_back("DrawIndexedPrimitiveUP(4, 0, 6, 2, INDEX16, stride 20)");
    }
  }
  // The pop: every cached state the flush changed, and every stage state it
  // set behind the cache's back, goes back to its saved value.
  const std::vector<std::string> restore = {RenderState(D3DRS_ALPHATESTENABLE, FALSE),
                                            RenderState(D3DRS_SRCBLEND, D3DBLEND_ONE),
                                            RenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO),
                                            RenderState(D3DRS_CULLMODE, D3DCULL_CCW),
                                            RenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS),
                                            RenderState(D3DRS_ALPHABLENDENABLE, FALSE),
                                            RenderState(D3DRS_LIGHTING, TRUE),
                                            StageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
                                            StageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                                            StageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT),
                                            StageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1),
                                            StageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
                                            StageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT),
                                            StageState(0, D3DTSS_TEXCOORDINDEX, 0),
                                            StageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP),
                                            StageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP),
                                            StageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT),
                                            StageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT),
                                            StageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE),
                                            StageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
                                            StageState(1, D3DTSS_TEXCOORDINDEX, 1)};
  // The restore sets render states back in an order of its own, not the reverse of the setup, so
  // this list must keep that exact order.
  expected.insert(expected.end(), restore.begin(), restore.end());
  EXPECT_EQ(fake_->CallTexts(), expected);
  // The flush's push and pop must balance.
  EXPECT_EQ(card_->states.stack_depth(), 0);
}

// After a flush the device filter is POINT again and the cache holds the same value. Had the cache
// kept the flush's ANISOTROPIC, the cached set below would be skipped as a repeat.
TEST_F(PrimFlushTest, StageStatesSetBehindTheCacheDoNotLeaveItStale) {
  PRIM_BUFFER::Flush(card_);
  DWORD filter = 0;
  card_->device->GetTextureStageState(0, D3DTSS_MAGFILTER, &filter);
  EXPECT_EQ(filter, DWORD(D3DTEXF_POINT));
  EXPECT_EQ(card_->states.states().stage[0][D3DTSS_MAGFILTER], filter);
  // A later cached set of the flush's value reaches the device.
  fake_->ClearCalls();
  card_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_ANISOTROPIC);
  EXPECT_EQ(fake_->CallTexts(), (std::vector<std::string>{StageState(0, D3DTSS_MAGFILTER, D3DTEXF_ANISOTROPIC)}));
}

// With no records the flush still sets and restores its states. Each checked render state ends at
// its earlier value, both on the device and in the cache.
TEST_F(PrimFlushTest, EmptyFrameDrawsNothingAndPutsItsStatesBack) {
  const DEVICE_STATES before = card_->states.states();
  PRIM_BUFFER::Flush(card_);
  EXPECT_TRUE(Draws().empty());
  for (int state : {D3DRS_LIGHTING, D3DRS_ALPHABLENDENABLE, D3DRS_CULLMODE, D3DRS_ALPHATESTENABLE, D3DRS_SRCBLEND}) {
    DWORD value = 0;
    card_->device->GetRenderState(D3DRENDERSTATETYPE(state), &value);
    EXPECT_EQ(value, before.render[state]) << state;
    EXPECT_EQ(card_->states.states().render[state], before.render[state]) << state;
  }
}

// Each Rect sets its layer before writing vertices, so its vertices carry its own layer's depth:
// 0.99995 for layer 20 and 3 * 0.00001 for layer 3. Layer 20 is drawn first, each draw using only
// its own record's pool indices.
TEST_F(PrimFlushTest, FarLayerRectIsDrawnFirstAtItsDepth) {
  PRIM* near = Rect(3, 0xFFFF0000);
  PRIM* far = Rect(20, 0xFF0000FF);
  PRIM_BUFFER::Flush(card_);
  const std::vector<d3d8::FakeCall> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].indices, Indices(far, 0));
  EXPECT_EQ(draws[1].indices, Indices(near, 0));
  auto depth_of = [](const d3d8::FakeCall& draw) {
    const auto* vertices = reinterpret_cast<const PRIM_SCREEN_VERTEX*>(draw.vertices.data());
    return vertices[draw.indices[0]].z;
  };
  EXPECT_FLOAT_EQ(depth_of(draws[0]), 0.99995f);
  EXPECT_FLOAT_EQ(depth_of(draws[1]), 0.00003f);
}

// Only destination blend calls (state 20) and draws are kept. The additive rect, though added
// second, is drawn first under ONE; the plain one follows under INVSRCALPHA, and the pop restores
// ZERO. Each draw spans the 12 vertices both rects hold in pool 0 but draws only two triangles.
TEST_F(PrimFlushTest, AdditiveScreenTrianglesGetTheirOwnBlendRun) {
  Rect(2, 0x80FFFFFF, false);
  Rect(2, 0x80FFFFFF, true);
  PRIM_BUFFER::Flush(card_);
  std::vector<std::string> blends;
  for (const std::string& text : fake_->CallTexts())
    if (text.rfind("SetRenderState(20,", 0) == 0 || text.rfind("Draw", 0) == 0) blends.push_back(text);
  EXPECT_EQ(
      blends,
      (std::vector<std::string>{
          RenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), RenderState(D3DRS_DESTBLEND, D3DBLEND_ONE),
          "DrawIndexedPrimitiveUP(4, 0, 12, 2, INDEX16, stride 20)", RenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
          "DrawIndexedPrimitiveUP(4, 0, 12, 2, INDEX16, stride 20)", RenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO)}));
}

// Three records with one texture and frame on one layer become a single draw of three triangles
// over nine pool vertices. The indices follow list order c, b, a, and the texture is set only
// once.
TEST_F(PrimFlushTest, SameTexturedRecordsAreOneCallInReverseOrder) {
  const int32_t slot = MakeTexture();
  PRIM* a = TexturedRecord(PRIM_SCREEN_TEXTURED, 1, slot, 0);
  PRIM* b = TexturedRecord(PRIM_SCREEN_TEXTURED, 1, slot, 0);
  PRIM* c = TexturedRecord(PRIM_SCREEN_TEXTURED, 1, slot, 0);
  PRIM_BUFFER::Flush(card_);
  const std::vector<d3d8::FakeCall> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  std::vector<uint32_t> expected = Indices(c, 1);
  for (const PRIM* prim : {b, a})
    for (uint32_t index : Indices(prim, 1)) expected.push_back(index);
  EXPECT_EQ(draws[0].indices, expected);
  EXPECT_EQ(draws[0].text, "DrawIndexedPrimitiveUP(4, 0, 9, 3, INDEX16, stride 28)");
  EXPECT_EQ(fake_->CountCalls(Texture(0, card_->textures[slot]->GetTexture(0, 0))), 1u);
}

// Whether a render state was on for each draw of the last flush.
std::vector<bool> StateAtDraws(const d3d8::FakeDevice& fake, D3DRENDERSTATETYPE state) {
  std::vector<bool> states;
  bool on = true;
  const std::string state_on = RenderState(state, TRUE);
  const std::string state_off = RenderState(state, FALSE);
  for (const d3d8::FakeCall& call : fake.calls()) {
    if (call.text == state_on) on = true;
    if (call.text == state_off) on = false;
    if (call.text.rfind("Draw", 0) == 0) states.push_back(on);
  }
  return states;
}

std::vector<bool> BlendingAtDraws(const d3d8::FakeDevice& fake) {
  return StateAtDraws(fake, D3DRS_ALPHABLENDENABLE);
}

// An opaque picture needs no blending: a run of a texture without partial
// alpha at full vertex alpha is drawn with blending off; a half-transparent
// texture or vertex colour, or an additive run, keeps it; the flat triangles
// drawn after it blend again. A texture without a texel below full alpha
// drawn so needs no alpha test either (it would drop nothing); cut-out
// texels keep it.
TEST_F(PrimFlushTest, OpaqueTexturedScreenRunsAreDrawnWithoutBlending) {
  struct Case {
    const char* name;
    uint8_t texel_alpha;
    uint32_t colour;
    bool additive;
    bool blended;
    bool alpha_tested;
  };
  const Case cases[] = {
      {"opaque", 0xFF, 0xFFFFFFFF, false, false, false},
      {"cut-out texels", 0x00, 0xFFFFFFFF, false, false, true},  // dropped by the alpha test either way
      {"half-transparent texels", 0x80, 0xFFFFFFFF, false, true, true},
      {"faded vertex colour", 0xFF, 0xFEFFFFFF, false, true, true},
      {"additive", 0xFF, 0xFFFFFFFF, true, true, true},
  };
  // Each case adds a textured record on layer 1 and a rect on layer 0. Layer 1 is drawn first, so
  // the first entry is the textured run and the second the flat rect, which always blends and
  // tests alpha. A top byte of 0xFE in the vertex colour is the faded case.
  for (const Case& c : cases) {
    const int32_t slot = MakeTexture(0, c.texel_alpha);
    TexturedRecord(PRIM_SCREEN_TEXTURED, 1, slot, 0, c.additive, c.colour);
    Rect(0, 0xFFFFFFFF);
    PRIM_BUFFER::Flush(card_);
    EXPECT_EQ(BlendingAtDraws(*fake_), (std::vector<bool>{c.blended, true})) << c.name;
    EXPECT_EQ(StateAtDraws(*fake_, D3DRS_ALPHATESTENABLE), (std::vector<bool>{c.alpha_tested, true})) << c.name;
    // Resetting and clearing between cases keeps each flush to its own two records and calls.
    // Textures made in earlier cases stay in their slots.
    PRIM_BUFFER::Reset(card_);
    fake_->ClearCalls();
  }
}

TEST_F(PrimFlushTest, FramesSplitScreenRunsButNotWorldRuns) {
  // A clamped texture with two frames, and one screen and one world textured record per frame, all
  // on layer 0 with a camera set.
  const int32_t slot = MakeTexture(TEXTURE_FLAG_CLAMP);
  TexturedRecord(PRIM_SCREEN_TEXTURED, 0, slot, 0);
  TexturedRecord(PRIM_SCREEN_TEXTURED, 0, slot, 1);
  TexturedRecord(PRIM_WORLD_TEXTURED, 0, slot, 0);
  TexturedRecord(PRIM_WORLD_TEXTURED, 0, slot, 1);
  CurrentViewState.has_camera = true;
  CurrentViewState.camera_view.Translation(1, 2, 3);
  PRIM_BUFFER::Flush(card_);
  // The world run is one draw of two triangles at the 24-byte world stride, using frame 0. The
  // screen records make two draws of one triangle at 28 bytes, each after its own frame's texture.
  // Frame 0's texture is set again before the screen draw because each layer clears stage 0 first.
  TEXTURE* texture = card_->textures[slot];
  std::vector<std::string> calls;
  // Only draws, stage 0 texture sets with a real pointer, transform 2 calls and the clamp setting
  // are kept; the clamp appears once, before the first draw with the texture.
  for (const std::string& text : fake_->CallTexts()) {
    if (text.rfind("Draw", 0) == 0 || text.rfind("SetTexture(0, 0x", 0) == 0 || text.rfind("SetTransform(2,", 0) == 0 ||
        text == StageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP))
      calls.push_back(text);
  }
  // The world run is drawn with the frame of its first record.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       Texture(0, texture->GetTexture(0, 0)),
                       StageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP),
                       "DrawIndexedPrimitiveUP(4, 0, 6, 2, INDEX16, stride 24)",
                       std::string("SetTransform(2, ") + kIdentity + ")",
                       "SetTransform(2, [1 0 0 0 | 0 1 0 0 | 0 0 1 0 | 1 2 3 1])",
                       Texture(0, texture->GetTexture(0, 0)),
                       "DrawIndexedPrimitiveUP(4, 0, 6, 1, INDEX16, stride 28)",
                       Texture(0, texture->GetTexture(1, 0)),
                       "DrawIndexedPrimitiveUP(4, 0, 6, 1, INDEX16, stride 28)",
                   }));
}

TEST_F(PrimFlushTest, WorldLinesAreDrawnInBatchesOnceMoreThan500IndicesWait) {
  CurrentViewState.has_camera = true;
  // The list runs newest first: 500 indices wait when the 1-line record
  // joins (not more than 500), 502 when the 600-vertex record comes.
  WorldLines(300);
  WorldLines(1);
  WorldLines(250);
  PRIM_BUFFER::Flush(card_);
  std::vector<std::string> draws;
  for (const d3d8::FakeCall& draw : Draws()) draws.push_back(draw.text);
  // 1102 is every vertex in the world lines pool: 600 + 2 + 500. The first batch holds the
  // 250-line and 1-line records, 251 lines in all, and the second batch holds the 300-line record.
  EXPECT_EQ(draws, (std::vector<std::string>{"DrawIndexedPrimitiveUP(2, 0, 1102, 251, INDEX16, stride 16)",
                                             "DrawIndexedPrimitiveUP(2, 0, 1102, 300, INDEX16, stride 16)"}));
}

// Without a camera, world lines, world and camera textured records and world triangles are all
// skipped. Only the rect is drawn, and no transform 2 is set.
TEST_F(PrimFlushTest, WithoutACameraOnlyScreenRecordsAreDrawn) {
  const int32_t slot = MakeTexture();
  WorldLines(2);
  TexturedRecord(PRIM_WORLD_TEXTURED, 0, slot, 0);
  TexturedRecord(PRIM_CAMERA_TEXTURED, 0, slot, 0);
  PRIM* world = PRIM_BUFFER::Begin(PRIM_WORLD_TRIANGLES, 1);
  PRIM_BUFFER::End(world);
  Rect(0, 0xFFFFFFFF);
  PRIM_BUFFER::Flush(card_);
  const std::vector<d3d8::FakeCall> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].text, "DrawIndexedPrimitiveUP(4, 0, 6, 2, INDEX16, stride 20)");
  EXPECT_EQ(fake_->CountCalls("SetTransform(2,"), 0u);
}

TEST_F(PrimFlushTest, AdditiveWorldTrianglesStopDepthWrites) {
  CurrentViewState.has_camera = true;
  // The vertices are left unwritten, since only the calls are checked. States 14 and 20 are the
  // depth write and the destination blend, as the expected texts show.
  PRIM* plain = PRIM_BUFFER::Begin(PRIM_WORLD_TRIANGLES, 1);
  PRIM_BUFFER::End(plain);
  PRIM* additive = PRIM_BUFFER::Begin(PRIM_WORLD_TRIANGLES, 1);
  additive->sort_key |= PRIM_KEY_ADDITIVE;
  PRIM_BUFFER::End(additive);
  PRIM_BUFFER::Flush(card_);
  std::vector<std::string> calls;
  for (const std::string& text : fake_->CallTexts())
    if (text.rfind("SetRenderState(14,", 0) == 0 || text.rfind("SetRenderState(20,", 0) == 0 ||
        text.rfind("Draw", 0) == 0)
      calls.push_back(text);
  // Additive first, then the plain run; the screen layers ask for depth
  // writes again and the pop puts the defaults back.
  const std::vector<std::string> expected = {
      RenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
      RenderState(D3DRS_DESTBLEND, D3DBLEND_ONE),
      RenderState(D3DRS_ZWRITEENABLE, FALSE),
      "DrawIndexedPrimitiveUP(4, 0, 6, 1, INDEX16, stride 16)",
      RenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
      RenderState(D3DRS_ZWRITEENABLE, TRUE),
      "DrawIndexedPrimitiveUP(4, 0, 6, 1, INDEX16, stride 16)",
      RenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO),
  };
  EXPECT_EQ(calls, expected);
}

// Screen layers over a depth buffer the caller cleared for them and that
// nothing reads after: drawn back to front, each passes a LESSEQUAL or
// ALWAYS test everywhere, and is drawn without it, the test put back after.
// A strict test, a stencil test, world records drawn first or a caller that
// does not say so keep it.
TEST_F(PrimFlushTest, ScreenLayersOverAnUnusedDepthBufferAreDrawnWithoutTheTest) {
  struct Case {
    const char* name;
    bool depth_unused;
    DWORD test;
    bool stencil;
    bool world;
    bool tested;
  };
  const Case cases[] = {
      {"unused, less or equal", true, D3DCMP_LESSEQUAL, false, false, false},
      {"unused, always", true, D3DCMP_ALWAYS, false, false, false},
      {"not said to be unused", false, D3DCMP_LESSEQUAL, false, false, true},
      {"a strict test", true, D3DCMP_LESS, false, false, true},
      {"a stencil test", true, D3DCMP_LESSEQUAL, true, false, true},
      {"world records first", true, D3DCMP_LESSEQUAL, false, true, true},
  };
  const int32_t slot = MakeTexture();
  // Each case sets the depth test, its comparison and stencil through the card's cache. It then
  // adds a textured record on layer 18 and a half-transparent rect on layer 2, with one world line
  // first when the case has a camera.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    card_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    card_->SetRenderState(D3DRS_ZFUNC, c.test);
    card_->SetRenderState(D3DRS_STENCILENABLE, c.stencil ? TRUE : FALSE);
    CurrentViewState.has_camera = c.world;
    if (c.world) WorldLines(1);
    TexturedRecord(PRIM_SCREEN_TEXTURED, 18, slot, 0);
    Rect(2, 0x80FFFFFF);
    // Clearing here keeps the setup calls out, so StateAtDraws starts from on, matching the depth
    // test just enabled.
    fake_->ClearCalls();
    // The second argument tells the flush whether the depth buffer goes unused after it.
    PRIM_BUFFER::Flush(card_, c.depth_unused);
    const std::vector<bool> at_draws = StateAtDraws(*fake_, D3DRS_ZENABLE);
    // There are three draws with world lines and two without; layer 18 is drawn before layer 2.
    ASSERT_EQ(at_draws.size(), c.world ? 3u : 2u);
    if (c.world) {
      EXPECT_TRUE(at_draws[0]) << "world lines";
    }
    EXPECT_EQ(at_draws[at_draws.size() - 2], c.tested) << "far layer";
    EXPECT_EQ(at_draws.back(), c.tested) << "near layer";
    // After the flush the cache holds the depth test enabled again, whether or not it was turned
    // off for the layers.
    EXPECT_EQ(card_->states.states().render[D3DRS_ZENABLE], DWORD(D3DZB_TRUE)) << "put back";
    // Reset drops the records, and the states are set again at the top of the next case.
    PRIM_BUFFER::Reset(card_);
  }
}
