// The OpenGL device's draw path allocates nothing once warm: the engine's
// tracked allocator, which every operator new of the program goes through,
// counts what a frame of level-like draws asks for. Headless (SDL's offscreen
// driver on Mesa); Mesa's own C allocations are not counted.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "corvane/foundation/memory.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/fake_d3d8.h"
#include "tests/support/gl_driver.h"
#include "tests/support/one_white_light.h"

namespace {

// Atomic so that increments made on any thread of the multithreaded device are counted exactly.
std::atomic<size_t> allocations{0};

// Installed as the tracked allocator's heap function; it counts each request and still hands back
// real memory so the frame keeps working.
void* CountingAllocate(size_t bytes) {
  ++allocations;
  return std::malloc(bytes);
}

// Field order matches the flexible vertex format bits below it: position with reciprocal w, then
// the diffuse colour.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
constexpr DWORD kScreenFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

struct MeshVertex {
  float x, y, z, nx, ny, nz, u, v;
};
constexpr DWORD kMeshFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// Point size sits before the colour, the order the format puts D3DFVF_PSIZE ahead of
// D3DFVF_DIFFUSE.
struct SpriteVertex {
  float x, y, z, size;
  D3DCOLOR colour;
};
constexpr DWORD kSpriteFormat = D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE;

// Scales depth by 0.1 and keeps x and y. With the frame's world scale of 0.2 and the default view,
// a mesh corner at z 5 lands at depth 0.1, within range.
D3DMATRIX Orthographic() {
  D3DMATRIX m{};
  m._11 = m._22 = 1.0f;
  m._33 = 0.1f;
  m._44 = 1.0f;
  return m;
}

// The name holds "GlDevice" so that the test program's leak-checker settings
// for the GL driver apply when this test runs on its own.
class GlDeviceAllocations : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KeepOpenGLDriverLoaded()) << SDL_GetError();
    // A hidden 320 x 240 OpenGL window stands in for the device window.
    window_.sdl_window = SDL_CreateWindow("allocations", 0, 0, 320, 240, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_.sdl_window, nullptr) << SDL_GetError();
    // Clears any override another test left, so Direct3DCreate8 returns the OpenGL implementation.
    d3d8::SetDirect3DCreate8Override(nullptr);  // the OpenGL device
    direct3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(direct3d_, nullptr);
    D3DPRESENT_PARAMETERS p{};
    // A small 64 x 48 back buffer is enough, since only allocations are checked, not pixels.
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 48;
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

  // The counting allocator is removed first, so the releases are not counted and a test that stops
  // early never leaves it installed.
  void TearDown() override {
    SetHeapAllocateForTests(nullptr);
    if (device_) device_->Release();
    if (direct3d_) direct3d_->Release();
    if (window_.sdl_window) SDL_DestroyWindow(window_.sdl_window);
  }

  HWND__ window_;
  IDirect3D8* direct3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
};

}  // namespace

// One frame of what a level draws: lit, fogged, textured meshes from managed
// buffers with material and texture changes, a particle list refilled in
// place and drawn as sized sprites, blended vertices, and interface quads
// from user memory.
TEST_F(GlDeviceAllocations, DrawsAllocateNothingOnceWarm) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // Fills every row including padding: Pitch bytes times the texture's 8 rows.
  std::memset(locked.pBits, 0xC0, size_t(locked.Pitch) * 8);
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

  IDirect3DVertexBuffer8* mesh = nullptr;
  IDirect3DIndexBuffer8* mesh_indices = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(MeshVertex), 0, kMeshFormat, D3DPOOL_MANAGED, &mesh), D3D_OK);
  // Six 16-bit indices, two bytes each.
  ASSERT_EQ(device_->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &mesh_indices), D3D_OK);
  BYTE* data = nullptr;
  // A lock size of 0 locks the whole buffer.
  ASSERT_EQ(mesh->Lock(0, 0, &data, 0), D3D_OK);
  const MeshVertex corners[4] = {
      {-1, 1, 5, 0, 0, -1, 0, 0}, {1, 1, 5, 0, 0, -1, 1, 0}, {-1, -1, 5, 0, 0, -1, 0, 1}, {1, -1, 5, 0, 0, -1, 1, 1}};
  std::memcpy(data, corners, sizeof corners);
  ASSERT_EQ(mesh->Unlock(), D3D_OK);
  ASSERT_EQ(mesh_indices->Lock(0, 0, &data, 0), D3D_OK);
  const uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
  std::memcpy(data, quad, sizeof quad);
  ASSERT_EQ(mesh_indices->Unlock(), D3D_OK);

  IDirect3DVertexBuffer8* sprites = nullptr;
  // A system-memory buffer is relocked and refilled each frame, the path a particle list takes.
  ASSERT_EQ(device_->CreateVertexBuffer(50 * sizeof(SpriteVertex), 0, kSpriteFormat, D3DPOOL_SYSTEMMEM, &sprites),
            D3D_OK);

  D3DMATRIX projection = Orthographic();
  device_->SetTransform(D3DTS_PROJECTION, &projection);
  LightWithOneWhiteLight(device_);
  device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
  device_->SetRenderState(D3DRS_FOGEND, FloatToDWORD(20.0f));
  D3DMATERIAL8 materials[2] = {};
  materials[0].Diffuse = D3DCOLORVALUE{1, 0.5f, 0, 1};
  materials[1].Diffuse = D3DCOLORVALUE{0, 0.5f, 1, 1};

  // One frame makes 11 draws: 8 mesh quads, 1 blended triangle, 1 point list and 1 interface quad.
  auto frame = [&](int number) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->BeginScene();
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_ZENABLE, TRUE);
    device_->SetTexture(0, texture);
    device_->SetVertexShader(kMeshFormat);
    device_->SetStreamSource(0, mesh, sizeof(MeshVertex));
    device_->SetIndices(mesh_indices, 0);
    for (int i = 0; i < 8; ++i) {
      D3DMATRIX world{};
      world._11 = world._22 = world._33 = world._44 = 0.2f;
      world._44 = 1.0f;
      // Steps each copy 0.2 along x, from -0.8 for i = 0 to 0.6 for i = 7; materials alternate to
      // force a change on every draw.
      world._41 = -0.8f + 0.2f * float(i);
      device_->SetTransform(D3DTS_WORLD, &world);
      device_->SetMaterial(&materials[i % 2]);
      device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
    }
    // Two bones: the second matrix moves the quad down.
    struct BlendVertex {
      float x, y, z, weight;
      D3DCOLOR colour;
    };
    const BlendVertex blended[3] = {{0, 0, 5, 0.5f, 0xFFFFFFFF}, {1, 0, 5, 0.5f, 0xFFFFFFFF}, {0, 1, 5, 0.5f, 0xFFFFFFFF}};
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    device_->SetVertexShader(D3DFVF_XYZB1 | D3DFVF_DIFFUSE);
    // The blended triangle is drawn from user memory, so the device must stage it without
    // allocating.
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, blended, sizeof blended[0]);
    device_->SetRenderState(D3DRS_VERTEXBLEND, 0);

    BYTE* particles = nullptr;
    sprites->Lock(0, 0, &particles, 0);
    for (int i = 0; i < 50; ++i)
      reinterpret_cast<SpriteVertex*>(particles)[i] = {std::sin(float(i + number)), std::cos(float(i)), 4.0f + float(i % 5),
                                                       0.1f, 0xFFFFFFFF};
    sprites->Unlock();
    device_->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    device_->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    device_->SetVertexShader(kSpriteFormat);
    device_->SetStreamSource(0, sprites, sizeof(SpriteVertex));
    device_->DrawPrimitive(D3DPT_POINTLIST, 0, 50);
    device_->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    device_->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);

    const ScreenVertex screen[4] = {
        {0, 0, 0, 1, 0x80FFFFFF}, {20, 0, 0, 1, 0x80FFFFFF}, {0, 10, 0, 1, 0x80FFFFFF}, {20, 10, 0, 1, 0x80FFFFFF}};
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetVertexShader(kScreenFormat);
    // Reuses the mesh's index array for the interface quad, both as user memory.
    device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, quad, D3DFMT_INDEX16, screen, sizeof screen[0]);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device_->EndScene();
    device_->Present(nullptr, nullptr, nullptr, nullptr);
  };

  // Three uncounted frames let any one-time setup on first use happen before counting starts.
  for (int warm = 0; warm < 3; ++warm) frame(warm);
  allocations = 0;
  SetHeapAllocateForTests(CountingAllocate);
  // Frames 3 to 7, five in all, are counted.
  for (int number = 3; number < 8; ++number) frame(number);
  SetHeapAllocateForTests(nullptr);
  EXPECT_EQ(allocations.load(), 0u) << "allocations in 5 frames of 11 draws each";

  // Unbinds the texture, stream and indices before releasing them.
  device_->SetTexture(0, nullptr);
  device_->SetStreamSource(0, nullptr, 0);
  device_->SetIndices(nullptr, 0);
  texture->Release();
  mesh->Release();
  mesh_indices->Release();
  sprites->Release();
}
