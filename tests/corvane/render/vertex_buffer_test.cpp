// Vertex buffers and the default vertex shader on the recording fake device.
#include "corvane/render/vertex_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corvane/render/current_view.h"
#include "corvane/render/vertex_shader.h"
#include "corvane/render/video_card.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/fatal.h"

namespace {

// Position, normal, diffuse and one coordinate pair: 9 words.
struct LIT_VERTEX {
  // Nine 4-byte words: 36 bytes a vertex.
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};
constexpr uint32_t kLitFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Formats a pointer the way the fake's call texts print it, so expected strings can name the exact
// buffer.
std::string PointerText(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return text;
}

class VertexBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graphics_ = std::make_unique<FAKE_GRAPHICS>();
    graphics_->Start();
    card_ = VideoCards[0];
    ASSERT_NE(card_, nullptr);
    fake_ = FAKE_GRAPHICS::Fake(card_);
    fake_->ClearCalls();
    // CurrentViewState is global. It is reset and pointed at this card because Select reads the
    // card from it.
    CurrentViewState = CURRENT_VIEW_STATE();
    CurrentViewState.card = card_;
  }
  void TearDown() override {
    CurrentViewState = CURRENT_VIEW_STATE();
    graphics_.reset();
  }

  std::vector<LIT_VERTEX> Vertices(int count, uint32_t alpha = 0xFF) {
    std::vector<LIT_VERTEX> vertices;
    for (int i = 0; i < count; ++i) {
      const float f = float(i);
      // Vertex i sits at (i, i + 0.5, -i) with normal +y, diffuse alpha from the argument over
      // 0x123456, and coordinates (i/10, 1 - i/10).
      vertices.push_back({f, f + 0.5f, -f, 0, 1, 0, (alpha << 24) | 0x123456u, f / 10, 1 - f / 10});
    }
    return vertices;
  }

  std::unique_ptr<FAKE_GRAPHICS> graphics_;
  VIDEO_CARD* card_ = nullptr;
  d3d8::FakeDevice* fake_ = nullptr;
};

}  // namespace

TEST_F(VertexBufferTest, CreatesEachBufferInItsPool) {
  VERTEX_BUFFER managed;
  // Card 0; 4 vertices and 6 indices of 36 bytes each; the final true asks for the managed pool.
  managed.Create(0, 4, 6, kLitFormat, sizeof(LIT_VERTEX), true);
  VERTEX_BUFFER system;
  system.Create(0, 2, 0, D3DFVF_XYZ, 12, false);
  const std::vector<std::string> calls = fake_->CallTexts("Create");
  ASSERT_EQ(calls.size(), 3u);
  // 4 x 36 = 144 bytes; 0x152 is XYZ 0x2 | NORMAL 0x10 | DIFFUSE 0x40 | TEX1 0x100; pool 1 is
  // managed.
  EXPECT_EQ(calls[0], "CreateVertexBuffer(144, 0x0, 0x152, 1) -> " + PointerText(managed.vertex_buffer));
  // 6 indices x 2 bytes = 12, format 101 is D3DFMT_INDEX16, managed pool.
  EXPECT_EQ(calls[1], "CreateIndexBuffer(12, 0x0, 101, 1) -> " + PointerText(managed.index_buffer));
  // 2 vertices x 12 bytes in pool 2, system memory. With zero indices no index buffer is made.
  EXPECT_EQ(calls[2], "CreateVertexBuffer(24, 0x0, 0x2, 2) -> " + PointerText(system.vertex_buffer));
  EXPECT_EQ(system.index_buffer, nullptr);
  EXPECT_EQ(managed.stride, int32_t(sizeof(LIT_VERTEX)));

  // The card's own two texture-coordinate buffers.
  ASSERT_GE(card_->vertex_buffers.Count(), 2);
  EXPECT_EQ(card_->vertex_buffers[0]->vertex_count, 1000);
  // Two floats, 8 bytes, for each texture stage the card supports.
  EXPECT_EQ(card_->vertex_buffers[0]->stride, 8 * card_->caps.texture_stages);
  EXPECT_EQ(card_->vertex_buffers[1]->index_buffer, nullptr);
}

TEST_F(VertexBufferTest, AnAbsentCardIsFatal) {
  // Only card 0 exists with one fake adapter, so an index below or above it is refused.
  for (int32_t index : {-1, 1, 4}) {
    VERTEX_BUFFER buffer;
    EXPECT_FATAL(buffer.Create(index, 4, 0, D3DFVF_XYZ, 12, true), "VERTEX_BUFFER::Create, Invalid video card number");
  }
}

TEST_F(VertexBufferTest, FillCopiesBothPartsAndFindsTheComponents) {
  VERTEX_BUFFER buffer;
  buffer.Create(0, 3, 3, kLitFormat, sizeof(LIT_VERTEX), true);
  const std::vector<LIT_VERTEX> vertices = Vertices(3);
  const uint16_t indices[3] = {2, 1, 0};
  buffer.Fill(vertices.data(), indices);
  EXPECT_EQ(std::vector<int32_t>(buffer.offsets, buffer.offsets + VERTEX_COMPONENTS),
            (std::vector<int32_t>{0, 3, -1, 6, -1, 7}));
  // Every vertex from Vertices() has alpha 0xFF.
  EXPECT_FALSE(buffer.has_alpha);

  uint8_t* locked_vertices = nullptr;
  uint16_t* locked_indices = nullptr;
  buffer.Lock(&locked_vertices, &locked_indices);
  EXPECT_EQ(std::memcmp(locked_vertices, vertices.data(), sizeof(LIT_VERTEX) * 3), 0);
  EXPECT_EQ(locked_indices[0], 2);
  EXPECT_EQ(locked_indices[2], 0);
  const VECTOR4 position = buffer.GetPosition(2);
  EXPECT_EQ(position.x, 2.0f);
  EXPECT_EQ(position.y, 2.5f);
  EXPECT_EQ(position.z, -2.0f);
  // Position comes back with w set to 1.
  EXPECT_EQ(position.w, 1.0f);
  EXPECT_EQ(buffer.GetNormal(1).y, 1.0f);
  EXPECT_FLOAT_EQ(buffer.GetTexCoord(1).x, 0.1f);
  buffer.SetPosition(1, VECTOR3(7, 8, 9));
  buffer.SetNormal(1, VECTOR3(0, 0, -1));
  buffer.Unlock();
  EXPECT_EQ(buffer.locked_vertices, nullptr);
  EXPECT_FALSE(buffer.vertices_locked);

  // A null index pointer locks only the vertices.
  buffer.Lock(&locked_vertices, nullptr);
  LIT_VERTEX written;
  std::memcpy(&written, locked_vertices + sizeof(LIT_VERTEX), sizeof written);
  buffer.Unlock();
  EXPECT_EQ(written.x, 7.0f);
  EXPECT_EQ(written.z, 9.0f);
  EXPECT_EQ(written.nz, -1.0f);
  // SetPosition and SetNormal wrote only their own words of vertex 1.
  EXPECT_EQ(written.diffuse, 0xFF123456u);  // the neighbours are untouched
}

TEST_F(VertexBufferTest, OneVertexBelowFullAlphaSetsTheAlphaFlag) {
  VERTEX_BUFFER buffer;
  buffer.Create(0, 3, 0, kLitFormat, sizeof(LIT_VERTEX), true);
  std::vector<LIT_VERTEX> vertices = Vertices(3);
  // 0xFE is one step below full alpha, and that is enough.
  vertices[2].diffuse = 0xFE000000;
  buffer.Fill(vertices.data(), nullptr);
  EXPECT_TRUE(buffer.has_alpha);
  // No index buffer: nothing of it is locked.
  EXPECT_EQ(fake_->CountCalls("IndexBuffer::Lock"), 0u);
  EXPECT_EQ(fake_->CountCalls("VertexBuffer::Lock"), 1u);

  VERTEX_BUFFER no_diffuse;
  // Without a diffuse colour there is no alpha to find.
  no_diffuse.Create(0, 1, 0, D3DFVF_XYZ | D3DFVF_NORMAL, 24, true);
  const float zeros[6] = {};
  no_diffuse.Fill(zeros, nullptr);
  EXPECT_FALSE(no_diffuse.has_alpha);
}

TEST_F(VertexBufferTest, FillAndLockSkipBuffersThatDoNotExist) {
  VERTEX_BUFFER indices_only;
  // Zero vertices with 3 indices: only an index buffer is made.
  indices_only.Create(0, 0, 3, D3DFVF_XYZ, 12, true);
  const uint16_t indices[3] = {0, 1, 2};
  indices_only.Fill(nullptr, indices);
  // Seeded with a non-null value so the test shows Lock writes null for the missing vertex buffer.
  uint8_t* vertices = reinterpret_cast<uint8_t*>(&indices_only);
  uint16_t* locked = nullptr;
  indices_only.Lock(&vertices, &locked);
  EXPECT_EQ(vertices, nullptr);
  EXPECT_EQ(locked[1], 1);
  indices_only.Unlock();
  EXPECT_EQ(fake_->CountCalls("VertexBuffer::"), 0u);

  VERTEX_BUFFER screen;
  screen.Create(0, 1, 0, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20, true);
  const uint8_t bytes[20] = {};
  // 0x44 is XYZRHW 0x4 | DIFFUSE 0x40.
  EXPECT_FATAL(screen.Fill(bytes, nullptr), "VERTEX_BUFFER::Fill, Unsupported vertex position format 0x44");
}

TEST_F(VertexBufferTest, SelectBindsTheIndicesOnlyOnStream0) {
  VERTEX_BUFFER plain;
  plain.Create(0, 4, 0, D3DFVF_XYZ, 12, true);
  VERTEX_BUFFER indexed;
  indexed.Create(0, 4, 6, D3DFVF_XYZ, 12, true);
  fake_->ClearCalls();
  plain.Select(0);
  indexed.Select(1);
  indexed.Select(0);
  // SetIndices follows only the stream-0 select of the buffer with indices. Plain has none, and
  // stream 1 never binds indices.
  EXPECT_EQ(fake_->CallTexts(), (std::vector<std::string>{
                                    "SetStreamSource(0, " + PointerText(plain.vertex_buffer) + ", 12)",
                                    "SetStreamSource(1, " + PointerText(indexed.vertex_buffer) + ", 12)",
                                    "SetStreamSource(0, " + PointerText(indexed.vertex_buffer) + ", 12)",
                                    "SetIndices(" + PointerText(indexed.index_buffer) + ", 0)",
                                }));
  CurrentViewState.card = nullptr;
  // Select needs a card in CurrentViewState.
  EXPECT_FATAL(plain.Select(0), "VERTEX_BUFFER::Select, No current view");
}

TEST_F(VertexBufferTest, DefaultShaderSetsTheFixedFunctionFormatAndUnbindsStream1) {
  ASSERT_EQ(card_->shaders.Count(), 1);
  VSHADER* shader = card_->shaders[0];
  ASSERT_NE(dynamic_cast<VSHADER_FIXED*>(shader), nullptr);
  EXPECT_STREQ(shader->name, "NO NAME");
  EXPECT_EQ(shader->handle, 0u);
  // 0x42 is XYZ 0x2 | DIFFUSE 0x40, passed straight to SetVertexShader; stream 1 is unbound with a
  // null buffer and stride 0.
  shader->Set(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  EXPECT_EQ(fake_->CallTexts(),
            (std::vector<std::string>{"SetVertexShader(0x42)", "SetStreamSource(1, " + PointerText(nullptr) + ", 0)"}));

  // After the reset the card again holds the fixed-function shader as its only one.
  ResetVertexShaders(card_);
  ASSERT_EQ(card_->shaders.Count(), 1);
  EXPECT_NE(dynamic_cast<VSHADER_FIXED*>(card_->shaders[0]), nullptr);
}

TEST_F(VertexBufferTest, BaseShaderUploadsItsConstantsAndDeletesOnlyAProgramItHolds) {
  VSHADER shader(card_);
  EXPECT_EQ(shader.device, card_->device);
  // World: a move by (1, 2, 3); view: a move by (4, 5, 6); projection: a
  // scale by (2, 3, 4). Row vectors, so view x projection moves by (8, 15, 24).
  auto matrix = [](std::initializer_list<float> values) {
    D3DMATRIX m{};
    std::copy(values.begin(), values.end(), &m.m[0][0]);
    return m;
  };
  const D3DMATRIX world = matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
  const D3DMATRIX view = matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1});
  const D3DMATRIX projection = matrix({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
  card_->device->SetTransform(D3DTS_WORLD, &world);
  card_->device->SetTransform(D3DTS_VIEW, &view);
  card_->device->SetTransform(D3DTS_PROJECTION, &projection);
  fake_->ClearCalls();
  shader.Set(D3DFVF_XYZ);
  // Two registers from c0, then four each from c10 and c14.
  EXPECT_EQ(fake_->CallTexts("SetVertexShaderConstant"),
            (std::vector<std::string>{"SetVertexShaderConstant(0, 2)", "SetVertexShaderConstant(10, 4)",
                                      "SetVertexShaderConstant(14, 4)"}));
  // Reads c0 through c17; only the registers written above are checked.
  float constants[18][4] = {};
  ASSERT_EQ(card_->device->GetVertexShaderConstant(0, constants, 18), D3D_OK);
  const float pi = 3.14159265f;
  const std::vector<std::vector<float>> expected = {
      {0, 1, 2, 0.5f}, {pi, 1 / pi, 2 * pi, 1 / (2 * pi)},         // c0, c1
      {2, 0, 0, 8},    {0, 3, 0, 15},  {0, 0, 4, 24}, {0, 0, 0, 1},  // c10..c13: (view x projection)T
      {1, 0, 0, 1},    {0, 1, 0, 2},   {0, 0, 1, 3},  {0, 0, 0, 1},  // c14..c17: worldT
  };
  const int registers[] = {0, 1, 10, 11, 12, 13, 14, 15, 16, 17};
  for (size_t i = 0; i < expected.size(); ++i) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(constants[registers[i]][k], expected[i][k]) << "c" << registers[i] << "[" << k << "]";
    }
  }
  // The stand-in makes no shader programs, so deleting one fails.
  shader.handle = 0x10001;
  // The fake's rejection comes back as a fatal message naming D3DERR_INVALIDCALL.
  EXPECT_NE(FatalMessage([&] { shader.Delete(); }).find(" : D3DFAIL : D3DERR_INVALIDCALL"), std::string::npos);
  EXPECT_EQ(fake_->CallTexts("DeleteVertexShader"), (std::vector<std::string>{"DeleteVertexShader(0x10001)"}));
  shader.handle = 0;
  // With handle 0 Delete makes no device call, so the count stays at one.
  shader.Delete();
  EXPECT_EQ(fake_->CountCalls("DeleteVertexShader"), 1u);
}
