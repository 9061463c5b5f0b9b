// The primitive buffer without a device: layers, records and vertex pools,
// the vertex setters, sorted insertion and what happens past its capacity.
#include "corvane/render/prim_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "corvane/render/current_view.h"
#include "tests/support/fatal.h"

namespace {

// Each test gets a freshly initialised buffer and a default view state, and the buffer is released
// afterwards, so pool positions and record addresses start from the beginning in every test.
class PrimBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The view state is reset so an interface matrix left by an earlier test cannot change the
    // screen positions the vertex setters compute.
    CurrentViewState = CURRENT_VIEW_STATE();
    PRIM_BUFFER::Init();
  }
  void TearDown() override {
    PRIM_BUFFER::Release();
    CurrentViewState = CURRENT_VIEW_STATE();
  }

  // Files a one-primitive record with the given texture, frame and palette in its sort key.
  // SetLayer and the key must come before End, because End links the record into
  // lists[layer][type] in key order. The vertices are left unwritten, since only list order is
  // checked with it.
  static PRIM* Textured(uint32_t type, uint16_t texture, uint8_t frame, uint32_t palette, bool additive,
                        uint32_t layer = 0) {
    PRIM* prim = PRIM_BUFFER::Begin(type, 1);
    prim->SetLayer(layer);
    SetRenderSortKey(prim, texture, frame, palette, additive);
    PRIM_BUFFER::End(prim);
    return prim;
  }

  // Like Textured, but the key holds nothing except, optionally, the additive flag, which is all
  // that orders flat records.
  static PRIM* Flat(uint32_t type, bool additive, uint32_t layer = 0) {
    PRIM* prim = PRIM_BUFFER::Begin(type, 1);
    prim->SetLayer(layer);
    if (additive) prim->sort_key |= PRIM_KEY_ADDITIVE;
    PRIM_BUFFER::End(prim);
    return prim;
  }

  // Follows the next links from the head of one layer-and-type list, giving the records in the
  // order they sit there.
  static std::vector<PRIM*> List(uint32_t layer, uint32_t type) {
    std::vector<PRIM*> list;
    for (PRIM* prim = PrimBuffer.lists[layer][type]; prim; prim = prim->next) list.push_back(prim);
    return list;
  }
};

}  // namespace

// Layers 0 to 15 step up by 0.00001 from 0, and layers 16 to 23 step up by 0.00001 from 0.9999.
// For example, layer 20 sits at 0.9999 + 5 * 0.00001 = 0.99995, and w is 1 on every layer.
TEST_F(PrimBufferTest, LayersSitAtTheNearAndFarEndsOfTheDepthRange) {
  const struct {
    int layer;
    float depth;
  } cases[] = {{0, 0.0f}, {3, 3 * 0.00001f}, {15, 15 * 0.00001f}, {16, 0.99991f}, {20, 0.99995f}, {23, 0.99998f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(PrimBuffer.layers[c.layer].z, c.depth) << c.layer;
    EXPECT_EQ(PrimBuffer.layers[c.layer].w, 1.0f);
  }
  // The exact single-precision sum, not a rounded decimal.
  EXPECT_EQ(PrimBuffer.layers[16].z, 0.9999f + 0.00001f);
}

// Begin counts primitives, not vertices: 3 lines take 6 vertices and 2 triangles take 6, while one
// textured primitive takes 3. Lines and triangles share pool 0, so it ends at 12 used; pool 1
// holds the textured record and pool 2 the world triangles.
TEST_F(PrimBufferTest, BeginTakesConsecutiveVerticesFromEachTypesPool) {
  PRIM* lines = PRIM_BUFFER::Begin(PRIM_SCREEN_LINES, 3);
  PRIM* triangles = PRIM_BUFFER::Begin(PRIM_SCREEN_TRIANGLES, 2);
  PRIM* textured = PRIM_BUFFER::Begin(PRIM_SCREEN_TEXTURED, 1);
  PRIM* world = PRIM_BUFFER::Begin(PRIM_WORLD_TRIANGLES, 1);
  EXPECT_EQ(lines->vertex_count, 6u);
  EXPECT_EQ(triangles->vertex_count, 6u);
  EXPECT_EQ(textured->vertex_count, 3u);
  // Screen lines and triangles share a pool of 20-byte vertices.
  EXPECT_EQ(static_cast<uint8_t*>(triangles->vertices) - static_cast<uint8_t*>(lines->vertices), 6 * 20);
  EXPECT_EQ(PrimBuffer.pools[0].used, 12u);
  EXPECT_EQ(PrimBuffer.pools[1].used, 3u);
  EXPECT_EQ(PrimBuffer.pools[2].used, 3u);
  EXPECT_EQ(textured->vertices, PrimBuffer.pools[1].vertices);
  EXPECT_EQ(world->vertices, PrimBuffer.pools[2].vertices);
  EXPECT_EQ(PrimBuffer.record_count, 4u);

  // Reset without a card empties the records and the pools, so the next Begin starts again at the
  // first vertex of its pool.
  PRIM_BUFFER::Reset(nullptr);
  EXPECT_EQ(PrimBuffer.record_count, 0u);
  EXPECT_EQ(PrimBuffer.pools[0].used, 0u);
  EXPECT_EQ(PRIM_BUFFER::Begin(PRIM_SCREEN_LINES, 1)->vertices, PrimBuffer.pools[0].vertices);
}

// The key keeps the texture in the low 16 bits, the frame from bit 16 and the palette from bit 24
// cut to seven bits, so 0x85 becomes 5. After Reset, Begin hands back the same record with its key
// intact except for the additive flag.
TEST_F(PrimBufferTest, BeginClearsOnlyTheAdditiveFlagOfAReusedRecord) {
  PRIM* prim = PRIM_BUFFER::Begin(PRIM_SCREEN_TEXTURED, 1);
  SetRenderSortKey(prim, 7, 2, 0x85, true);
  EXPECT_EQ(prim->TextureIndex(), 7u);
  EXPECT_EQ(prim->Frame(), 2u);
  EXPECT_EQ(prim->Palette(), 5u);  // seven bits
  EXPECT_TRUE(prim->Additive());
  PRIM_BUFFER::Reset(nullptr);
  PRIM* again = PRIM_BUFFER::Begin(PRIM_SCREEN_TEXTURED, 1);
  ASSERT_EQ(again, prim);
  EXPECT_EQ(again->sort_key, 7u | (2u << 16) | (5u << 24));
}

// The interface matrix scales by 2 and 3 and moves x by 10, so (5, 7) lands at (20, 21) and (1, 1)
// at x 12. The depth comes from the last SetLayer call on any record, not from the layer of the
// record being written.
TEST_F(PrimBufferTest, ScreenVerticesGoThroughTheInterfaceMatrixAtTheLatestLayersDepth) {
  CurrentViewState.interface_to_screen.Scaling(2.0f, 3.0f, 1.0f);
  CurrentViewState.interface_to_screen.m[3][0] = 10.0f;
  PRIM* first = PRIM_BUFFER::Begin(PRIM_SCREEN_TRIANGLES, 1);
  PRIM* second = PRIM_BUFFER::Begin(PRIM_SCREEN_TEXTURED, 1);
  first->SetLayer(3);
  second->SetLayer(20);  // the depth is shared: the first record's vertices now take layer 20's
  first->SetVertex2D(0, VECTOR2(5.0f, 7.0f), 0x11223344);
  second->SetVertex2DUV(2, VECTOR2(1.0f, 1.0f), 0xFFFFFFFF, VECTOR2(0.5f, 0.25f));
  const auto* v = static_cast<PRIM_SCREEN_VERTEX*>(first->vertices);
  EXPECT_FLOAT_EQ(v->x, 20.0f);
  EXPECT_FLOAT_EQ(v->y, 21.0f);
  EXPECT_EQ(v->z, PrimBuffer.layers[20].z);
  EXPECT_EQ(v->rhw, 1.0f);
  EXPECT_EQ(v->colour, 0x11223344u);
  EXPECT_EQ(first->layer, 3u);
  const auto* uv = static_cast<PRIM_SCREEN_UV_VERTEX*>(second->vertices) + 2;
  EXPECT_FLOAT_EQ(uv->x, 12.0f);
  EXPECT_EQ(uv->u, 0.5f);
  EXPECT_EQ(uv->v, 0.25f);
  // Layers run from 0 to 23, and anything above that is fatal.
  EXPECT_FATAL(first->SetLayer(24), "PRIM::SetLayer, Invalid layer 24");
}

// A world textured record has three 24-byte vertices. The plain 3D and 2D setters must leave all
// of those bytes as they were, while the matching UV setter writes the second vertex.
TEST_F(PrimBufferTest, VertexSettersWriteOnlyRecordsOfTheirTypes) {
  PRIM* textured = PRIM_BUFFER::Begin(PRIM_WORLD_TEXTURED, 1);
  PRIM* flat = PRIM_BUFFER::Begin(PRIM_WORLD_LINES, 1);
  const std::vector<uint8_t> before(static_cast<uint8_t*>(textured->vertices),
                                    static_cast<uint8_t*>(textured->vertices) + 3 * 24);
  textured->SetVertex3D(0, VECTOR3(1, 2, 3), 0xFF00FF00);
  textured->SetVertex2D(0, VECTOR2(1, 2), 0xFF00FF00);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(textured->vertices),
                                 static_cast<uint8_t*>(textured->vertices) + 3 * 24),
            before);
  textured->SetVertex3DUV(1, VECTOR3(1, 2, 3), 0xFF00FF00, VECTOR2(0.5f, 1.0f));
  const auto* uv = static_cast<PRIM_WORLD_UV_VERTEX*>(textured->vertices) + 1;
  EXPECT_EQ(uv->z, 3.0f);
  EXPECT_EQ(uv->colour, 0xFF00FF00u);
  EXPECT_EQ(uv->u, 0.5f);
  flat->SetVertex3D(1, VECTOR3(4, 5, 6), 0x01020304);
  const auto* v = static_cast<PRIM_WORLD_VERTEX*>(flat->vertices) + 1;
  EXPECT_EQ(v->x, 4.0f);
  EXPECT_EQ(v->colour, 0x01020304u);
}

// Each record with an equal key goes in ahead of the ones already there, so the list reads newest
// first.
TEST_F(PrimBufferTest, EqualTexturedRecordsAreDrawnLastHandedBackFirst) {
  PRIM* a = Textured(PRIM_SCREEN_TEXTURED, 5, 0, 0, false, 4);
  PRIM* b = Textured(PRIM_SCREEN_TEXTURED, 5, 0, 0, false, 4);
  PRIM* c = Textured(PRIM_SCREEN_TEXTURED, 5, 0, 0, false, 4);
  EXPECT_EQ(List(4, PRIM_SCREEN_TEXTURED), (std::vector<PRIM*>{c, b, a}));
}

// Keys sort ascending by texture, then frame, then palette, with the additive record ahead of its
// plain twin. So texture 2 comes before 9, frame 0 before frame 1, and palette 0 before palette 3.
TEST_F(PrimBufferTest, TexturedRecordsSortByTextureFramePaletteThenAdditiveFirst) {
  PRIM* t9 = Textured(PRIM_WORLD_TEXTURED, 9, 0, 0, false);
  PRIM* t2_f1 = Textured(PRIM_WORLD_TEXTURED, 2, 1, 0, false);
  PRIM* t2_p3 = Textured(PRIM_WORLD_TEXTURED, 2, 0, 3, false);
  PRIM* t2 = Textured(PRIM_WORLD_TEXTURED, 2, 0, 0, false);
  PRIM* t2_add = Textured(PRIM_WORLD_TEXTURED, 2, 0, 0, true);
  // Fields read as signed numbers: texture 0x8000 and frame 0x80 sort first.
  PRIM* t_high = Textured(PRIM_WORLD_TEXTURED, 0x8000, 0, 0, false);
  PRIM* t2_f_high = Textured(PRIM_WORLD_TEXTURED, 2, 0x80, 0, false);
  EXPECT_EQ(List(0, PRIM_WORLD_TEXTURED), (std::vector<PRIM*>{t_high, t2_f_high, t2_add, t2, t2_p3, t2_f1, t9}));
}

// Flat records form two groups, additive ahead of plain, and each group reads newest first.
TEST_F(PrimBufferTest, FlatRecordsPutAdditiveOnesFirstAndOtherwiseNewestFirst) {
  PRIM* n1 = Flat(PRIM_SCREEN_TRIANGLES, false, 2);
  PRIM* a1 = Flat(PRIM_SCREEN_TRIANGLES, true, 2);
  PRIM* n2 = Flat(PRIM_SCREEN_TRIANGLES, false, 2);
  PRIM* a2 = Flat(PRIM_SCREEN_TRIANGLES, true, 2);
  EXPECT_EQ(List(2, PRIM_SCREEN_TRIANGLES), (std::vector<PRIM*>{a2, a1, n2, n1}));
}

// World and camera types go on layer 0 and report layer 0 whatever layer was asked for, while a
// screen type keeps layer 9.
TEST_F(PrimBufferTest, WorldAndCameraRecordsAreFiledOnLayer0) {
  PRIM* world = Flat(PRIM_WORLD_TRIANGLES, false, 9);
  PRIM* camera = Textured(PRIM_CAMERA_TEXTURED, 1, 0, 0, false, 12);
  PRIM* screen = Flat(PRIM_SCREEN_LINES, false, 9);
  EXPECT_EQ(world->layer, 0u);
  EXPECT_EQ(camera->layer, 0u);
  EXPECT_EQ(List(0, PRIM_WORLD_TRIANGLES), (std::vector<PRIM*>{world}));
  EXPECT_EQ(List(0, PRIM_CAMERA_TEXTURED), (std::vector<PRIM*>{camera}));
  EXPECT_EQ(List(9, PRIM_SCREEN_LINES), (std::vector<PRIM*>{screen}));
}

// Once PRIM_RECORDS records are taken, Begin returns a record that can still be given a layer and
// vertices. End neither lists it nor counts it in record_count; only DroppedRecords sees it.
TEST_F(PrimBufferTest, PastItsCapacityTheBufferHandsOutAScratchRecordThatEndDrops) {
  // Records: 1024 fit.
  for (uint32_t i = 0; i < PRIM_RECORDS; ++i) Flat(PRIM_SCREEN_LINES, false, 1);
  PRIM* extra = PRIM_BUFFER::Begin(PRIM_SCREEN_LINES, 1);
  extra->SetLayer(1);
  extra->SetVertex2D(0, VECTOR2(1, 1), 0);
  extra->SetVertex2D(1, VECTOR2(1, 1), 0);
  PRIM_BUFFER::End(extra);
  EXPECT_EQ(List(1, PRIM_SCREEN_LINES).size(), size_t(PRIM_RECORDS));
  EXPECT_EQ(PrimBuffer.record_count, PRIM_RECORDS);
  EXPECT_EQ(PRIM_BUFFER::DroppedRecords(), 1u);

  // Vertices: a pool of 8192 takes 2730 triangles, not 2731 more.
  PRIM_BUFFER::Reset(nullptr);
  // 2730 triangles use 8190 vertices, and one more would need 8193, past the pool. That request
  // gets the scratch record and the pool stays at 8190.
  PRIM* most = PRIM_BUFFER::Begin(PRIM_WORLD_TRIANGLES, 2730);
  PRIM* over = PRIM_BUFFER::Begin(PRIM_WORLD_TRIANGLES, 1);
  for (uint32_t i = 0; i < over->vertex_count; ++i) over->SetVertex3D(int32_t(i), VECTOR3(), 0);
  PRIM_BUFFER::End(most);
  PRIM_BUFFER::End(over);
  EXPECT_EQ(List(0, PRIM_WORLD_TRIANGLES), (std::vector<PRIM*>{most}));
  EXPECT_EQ(PrimBuffer.pools[2].used, 8190u);

  // One request larger than a whole pool, the reserved types and unknown
  // types: the caller may still write every vertex it asked for.
  const uint32_t types[] = {PRIM_SCREEN_TEXTURED, PRIM_RESERVED_LINES, PRIM_RESERVED_TRIANGLES, 9};
  for (uint32_t type : types) {
    PRIM* prim = PRIM_BUFFER::Begin(type, 5000);
    for (uint32_t i = 0; i < prim->vertex_count; ++i) {
      prim->SetVertex2DUV(int32_t(i), VECTOR2(), 0, VECTOR2());
      prim->SetVertex3D(int32_t(i), VECTOR3(), 0);
    }
    PRIM_BUFFER::End(prim);
    EXPECT_EQ(List(0, PRIM_SCREEN_TEXTURED).size(), 0u) << type;
  }
  // Reset clears the dropped count too. The triangle request plus these four make 5, and the
  // record overflow from before Reset is not counted.
  EXPECT_EQ(PRIM_BUFFER::DroppedRecords(), 5u);
}

// Release leaves the record array and pool vertices null and may run again, as TearDown does once
// more. A Begin after it is fatal.
TEST_F(PrimBufferTest, ReleaseIsSafeTwiceAndBeginWithoutInitIsFatal) {
  PRIM_BUFFER::Release();
  PRIM_BUFFER::Release();
  EXPECT_EQ(PrimBuffer.records, nullptr);
  EXPECT_EQ(PrimBuffer.pools[0].vertices, nullptr);
  EXPECT_FATAL(PRIM_BUFFER::Begin(PRIM_SCREEN_LINES, 1), "PRIM_BUFFER::Begin, Primitive buffer not initialised");
}
