// The OpenGL device's resident buffers, sized point sprites, two texture
// stages and state tracking, headless (SDL's offscreen driver on Mesa). The
// render tests count the allocations of its draws (gl_device_allocations_test).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/pixel_formats.h"
#include "tests/support/gl_driver.h"
#include "tests/platform/gl_test_target.h"
#include "tests/support/one_white_light.h"

namespace {

struct SpriteVertex {
  float x, y, z, size;
  D3DCOLOR colour;
};
constexpr DWORD kSpriteFormat = D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE;

bool NearRgb(D3DCOLOR actual, D3DCOLOR expected, int tolerance = 3) {
  for (int shift = 0; shift < 24; shift += 8) {
    int a = int((actual >> shift) & 255), e = int((expected >> shift) & 255);
    if (std::abs(a - e) > tolerance) return false;
  }
  return true;
}

// An orthographic camera: x and y in -1..1 fill the target, y up, depth z / 10.
D3DMATRIX Orthographic() {
  D3DMATRIX m{};
  m._11 = m._22 = 1.0f;
  m._33 = 0.1f;
  m._44 = 1.0f;
  return m;
}

class GlDeviceBuffersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KeepOpenGLDriverLoaded()) << SDL_GetError();
    window_.sdl_window = SDL_CreateWindow("buffers test", 0, 0, 320, 240, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_.sdl_window, nullptr) << SDL_GetError();
    direct3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(direct3d_, nullptr);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = kWidth;
    p.BackBufferHeight = kHeight;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.hDeviceWindow = &window_;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, &window_,
                                      D3DCREATE_MULTITHREADED | D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device_),
              D3D_OK);
  }

  void TearDown() override {
    if (device_) device_->Release();
    if (direct3d_) direct3d_->Release();
    if (window_.sdl_window) SDL_DestroyWindow(window_.sdl_window);
  }

  D3DCOLOR PixelAt(UINT x, UINT y) {
    IDirect3DSurface8* back_buffer = nullptr;
    EXPECT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(back_buffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    D3DCOLOR colour = d3d8::ReadPixel(D3DFMT_X8R8G8B8, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4);
    back_buffer->UnlockRect();
    back_buffer->Release();
    return colour;
  }

  // Four screen quads of 16 x 16 pixels side by side in one managed buffer.
  IDirect3DVertexBuffer8* MakeQuads(D3DCOLOR colour) {
    IDirect3DVertexBuffer8* buffer = nullptr;
    EXPECT_EQ(device_->CreateVertexBuffer(16 * sizeof(ScreenVertex), 0, kScreenFormat, D3DPOOL_MANAGED, &buffer),
              D3D_OK);
    BYTE* data = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    auto* v = reinterpret_cast<ScreenVertex*>(data);
    for (int quad = 0; quad < 4; ++quad) {
      float left = float(quad * 16);
      v[quad * 4 + 0] = {left, 0, 0.5f, 1, colour};
      v[quad * 4 + 1] = {left + 16, 0, 0.5f, 1, colour};
      v[quad * 4 + 2] = {left, 16, 0.5f, 1, colour};
      v[quad * 4 + 3] = {left + 16, 16, 0.5f, 1, colour};
    }
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    return buffer;
  }

  // Four green quads of MakeQuads' columns: screen vertices (16 pixels high),
  // or world vertices under Orthographic() (12 pixels high); with 12 indices
  // into them, bound from `base_vertex` on.
  struct IndexedQuads {
    IDirect3DVertexBuffer8* vertices;
    IDirect3DIndexBuffer8* indices;
  };
  IndexedQuads BindIndexedQuads(bool screen, const std::array<uint16_t, 12>& values, UINT base_vertex) {
    struct WorldVertex {
      float x, y, z;
      D3DCOLOR colour;
    };
    const DWORD format = screen ? kScreenFormat : D3DFVF_XYZ | D3DFVF_DIFFUSE;
    const UINT stride = screen ? sizeof(ScreenVertex) : sizeof(WorldVertex);
    IndexedQuads quads{nullptr, nullptr};
    BYTE* data = nullptr;
    if (screen) {
      quads.vertices = MakeQuads(0xFF00FF00);
    } else {
      EXPECT_EQ(device_->CreateVertexBuffer(16 * stride, 0, format, D3DPOOL_MANAGED, &quads.vertices), D3D_OK);
      EXPECT_EQ(quads.vertices->Lock(0, 0, &data, 0), D3D_OK);
      auto* v = reinterpret_cast<WorldVertex*>(data);
      for (int quad = 0; quad < 4; ++quad) {
        const float left = -1 + 0.5f * float(quad);
        v[quad * 4 + 0] = {left, 1, 5, 0xFF00FF00};
        v[quad * 4 + 1] = {left + 0.5f, 1, 5, 0xFF00FF00};
        v[quad * 4 + 2] = {left, 0.5f, 5, 0xFF00FF00};
        v[quad * 4 + 3] = {left + 0.5f, 0.5f, 5, 0xFF00FF00};
      }
      EXPECT_EQ(quads.vertices->Unlock(), D3D_OK);
    }
    EXPECT_EQ(device_->CreateIndexBuffer(UINT(sizeof values), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &quads.indices),
              D3D_OK);
    EXPECT_EQ(quads.indices->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, values.data(), sizeof values);
    EXPECT_EQ(quads.indices->Unlock(), D3D_OK);
    EXPECT_EQ(device_->SetVertexShader(format), D3D_OK);
    EXPECT_EQ(device_->SetStreamSource(0, quads.vertices, stride), D3D_OK);
    EXPECT_EQ(device_->SetIndices(quads.indices, base_vertex), D3D_OK);
    return quads;
  }
  void ReleaseIndexedQuads(const IndexedQuads& quads) {
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetIndices(nullptr, 0);
    quads.vertices->Release();
    quads.indices->Release();
  }

  void DrawQuads(IDirect3DVertexBuffer8* buffer) {
    ASSERT_EQ(device_->SetStreamSource(0, buffer, sizeof(ScreenVertex)), D3D_OK);
    for (UINT quad = 0; quad < 4; ++quad)
      ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, quad * 4, 2), D3D_OK);
  }

  void TwoDStates() {
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
  }

  HWND__ window_;
  IDirect3D8* direct3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
};

}  // namespace

TEST_F(GlDeviceBuffersTest, ALockedRangeReachesTheNextDrawInsideAndOutsideAScene) {
  TwoDStates();
  ASSERT_EQ(device_->SetVertexShader(kScreenFormat), D3D_OK);
  IDirect3DVertexBuffer8* buffer = MakeQuads(0xFFFF0000);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  DrawQuads(buffer);
  // Inside the scene: quad 1 turns green through a lock of its vertices only.
  BYTE* data = nullptr;
  ASSERT_EQ(buffer->Lock(4 * sizeof(ScreenVertex), 4 * sizeof(ScreenVertex), &data, 0), D3D_OK);
  for (int i = 0; i < 4; ++i) reinterpret_cast<ScreenVertex*>(data)[i].colour = 0xFF00FF00;
  ASSERT_EQ(buffer->Unlock(), D3D_OK);
  DrawQuads(buffer);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  // Outside a scene: quad 3 turns blue.
  ASSERT_EQ(buffer->Lock(12 * sizeof(ScreenVertex), 4 * sizeof(ScreenVertex), &data, 0), D3D_OK);
  for (int i = 0; i < 4; ++i) reinterpret_cast<ScreenVertex*>(data)[i].colour = 0xFF0000FF;
  ASSERT_EQ(buffer->Unlock(), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  DrawQuads(buffer);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  EXPECT_TRUE(NearRgb(PixelAt(8, 8), 0xFFFF0000));
  EXPECT_TRUE(NearRgb(PixelAt(24, 8), 0xFF00FF00));
  EXPECT_TRUE(NearRgb(PixelAt(40, 8), 0xFFFF0000));
  EXPECT_TRUE(NearRgb(PixelAt(56, 8), 0xFF0000FF));
  device_->SetStreamSource(0, nullptr, 0);
  buffer->Release();
}

// Indices in the device's buffers are read by GL from its copy (world
// vertices) or scanned while positions are converted (screen vertices); in
// both, an index past the vertices is refused and the others draw.
TEST_F(GlDeviceBuffersTest, IndicesPastTheVerticesAreRefusedAndInRangeOnesDraw) {
  TwoDStates();
  D3DMATRIX projection = Orthographic();
  device_->SetTransform(D3DTS_PROJECTION, &projection);
  for (bool screen : {false, true}) {
    SCOPED_TRACE(screen ? "screen vertices" : "world vertices");
    // Quad 0, then a triangle reaching vertex 40 of a 16-vertex buffer.
    const IndexedQuads quads = BindIndexedQuads(screen, {0, 1, 2, 1, 3, 2, 0, 1, 40, 0, 0, 0}, 0);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 16, 0, 2), D3D_OK);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 16, 6, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_TRUE(NearRgb(PixelAt(8, 8), 0xFF00FF00));
    ReleaseIndexedQuads(quads);
  }
}

// An indexed draw from the device's buffers starts at its first index and
// counts its vertices from the base vertex, whether GL reads the indices from
// its copy (world vertices) or they are read while positions are converted
// (screen vertices).
TEST_F(GlDeviceBuffersTest, IndexedDrawsStartAtTheirFirstIndexAndBaseVertex) {
  TwoDStates();
  D3DMATRIX projection = Orthographic();
  device_->SetTransform(D3DTS_PROJECTION, &projection);
  for (bool screen : {false, true}) {
    SCOPED_TRACE(screen ? "screen vertices" : "world vertices");
    // Two triangles of no area, then a quad's.
    const IndexedQuads quads = BindIndexedQuads(screen, {0, 0, 0, 0, 0, 0, 0, 1, 2, 1, 3, 2}, 8);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 6, 2), D3D_OK);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    // Only quad 2 (vertices 8 to 11) is drawn.
    for (UINT quad = 0; quad < 4; ++quad)
      EXPECT_TRUE(NearRgb(PixelAt(quad * 16 + 8, 6), quad == 2 ? 0xFF00FF00 : 0xFF000000)) << "quad " << quad;
    ReleaseIndexedQuads(quads);
  }
}

// Direct3D's distance scaling: the size on screen is the viewport height x
// size x sqrt(1 / (A + B d + C d^2)); with A = B = 0, C = 1 it is
// height x size / d.
TEST_F(GlDeviceBuffersTest, SizedSpritesScaleWithTheirDistance) {
  TwoDStates();
  D3DMATRIX projection = Orthographic();
  device_->SetTransform(D3DTS_PROJECTION, &projection);
  device_->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  device_->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
  device_->SetRenderState(D3DRS_POINTSCALE_A, FloatToDWORD(0.0f));
  device_->SetRenderState(D3DRS_POINTSCALE_B, FloatToDWORD(0.0f));
  device_->SetRenderState(D3DRS_POINTSCALE_C, FloatToDWORD(1.0f));
  ASSERT_EQ(device_->SetVertexShader(kSpriteFormat), D3D_OK);
  // Both at distance 8: 48 x 2 / 8 = 12 pixels and 48 x 0.5 / 8 = 3 pixels.
  const SpriteVertex v[2] = {{-0.5f, 0, 8, 2.0f, 0xFFFF0000}, {0.5f, 0, 8, 0.5f, 0xFF00FF00}};
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 2, v, sizeof v[0]), D3D_OK);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  // Centres at x 16 and 48, y 24.
  EXPECT_TRUE(NearRgb(PixelAt(16 + 5, 24 + 5), 0xFFFF0000));
  EXPECT_TRUE(NearRgb(PixelAt(16 + 7, 24), 0xFF000000));
  EXPECT_TRUE(NearRgb(PixelAt(48, 24), 0xFF00FF00));
  EXPECT_TRUE(NearRgb(PixelAt(48 + 3, 24), 0xFF000000));
}

// Both textures are new to GL at the second draw, with both stages already
// in use: uploading the second stage's must not take the first stage's unit.
TEST_F(GlDeviceBuffersTest, TwoStagesEachSampleTheirOwnNewTexture) {
  TwoDStates();
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  ASSERT_EQ(device_->SetVertexShader(kScreenFormat), D3D_OK);
  const ScreenVertex v[4] = {
      {0, 0, 0.5f, 1, 0xFFFFFFFF}, {16, 0, 0.5f, 1, 0xFFFFFFFF}, {0, 16, 0.5f, 1, 0xFFFFFFFF}, {16, 16, 0.5f, 1, 0xFFFFFFFF}};
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  IDirect3DTexture8* textures[2] = {};
  const D3DCOLOR colours[2] = {0xFFFF0000, 0xFF00FF00};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[i]), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(textures[i]->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int texel = 0; texel < 4; ++texel)
      d3d8::WritePixel(D3DFMT_A8R8G8B8, static_cast<uint8_t*>(locked.pBits) + (texel / 2) * locked.Pitch + (texel % 2) * 4,
                       colours[i]);
    ASSERT_EQ(textures[i]->UnlockRect(0), D3D_OK);
    ASSERT_EQ(device_->SetTexture(DWORD(i), textures[i]), D3D_OK);
  }
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  EXPECT_TRUE(NearRgb(PixelAt(8, 8), 0xFFFFFF00)) << std::hex << PixelAt(8, 8);
  for (int i = 0; i < 2; ++i) {
    device_->SetTexture(DWORD(i), nullptr);
    textures[i]->Release();
  }
}

// Only what changed is sent to GL: each change between two draws still shows.
TEST_F(GlDeviceBuffersTest, StateChangedBetweenDrawsShowsInTheNextDraw) {
  struct LitVertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR colour;
  };
  D3DMATRIX projection = Orthographic();
  device_->SetTransform(D3DTS_PROJECTION, &projection);
  D3DLIGHT8 light = LightWithOneWhiteLight(device_);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE), D3D_OK);
  const LitVertex v[4] = {{-1, 1, 1, 0, 0, -1, 0xFF0000FF},
                          {1, 1, 1, 0, 0, -1, 0xFF0000FF},
                          {-1, -1, 1, 0, 0, -1, 0xFF0000FF},
                          {1, -1, 1, 0, 0, -1, 0xFF0000FF}};
  D3DMATERIAL8 orange{}, sky{};
  orange.Diffuse = D3DCOLORVALUE{1, 0.5f, 0, 1};
  sky.Diffuse = D3DCOLORVALUE{0, 0.5f, 1, 1};
  struct Step {
    const char* change;
    std::function<void()> apply;
    D3DCOLOR expected;
  };
  const Step steps[] = {
      {"material from the vertex colour", [] {}, 0xFF0000FF},
      {"material colour", [&] { device_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
                                device_->SetMaterial(&orange); }, 0xFFFF8000},
      {"another material", [&] { device_->SetMaterial(&sky); }, 0xFF0080FF},
      {"the first material again", [&] { device_->SetMaterial(&orange); }, 0xFFFF8000},
      {"vertex colour again", [&] { device_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1); }, 0xFF0000FF},
      {"the same material colour", [&] { device_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL); },
       0xFFFF8000},
      {"light at half strength", [&] { light.Diffuse = D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 1};
                                       device_->SetLight(0, &light); }, 0xFF804000},
      {"light off", [&] { device_->LightEnable(0, FALSE); }, 0xFF000000},
      {"lighting off", [&] { device_->SetRenderState(D3DRS_LIGHTING, FALSE); }, 0xFF0000FF},
      {"red texture factor", [&] {
         device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFF0000); }, 0xFFFF0000},
      {"green texture factor", [&] { device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00); }, 0xFF00FF00},
      {"blue channel only", [&] { device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0x4 | 0x8); }, 0xFF000000},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.apply();
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_TRUE(NearRgb(PixelAt(20, 20), step.expected, 4)) << std::hex << PixelAt(20, 20);
  }
}

// A lock that only reads leaves the card's copy as it was sent: bytes
// changed under it (against its promise) do not reach the next draw, where
// the same change under a plain lock does.
TEST_F(GlDeviceBuffersTest, AReadOnlyLockSendsNothingAgain) {
  struct {
    DWORD flags;
    D3DCOLOR drawn;
  } cases[] = {{D3DLOCK_READONLY, 0xFFFF0000}, {0, 0xFF00FF00}};
  TwoDStates();
  ASSERT_EQ(device_->SetVertexShader(kScreenFormat), D3D_OK);
  for (const auto& c : cases) {
    IDirect3DVertexBuffer8* buffer = MakeQuads(0xFFFF0000);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    DrawQuads(buffer);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, c.flags), D3D_OK);
    for (int i = 0; i < 16; ++i) reinterpret_cast<ScreenVertex*>(data)[i].colour = 0xFF00FF00;
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    DrawQuads(buffer);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_TRUE(NearRgb(PixelAt(8, 8), c.drawn)) << std::hex << c.flags << " " << PixelAt(8, 8);
    device_->SetStreamSource(0, nullptr, 0);
    buffer->Release();
  }
}
