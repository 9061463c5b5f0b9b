// The OpenGL device, headless (SDL's offscreen driver on Mesa): pixels are
// read back from the back buffer and checked with a tolerance of a few levels.
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d8/back_buffer_record.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/device_base.h"
#include "platform/d3d8/device_threads.h"
#include "platform/d3d8/draw_state_warm_up.h"
#include "platform/d3d8/gl_backend.h"
#include "platform/d3d8/pixel_formats.h"
#include "tests/platform/gl_test_target.h"
#include "tests/support/one_white_light.h"

namespace {

struct TexturedVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
  float u, v;
};
constexpr DWORD kTexturedFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct WorldVertex {
  float x, y, z;
  D3DCOLOR colour;
};
constexpr DWORD kWorldFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;

::testing::AssertionResult Near(D3DCOLOR actual, D3DCOLOR expected, int tolerance = 3) {
  for (int shift = 0; shift < 32; shift += 8) {
    int a = int((actual >> shift) & 255), e = int((expected >> shift) & 255);
    if (std::abs(a - e) > tolerance)
      return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
  }
  return ::testing::AssertionSuccess();
}

// Every test draws both ways the device has: straight into a window of the
// back buffer's size and bits ("window"), and into a framebuffer object that
// presenting scales into a larger window of the default bits ("offscreen").
// The same pixels must come out.
class GlDeviceTest : public ::testing::TestWithParam<bool> {
 protected:
  bool InWindow() const { return GetParam(); }

  void SetUp() override {
    // The video subsystem and the GL library stay loaded for the whole
    // program: once the GL driver is unloaded, its own leftovers show up in
    // the leak report without a module name to recognise them by.
    static const bool video_started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    ASSERT_TRUE(video_started) << SDL_GetError();
    if (InWindow()) {
      SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
      SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    }
    const int width = InWindow() ? int(kWidth) : 320, height = InWindow() ? int(kHeight) : 240;
    window_.sdl_window = SDL_CreateWindow("d3d8 test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_.sdl_window, nullptr) << SDL_GetError();
    direct3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(direct3d_, nullptr);
    D3DPRESENT_PARAMETERS p = Parameters();
    ASSERT_EQ(direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, &window_,
                                      D3DCREATE_MULTITHREADED | D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device_),
              D3D_OK);
    auto* gl_device = dynamic_cast<d3d8::GlDevice*>(device_);
    ASSERT_NE(gl_device, nullptr);
    ASSERT_EQ(gl_device->back_buffer_in_window(), InWindow());
  }

  void TearDown() override {
    if (device_) device_->Release();
    if (direct3d_) direct3d_->Release();
    if (window_.sdl_window) SDL_DestroyWindow(window_.sdl_window);
    SDL_GL_ResetAttributes();
  }

  // An orange material lit by one white directional light shining away from
  // the viewer onto faces at depth 1, seen from both sides; gives the light.
  D3DLIGHT8 SetUpOrangeLitByOneLight() {
    D3DMATRIX projection{};
    projection._11 = projection._22 = 1.0f;
    projection._33 = 0.1f;
    projection._44 = 1.0f;
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    D3DMATERIAL8 material{};
    material.Diffuse = D3DCOLORVALUE{1.0f, 0.5f, 0.0f, 1.0f};
    device_->SetMaterial(&material);
    const D3DLIGHT8 light = LightWithOneWhiteLight(device_);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    return light;
  }

  D3DPRESENT_PARAMETERS Parameters() {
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
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return p;
  }

  // The back buffer, top row first, as A8R8G8B8.
  std::vector<D3DCOLOR> ReadBack() {
    IDirect3DSurface8* back_buffer = nullptr;
    EXPECT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer), D3D_OK);
    D3DSURFACE_DESC desc{};
    back_buffer->GetDesc(&desc);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(back_buffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<D3DCOLOR> pixels(size_t(desc.Width) * desc.Height);
    UINT bytes = d3d8::FormatBytesPerPixel(desc.Format);
    for (UINT y = 0; y < desc.Height; ++y)
      for (UINT x = 0; x < desc.Width; ++x)
        pixels[y * desc.Width + x] =
            d3d8::ReadPixel(desc.Format, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * bytes);
    back_buffer->UnlockRect();
    back_buffer->Release();
    return pixels;
  }

  D3DCOLOR Pixel(const std::vector<D3DCOLOR>& pixels, UINT x, UINT y) { return pixels[y * kWidth + x] | 0xFF000000u; }

  void ScreenRect(float left, float top, float right, float bottom, D3DCOLOR colour, float z = 0.5f) {
    const ScreenVertex v[4] = {{left, top, z, 1, colour},
                               {right, top, z, 1, colour},
                               {left, bottom, z, 1, colour},
                               {right, bottom, z, 1, colour}};
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    ASSERT_EQ(device_->SetVertexShader(kScreenFormat), D3D_OK);
    ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, v, sizeof v[0]),
              D3D_OK);
  }

  void TexturedRect(float left, float top, float right, float bottom) {
    const TexturedVertex v[4] = {{left, top, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                 {right, top, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                 {left, bottom, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                                 {right, bottom, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    ASSERT_EQ(device_->SetVertexShader(kTexturedFormat), D3D_OK);
    ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, v, sizeof v[0]),
              D3D_OK);
  }

  // A 2 x 2 texture of four colours, one a quadrant, set on stage 0.
  static constexpr D3DCOLOR kQuadrantTexels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
  void SetQuadrantTexture(IDirect3DTexture8** texture) {
    ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ((*texture)->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT i = 0; i < 4; ++i)
      d3d8::WritePixel(D3DFMT_A8R8G8B8, static_cast<uint8_t*>(locked.pBits) + (i / 2) * locked.Pitch + (i % 2) * 4,
                       kQuadrantTexels[i]);
    ASSERT_EQ((*texture)->UnlockRect(0), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, *texture), D3D_OK);
  }
  // The quadrant texture drawn whole over (0, 0)-(32, 32): a colour a
  // quadrant, unmoved.
  void ExpectQuadrants(const std::vector<D3DCOLOR>& pixels) {
    EXPECT_TRUE(Near(Pixel(pixels, 8, 8), kQuadrantTexels[0], 8));
    EXPECT_TRUE(Near(Pixel(pixels, 24, 8), kQuadrantTexels[1], 8));
    EXPECT_TRUE(Near(Pixel(pixels, 8, 24), kQuadrantTexels[2], 8));
    EXPECT_TRUE(Near(Pixel(pixels, 24, 24), kQuadrantTexels[3], 8));
  }

  // Untextured draws see a white texture: vertex alpha needs MODULATE.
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

TEST_P(GlDeviceTest, ClearsPresentsAndReadsBack) {
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204080, 1.0f, 0), D3D_OK);
  D3DRECT corner{0, 0, 8, 4};
  ASSERT_EQ(device_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 0, 0), 0xFFFF0000));  // the top-left corner
  EXPECT_TRUE(Near(Pixel(pixels, 7, 3), 0xFFFF0000));
  EXPECT_TRUE(Near(Pixel(pixels, 8, 3), 0xFF204080));
  EXPECT_TRUE(Near(Pixel(pixels, 0, 4), 0xFF204080));
  EXPECT_TRUE(Near(Pixel(pixels, kWidth - 1, kHeight - 1), 0xFF204080));

  // The presented frame can be copied out, as A8R8G8B8.
  IDirect3DSurface8* copy = nullptr;
  ASSERT_EQ(device_->CreateImageSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, &copy), D3D_OK);
  ASSERT_EQ(device_->GetFrontBuffer(copy), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_TRUE(Near(d3d8::ReadPixel(D3DFMT_A8R8G8B8, static_cast<uint8_t*>(locked.pBits)), 0xFFFF0000));
  copy->UnlockRect();
  copy->Release();
}

TEST_P(GlDeviceTest, ColouredQuadKeepsTheTopRowFirst) {
  TwoDStates();
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ScreenRect(8, 4, 24, 12, 0xFF00FF00);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  // Pixels whose centres lie inside [8, 24) x [4, 12) are covered.
  EXPECT_TRUE(Near(Pixel(pixels, 8, 4), 0xFF00FF00));
  EXPECT_TRUE(Near(Pixel(pixels, 23, 11), 0xFF00FF00));
  EXPECT_TRUE(Near(Pixel(pixels, 7, 4), 0xFF000000));
  EXPECT_TRUE(Near(Pixel(pixels, 24, 11), 0xFF000000));
  EXPECT_TRUE(Near(Pixel(pixels, 8, 3), 0xFF000000));
  EXPECT_TRUE(Near(Pixel(pixels, 8, 12), 0xFF000000));
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_P(GlDeviceTest, WorldTrianglesFollowTransformsAndCulling) {
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  // An orthographic camera: x and y in -1..1 fill the target, y up.
  D3DMATRIX projection{};
  projection._11 = projection._22 = 1.0f;
  projection._33 = 0.1f;
  projection._44 = 1.0f;
  ASSERT_EQ(device_->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
  D3DMATRIX world{};
  world._11 = world._22 = world._33 = world._44 = 1.0f;
  world._41 = 0.5f;  // moved right by a quarter of the target
  ASSERT_EQ(device_->SetTransform(D3DTS_WORLD, &world), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->SetVertexShader(kWorldFormat), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  // Clockwise as seen on screen: drawn under the default CCW culling.
  const WorldVertex front[3] = {{-0.5f, 1, 1, 0xFFFF0000}, {0.5f, 0, 1, 0xFFFF0000}, {-0.5f, 0, 1, 0xFFFF0000}};
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, front, sizeof front[0]), D3D_OK);
  // The same triangle wound the other way, lower down: culled.
  const WorldVertex back[3] = {{-0.5f, -1, 1, 0xFF0000FF}, {0.5f, -1, 1, 0xFF0000FF}, {-0.5f, 0, 1, 0xFF0000FF}};
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, back, sizeof back[0]), D3D_OK);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  // World x -0.5..0.5 moved by 0.5 is screen x 32..48; world y 0..1 is the top half.
  EXPECT_TRUE(Near(Pixel(pixels, 34, 20), 0xFFFF0000));
  EXPECT_TRUE(Near(Pixel(pixels, 34, 2), 0xFFFF0000));
  EXPECT_TRUE(Near(Pixel(pixels, 28, 20), 0xFF000000));
  EXPECT_TRUE(Near(Pixel(pixels, 34, 30), 0xFF000000));  // the culled one

  ASSERT_EQ(device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, back, sizeof back[0]), D3D_OK);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 34, 30), 0xFF0000FF));
}

TEST_P(GlDeviceTest, AlphaBlendsAndAlphaTestsAt254) {
  TwoDStates();
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  ScreenRect(0, 0, 16, 16, 0x80FF0000);
  // Additive: source alpha times source plus the destination.
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  ScreenRect(16, 0, 32, 16, 0x8000FF00);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device_->SetRenderState(D3DRS_ALPHAREF, 254);
  device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  ScreenRect(0, 20, 16, 36, 0xFEFFFFFF);
  ScreenRect(16, 20, 32, 36, 0xFFFFFFFF);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 8, 8), 0xFF80007F));
  EXPECT_TRUE(Near(Pixel(pixels, 24, 8), 0xFF0080FF));
  EXPECT_TRUE(Near(Pixel(pixels, 8, 28), 0xFF0000FF)) << "alpha 254 is dropped";
  EXPECT_TRUE(Near(Pixel(pixels, 24, 28), 0xFFFFFFFF)) << "alpha 255 is kept";
}

// A source-alpha blend whose alpha test lets only opaque pixels through
// cannot change a pixel: the device leaves GL's blend off for it, and keeps
// it for every draw that can show the target through. The test's switch,
// its function and its reference each decide on their own.
struct BlendCase {
  const char* name;
  DWORD alpha_test, alpha_function, alpha_ref, destination_blend;
  D3DCOLOR colour, expected;
  bool blend_in_gl;
};

TEST_P(GlDeviceTest, BlendStaysOffWhereOnlyOpaquePixelsPass) {
  const DWORD greater = D3DCMP_GREATER, inverse = D3DBLEND_INVSRCALPHA;
  const BlendCase cases[] = {
      {"opaque behind the 254 test", TRUE, greater, 254, inverse, 0xFFFF0000, 0xFFFF0000, false},
      {"alpha 254 dropped by the test", TRUE, greater, 254, inverse, 0xFEFF0000, 0xFF0000FF, false},
      {"opaque behind the 255 test", TRUE, greater, 255, inverse, 0xFFFF0000, 0xFF0000FF, false},
      {"translucent, no test", FALSE, greater, 0, inverse, 0x80FF0000, 0xFF80007F, true},
      {"translucent, the test off at 254", FALSE, greater, 254, inverse, 0x80FF0000, 0xFF80007F, true},
      {"translucent, the test off at 255", FALSE, greater, 255, inverse, 0x80FF0000, 0xFF80007F, true},
      {"translucent behind a test at 0", TRUE, greater, 0, inverse, 0x80FF0000, 0xFF80007F, true},
      {"a test at 128 passes part-transparent pixels", TRUE, greater, 128, inverse, 0xC0FF0000, 0xFFC0003F, true},
      {"a test at 253 passes alpha 254", TRUE, greater, 253, inverse, 0xFEFF0000, 0xFFFE0001, true},
      {"at least 255 passes only opaque", TRUE, D3DCMP_GREATEREQUAL, 255, inverse, 0xFFFF0000, 0xFFFF0000, false},
      {"at least 254 passes alpha 254", TRUE, D3DCMP_GREATEREQUAL, 254, inverse, 0xFEFF0000, 0xFFFE0001, true},
      {"equal to 255 passes only opaque", TRUE, D3DCMP_EQUAL, 255, inverse, 0xFFFF0000, 0xFFFF0000, false},
      {"equal to 254 passes alpha 254", TRUE, D3DCMP_EQUAL, 254, inverse, 0xFEFF0000, 0xFFFE0001, true},
      {"less than 254 passes translucent", TRUE, D3DCMP_LESS, 254, inverse, 0x80FF0000, 0xFF80007F, true},
      {"always passes translucent", TRUE, D3DCMP_ALWAYS, 255, inverse, 0x80FF0000, 0xFF80007F, true},
      {"additive behind the 254 test", TRUE, greater, 254, D3DBLEND_ONE, 0xFFFF0000, 0xFFFF00FF, true},
  };
  TwoDStates();
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, c.destination_blend);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, c.alpha_test);
    device_->SetRenderState(D3DRS_ALPHAREF, c.alpha_ref);
    device_->SetRenderState(D3DRS_ALPHAFUNC, c.alpha_function);
    ScreenRect(0, 0, 16, 16, c.colour);
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend_in_gl);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_TRUE(Near(Pixel(ReadBack(), 8, 8), c.expected));
  }
}

TEST_P(GlDeviceTest, DepthTestKeepsTheNearerQuad) {
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ScreenRect(0, 0, 32, 32, 0xFFFF0000, 0.00003f);  // near, drawn first
  ScreenRect(16, 16, 48, 48, 0xFF00FF00, 0.99995f);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 20, 20), 0xFFFF0000));
  EXPECT_TRUE(Near(Pixel(pixels, 40, 40), 0xFF00FF00));
}

// A depth test that always passes and writes nothing is left off in GL (it
// would only make the rasteriser read depth); every other depth setting keeps
// GL's test, and the pixels are those Direct3D draws either way.
TEST_P(GlDeviceTest, DepthTestThatAlwaysPassesWithoutWritesStaysOff) {
  struct Case {
    const char* name;
    DWORD function, write;
    D3DCOLOR expected_behind;  // a far quad drawn after a near one
    bool test_in_gl;
  };
  const Case cases[] = {
      {"always, no writes", D3DCMP_ALWAYS, FALSE, 0xFF00FF00, false},
      {"always, with writes", D3DCMP_ALWAYS, TRUE, 0xFF00FF00, true},
      {"less-equal, no writes", D3DCMP_LESSEQUAL, FALSE, 0xFFFF0000, true},
  };
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetRenderState(D3DRS_ZENABLE, TRUE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    ScreenRect(0, 0, 32, 32, 0xFFFF0000, 0.00003f);  // near, written to depth
    device_->SetRenderState(D3DRS_ZFUNC, c.function);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, c.write);
    ScreenRect(16, 16, 48, 48, 0xFF00FF00, 0.99995f);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.test_in_gl);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    std::vector<D3DCOLOR> pixels = ReadBack();
    EXPECT_TRUE(Near(Pixel(pixels, 20, 20), c.expected_behind));
    EXPECT_TRUE(Near(Pixel(pixels, 40, 40), 0xFF00FF00));
  }
}

// A clear of the whole depth-stencil buffer reaches GL only under what tests
// depth or stencil afterwards (the software rasteriser clears every pixel
// of a clear); whatever tests them sees the clear, though the frame before
// left other values everywhere.
TEST_P(GlDeviceTest, AWholeDepthClearIsDoneOnlyUnderWhatTestsDepth) {
  auto* gl_device = dynamic_cast<d3d8::GlDevice*>(device_);
  ASSERT_NE(gl_device, nullptr);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  // The frame before: near depth everywhere.
  device_->SetRenderState(D3DRS_ZENABLE, TRUE);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ScreenRect(0, 0, kWidth, kHeight, 0xFFFF0000, 0.1f);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  const int64_t before = gl_device->depth_stencil_pixels_cleared();
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  device_->SetRenderState(D3DRS_ZENABLE, FALSE);
  ScreenRect(0, 0, kWidth, kHeight, 0xFF0000FF);
  EXPECT_EQ(gl_device->depth_stencil_pixels_cleared(), before) << "nothing tested depth yet";
  // A far quad tested against depth in one corner: only the cell under it.
  device_->SetRenderState(D3DRS_ZENABLE, TRUE);
  ScreenRect(4, 4, 12, 12, 0xFF00FF00, 0.3f);
  const int64_t under_quad = gl_device->depth_stencil_pixels_cleared() - before;
  EXPECT_GT(under_quad, 0);
  EXPECT_LE(under_quad, 32 * 32);
  // A triangle the device transforms may reach any pixel: the rest.
  const WorldVertex triangle[3] = {
      {-1.0f, -1.0f, 0.5f, 0xFFFFFF00}, {3.0f, -1.0f, 0.5f, 0xFFFFFF00}, {-1.0f, 3.0f, 0.5f, 0xFFFFFF00}};
  D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) device_->SetTransform(t, &identity);
  device_->SetVertexShader(kWorldFormat);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof triangle[0]), D3D_OK);
  EXPECT_EQ(gl_device->depth_stencil_pixels_cleared() - before, int64_t(kWidth) * kHeight);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 8, 8), 0xFF00FF00)) << "the far quad, nearer than the clear";
  EXPECT_TRUE(Near(Pixel(pixels, 40, 30), 0xFFFFFF00)) << "the triangle, behind nothing left from before";
}

// Under a clip of the back buffer, draws and colour clears change only the
// clip's rectangles, to the pixel; a copy into it is not clipped; lifting
// the clip draws everywhere again.
TEST_P(GlDeviceTest, DrawsAndClearsUnderAClipChangeOnlyItsRectangles) {
  TwoDStates();
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  const std::vector<RECT> clip = {{4, 2, 20, 10}, {30, 20, 31, 40}};
  ASSERT_TRUE(d3d8::ClipBackBuffer(device_, clip));
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ScreenRect(10, 0, float(kWidth), float(kHeight), 0xFF00FF00);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  struct PROBE {
    UINT x, y;
    D3DCOLOR colour;
  };
  const PROBE clipped[] = {
      {4, 2, 0xFF0000FF},   {9, 9, 0xFF0000FF},   {10, 2, 0xFF00FF00}, {19, 9, 0xFF00FF00},
      {30, 20, 0xFF00FF00}, {30, 39, 0xFF00FF00}, {3, 2, 0xFF000000},  {4, 1, 0xFF000000},
      {20, 9, 0xFF000000},  {19, 10, 0xFF000000}, {29, 20, 0xFF000000}, {31, 20, 0xFF000000},
      {30, 19, 0xFF000000}, {30, 40, 0xFF000000}, {50, 30, 0xFF000000},
  };
  for (const PROBE& p : clipped) EXPECT_TRUE(Near(Pixel(pixels, p.x, p.y), p.colour)) << p.x << ", " << p.y;

  // The clip lifted: the whole quad.
  ASSERT_TRUE(d3d8::ClipBackBuffer(device_, {}));
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ScreenRect(10, 0, float(kWidth), float(kHeight), 0xFFFF0000);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 50, 30), 0xFFFF0000));
  EXPECT_TRUE(Near(Pixel(pixels, 4, 2), 0xFF0000FF));
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// What is cleared of a part after a whole clear goes over the whole one, and
// a stencil test alone sees a stencil clear.
TEST_P(GlDeviceTest, LaterClearsAndStencilTestsSeeAWholeClearKeptBack) {
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetRenderState(D3DRS_ZENABLE, TRUE);
  device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.0f, 0), D3D_OK);
  const D3DRECT left{0, 0, LONG(kWidth / 2), LONG(kHeight)};
  ASSERT_EQ(device_->Clear(1, &left, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ScreenRect(0, 0, kWidth, kHeight, 0xFF00FF00, 0.5f);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 8, 24), 0xFF00FF00)) << "the part cleared to the far plane";
  EXPECT_TRUE(Near(Pixel(pixels, 56, 24), 0xFF000000)) << "the rest, at the near plane";

  device_->SetRenderState(D3DRS_ZENABLE, FALSE);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 5), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  device_->SetRenderState(D3DRS_STENCILREF, 5);
  ScreenRect(0, 0, kWidth, kHeight, 0xFF0000FF, 0.5f);
  device_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 8, 24), 0xFF0000FF));
  EXPECT_TRUE(Near(Pixel(pixels, 56, 24), 0xFF0000FF));
}

namespace {

struct TextureCase {
  D3DFORMAT format;
  // The 2 x 2 texels, top row first, as A8R8G8B8; written through WritePixel.
  D3DCOLOR texels[4];
  D3DCOLOR expected[4];
};

}  // namespace

TEST_P(GlDeviceTest, TexturesShowTheirColoursTopRowFirst) {
  const TextureCase cases[] = {
      {D3DFMT_A8R8G8B8,
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00},
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00}},
      {D3DFMT_X8R8G8B8,
       {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00808080},
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080}},
      {D3DFMT_R5G6B5,
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF},
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
      {D3DFMT_X1R5G5B5,
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF},
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
      {D3DFMT_A1R5G5B5,
       {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0xFFFFFFFF},
       {0xFFFF0000, 0xFF000000, 0xFF0000FF, 0xFFFFFFFF}},
      {D3DFMT_A4R4G4B4,
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00FFFFFF},
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000}},
      {D3DFMT_R8G8B8,
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF102030},
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF102030}},
  };
  TwoDStates();
  // Texels blend over black by their alpha, so a format without alpha must
  // read opaque even with the X bits at 0.
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  for (const TextureCase& c : cases) {
    SCOPED_TRACE(c.format);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    UINT bytes = d3d8::FormatBytesPerPixel(c.format);
    for (UINT i = 0; i < 4; ++i) {
      uint8_t* texel = static_cast<uint8_t*>(locked.pBits) + (i / 2) * locked.Pitch + (i % 2) * bytes;
      d3d8::WritePixel(c.format, texel, c.texels[i]);
      if (c.format == D3DFMT_X8R8G8B8) texel[3] = 0;  // the engine writes 0 into the X byte
    }
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    TexturedRect(0, 0, 32, 32);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    std::vector<D3DCOLOR> pixels = ReadBack();
    EXPECT_TRUE(Near(Pixel(pixels, 8, 8), c.expected[0], 8));
    EXPECT_TRUE(Near(Pixel(pixels, 24, 8), c.expected[1], 8));
    EXPECT_TRUE(Near(Pixel(pixels, 8, 24), c.expected[2], 8));
    EXPECT_TRUE(Near(Pixel(pixels, 24, 24), c.expected[3], 8));
    device_->SetTexture(0, nullptr);
    texture->Release();
  }
}

namespace {

// A byte pattern for a level's rows, different for every level and format.
uint8_t PatternByte(D3DFORMAT format, UINT level, size_t at) { return uint8_t(at * 37 + level * 101 + format * 13 + 11); }

// Fills every level of a texture with the pattern (row bytes only, not the
// padding), or checks it is still there.
::testing::AssertionResult FillOrCheckLevels(IDirect3DTexture8* texture, D3DFORMAT format, bool fill) {
  for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(level, &desc);
    D3DLOCKED_RECT locked{};
    if (texture->LockRect(level, &locked, nullptr, fill ? 0 : D3DLOCK_READONLY) != D3D_OK)
      return ::testing::AssertionFailure() << "level " << level << " does not lock";
    const UINT row_bytes = d3d8::RowBytes(format, desc.Width);
    for (UINT y = 0; y < desc.Height; ++y) {
      auto* row = static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
      for (UINT x = 0; x < row_bytes; ++x) {
        const uint8_t expected = PatternByte(format, level, size_t(y) * row_bytes + x);
        if (fill) {
          row[x] = expected;
        } else if (row[x] != expected) {
          texture->UnlockRect(level);
          return ::testing::AssertionFailure() << "level " << level << " byte " << x << " of row " << y << " is "
                                               << int(row[x]) << ", not " << int(expected);
        }
      }
    }
    texture->UnlockRect(level);
  }
  return ::testing::AssertionSuccess();
}

bool AnyLevelHasCpuCopy(IDirect3DTexture8* texture) {
  auto* inside = dynamic_cast<d3d8::Texture*>(texture);
  for (UINT level = 0; level < inside->level_count(); ++level)
    if (inside->level(level)->has_cpu_copy()) return true;
  return false;
}

}  // namespace

// Once drawn, a managed texture lives in GL: its levels' CPU copies are
// freed where GL gives back every bit as it was written, and a later lock
// finds the pixels as they were, level by level. Formats with bits GL does
// not keep (the unused X bits) keep their copies.
TEST_P(GlDeviceTest, ADrawnTextureGivesItsCpuCopyUpAndALockHasItBack) {
  struct {
    D3DFORMAT format;
    bool copy_given_up;
  } const cases[] = {
      {D3DFMT_A8R8G8B8, true}, {D3DFMT_R8G8B8, true},    {D3DFMT_R5G6B5, true},    {D3DFMT_A1R5G5B5, true},
      {D3DFMT_A4R4G4B4, true}, {D3DFMT_V8U8, true},      {D3DFMT_X8R8G8B8, false}, {D3DFMT_X1R5G5B5, false},
  };
  TwoDStates();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    IDirect3DTexture8* texture = nullptr;
    // Three levels: 6 x 3, 3 x 1 and 1 x 1, rows of odd lengths.
    ASSERT_EQ(device_->CreateTexture(6, 3, 3, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_TRUE(FillOrCheckLevels(texture, c.format, true));
    EXPECT_TRUE(AnyLevelHasCpuCopy(texture)) << "not drawn yet";
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    TexturedRect(0, 0, 32, 32);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_EQ(AnyLevelHasCpuCopy(texture), !c.copy_given_up);
    EXPECT_TRUE(FillOrCheckLevels(texture, c.format, false));
    device_->SetTexture(0, nullptr);
    texture->Release();
  }
}

namespace {

// A channel of a 16-bit texel widened to 8 bits by repeating its high bits
// below it, as GL widens them.
uint32_t Widened(uint32_t word, int shift, int bits) {
  const uint32_t value = (word >> shift) & ((1u << bits) - 1);
  return ((value << (8 - bits)) | (value >> (2 * bits - 8))) & 255;
}

D3DCOLOR WidenedTexel(D3DFORMAT format, uint32_t word) {
  switch (format) {
    case D3DFMT_R5G6B5:
      return D3DCOLOR_ARGB(255, Widened(word, 11, 5), Widened(word, 5, 6), Widened(word, 0, 5));
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      const uint32_t alpha = format == D3DFMT_X1R5G5B5 || (word & 0x8000) ? 255 : 0;
      return D3DCOLOR_ARGB(alpha, Widened(word, 10, 5), Widened(word, 5, 5), Widened(word, 0, 5));
    }
    default:
      return D3DCOLOR_ARGB(Widened(word, 12, 4), Widened(word, 8, 4), Widened(word, 4, 4), Widened(word, 0, 4));
  }
}

// A 5 x 3 texture of 16-bit texels whose words run through odd values of
// every channel, and its twin in A8R8G8B8 holding the same colours widened
// to 8 bits a channel.
IDirect3DTexture8* OddTexelTexture(IDirect3DDevice8* device, D3DFORMAT format, bool widened) {
  IDirect3DTexture8* texture = nullptr;
  if (device->CreateTexture(5, 3, 1, 0, widened ? D3DFMT_A8R8G8B8 : format, D3DPOOL_MANAGED, &texture) != D3D_OK)
    return nullptr;
  D3DLOCKED_RECT locked{};
  texture->LockRect(0, &locked, nullptr, 0);
  for (UINT i = 0; i < 15; ++i) {
    uint8_t word[2] = {uint8_t(i * 0x4B + 0x35), uint8_t(i * 0x97 + 0x6D)};
    uint8_t* row = static_cast<uint8_t*>(locked.pBits) + (i / 5) * locked.Pitch;
    if (widened) {
      d3d8::WritePixel(D3DFMT_A8R8G8B8, row + (i % 5) * 4, WidenedTexel(format, word[0] | (word[1] << 8)));
    } else {
      std::memcpy(row + (i % 5) * 2, word, 2);
    }
  }
  texture->UnlockRect(0);
  return texture;
}

}  // namespace

// A 16-bit texture is held by GL in 16 bits a texel, and samples as its
// colours widened to 8 bits would: filtered between odd texels, stretched by
// an uneven factor and blended by its alpha, it draws the very pixels of its
// A8R8G8B8 twin.
TEST_P(GlDeviceTest, SixteenBitTexturesFilterAsTheirColoursWidenedToEightBits) {
  TwoDStates();
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4}) {
    SCOPED_TRACE(format);
    std::vector<D3DCOLOR> drawn[2];
    for (bool widened : {false, true}) {
      IDirect3DTexture8* texture = OddTexelTexture(device_, format, widened);
      ASSERT_NE(texture, nullptr);
      ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
      ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0), D3D_OK);
      ASSERT_EQ(device_->BeginScene(), D3D_OK);
      TexturedRect(0, 0, 37, 23);
      ASSERT_EQ(device_->EndScene(), D3D_OK);
      drawn[widened] = ReadBack();
      device_->SetTexture(0, nullptr);
      texture->Release();
    }
    int differing = 0;
    for (UINT y = 0; y < 23; ++y)
      for (UINT x = 0; x < 37; ++x)
        if (Pixel(drawn[0], x, y) != Pixel(drawn[1], x, y) && differing++ == 0)
          ADD_FAILURE() << "first at " << x << ", " << y << std::hex << ": 0x" << Pixel(drawn[0], x, y)
                        << " against 0x" << Pixel(drawn[1], x, y);
    EXPECT_EQ(differing, 0);
  }
}

// A texture written again after it gave its copy up draws the new texels
// beside the old ones; a lock that cannot have the pixels back (the device
// gone, or its context kept by another thread) fails rather than hand out
// other pixels.
TEST_P(GlDeviceTest, ATextureWrittenAfterItsCopyWasGivenUpDrawsOldAndNewTexels) {
  TwoDStates();
  IDirect3DTexture8* texture = nullptr;
  SetQuadrantTexture(&texture);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  TexturedRect(0, 0, 32, 32);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ASSERT_FALSE(AnyLevelHasCpuCopy(texture));

  // The device's context is kept by this thread: another cannot read back.
  HRESULT other_thread = D3D_OK;
  std::thread([&] {
    D3DLOCKED_RECT locked{};
    other_thread = texture->LockRect(0, &locked, nullptr, 0);
  }).join();
  EXPECT_EQ(other_thread, D3DERR_INVALIDCALL);

  // One quadrant rewritten, through a lock of a single texel.
  D3DLOCKED_RECT locked{};
  const RECT first{0, 0, 1, 1};
  ASSERT_EQ(texture->LockRect(0, &locked, &first, 0), D3D_OK);
  d3d8::WritePixel(D3DFMT_A8R8G8B8, static_cast<uint8_t*>(locked.pBits), 0xFFFFFFFF);
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  TexturedRect(0, 0, 32, 32);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  const std::vector<D3DCOLOR> pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 8, 8), 0xFFFFFFFF, 8));
  EXPECT_TRUE(Near(Pixel(pixels, 24, 8), kQuadrantTexels[1], 8));
  EXPECT_TRUE(Near(Pixel(pixels, 8, 24), kQuadrantTexels[2], 8));
  EXPECT_TRUE(Near(Pixel(pixels, 24, 24), kQuadrantTexels[3], 8));
  EXPECT_FALSE(AnyLevelHasCpuCopy(texture)) << "given up again once drawn";

  device_->SetTexture(0, nullptr);
  device_->Release();
  device_ = nullptr;
  EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
  texture->Release();
}

TEST_P(GlDeviceTest, Dxt1BlocksDecodeWithTheirTransparentColour) {
  TwoDStates();
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // Colour 0 blue (0x001F) not above colour 1 red (0xF800): the three-colour
  // mode with transparent black. Rows of indices 0, 1, 2 and 3.
  const uint8_t block[8] = {0x1F, 0x00, 0x00, 0xF8, 0x00, 0x55, 0xAA, 0xFF};
  std::memcpy(locked.pBits, block, 8);
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  device_->SetRenderState(D3DRS_ALPHAREF, 0);
  ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  TexturedRect(0, 0, 32, 32);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 16, 4), 0xFF0000FF, 8));   // colour 0: blue
  EXPECT_TRUE(Near(Pixel(pixels, 16, 12), 0xFFFF0000, 8));  // colour 1: red
  EXPECT_TRUE(Near(Pixel(pixels, 16, 20), 0xFF800080, 8));  // the mean
  EXPECT_TRUE(Near(Pixel(pixels, 16, 28), 0xFF00FF00, 8));  // transparent: the clear colour shows
  device_->SetTexture(0, nullptr);
  texture->Release();
}

TEST_P(GlDeviceTest, AStageWithoutTextureReadsWhite) {
  TwoDStates();
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ScreenRect(0, 0, 16, 16, 0xFF336699);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  EXPECT_TRUE(Near(Pixel(ReadBack(), 8, 8), 0xFF336699));
}

TEST_P(GlDeviceTest, RenderTargetTexturesCanBeDrawnThenSampled) {
  TwoDStates();
  IDirect3DTexture8* target = nullptr;
  IDirect3DSurface8* depth = nullptr;
  IDirect3DSurface8* level = nullptr;
  IDirect3DSurface8* back_buffer = nullptr;
  IDirect3DSurface8* back_depth = nullptr;
  ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
            D3D_OK);
  ASSERT_EQ(device_->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
  ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
  ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer), D3D_OK);
  ASSERT_EQ(device_->GetDepthStencilSurface(&back_depth), D3D_OK);

  // Top half yellow, bottom half magenta in the target.
  ASSERT_EQ(device_->SetRenderTarget(level, depth), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF00FF, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ScreenRect(0, 0, 16, 8, 0xFFFFFF00);
  ASSERT_EQ(device_->EndScene(), D3D_OK);

  ASSERT_EQ(device_->SetRenderTarget(back_buffer, back_depth), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->SetTexture(0, target), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  TexturedRect(0, 0, 32, 32);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 16, 4), 0xFFFFFF00));
  EXPECT_TRUE(Near(Pixel(pixels, 16, 28), 0xFFFF00FF));
  EXPECT_TRUE(Near(Pixel(pixels, 40, 4), 0xFF000000));

  device_->SetTexture(0, nullptr);
  level->Release();
  target->Release();
  depth->Release();
  back_buffer->Release();
  back_depth->Release();
  D3DPRESENT_PARAMETERS p = Parameters();
  EXPECT_EQ(device_->Reset(&p), D3D_OK);
}

// A 16x16 render-target texture and its surface, and the back buffer with its
// depth surface to draw into after it; each released when this ends.
struct TARGET_AND_BACK_BUFFER {
  IDirect3DTexture8* target = nullptr;
  IDirect3DSurface8* level = nullptr;
  IDirect3DSurface8* back_buffer = nullptr;
  IDirect3DSurface8* back_depth = nullptr;

  ~TARGET_AND_BACK_BUFFER() {
    if (level) level->Release();
    if (target) target->Release();
    if (back_buffer) back_buffer->Release();
    if (back_depth) back_depth->Release();
  }
  bool Make(IDirect3DDevice8* device) {
    return device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target) ==
               D3D_OK &&
           target->GetSurfaceLevel(0, &level) == D3D_OK &&
           device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer) == D3D_OK &&
           device->GetDepthStencilSurface(&back_depth) == D3D_OK;
  }
};

// A target without alpha (X8R8G8B8) reads alpha 1 wherever alpha is asked of
// it, whatever was written there: blending with the destination's alpha, and
// sampling it into a draw that tests and blends with the texel's alpha.
TEST_P(GlDeviceTest, ATargetWithoutAlphaReadsAlphaOne) {
  TwoDStates();
  TARGET_AND_BACK_BUFFER surfaces;
  ASSERT_TRUE(surfaces.Make(device_));
  ASSERT_EQ(device_->SetRenderTarget(surfaces.level, nullptr), D3D_OK);
  // Red, with an alpha of 0 given in the clear's colour.
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
  ASSERT_EQ(device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA), D3D_OK);
  ASSERT_EQ(device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVDESTALPHA), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ScreenRect(0, 0, 8, 16, 0x00FFFFFF);  // white where alpha 1 lets it in, at alpha 0 itself
  ASSERT_EQ(device_->EndScene(), D3D_OK);

  ASSERT_EQ(device_->SetRenderTarget(surfaces.back_buffer, surfaces.back_depth), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
  ASSERT_EQ(device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
  ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE), D3D_OK);
  ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER), D3D_OK);
  ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAREF, 0), D3D_OK);
  ASSERT_EQ(device_->SetTexture(0, surfaces.target), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  TexturedRect(0, 0, 32, 32);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  device_->SetTexture(0, nullptr);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  std::vector<D3DCOLOR> pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 8, 16), 0xFFFFFFFF)) << std::hex << Pixel(pixels, 8, 16);
  EXPECT_TRUE(Near(Pixel(pixels, 24, 16), 0xFFFF0000)) << std::hex << Pixel(pixels, 24, 16);
  EXPECT_TRUE(Near(Pixel(pixels, 40, 16), 0xFF0000FF));  // outside the rectangle
}

// A render-target texture drawn into pass after pass is sampled from a copy
// that is never a target itself, and the copy shows each pass's picture.
TEST_P(GlDeviceTest, ARenderTargetIsSampledFromACopyOfItsLatestPass) {
  TwoDStates();
  TARGET_AND_BACK_BUFFER surfaces;
  ASSERT_TRUE(surfaces.Make(device_));
  IDirect3DTexture8* target = surfaces.target;
  IDirect3DSurface8* level = surfaces.level;
  IDirect3DSurface8* back_buffer = surfaces.back_buffer;
  IDirect3DSurface8* back_depth = surfaces.back_depth;
  const D3DCOLOR passes[] = {0xFFFF0000, 0xFF0000FF, 0xFF00FF00};
  for (D3DCOLOR colour : passes) {
    ASSERT_EQ(device_->SetRenderTarget(level, nullptr), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    ScreenRect(0, 0, 16, 16, colour);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(back_buffer, back_depth), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, target), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    TexturedRect(0, 0, 32, 32);
    auto* texture = dynamic_cast<d3d8::Texture*>(target);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->backend_sample_name, 0u);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), texture->backend_sample_name) << "the draw samples the copy";
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    device_->SetTexture(0, nullptr);
    EXPECT_TRUE(Near(Pixel(ReadBack(), 16, 16), colour)) << std::hex << colour;
  }
}

// The back buffer, the depth buffers and the render targets live in GL: a
// frame that clears, draws and copies into them all makes no CPU copy of
// any (each the size of its surface), and a target only copied from has no
// copy for sampling. A lock still reads what was drawn, as a read-back.
TEST_P(GlDeviceTest, TargetsAndDepthBuffersKeepNoCpuCopyUntilLocked) {
  TwoDStates();
  TARGET_AND_BACK_BUFFER surfaces;
  ASSERT_TRUE(surfaces.Make(device_));
  IDirect3DSurface8* depth = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(surfaces.level, depth), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ScreenRect(0, 0, 16, 8, 0xFFFFFF00);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(surfaces.back_buffer, surfaces.back_depth), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ScreenRect(20, 20, 30, 30, 0xFFFF0000);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  ASSERT_EQ(device_->CopyRects(surfaces.level, nullptr, 0, surfaces.back_buffer, nullptr), D3D_OK);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  auto* target = dynamic_cast<d3d8::Texture*>(surfaces.target);
  ASSERT_NE(target, nullptr);
  for (IDirect3DSurface8* surface : {surfaces.level, depth, surfaces.back_buffer, surfaces.back_depth})
    EXPECT_FALSE(dynamic_cast<d3d8::Surface*>(surface)->has_cpu_copy());
  EXPECT_EQ(target->backend_sample_name, 0u) << "only copied from, never sampled";

  D3DLOCKED_RECT locked{};
  ASSERT_EQ(surfaces.level->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  const auto* rows = static_cast<const uint8_t*>(locked.pBits);
  EXPECT_TRUE(Near(d3d8::ReadPixel(D3DFMT_X8R8G8B8, rows + 2 * locked.Pitch + 8), 0xFFFFFF00));
  EXPECT_TRUE(Near(d3d8::ReadPixel(D3DFMT_X8R8G8B8, rows + 12 * locked.Pitch + 8), 0xFF0000FF));
  ASSERT_EQ(surfaces.level->UnlockRect(), D3D_OK);
  EXPECT_TRUE(dynamic_cast<d3d8::Surface*>(surfaces.level)->has_cpu_copy());
  const std::vector<D3DCOLOR> pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 8, 2), 0xFFFFFF00));
  EXPECT_TRUE(Near(Pixel(pixels, 25, 25), 0xFFFF0000));
  depth->Release();
}

// The point-sprite program is compiled at the device's second frame: a
// device released before it shows a frame (one made only to read the
// capabilities) never waits for the compiler, nor does the first frame.
TEST_P(GlDeviceTest, ThePointSpriteProgramIsCompiledAtTheSecondFrame) {
  auto* device = dynamic_cast<d3d8::GlDevice*>(device_);
  for (bool made_after : {false, true, true}) {
    EXPECT_FALSE(device->sprite_program_made() && !made_after);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->sprite_program_made(), made_after);
  }
}

// While the window holds the back buffer and its depth, the device makes no
// off-screen copies of them (each a buffer of the window's size to fill)
// until something draws there: here a texture drawn with the automatic depth
// surface. Made then, they start cleared as at creation: depth 1, so that a
// draw testing against the never cleared depth passes.
TEST_P(GlDeviceTest, OffScreenCopiesOfTheBackBufferAreMadeWhenFirstDrawnInto) {
  auto made = [](IDirect3DSurface8* surface) { return dynamic_cast<d3d8::Surface*>(surface)->backend_name != 0; };
  TwoDStates();
  TARGET_AND_BACK_BUFFER surfaces;
  ASSERT_TRUE(surfaces.Make(device_));
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ScreenRect(0, 0, 16, 16, 0xFF0000FF);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_NE(made(surfaces.back_buffer), InWindow());
  EXPECT_NE(made(surfaces.back_depth), InWindow());

  ASSERT_EQ(device_->SetRenderTarget(surfaces.level, surfaces.back_depth), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  device_->SetRenderState(D3DRS_ZENABLE, TRUE);
  device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ScreenRect(0, 0, 16, 16, 0xFFFFFF00, 0.5f);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  EXPECT_TRUE(made(surfaces.back_buffer));
  EXPECT_TRUE(made(surfaces.back_depth));

  device_->SetRenderState(D3DRS_ZENABLE, FALSE);
  ASSERT_EQ(device_->SetRenderTarget(surfaces.back_buffer, surfaces.back_depth), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->SetTexture(0, surfaces.target), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  TexturedRect(0, 0, 32, 32);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  device_->SetTexture(0, nullptr);
  EXPECT_TRUE(Near(Pixel(ReadBack(), 16, 16), 0xFFFFFF00)) << "drawn over a depth of 1";
}

// A copy keeps rows and columns where they were, into the window as into a
// framebuffer object; a copy to a point moves the rectangle unscaled.
TEST_P(GlDeviceTest, CopyRectsCopiesATargetUnscaledTopRowFirst) {
  TwoDStates();
  TARGET_AND_BACK_BUFFER surfaces;
  ASSERT_TRUE(surfaces.Make(device_));
  IDirect3DSurface8* level = surfaces.level;
  IDirect3DSurface8* back_buffer = surfaces.back_buffer;
  IDirect3DSurface8* back_depth = surfaces.back_depth;
  // The target: yellow over its top 4 rows, blue in its left 4 columns
  // below them, magenta elsewhere.
  ASSERT_EQ(device_->SetRenderTarget(level, nullptr), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF00FF, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ScreenRect(0, 0, 16, 4, 0xFFFFFF00);
  ScreenRect(0, 4, 4, 16, 0xFF0000FF);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(back_buffer, back_depth), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);

  ASSERT_EQ(device_->CopyRects(level, nullptr, 0, back_buffer, nullptr), D3D_OK);
  const RECT corner{0, 0, 8, 8};
  const POINT to{40, 20};
  ASSERT_EQ(device_->CopyRects(level, &corner, 1, back_buffer, &to), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  struct Expected {
    UINT x, y;
    D3DCOLOR colour;
  } expected[] = {
      {0, 0, 0xFFFFFF00},   {15, 3, 0xFFFFFF00},  {0, 4, 0xFF0000FF},   {3, 15, 0xFF0000FF},  {4, 4, 0xFFFF00FF},
      {15, 15, 0xFFFF00FF}, {16, 0, 0xFF000000},  {0, 16, 0xFF000000},  {40, 20, 0xFFFFFF00}, {47, 23, 0xFFFFFF00},
      {40, 24, 0xFF0000FF}, {43, 27, 0xFF0000FF}, {44, 27, 0xFFFF00FF}, {48, 20, 0xFF000000}, {40, 28, 0xFF000000},
      {39, 20, 0xFF000000},
  };
  for (const Expected& e : expected) EXPECT_EQ(Pixel(pixels, e.x, e.y), e.colour) << e.x << ", " << e.y;

}

TEST_P(GlDeviceTest, DirectionalLightLitsAMaterial) {
  struct LitVertex {
    float x, y, z, nx, ny, nz;
  };
  SetUpOrangeLitByOneLight();
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL), D3D_OK);
  const LitVertex v[3] = {{-1, 1, 1, 0, 0, -1}, {1, 1, 1, 0, 0, -1}, {-1, -1, 1, 0, 0, -1}};
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  EXPECT_TRUE(Near(Pixel(ReadBack(), 4, 4), 0xFFFF8000));
}

// Combinations prepared between draws, with lights, a picture, a texture
// transform and states of their own: they reach no pixel, the draw after
// finds the device as it was left (its light, material, culling, no fog, no
// picture, no texture transform), and a thread waiting for the device waits
// for one combination, not for all.
TEST_P(GlDeviceTest, PreparedDrawStatesDrawNoPixelAndPutEveryStateBack) {
  struct LitVertex {
    float x, y, z, nx, ny, nz;
  };
  const D3DLIGHT8 light = SetUpOrangeLitByOneLight();
  auto frame = [&] {
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL), D3D_OK);
    const LitVertex v[3] = {{-1, 1, 1, 0, 0, -1}, {1, 1, 1, 0, 0, -1}, {-1, -1, 1, 0, 0, -1}};
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
    EXPECT_EQ(device_->EndScene(), D3D_OK);
    return ReadBack();
  };
  const std::vector<D3DCOLOR> plain = frame();
  ASSERT_TRUE(Near(Pixel(plain, 4, 4), 0xFFFF8000));

  d3d8::WarmDraw lit{D3DPT_TRIANGLELIST,
                     D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                     {{D3DRS_FOGENABLE, TRUE}, {D3DRS_FOGTABLEMODE, D3DFOG_LINEAR}, {D3DRS_ALPHATESTENABLE, TRUE}},
                     {{0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION},
                      {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED}}};
  lit.pictures[0] = d3d8::WarmPicture{D3DFMT_A8R8G8B8, true};
  lit.directional_lights = 2;
  lit.texture_transform = true;
  d3d8::WarmDraw points{D3DPT_POINTLIST,
                        D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE,
                        {{D3DRS_LIGHTING, FALSE}, {D3DRS_POINTSPRITEENABLE, TRUE}, {D3DRS_ALPHABLENDENABLE, TRUE}},
                        {}};
  points.pictures[0] = d3d8::WarmPicture{D3DFMT_X8R8G8B8, false};
  auto* base = dynamic_cast<d3d8::DeviceBase*>(device_);
  ASSERT_NE(base, nullptr);
  const UINT made_before = base->warm_draws_made();
  ASSERT_TRUE(d3d8::WarmDrawStates(device_, {lit, points}));
  // The first frame's draw finds another thread waiting for the device: it
  // makes one combination and leaves the other to the next frame's draw.
  {
    std::lock_guard<d3d8::DeviceMutex> held(base->mutex());
    std::thread waiter([&] {
      DWORD state = 0;
      device_->GetRenderState(D3DRS_ZENABLE, &state);
    });
    while (!base->mutex().Wanted()) std::this_thread::yield();
    const std::vector<D3DCOLOR> after = frame();
    EXPECT_EQ(base->warm_draws_made(), made_before + 1) << "the waiting thread was kept waiting for both";
    EXPECT_TRUE(after == plain) << "a pixel differs; at (4, 4): " << std::hex << Pixel(after, 4, 4);
    base->mutex().unlock();
    waiter.join();
    base->mutex().lock();
  }
  const std::vector<D3DCOLOR> after = frame();
  EXPECT_EQ(base->warm_draws_made(), made_before + 2) << "the rest was not made at the next draw";
  EXPECT_TRUE(after == plain) << "a pixel differs; at (4, 4): " << std::hex << Pixel(after, 4, 4);

  DWORD value = 0;
  device_->GetRenderState(D3DRS_FOGENABLE, &value);
  EXPECT_EQ(value, DWORD(FALSE));
  device_->GetRenderState(D3DRS_CULLMODE, &value);
  EXPECT_EQ(value, DWORD(D3DCULL_NONE));
  device_->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &value);
  EXPECT_EQ(value, DWORD(D3DTTFF_DISABLE));
  IDirect3DBaseTexture8* texture = reinterpret_cast<IDirect3DBaseTexture8*>(1);
  device_->GetTexture(0, &texture);
  EXPECT_EQ(texture, nullptr);
  D3DLIGHT8 kept{};
  device_->GetLight(0, &kept);
  EXPECT_EQ(std::memcmp(&kept, &light, sizeof light), 0);
  BOOL enabled = TRUE;
  EXPECT_NE(device_->GetLightEnable(1, &enabled), D3D_OK) << "a prepared light was left";
  D3DMATRIX transform{};
  device_->GetTransform(D3DTS_TEXTURE0, &transform);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(transform.m[i][i], 1.0f);
  EXPECT_EQ(transform.m[0][1], 0.0f);
  EXPECT_EQ(base->fvf(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
}

// One frame of a small white triangle in the top left corner, from the
// calling thread; false when a call failed.
bool DrawCornerFrame(IDirect3DDevice8* device) {
  bool ok = device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0) == D3D_OK;
  ok = device->BeginScene() == D3D_OK && ok;
  const ScreenVertex v[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF}, {16, 0, 0.5f, 1, 0xFFFFFFFF}, {0, 16, 0.5f, 1, 0xFFFFFFFF}};
  ok = device->SetVertexShader(kScreenFormat) == D3D_OK && ok;
  ok = device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]) == D3D_OK && ok;
  ok = device->EndScene() == D3D_OK && ok;
  return device->Present(nullptr, nullptr, nullptr, nullptr) == D3D_OK && ok;
}

// The loading screen's case: shared, another thread draws frames while this
// one creates and fills textures; taken back, this thread draws again.
TEST_P(GlDeviceTest, AnotherThreadDrawsWhileThisOneLoadsTextures) {
  TwoDStates();
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  d3d8::ShareDeviceBetweenThreads(device_, true);
  std::atomic<bool> failed{false};
  std::atomic<int> presents_seen{0};
  std::thread drawer([&] {
    for (int frame = 0; frame < 20; ++frame) {
      if (!DrawCornerFrame(device_)) failed = true;
      presents_seen = frame + 1;
    }
  });
  for (int i = 0; i < 20; ++i) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    std::memset(locked.pBits, 0x7F, size_t(locked.Pitch) * 64);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    texture->Release();
    // A read-back takes the context on this thread, between the other's calls.
    ReadBack();
  }
  drawer.join();
  EXPECT_FALSE(failed);
  // What the other thread drew is in the back buffer. (Read once it is done:
  // two threads cannot hold the back buffer's lock at once.)
  EXPECT_TRUE(Near(Pixel(ReadBack(), 2, 2), 0xFFFFFFFF));
  d3d8::ShareDeviceBetweenThreads(device_, false);
  // Back on this thread the device still draws.
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0), D3D_OK);
  EXPECT_TRUE(Near(Pixel(ReadBack(), 40, 40), 0xFF123456));
}

// The drawing thread keeps the context from frame to frame; a thread that
// draws without the device being shared draws nothing, and takes nothing
// from the keeper, whose frames go on.
TEST_P(GlDeviceTest, AThreadDrawsOnlyWhileTheDeviceIsShared) {
  TwoDStates();
  ASSERT_TRUE(DrawCornerFrame(device_));
  ASSERT_NE(SDL_GL_GetCurrentContext(), nullptr);  // kept past Present
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
  std::thread unshared([&] { DrawCornerFrame(device_); });
  unshared.join();
  EXPECT_TRUE(Near(Pixel(ReadBack(), 2, 2), 0xFF0000FF));  // the other thread's frame did not land

  d3d8::ShareDeviceBetweenThreads(device_, true);
  EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);  // given up for the other thread
  bool drawn = false;
  std::thread shared([&] { drawn = DrawCornerFrame(device_); });
  shared.join();
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(Near(Pixel(ReadBack(), 2, 2), 0xFFFFFFFF));
  d3d8::ShareDeviceBetweenThreads(device_, false);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
  EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
  EXPECT_TRUE(Near(Pixel(ReadBack(), 2, 2), 0xFF00FF00));
}

TEST_P(GlDeviceTest, ResetChangesTheBackBufferSize) {
  D3DPRESENT_PARAMETERS p = Parameters();
  p.BackBufferWidth = 32;
  p.BackBufferHeight = 16;
  p.BackBufferFormat = D3DFMT_R5G6B5;
  ASSERT_EQ(device_->Reset(&p), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  IDirect3DSurface8* back_buffer = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer), D3D_OK);
  D3DSURFACE_DESC desc{};
  back_buffer->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 32u);
  EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(back_buffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(*static_cast<uint16_t*>(locked.pBits), 0xF800);
  back_buffer->UnlockRect();
  back_buffer->Release();
}

TEST_P(GlDeviceTest, DrawsFromVertexAndIndexBuffersWithABaseVertex) {
  TwoDStates();
  IDirect3DVertexBuffer8* vertices = nullptr;
  IDirect3DIndexBuffer8* indices = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(8 * sizeof(ScreenVertex), 0, kScreenFormat, D3DPOOL_MANAGED, &vertices),
            D3D_OK);
  ASSERT_EQ(device_->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
  BYTE* data = nullptr;
  ASSERT_EQ(vertices->Lock(0, 0, &data, 0), D3D_OK);
  auto* v = reinterpret_cast<ScreenVertex*>(data);
  // Vertices 0-3: a red square on the left; 4-7: a green one on the right.
  const float lefts[2] = {0, 32};
  const D3DCOLOR colours[2] = {0xFFFF0000, 0xFF00FF00};
  for (int quad = 0; quad < 2; ++quad) {
    float l = lefts[quad];
    v[quad * 4 + 0] = {l, 0, 0.5f, 1, colours[quad]};
    v[quad * 4 + 1] = {l + 16, 0, 0.5f, 1, colours[quad]};
    v[quad * 4 + 2] = {l, 16, 0.5f, 1, colours[quad]};
    v[quad * 4 + 3] = {l + 16, 16, 0.5f, 1, colours[quad]};
  }
  ASSERT_EQ(vertices->Unlock(), D3D_OK);
  ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
  const uint16_t quad_indices[6] = {0, 1, 2, 1, 3, 2};
  std::memcpy(data, quad_indices, sizeof quad_indices);
  ASSERT_EQ(indices->Unlock(), D3D_OK);

  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->SetVertexShader(kScreenFormat), D3D_OK);
  ASSERT_EQ(device_->SetStreamSource(0, vertices, sizeof(ScreenVertex)), D3D_OK);
  ASSERT_EQ(device_->SetIndices(indices, 4), D3D_OK);  // the green square
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 1), D3D_OK);  // half of the red one
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 40, 8), 0xFF00FF00));
  EXPECT_TRUE(Near(Pixel(pixels, 2, 2), 0xFFFF0000));
  EXPECT_TRUE(Near(Pixel(pixels, 14, 14), 0xFF000000));
  device_->SetStreamSource(0, nullptr, 0);
  device_->SetIndices(nullptr, 0);
  vertices->Release();
  indices->Release();
}

TEST_P(GlDeviceTest, AddressModesAndMipLevelsFollowTheStageStates) {
  TwoDStates();
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(2, 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  const D3DCOLOR level_colours[2][4] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, {0xFFFFFF00}};
  for (UINT level = 0; level < 2; ++level) {
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
    UINT size = level == 0 ? 2 : 1;
    for (UINT i = 0; i < size * size; ++i)
      d3d8::WritePixel(D3DFMT_A8R8G8B8,
                       static_cast<uint8_t*>(locked.pBits) + (i / size) * locked.Pitch + (i % size) * 4,
                       level_colours[level][i]);
    ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
  }
  ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  // u and v run 0..2 over the quad: wrapping repeats the texels.
  const TexturedVertex wrap[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                  {32, 0, 0.5f, 1, 0xFFFFFFFF, 2, 0},
                                  {0, 32, 0.5f, 1, 0xFFFFFFFF, 0, 2},
                                  {32, 32, 0.5f, 1, 0xFFFFFFFF, 2, 2}};
  const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
  ASSERT_EQ(device_->SetVertexShader(kTexturedFormat), D3D_OK);
  ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, wrap, sizeof wrap[0]),
            D3D_OK);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 20, 4), 0xFFFF0000));  // u in 1.0..1.5: texel 0 again

  device_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, wrap, sizeof wrap[0]),
            D3D_OK);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 28, 4), 0xFF00FF00));  // clamped to the right column

  // Drawn at a quarter of its size the texture shows its 1 x 1 level.
  device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
  device_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  const TexturedVertex tiny[4] = {{40, 40, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                  {41, 40, 0.5f, 1, 0xFFFFFFFF, 2, 0},
                                  {40, 41, 0.5f, 1, 0xFFFFFFFF, 0, 2},
                                  {41, 41, 0.5f, 1, 0xFFFFFFFF, 2, 2}};
  ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, tiny, sizeof tiny[0]),
            D3D_OK);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  EXPECT_TRUE(Near(Pixel(ReadBack(), 40, 40), 0xFFFFFF00));
  device_->SetTexture(0, nullptr);
  texture->Release();
}

// Transformed vertices reach the rasterizer as they are: a texture
// transform or coordinate generation left on a stage by an earlier world draw
// (a projected shadow) must not move the texels of screen sprites and text.
TEST_P(GlDeviceTest, TransformedVerticesIgnoreTheTextureTransform) {
  struct TRANSFORM_CASE {
    const char* name;
    DWORD flags;
    DWORD coordinates;
  };
  const TRANSFORM_CASE cases[] = {
      {"two components", D3DTTFF_COUNT2, 0},
      {"projected", D3DTTFF_COUNT4 | D3DTTFF_PROJECTED, 0},
      {"projected camera-space position", D3DTTFF_COUNT4 | D3DTTFF_PROJECTED, D3DTSS_TCI_CAMERASPACEPOSITION},
  };
  TwoDStates();
  IDirect3DTexture8* texture = nullptr;
  ASSERT_NO_FATAL_FAILURE(SetQuadrantTexture(&texture));
  // Half a texture across and down, and a w of 4: any of it applied moves or
  // shrinks the texels.
  D3DMATRIX shift{};
  for (int i = 0; i < 4; ++i) shift.m[i][i] = 1.0f;
  shift.m[2][0] = shift.m[2][1] = 0.5f;
  shift.m[3][0] = shift.m[3][1] = 0.5f;
  shift.m[3][3] = 4.0f;
  ASSERT_EQ(device_->SetTransform(D3DTS_TEXTURE0, &shift), D3D_OK);
  for (const TRANSFORM_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags);
    device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.coordinates);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    TexturedRect(0, 0, 32, 32);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    ExpectQuadrants(ReadBack());
  }
  device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  device_->SetTexture(0, nullptr);
  texture->Release();
}

TEST_P(GlDeviceTest, LinearFogBlendsTowardsTheFogColour) {
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  D3DMATRIX projection{};
  projection._11 = projection._22 = 1.0f;
  projection._33 = 0.01f;
  projection._44 = 1.0f;
  device_->SetTransform(D3DTS_PROJECTION, &projection);
  device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
  device_->SetRenderState(D3DRS_FOGSTART, FloatToDWORD(10.0f));
  device_->SetRenderState(D3DRS_FOGEND, FloatToDWORD(30.0f));
  device_->SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFF);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->SetVertexShader(kWorldFormat), D3D_OK);
  // At depth 20 the fog is half way: black becomes mid grey.
  const WorldVertex v[3] = {{-1, 1, 20, 0xFF000000}, {1, 1, 20, 0xFF000000}, {-1, -1, 20, 0xFF000000}};
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  EXPECT_TRUE(Near(Pixel(ReadBack(), 4, 4), 0xFF808080, 4));
}

TEST_P(GlDeviceTest, VertexBlendingMixesTheWorldMatrices) {
  struct BlendVertex {
    float x, y, z, weight;
    D3DCOLOR colour;
  };
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  D3DMATRIX projection{};
  projection._11 = projection._22 = 1.0f;
  projection._33 = 0.1f;
  projection._44 = 1.0f;
  device_->SetTransform(D3DTS_PROJECTION, &projection);
  D3DMATRIX first{}, second{};
  first._11 = first._22 = first._33 = first._44 = 1.0f;
  second = first;
  second._41 = 1.0f;  // one to the right: half the target
  device_->SetTransform(D3DTS_WORLDMATRIX(0), &first);
  device_->SetTransform(D3DTS_WORLDMATRIX(1), &second);
  device_->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZB1 | D3DFVF_DIFFUSE), D3D_OK);
  // Weight 0 on the first matrix: all of the second, so the triangle lands on the right.
  const BlendVertex v[3] = {{-1, 1, 1, 0, 0xFFFF0000}, {0, 1, 1, 0, 0xFFFF0000}, {-1, -1, 1, 0, 0xFFFF0000}};
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 34, 4), 0xFFFF0000));
  EXPECT_TRUE(Near(Pixel(pixels, 4, 4), 0xFF000000));
}

TEST_P(GlDeviceTest, PointSpritesTakeTheirSizeFromTheVertex) {
  struct PointVertex {
    float x, y, z, rhw, size;
    D3DCOLOR colour;
  };
  TwoDStates();
  device_->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_PSIZE | D3DFVF_DIFFUSE), D3D_OK);
  const PointVertex v[2] = {{10, 10, 0.5f, 1, 8, 0xFFFF0000}, {40, 30, 0.5f, 1, 2, 0xFF00FF00}};
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 2, v, sizeof v[0]), D3D_OK);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  std::vector<D3DCOLOR> pixels = ReadBack();
  EXPECT_TRUE(Near(Pixel(pixels, 13, 13), 0xFFFF0000));  // inside the 8-pixel sprite
  EXPECT_TRUE(Near(Pixel(pixels, 40, 30), 0xFF00FF00));
  EXPECT_TRUE(Near(Pixel(pixels, 43, 33), 0xFF000000));  // outside the 2-pixel one
}

// Point sprites belong to point lists: a draw of particles as sprites must
// not leave the texels of the triangles drawn after it (text, the ground)
// replaced by sprite coordinates, whether the sprite state stays on or not.
TEST_P(GlDeviceTest, TrianglesAfterPointSpritesKeepTheirTextureCoordinates) {
  struct PointVertex {
    float x, y, z, rhw, size;
    D3DCOLOR colour;
  };
  TwoDStates();
  IDirect3DTexture8* texture = nullptr;
  ASSERT_NO_FATAL_FAILURE(SetQuadrantTexture(&texture));
  for (BOOL sprites_after : {TRUE, FALSE}) {
    SCOPED_TRACE(sprites_after ? "sprite state left on" : "sprite state turned off");
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    device_->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_PSIZE | D3DFVF_DIFFUSE), D3D_OK);
    const PointVertex point = {48, 48, 0.5f, 1, 8, 0xFFFFFFFF};
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
    device_->SetRenderState(D3DRS_POINTSPRITEENABLE, sprites_after);
    TexturedRect(0, 0, 32, 32);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    ExpectQuadrants(ReadBack());
  }
  device_->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
  device_->SetTexture(0, nullptr);
  texture->Release();
}

// A clear of the depth alone leaves the stencil as it was, whether one clear
// set it all, clears of parts set it unevenly or a draw wrote part of it; a
// depth format without stencil has no stencil to test, so every pixel passes.
TEST_P(GlDeviceTest, DepthOnlyClearsKeepTheStencil) {
  const LONG half = LONG(kWidth / 2);
  const D3DRECT left{0, 0, half, LONG(kHeight)};
  struct Case {
    const char* name;
    D3DFORMAT format;
    std::function<void()> set_stencil;
    DWORD test;  // a D3DCMP against 7
    bool left_drawn, right_drawn;
  };
  const Case cases[] = {
      {"all cleared to 7", D3DFMT_D24S8,
       [&] { ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 7), D3D_OK); }, D3DCMP_EQUAL, true,
       true},
      {"left half cleared to 7, the rest to 3", D3DFMT_D24S8,
       [&] {
         ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 3), D3D_OK);
         ASSERT_EQ(device_->Clear(1, &left, D3DCLEAR_STENCIL, 0, 1.0f, 7), D3D_OK);
       },
       D3DCMP_EQUAL, true, false},
      {"7 drawn into the left half over 3", D3DFMT_D24S8,
       [&] {
         ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 3), D3D_OK);
         device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
         device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
         device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
         device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
         ScreenRect(0, 0, float(half), float(kHeight), 0xFFFF0000);
         device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
         device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
       },
       D3DCMP_EQUAL, true, false},
      {"7 drawn into a strip on the left while a clear to 3 waits for the rest", D3DFMT_D24S8,
       [&] {
         ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 3), D3D_OK);
         device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
         device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
         device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
         device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
         // Narrow enough that the clear's cells on the right wait still.
         ScreenRect(0, 0, 16.0f, float(kHeight), 0xFFFF0000);
         device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
         device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
         device_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
         // A part's depth clear finishes the whole clear's other cells.
         const D3DRECT corner{0, 0, 8, 8};
         ASSERT_EQ(device_->Clear(1, &corner, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
       },
       D3DCMP_EQUAL, true, false},
      {"no stencil in the format", D3DFMT_D16, [] {}, D3DCMP_NEVER, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    D3DPRESENT_PARAMETERS p = Parameters();
    p.AutoDepthStencilFormat = c.format;
    ASSERT_EQ(device_->Reset(&p), D3D_OK);
    TwoDStates();
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    device_->SetRenderState(D3DRS_STENCILREF, 7);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    c.set_stencil();
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device_->SetRenderState(D3DRS_STENCILFUNC, c.test);
    ScreenRect(0, 0, float(kWidth), float(kHeight), 0xFF00FF00);
    device_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    std::vector<D3DCOLOR> pixels = ReadBack();
    EXPECT_TRUE(Near(Pixel(pixels, 4, 4), c.left_drawn ? 0xFF00FF00 : 0xFF000000));
    EXPECT_TRUE(Near(Pixel(pixels, kWidth - 4, kHeight - 4), c.right_drawn ? 0xFF00FF00 : 0xFF000000));
  }
}

TEST_P(GlDeviceTest, FullScreenDevicesPresent) {
  device_->Release();
  device_ = nullptr;
  D3DPRESENT_PARAMETERS p = Parameters();
  p.Windowed = FALSE;
  p.BackBufferWidth = 640;
  p.BackBufferHeight = 480;
  p.BackBufferFormat = D3DFMT_R5G6B5;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  ASSERT_EQ(direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, &window_,
                                    D3DCREATE_MULTITHREADED | D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device_),
            D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Back to a window through a reset.
  p = Parameters();
  ASSERT_EQ(device_->Reset(&p), D3D_OK);
  EXPECT_EQ(SDL_GetWindowFlags(window_.sdl_window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

INSTANTIATE_TEST_SUITE_P(Targets, GlDeviceTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "window" : "offscreen");
                         });
