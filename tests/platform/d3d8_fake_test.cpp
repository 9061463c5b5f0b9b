// The device logic shared by both devices, through the recording fake:
// defaults, logging, adapters, resources, reset and device loss.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/back_buffer_record.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx8.h"
#include "platform/d3d8/fake_d3d8.h"

using d3d8::AdapterConfig;
using d3d8::FakeDevice;

namespace {

// Only the address of this object is used, as the window handle for CreateDevice and for
// hDeviceWindow.
HWND__ fake_window;

// Present parameters for a small windowed device with one X8R8G8B8 back buffer, an automatic D24S8
// depth buffer and a lockable back buffer. Later checks count on the default 64 x 48 size: the
// viewport {60, 0, 8, 8} is refused because 68 passes 64, and a transformed triangle records the
// whole {0, 0, 64, 48}.
D3DPRESENT_PARAMETERS WindowedParameters(UINT width = 64, UINT height = 48) {
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = width;
  p.BackBufferHeight = height;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_COPY;
  p.hDeviceWindow = &fake_window;
  p.Windowed = TRUE;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D24S8;
  p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  return p;
}

// A screen-space quad of four coloured corners, as two indexed triangles.
struct QuadVertex {
  float x, y, z, rhw;
  D3DCOLOR colour;
};
// Corners at (0,0), (10,0), (0,10) and (10,10) in pre-transformed screen coordinates, each with
// rhw 1.
constexpr QuadVertex kQuadVertices[4] = {
    {0, 0, 0, 1, 0xFF0000FF}, {10, 0, 0, 1, 0xFF00FF00}, {0, 10, 0, 1, 0xFFFF0000}, {10, 10, 0, 1, 0x80FFFFFF}};
// Triangles 0-1-2 and 1-3-2 share the edge from vertex 1 to vertex 2 and together cover the 10 x
// 10 square.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 1, 3, 2};

// Every test starts with a fresh fake Direct3D holding the default adapter and a device made on
// it. fake_ is the same device seen through its recording interface.
class FakeDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { Open({d3d8::FakeAdapter()}); }
  void TearDown() override { Close(); }

  // Releases any earlier device first, so a test can call this again to rebuild with other
  // adapters or creation flags. Creation must succeed and the device must be a fake, or fake_
  // would be unusable.
  void Open(std::vector<AdapterConfig> adapters,
            DWORD flags = D3DCREATE_MULTITHREADED | D3DCREATE_HARDWARE_VERTEXPROCESSING) {
    Close();
    direct3d_ = d3d8::CreateFakeDirect3D8(std::move(adapters));
    D3DPRESENT_PARAMETERS p = WindowedParameters();
    ASSERT_EQ(direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, &fake_window, flags, &p, &device_), D3D_OK);
    fake_ = d3d8::AsFakeDevice(device_);
    ASSERT_NE(fake_, nullptr);
  }
  // The device goes before the Direct3D object that made it. The null checks let this run from
  // both Open and TearDown, and also after a test has released device_ itself and set it to null.
  void Close() {
    if (device_) device_->Release();
    if (direct3d_) direct3d_->Release();
    device_ = nullptr;
    direct3d_ = nullptr;
  }

  IDirect3D8* direct3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
  FakeDevice* fake_ = nullptr;
};

// Prefills the out value with a number none of the defaults use, so a Get that reports D3D_OK
// without writing shows up as a mismatch rather than as a lucky 0.
DWORD RenderState(IDirect3DDevice8* device, DWORD state) {
  DWORD value = 0xDEADBEEF;
  EXPECT_EQ(device->GetRenderState(D3DRENDERSTATETYPE(state), &value), D3D_OK);
  return value;
}

// The same read with a prefilled out value, for one texture stage's state.
DWORD StageState(IDirect3DDevice8* device, DWORD stage, DWORD type) {
  DWORD value = 0xDEADBEEF;
  EXPECT_EQ(device->GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), &value), D3D_OK);
  return value;
}

struct StateDefault {
  DWORD state;
  DWORD value;
};

// What a device reads back after creation and after a reset with WindowedParameters and the
// fixture's flags. D3DRS_ZENABLE is D3DZB_TRUE because those parameters ask for an automatic depth
// buffer. D3DRS_SOFTWAREVERTEXPROCESSING is FALSE because the fixture asks for hardware
// processing; a later test shows both follow those choices. Float states are compared as their bit
// patterns through FloatToDWORD.
const StateDefault kRenderDefaults[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
    {D3DRS_FOGSTART, FloatToDWORD(0.0f)},
    {D3DRS_FOGEND, FloatToDWORD(1.0f)},
    {D3DRS_FOGDENSITY, FloatToDWORD(1.0f)},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_WRAP0, 0},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_SOFTWAREVERTEXPROCESSING, FALSE},
    {D3DRS_POINTSIZE, FloatToDWORD(1.0f)},
    {D3DRS_POINTSPRITEENABLE, FALSE},
    {D3DRS_POINTSCALE_A, FloatToDWORD(1.0f)},
    {D3DRS_POINTSIZE_MAX, FloatToDWORD(64.0f)},
    {D3DRS_COLORWRITEENABLE, 0x0F},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {3, 0},  // numbers without a state read 0
    {100, 0},
};

struct StageDefault {
  DWORD stage;
  DWORD type;
  DWORD value;
};

// Stage 0 modulates and selects its first alpha argument, while later stages start disabled,
// checked at stage 1 for colour and at stage 7, the last of eight, for alpha. D3DTSS_TEXCOORDINDEX
// defaults to the stage's own number, so stage 3 reads 3. Type 0, and type 12 on stage 4, read 0.
const StageDefault kStageDefaults[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
    {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
    {7, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_CURRENT},
    {3, D3DTSS_TEXCOORDINDEX, 3},
    {0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
    {2, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},
    {0, D3DTSS_MAGFILTER, D3DTEXF_POINT},
    {0, D3DTSS_MINFILTER, D3DTEXF_POINT},
    {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},
    {0, D3DTSS_MAXANISOTROPY, 1},
    {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
    {5, D3DTSS_BUMPENVMAT00, 0},
    {0, D3DTSS_RESULTARG, D3DTA_CURRENT},
    {0, 0, 0},
    {4, 12, 0},
};

// Reads every listed state through the device's own getters. The streamed text names the state, or
// the stage and type, that differs.
void ExpectDefaults(IDirect3DDevice8* device) {
  for (const StateDefault& expected : kRenderDefaults)
    EXPECT_EQ(RenderState(device, expected.state), expected.value) << "render state " << expected.state;
  for (const StageDefault& expected : kStageDefaults)
    EXPECT_EQ(StageState(device, expected.stage, expected.type), expected.value)
        << "stage " << expected.stage << " type " << expected.type;
}

}  // namespace

TEST_F(FakeDeviceTest, HoldsDirect3DDefaultsAfterCreationAndAfterReset) {
  ExpectDefaults(device_);

  // Every number in range is stored, also those without a meaning.
  for (DWORD state = 0; state < D3D_RENDER_STATE_COUNT; ++state)
    ASSERT_EQ(device_->SetRenderState(D3DRENDERSTATETYPE(state), state * 7 + 1), D3D_OK);
  // Each of the eight stages gets stage * 100 + type, so every cell holds a different value.
  for (DWORD stage = 0; stage < 8; ++stage)
    for (DWORD type = 0; type < D3D_STAGE_STATE_COUNT; ++type)
      ASSERT_EQ(device_->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), stage * 100 + type), D3D_OK);
  // Spot checks that the writes were kept: state 61 holds 61 * 7 + 1 = 428, and stage 6 type 12
  // holds 6 * 100 + 12 = 612. The reset below must then bring every table entry back to its
  // default.
  EXPECT_EQ(RenderState(device_, 61), 61u * 7 + 1);
  EXPECT_EQ(StageState(device_, 6, 12), 612u);

  D3DPRESENT_PARAMETERS p = WindowedParameters();
  ASSERT_EQ(device_->Reset(&p), D3D_OK);
  ExpectDefaults(device_);
}

// Each index is the first one past its range: D3D_RENDER_STATE_COUNT for render states, and stage
// 8, past the eight stages, for stage states and SetTexture alike. Getting an out-of-range state
// is refused too, and so is stage type 29.
TEST_F(FakeDeviceTest, StatesOutsideTheirRangesAreRefused) {
  DWORD value;
  EXPECT_EQ(device_->SetRenderState(D3DRENDERSTATETYPE(D3D_RENDER_STATE_COUNT), 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->GetRenderState(D3DRENDERSTATETYPE(D3D_RENDER_STATE_COUNT), &value), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetTextureStageState(0, D3DTEXTURESTAGESTATETYPE(29), 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetTexture(8, nullptr), D3DERR_INVALIDCALL);
}

// A reset without an automatic depth buffer turns the ZENABLE default to D3DZB_FALSE. Reopening
// with software vertex processing turns D3DRS_SOFTWAREVERTEXPROCESSING to TRUE.
TEST_F(FakeDeviceTest, DepthStateAndVertexProcessingDefaultsFollowTheCreation) {
  D3DPRESENT_PARAMETERS p = WindowedParameters();
  p.EnableAutoDepthStencil = FALSE;
  ASSERT_EQ(device_->Reset(&p), D3D_OK);
  EXPECT_EQ(RenderState(device_, D3DRS_ZENABLE), DWORD(D3DZB_FALSE));

  Open({d3d8::FakeAdapter()}, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
  EXPECT_EQ(RenderState(device_, D3DRS_SOFTWAREVERTEXPROCESSING), DWORD(TRUE));
}

// The log starts from a cleared list, so it holds exactly these six calls, the getter included, in
// call order. Arguments appear as plain numbers, with flags and colours in hex: D3DFVF_XYZ |
// D3DFVF_DIFFUSE logs as 0x42, D3DCLEAR_TARGET as 0x1, and a null pointer as printf's %p prints
// it.
TEST_F(FakeDeviceTest, LogsEveryCallInOrder) {
  fake_->ClearCalls();
  DWORD value;
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->GetRenderState(D3DRS_LIGHTING, &value);
  device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  device_->SetStreamSource(1, nullptr, 0);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
  std::vector<std::string> expected = {
      "SetRenderState(137, 0)", "GetRenderState(137)",          "SetTextureStageState(1, 1, 1)",
      "SetVertexShader(0x42)",  "SetStreamSource(1, (nil), 0)", "Clear(0, 0x1, 0xff102030, 1, 0)",
  };
  EXPECT_EQ(fake_->CallTexts(), expected);
  // CountCalls counts entries by method name.
  EXPECT_EQ(fake_->CountCalls("SetRenderState"), 1u);
}

// Creation entries end with the returned pointer, formatted by %p as the fake does, so the
// expected text is built with snprintf. Formats and pools show as their enum numbers.
TEST_F(FakeDeviceTest, LogsResourceCreationAndLocks) {
  fake_->ClearCalls();
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 4, 2, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture), D3D_OK);
  IDirect3DTexture8* refused = texture;
  // An 8 x 4 texture has at most four levels (8x4, 4x2, 2x1, 1x1), so nine is refused and logged
  // as "failed". The output pointer is set to null even though it held a live texture.
  EXPECT_EQ(device_->CreateTexture(8, 4, 9, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &refused), D3DERR_INVALIDCALL);
  EXPECT_EQ(refused, nullptr);
  D3DLOCKED_RECT locked{};
  // A lock with a null rectangle logs as "all".
  texture->LockRect(1, &locked, nullptr, 0);
  texture->UnlockRect(1);
  char pointer[32];
  std::snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(texture));
  std::vector<std::string> expected = {
      std::string("CreateTexture(8, 4, 2, 0x0, 23, 1) -> ") + pointer,
      "CreateTexture(8, 4, 9, 0x0, 23, 1) -> failed",
      std::string("LockRect(") + pointer + ", level 1, all, 0x0)",
      std::string("UnlockRect(") + pointer + ", level 1)",
  };
  EXPECT_EQ(fake_->CallTexts(), expected);
  texture->Release();
}

// A draw entry keeps copies of what it drew: the indices widened to 32 bits, and the vertices as
// raw bytes, 4 x 20 = 80 here, compared byte for byte with the source array.
TEST_F(FakeDeviceTest, DrawsRecordTheirVerticesAndIndices) {
  ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  fake_->ClearCalls();
  ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, kQuadIndices, D3DFMT_INDEX16, kQuadVertices,
                                            sizeof(QuadVertex)),
            D3D_OK);
  ASSERT_EQ(fake_->calls().size(), 1u);
  const d3d8::FakeCall& call = fake_->calls()[0];
  // Primitive type 4 is D3DPT_TRIANGLELIST. The call's arguments follow in order, then the index
  // format and the stride.
  EXPECT_EQ(call.text, "DrawIndexedPrimitiveUP(4, 0, 4, 2, INDEX16, stride 20)");
  EXPECT_EQ(call.indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2}));
  ASSERT_EQ(call.vertices.size(), sizeof kQuadVertices);
  EXPECT_EQ(std::memcmp(call.vertices.data(), kQuadVertices, sizeof kQuadVertices), 0);
  EXPECT_EQ(device_->EndScene(), D3D_OK);
}

// A cleared log hands its entries' buffers on to later calls: nothing of an
// earlier call shows in a later one.
TEST_F(FakeDeviceTest, CallsAfterAClearCarryNothingOfTheClearedOnes) {
  ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  // The second round runs on a log whose cleared entries once carried vertex and index data, so
  // any buffer reused from them would show up here.
  for (int round = 0; round < 2; ++round) {
    fake_->ClearCalls();
    ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, kQuadIndices, D3DFMT_INDEX16, kQuadVertices,
                                              sizeof(QuadVertex)),
              D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    // Clearing after the indexed draw and the state change leaves only the two calls below in the
    // log.
    fake_->ClearCalls();
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kQuadVertices, sizeof(QuadVertex)), D3D_OK);
    ASSERT_EQ(fake_->calls().size(), 2u);
    const d3d8::FakeCall& state = fake_->calls()[0];
    // D3DRS_ZENABLE, number 7, set TRUE.
    EXPECT_EQ(state.text, "SetRenderState(7, 1)");
    EXPECT_TRUE(state.vertices.empty());
    EXPECT_TRUE(state.indices.empty());
    const d3d8::FakeCall& draw = fake_->calls()[1];
    EXPECT_EQ(draw.text, "DrawPrimitiveUP(4, 1, stride 20)");
    EXPECT_TRUE(draw.indices.empty());
    // Three vertices, 60 bytes, for the one triangle of a non-indexed draw, and no bytes of the
    // four-vertex draw before it.
    ASSERT_EQ(draw.vertices.size(), 3 * sizeof(QuadVertex));
    EXPECT_EQ(std::memcmp(draw.vertices.data(), kQuadVertices, 3 * sizeof(QuadVertex)), 0);
  }
  EXPECT_EQ(device_->EndScene(), D3D_OK);
}

// Each refusal is a rule the fake enforces before recording the draw. A stride of 12 matches
// D3DFVF_XYZ's three floats.
TEST_F(FakeDeviceTest, DrawsAreCheckedBeforeTheyReachTheBackend) {
  float vertices[3 * 3] = {};
  // Index 3 names a fourth vertex when only three are passed.
  const uint16_t out_of_range[3] = {0, 1, 3};
  ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZ), D3D_OK);
  // Outside a scene.
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 12), D3DERR_INVALIDCALL);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 12), D3D_OK);
  // An index beyond the vertices given, a stride shorter than the format.
  EXPECT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, out_of_range, D3DFMT_INDEX16, vertices, 12),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 8), D3DERR_INVALIDCALL);
  // Buffer draws need a stream, and stay inside it.
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
  IDirect3DVertexBuffer8* buffer = nullptr;
  // 36 bytes at stride 12 hold three vertices. A triangle from vertex 0 fits, but one from vertex
  // 1 would need a fourth.
  ASSERT_EQ(device_->CreateVertexBuffer(36, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &buffer), D3D_OK);
  ASSERT_EQ(device_->SetStreamSource(0, buffer, 12), D3D_OK);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3DERR_INVALIDCALL);  // no indices
  // Drawing from user memory unsets stream 0.
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 12), D3D_OK);
  // Prefilled with the buffer and 99, so reading back null and 0 shows the binding really changed.
  IDirect3DVertexBuffer8* bound = buffer;
  UINT stride = 99;
  ASSERT_EQ(device_->GetStreamSource(0, &bound, &stride), D3D_OK);
  EXPECT_EQ(bound, nullptr);
  EXPECT_EQ(stride, 0u);
  buffer->Release();
  device_->EndScene();
}

// Five 12-byte vertices and six 16-bit indices. A Lock at offset 0 with size 0 takes the whole
// index buffer.
TEST_F(FakeDeviceTest, IndexedBufferDrawsUseTheBaseVertex) {
  IDirect3DVertexBuffer8* vertices = nullptr;
  IDirect3DIndexBuffer8* indices = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(5 * 12, 0, D3DFVF_XYZ, D3DPOOL_SYSTEMMEM, &vertices), D3D_OK);
  ASSERT_EQ(device_->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &indices), D3D_OK);
  BYTE* data = nullptr;
  ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
  const uint16_t values[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(data, values, sizeof values);
  ASSERT_EQ(indices->Unlock(), D3D_OK);
  // A second Unlock without a Lock is refused.
  EXPECT_EQ(indices->Unlock(), D3DERR_INVALIDCALL);
  ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZ), D3D_OK);
  ASSERT_EQ(device_->SetStreamSource(0, vertices, 12), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  // With base vertex 1, the highest index, 3, reaches vertex 4, the last of five, so four vertices
  // fit.
  ASSERT_EQ(device_->SetIndices(indices, 1), D3D_OK);
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
  // With base 2 only three vertices remain, and index 3 lies past them.
  ASSERT_EQ(device_->SetIndices(indices, 2), D3D_OK);
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
  // Three vertices and one triangle use only indices 0, 1 and 2, which stay inside the three
  // vertices left after base 2.
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3D_OK);
  device_->EndScene();
  // Unbinds both before releasing them.
  device_->SetIndices(nullptr, 0);
  device_->SetStreamSource(0, nullptr, 0);
  vertices->Release();
  indices->Release();
}

// A level count of 0 asks for the full chain down to 1 x 1: 16 x 8 gives 16x8, 8x4, 4x2, 2x1 and
// 1x1, five levels. The pitch is the level-0 row in bytes plus 16: A8R8G8B8 is 16 x 4 = 64, R5G6B5
// is 32 x 2 = 64, and V8U8 is 8 x 2 = 16.
TEST_F(FakeDeviceTest, TexturesHaveEveryLevelAndAPaddedPitch) {
  struct Case {
    D3DFORMAT format;
    UINT width, height, levels;
    UINT level_count;
    INT pitch;  // of level 0, with the fake's 16 bytes of row padding
    UINT last_width, last_height;
  };
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, 16, 8, 0, 5, 64 + 16, 1, 1},
      {D3DFMT_R8G8B8, 5, 3, 1, 1, 16 + 16, 5, 3},  // 15 bytes rounded to 16
      {D3DFMT_R5G6B5, 32, 32, 3, 3, 64 + 16, 8, 8},
      {D3DFMT_DXT1, 16, 16, 0, 5, 32 + 16, 1, 1},  // a row of four 8-byte blocks
      {D3DFMT_V8U8, 8, 8, 1, 1, 16 + 16, 8, 8},
  };
  for (const Case& c : cases) {
    // Tags every failure in this round with the format.
    SCOPED_TRACE(c.format);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(c.width, c.height, c.levels, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), c.level_count);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, c.pitch);
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    D3DSURFACE_DESC desc{};
    // The last level is level_count - 1. level_count itself is one past the chain and refused. The
    // last level can still be locked and unlocked.
    ASSERT_EQ(texture->GetLevelDesc(c.level_count - 1, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, c.last_width);
    EXPECT_EQ(desc.Height, c.last_height);
    EXPECT_EQ(desc.Format, c.format);
    EXPECT_EQ(texture->GetLevelDesc(c.level_count, &desc), D3DERR_INVALIDCALL);
    ASSERT_EQ(texture->LockRect(c.level_count - 1, &locked, nullptr, 0), D3D_OK);
    ASSERT_EQ(texture->UnlockRect(c.level_count - 1), D3D_OK);
    texture->Release();
  }
}

// Locking {2, 1, 4, 3} makes pBits point at pixel (2, 1), so the first 16-bit A4R4G4B4 value
// written lands there.
TEST_F(FakeDeviceTest, TexturesKeepWhatWasWrittenAndTheirLevelsKeepThemAlive) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 0, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &texture), D3D_OK);
  D3DLOCKED_RECT locked{};
  RECT rect{2, 1, 4, 3};
  ASSERT_EQ(texture->LockRect(0, &locked, &rect, 0), D3D_OK);
  static_cast<uint16_t*>(locked.pBits)[0] = 0xF12F;
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  IDirect3DSurface8* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
  texture->Release();  // the surface still holds the texture
  ASSERT_EQ(level->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Read through the whole surface, row 1 starts one pitch in, and pixel 2 of it holds the value
  // written through the sub-rectangle.
  const auto* row = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(locked.pBits) + locked.Pitch);
  EXPECT_EQ(row[2], 0xF12F);
  level->UnlockRect();
  // A right edge of 5 passes the 4-pixel width, so the lock is refused.
  RECT outside{0, 0, 5, 1};
  EXPECT_EQ(level->LockRect(&locked, &outside, 0), D3DERR_INVALIDCALL);
  level->Release();
}

// An 8 x 8 DXT1 surface is two rows of two 4 x 4 blocks of 8 bytes each. The rectangle {4, 4, 8,
// 8} is block (1, 1), one block row (one pitch) plus one block (8 bytes) from the start. A
// rectangle starting at x = 2 cuts a block and is refused.
TEST_F(FakeDeviceTest, BlockTexturesLockWholeBlocks) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), D3D_OK);
  D3DLOCKED_RECT whole{}, block{};
  ASSERT_EQ(texture->LockRect(0, &whole, nullptr, 0), D3D_OK);
  texture->UnlockRect(0);
  RECT second_row_second_block{4, 4, 8, 8};
  ASSERT_EQ(texture->LockRect(0, &block, &second_row_second_block, 0), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(block.pBits) - static_cast<uint8_t*>(whole.pBits), whole.Pitch + 8);
  texture->UnlockRect(0);
  RECT inside_a_block{2, 0, 4, 4};
  EXPECT_EQ(texture->LockRect(0, &block, &inside_a_block, 0), D3DERR_INVALIDCALL);
  texture->Release();
}

TEST_F(FakeDeviceTest, TextureCreationChecksFormatSizeAndLevels) {
  IDirect3DTexture8* texture = nullptr;
  // Refused in turn: a zero width, four levels where 4 x 4 has only three (4, 2, 1), the P8 format
  // the default adapter does not offer, and a 4096 width. None of them writes a texture.
  EXPECT_EQ(device_->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->CreateTexture(4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->CreateTexture(4096, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(texture, nullptr);

  // An adapter offering only A8R8G8B8 textures refuses R5G6B5, although the size and levels are
  // fine.
  AdapterConfig only_argb = d3d8::FakeAdapter();
  only_argb.texture_formats = {D3DFMT_A8R8G8B8};
  Open({only_argb});
  EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  texture->Release();
}

// A hostile size fails before anything is allocated, and all live resources
// together stay within the device's budget.
TEST_F(FakeDeviceTest, ResourceCreationIsBounded) {
  // Raising the adapter's texture limits to 0x100000 leaves the fake's own kMaxResourceSide and
  // kMaxBufferBytes as what refuses too_wide and too_long. The error is D3DERR_OUTOFVIDEOMEMORY,
  // not D3DERR_INVALIDCALL.
  AdapterConfig huge_caps = d3d8::FakeAdapter();
  huge_caps.caps.MaxTextureWidth = huge_caps.caps.MaxTextureHeight = 0x100000;
  Open({huge_caps});
  const UINT too_wide = d3d8::DeviceBase::kMaxResourceSide + 1;
  const UINT too_long = UINT(d3d8::DeviceBase::kMaxBufferBytes + 1);
  IDirect3DTexture8* texture = nullptr;
  IDirect3DSurface8* surface = nullptr;
  IDirect3DVertexBuffer8* vertices = nullptr;
  IDirect3DIndexBuffer8* indices = nullptr;
  EXPECT_EQ(device_->CreateTexture(too_wide, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device_->CreateRenderTarget(1, too_wide, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &surface),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device_->CreateDepthStencilSurface(too_wide, too_wide, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &surface),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device_->CreateImageSurface(too_wide, 1, D3DFMT_A8R8G8B8, &surface), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device_->CreateVertexBuffer(too_long, 0, 0, D3DPOOL_MANAGED, &vertices), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device_->CreateIndexBuffer(too_long, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(surface, nullptr);
  // Nothing refused was counted against the resource total.
  EXPECT_EQ(fake_->resource_bytes(), 0u);

  // A budget of 1000 bytes: a 16 x 16 A8R8G8B8 texture (1024 bytes) is too
  // much; two 400-byte buffers fit, a third does not until one is released.
  fake_->set_resource_budget(1000);
  // 16 x 16 x 4 = 1024 bytes, over the 1000 allowed.
  EXPECT_EQ(device_->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_OUTOFVIDEOMEMORY);
  IDirect3DVertexBuffer8* first = nullptr;
  IDirect3DVertexBuffer8* second = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(400, 0, 0, D3DPOOL_MANAGED, &first), D3D_OK);
  ASSERT_EQ(device_->CreateVertexBuffer(400, 0, 0, D3DPOOL_MANAGED, &second), D3D_OK);
  EXPECT_EQ(fake_->resource_bytes(), 800u);
  // 800 + 400 = 1200 would pass 1000.
  EXPECT_EQ(device_->CreateVertexBuffer(400, 0, 0, D3DPOOL_MANAGED, &vertices), D3DERR_OUTOFVIDEOMEMORY);
  first->Release();
  // Releasing the first buffer gives its 400 bytes back, which leaves room for the third.
  EXPECT_EQ(fake_->resource_bytes(), 400u);
  ASSERT_EQ(device_->CreateVertexBuffer(400, 0, 0, D3DPOOL_MANAGED, &vertices), D3D_OK);
  vertices->Release();
  second->Release();
  EXPECT_EQ(fake_->resource_bytes(), 0u);
}

// The render-target texture and the depth surface are in the default pool, and the 8 x 8 texture
// is managed. So two default-pool resources are live, and Reset is refused until both are
// released.
TEST_F(FakeDeviceTest, ResetWaitsForDefaultPoolResources) {
  IDirect3DTexture8* target = nullptr;
  IDirect3DTexture8* managed = nullptr;
  IDirect3DSurface8* depth = nullptr;
  ASSERT_EQ(device_->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target),
            D3D_OK);
  ASSERT_EQ(device_->CreateDepthStencilSurface(64, 64, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
  EXPECT_EQ(fake_->live_default_pool_resources(), 2u);

  D3DPRESENT_PARAMETERS p = WindowedParameters(32, 32);
  EXPECT_EQ(device_->Reset(&p), D3DERR_INVALIDCALL);
  target->Release();
  EXPECT_EQ(device_->Reset(&p), D3DERR_INVALIDCALL);
  depth->Release();
  EXPECT_EQ(device_->Reset(&p), D3D_OK);  // managed textures survive resets

  // The reset's 32 x 32 parameters now set the back buffer's size.
  IDirect3DSurface8* back_buffer = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer), D3D_OK);
  D3DSURFACE_DESC desc{};
  back_buffer->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 32u);
  back_buffer->Release();
  managed->Release();
}

// A reset or the device's last release lets go of the texture, vertices and
// indices bound: the caller's release is then their last.
TEST_F(FakeDeviceTest, ResetAndReleaseLetGoOfWhatIsBound) {
  // The reset round runs first because the release round leaves device_ null. Close then skips the
  // device and releases only the Direct3D object.
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "reset" : "release");
    IDirect3DTexture8* texture = nullptr;
    IDirect3DVertexBuffer8* vertices = nullptr;
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(device_->CreateVertexBuffer(3 * 12, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vertices), D3D_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(3 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, vertices, 12), D3D_OK);
    ASSERT_EQ(device_->SetIndices(indices, 0), D3D_OK);
    if (reset) {
      D3DPRESENT_PARAMETERS p = WindowedParameters();
      ASSERT_EQ(device_->Reset(&p), D3D_OK);
    } else {
      device_->Release();
      device_ = nullptr;
    }
    // Each count of 0 means the device no longer held a reference to the resource that was bound.
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(vertices->Release(), 0u);
    EXPECT_EQ(indices->Release(), 0u);
  }
}

// SimulateDeviceLoss(2) makes TestCooperativeLevel report D3DERR_DEVICELOST twice and then
// D3DERR_DEVICENOTRESET. A Reset while still lost is refused with the loss, and Present keeps
// failing until a reset succeeds.
TEST_F(FakeDeviceTest, ScriptedDeviceLossRunsLostNotResetAndBack) {
  fake_->SimulateDeviceLoss(2);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  D3DPRESENT_PARAMETERS p = WindowedParameters();
  EXPECT_EQ(device_->Reset(&p), D3DERR_DEVICELOST);  // not ready yet
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);

  // A reset that reports the loss again leaves the device waiting.
  fake_->FailNextResets(1, D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Reset(&p), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device_->Reset(&p), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Only the successful Present is counted, not the two refused while the device was lost.
  EXPECT_EQ(fake_->present_count(), 1u);
}

// The viewport covers x 8 to 23 and y 4 to 11. A full clear fills only that area, and the
// rectangle {0, 0, 10, 6}, clipped to it, leaves x 8 to 9 and y 4 to 5.
TEST_F(FakeDeviceTest, ClearFillsTheViewportOfTheTarget) {
  D3DVIEWPORT8 viewport{8, 4, 16, 8, 0.0f, 1.0f};
  ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), D3D_OK);
  D3DRECT rect{0, 0, 10, 6};  // clipped to the viewport
  ASSERT_EQ(device_->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
  IDirect3DSurface8* back_buffer = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer), D3D_OK);
  auto* surface = static_cast<d3d8::Surface*>(back_buffer);
  // (7, 4) lies just left of the viewport and (8, 4) is the first clipped pixel. (10, 5) lies just
  // right of the clipped rectangle. (23, 11) and (24, 11) are the last pixel inside the viewport
  // and the first outside it.
  EXPECT_EQ(surface->PixelAt(7, 4), 0xFF000000u);
  EXPECT_EQ(surface->PixelAt(8, 4), 0xFFFFFFFFu);
  EXPECT_EQ(surface->PixelAt(10, 5), 0xFF336699u);
  EXPECT_EQ(surface->PixelAt(23, 11), 0xFF336699u);
  EXPECT_EQ(surface->PixelAt(24, 11), 0xFF000000u);
  back_buffer->Release();

  // X 60 plus width 8 reaches 68, past the 64-pixel back buffer.
  D3DVIEWPORT8 too_large{60, 0, 8, 8, 0.0f, 1.0f};
  EXPECT_EQ(device_->SetViewport(&too_large), D3DERR_INVALIDCALL);
}

// A clear writes the colour as each target format stores it, inside its
// rectangle only, row after row of the padded pitch.
TEST_F(FakeDeviceTest, ClearFillsTargetsOfEveryColourFormat) {
  // Render-target textures in five colour formats, of 16 and 32 bits per pixel.
  for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4}) {
    SCOPED_TRACE(format);
    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &texture), D3D_OK);
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(level, nullptr), D3D_OK);
    auto* surface = static_cast<d3d8::Surface*>(level);
    // No CPU copy until the first clear: read as the zeroed copy reads.
    EXPECT_FALSE(surface->has_cpu_copy());
    // Read before the clear, so outside pixels are compared with whatever an untouched surface
    // reports.
    const D3DCOLOR before = surface->PixelAt(0, 0);
    // The rectangle covers x 2 to 8 and y 3 to 6. The loop checks all 256 pixels, so a fill
    // running past a row's end into the next row would show.
    D3DRECT rect{2, 3, 9, 7};
    ASSERT_EQ(device_->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    for (UINT y = 0; y < 16; ++y)
      for (UINT x = 0; x < 16; ++x) {
        const bool inside = x >= 2 && x < 9 && y >= 3 && y < 7;
        ASSERT_EQ(surface->PixelAt(x, y), inside ? 0xFFFF0000u : before) << x << ", " << y;
      }
    level->Release();
    texture->Release();
  }
}

// CopyRects copies render targets of one format, unscaled, and checks every
// rectangle before copying any.
TEST_F(FakeDeviceTest, CopyRectsCopiesCheckedRectanglesBetweenTargets) {
  // Three 16 x 8 textures: a render target, a render target of another format, and a managed
  // texture that is no target, giving the refused cases below their surfaces.
  IDirect3DTexture8* texture = nullptr;
  IDirect3DTexture8* other_format = nullptr;
  IDirect3DTexture8* plain = nullptr;
  IDirect3DSurface8 *source = nullptr, *mismatched = nullptr, *not_target = nullptr, *back_buffer = nullptr;
  ASSERT_EQ(device_->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
  ASSERT_EQ(device_->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &other_format),
            D3D_OK);
  ASSERT_EQ(device_->CreateTexture(16, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &plain), D3D_OK);
  ASSERT_EQ(texture->GetSurfaceLevel(0, &source), D3D_OK);
  ASSERT_EQ(other_format->GetSurfaceLevel(0, &mismatched), D3D_OK);
  ASSERT_EQ(plain->GetSurfaceLevel(0, &not_target), D3D_OK);
  ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer), D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(source, nullptr), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
  // The patch {4, 2, 6, 3} covers pixels (4, 2) and (5, 2) of a source otherwise filled with
  // 0xFF0000FF. The back buffer is then cleared to 0xFF000000.
  D3DRECT red{4, 2, 6, 3};
  ASSERT_EQ(device_->Clear(1, &red, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(back_buffer, nullptr), D3D_OK);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);

  const RECT inside{4, 2, 8, 4};
  // past_right ends at 17, past the 16-pixel source width. empty has zero width. negative starts
  // left of the source.
  const RECT past_right{10, 0, 17, 4};
  const RECT empty{4, 2, 4, 4};
  const RECT negative{-1, 0, 4, 4};
  const POINT near_edge{0, 0};
  // off_the_edge puts the copy a million pixels to the right. overflowing makes the point plus the
  // rectangle's size pass the largest LONG.
  const POINT off_the_edge{1000000, 0};
  const POINT overflowing{0x7FFFFFFF, 0x7FFFFFFF};
  struct Refused {
    const char* name;
    IDirect3DSurface8* from;
    const RECT* rects;
    UINT count;
    IDirect3DSurface8* to;
    const POINT* points;
  } refused[] = {
      {"no source", nullptr, nullptr, 0, back_buffer, nullptr},
      {"no destination", source, nullptr, 0, nullptr, nullptr},
      {"onto itself", source, nullptr, 0, source, nullptr},
      {"other format", mismatched, nullptr, 0, back_buffer, nullptr},
      {"not a target", not_target, nullptr, 0, back_buffer, nullptr},
      {"rectangles missing", source, nullptr, 1, back_buffer, nullptr},
      {"past the source", source, &past_right, 1, back_buffer, nullptr},
      {"empty", source, &empty, 1, back_buffer, nullptr},
      {"negative", source, &negative, 1, back_buffer, nullptr},
      {"past the destination", source, &inside, 1, back_buffer, &off_the_edge},
      {"overflowing", source, &inside, 1, back_buffer, &overflowing},
  };
  // Each refused call is tagged with its row's name.
  for (const Refused& r : refused)
    EXPECT_EQ(device_->CopyRects(r.from, r.rects, r.count, r.to, r.points), D3DERR_INVALIDCALL) << r.name;
  // One bad rectangle of two: nothing is copied.
  const RECT both[2] = {inside, past_right};
  // The first rectangle is valid, yet nothing is copied, because every rectangle is checked before
  // any is written; so (4, 2) keeps its cleared value.
  EXPECT_EQ(device_->CopyRects(source, both, 2, back_buffer, nullptr), D3DERR_INVALIDCALL);
  auto* into = static_cast<d3d8::Surface*>(back_buffer);
  EXPECT_EQ(into->PixelAt(4, 2), 0xFF000000u);

  // Each rectangle to its own place, then to a point.
  ASSERT_EQ(device_->CopyRects(source, &inside, 1, back_buffer, nullptr), D3D_OK);
  // With no points, each rectangle lands at its own position: (4, 2) gets the patch and (7, 3) the
  // fill. (8, 3) and (3, 2) lie just outside {4, 2, 8, 4}.
  EXPECT_EQ(into->PixelAt(4, 2), 0xFFFF0000u);
  EXPECT_EQ(into->PixelAt(7, 3), 0xFF0000FFu);
  EXPECT_EQ(into->PixelAt(8, 3), 0xFF000000u);
  EXPECT_EQ(into->PixelAt(3, 2), 0xFF000000u);
  // Copied to the point (0, 0), the rectangle's corner (4, 2) lands at (0, 0) and source (6, 2) at
  // (2, 0). Its two rows end above (0, 2).
  ASSERT_EQ(device_->CopyRects(source, &inside, 1, back_buffer, &near_edge), D3D_OK);
  EXPECT_EQ(into->PixelAt(0, 0), 0xFFFF0000u);
  EXPECT_EQ(into->PixelAt(2, 0), 0xFF0000FFu);
  EXPECT_EQ(into->PixelAt(0, 2), 0xFF000000u);
  // No rectangles: the whole source to the corner.
  ASSERT_EQ(device_->CopyRects(source, nullptr, 0, back_buffer, nullptr), D3D_OK);
  // The 16 x 8 source fills up to (15, 7). (16, 7) and (15, 8) are one past it.
  EXPECT_EQ(into->PixelAt(15, 7), 0xFF0000FFu);
  EXPECT_EQ(into->PixelAt(16, 7), 0xFF000000u);
  EXPECT_EQ(into->PixelAt(15, 8), 0xFF000000u);

  for (IDirect3DSurface8* surface : {source, mismatched, not_target, back_buffer}) surface->Release();
  for (IDirect3DTexture8* t : {texture, other_format, plain}) t->Release();
}

// Setting a 16 x 16 target resets the viewport to cover the whole new target.
TEST_F(FakeDeviceTest, RenderTargetsSwitchAndResetTheViewport) {
  IDirect3DTexture8* texture = nullptr;
  IDirect3DSurface8* depth = nullptr;
  IDirect3DSurface8* level = nullptr;
  ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &texture), D3D_OK);
  ASSERT_EQ(device_->CreateDepthStencilSurface(16, 16, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(level, depth), D3D_OK);
  D3DVIEWPORT8 viewport{};
  device_->GetViewport(&viewport);
  EXPECT_EQ(viewport.Width, 16u);
  EXPECT_EQ(viewport.Height, 16u);

  IDirect3DSurface8* back_buffer = nullptr;
  IDirect3DSurface8* auto_depth = nullptr;
  device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer);
  // A depth surface smaller than the target is refused.
  EXPECT_EQ(device_->SetRenderTarget(back_buffer, depth), D3DERR_INVALIDCALL);
  ASSERT_EQ(device_->SetRenderTarget(back_buffer, nullptr), D3D_OK);
  // With the back buffer set and no depth surface given, none is bound, so the getter reports
  // D3DERR_NOTFOUND.
  EXPECT_EQ(device_->GetDepthStencilSurface(&auto_depth), D3DERR_NOTFOUND);
  back_buffer->Release();
  level->Release();
  depth->Release();
  texture->Release();
}

// Light 3 has not been set, so reading it is refused. Once set, it stays disabled until
// LightEnable and reads back byte for byte.
TEST_F(FakeDeviceTest, LightsMaterialsAndTransformsReadBack) {
  D3DLIGHT8 light{};
  EXPECT_EQ(device_->GetLight(3, &light), D3DERR_INVALIDCALL);
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = D3DCOLORVALUE{1, 0.5f, 0.25f, 1};
  light.Range = 10;
  ASSERT_EQ(device_->SetLight(3, &light), D3D_OK);
  BOOL enabled = TRUE;
  ASSERT_EQ(device_->GetLightEnable(3, &enabled), D3D_OK);
  EXPECT_EQ(enabled, FALSE);
  ASSERT_EQ(device_->LightEnable(3, TRUE), D3D_OK);
  D3DLIGHT8 read{};
  ASSERT_EQ(device_->GetLight(3, &read), D3D_OK);
  EXPECT_EQ(std::memcmp(&read, &light, sizeof light), 0);
  // Enabling a light never set makes the default white directional light.
  ASSERT_EQ(device_->LightEnable(5, TRUE), D3D_OK);
  ASSERT_EQ(device_->GetLight(5, &read), D3D_OK);
  EXPECT_EQ(read.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(read.Direction.z, 1.0f);

  // Scales x by 2 and moves y by 5, through world matrix 2 of the indexed world matrices.
  D3DMATRIX world{};
  world._11 = 2;
  world._44 = 1;
  world._42 = 5;
  ASSERT_EQ(device_->SetTransform(D3DTS_WORLDMATRIX(2), &world), D3D_OK);
  D3DMATRIX out{};
  ASSERT_EQ(device_->GetTransform(D3DTS_WORLDMATRIX(2), &out), D3D_OK);
  EXPECT_EQ(out._42, 5.0f);
  ASSERT_EQ(device_->GetTransform(D3DTS_VIEW, &out), D3D_OK);
  EXPECT_EQ(out._11, 1.0f);  // identity until set
  EXPECT_EQ(out._42, 0.0f);
  // Transform type 5 is refused.
  EXPECT_EQ(device_->SetTransform(D3DTRANSFORMSTATETYPE(5), &world), D3DERR_INVALIDCALL);
}

// The handle accepted is a flexible vertex format, and it reads back as the same bits.
TEST_F(FakeDeviceTest, OnlyVertexFormatsAreAcceptedAsShaders) {
  EXPECT_EQ(device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2), D3D_OK);
  DWORD handle = 0;
  device_->GetVertexShader(&handle);
  EXPECT_EQ(handle, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2);
  EXPECT_EQ(device_->SetVertexShader(D3DFVF_NORMAL), D3DERR_INVALIDCALL);  // no position
  EXPECT_EQ(device_->SetVertexShader(0x10001), D3DERR_INVALIDCALL);        // a shader handle
  EXPECT_EQ(device_->DeleteVertexShader(0x10001), D3DERR_INVALIDCALL);
}

// Byte offsets of each element within a vertex, -1 where the element is absent. In the first case,
// 12 bytes of position are followed by a 12-byte normal at 12, colour at 24 and two texture floats
// at 28, 36 bytes in all. D3DFVF_XYZB2 adds two blend weights to the position, 20 bytes, so its
// normal starts at 20, and the two texture pairs after it end at 48.
TEST(VertexFormat, OffsetsFollowTheDirect3DLayout) {
  struct Case {
    DWORD fvf;
    int normal, point_size, diffuse, specular, tex0;
    UINT size;
  };
  const Case cases[] = {
      {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 12, -1, 24, -1, 28, 36},
      {D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE, -1, 12, 16, -1, -1, 20},
      {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, -1, -1, 16, 20, 24, 32},
      {D3DFVF_XYZB2 | D3DFVF_NORMAL | D3DFVF_TEX2, 20, -1, -1, -1, 32, 48},
  };
  for (const Case& c : cases) {
    d3d8::VertexLayout layout;
    ASSERT_TRUE(d3d8::DescribeVertexFormat(c.fvf, &layout));
    EXPECT_EQ(layout.normal, c.normal) << c.fvf;
    EXPECT_EQ(layout.point_size, c.point_size) << c.fvf;
    EXPECT_EQ(layout.diffuse, c.diffuse) << c.fvf;
    EXPECT_EQ(layout.specular, c.specular) << c.fvf;
    EXPECT_EQ(layout.tex_coords[0], c.tex0) << c.fvf;
    EXPECT_EQ(layout.size, c.size) << c.fvf;
  }
}

// The second adapter is narrowed to two 16-bit modes, D16 depth only, A8R8G8B8 textures only and
// no multisampling. The first keeps FakeAdapter's defaults.
TEST(FakeDirect3D, AdaptersOfferWhatTheirConfigurationSays) {
  AdapterConfig first = d3d8::FakeAdapter();
  AdapterConfig second = d3d8::FakeAdapter();
  second.description = "Second";
  second.modes = {{640, 480, 60, D3DFMT_R5G6B5}, {800, 600, 75, D3DFMT_R5G6B5}};
  second.depth_formats = {D3DFMT_D16};
  second.texture_formats = {D3DFMT_A8R8G8B8};
  second.multisample_types = {};
  IDirect3D8* direct3d = d3d8::CreateFakeDirect3D8({first, second});
  ASSERT_EQ(direct3d->GetAdapterCount(), 2u);
  D3DADAPTER_IDENTIFIER8 identifier{};
  ASSERT_EQ(direct3d->GetAdapterIdentifier(1, D3DENUM_NO_WHQL_LEVEL, &identifier), D3D_OK);
  EXPECT_STREQ(identifier.Description, "Second");
  // Adapter 2 is past the two configured.
  EXPECT_EQ(direct3d->GetAdapterIdentifier(2, 0, &identifier), D3DERR_INVALIDCALL);

  ASSERT_EQ(direct3d->GetAdapterModeCount(1), 2u);
  D3DDISPLAYMODE mode{};
  // Mode index 1 is the second listed, 800 x 600 at 75. Index 2 is past the list.
  ASSERT_EQ(direct3d->EnumAdapterModes(1, 1, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 800u);
  EXPECT_EQ(mode.RefreshRate, 75u);
  EXPECT_EQ(direct3d->EnumAdapterModes(1, 2, &mode), D3DERR_INVALIDCALL);
  ASSERT_EQ(direct3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);

  struct FormatCase {
    UINT adapter;
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT expected;
  };
  // Each case checks one format against one adapter. The default adapter offers DXT1 and A4R4G4B4
  // textures and D24S8 depth, but not P8 or D32. The second offers only what was set above.
  const FormatCase format_cases[] = {
      {0, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},
      {0, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3D_OK},
      {0, 0, D3DRTYPE_TEXTURE, D3DFMT_P8, D3DERR_NOTAVAILABLE},
      {1, 0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3DERR_NOTAVAILABLE},
      {1, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
      {0, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
      {1, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
      {0, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, D3DERR_NOTAVAILABLE},
  };
  for (const FormatCase& c : format_cases)
    EXPECT_EQ(direct3d->CheckDeviceFormat(c.adapter, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, c.usage, c.type, c.format),
              c.expected)
        << c.adapter << " " << c.format;
  EXPECT_EQ(direct3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16), D3D_OK);
  EXPECT_EQ(direct3d->CheckDepthStencilMatch(1, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D24S8),
            D3DERR_NOTAVAILABLE);
  // Two samples are offered by the default adapter and none by the second, whose list was emptied.
  EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, FALSE, D3DMULTISAMPLE_2_SAMPLES),
            D3D_OK);
  EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(1, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, FALSE, D3DMULTISAMPLE_2_SAMPLES),
            D3DERR_NOTAVAILABLE);
  direct3d->Release();
}

// failing_vertex_processing names the creation flags that fail with D3DERR_NOTAVAILABLE. With no
// vertex-processing flag at all, creation is refused as an invalid call, and the reference device
// type is not available.
TEST(FakeDirect3D, DeviceCreationFailsAsConfigured) {
  AdapterConfig config = d3d8::FakeAdapter();
  config.failing_vertex_processing = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING;
  IDirect3D8* direct3d = d3d8::CreateFakeDirect3D8({config});
  IDirect3DDevice8* device = nullptr;
  D3DPRESENT_PARAMETERS p = WindowedParameters();
  const DWORD multithreaded = D3DCREATE_MULTITHREADED;
  EXPECT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, &fake_window, multithreaded | D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                   &p, &device),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, &fake_window, multithreaded | D3DCREATE_MIXED_VERTEXPROCESSING,
                                   &p, &device),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, &fake_window, multithreaded, &p, &device), D3DERR_INVALIDCALL);
  EXPECT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_REF, &fake_window, multithreaded | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                   &p, &device),
            D3DERR_NOTAVAILABLE);
  // Full screen needs a listed mode.
  D3DPRESENT_PARAMETERS full = p;
  full.Windowed = FALSE;
  // A width of 700 matches no listed mode. 800 x 600 in R5G6B5 does.
  full.BackBufferWidth = 700;
  EXPECT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, &fake_window, multithreaded | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                   &full, &device),
            D3DERR_INVALIDCALL);
  full.BackBufferWidth = 800;
  full.BackBufferHeight = 600;
  full.BackBufferFormat = D3DFMT_R5G6B5;
  ASSERT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, &fake_window, multithreaded | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                   &full, &device),
            D3D_OK);
  D3DCAPS8 caps{};
  ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
  // The caps still report hardware transform and lighting, although hardware creation was set to
  // fail.
  EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  D3DDISPLAYMODE mode{};
  device->GetDisplayMode(&mode);
  // The display mode takes the full-screen back buffer's format.
  EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
  device->Release();
  direct3d->Release();
}

// For a 1280 x 1024 desktop, the list holds 640 x 480, 800 x 600 and the desktop size in each of
// three formats, and nothing larger than the desktop, such as 1600 x 1200.
TEST(FakeDirect3D, StandardModesRunFrom640x480ToTheDesktop) {
  std::vector<D3DDISPLAYMODE> modes = d3d8::StandardModes(1280, 1024);
  auto listed = [&modes](UINT width, UINT height, D3DFORMAT format) {
    for (const D3DDISPLAYMODE& mode : modes)
      if (mode.Width == width && mode.Height == height && mode.Format == format) return true;
    return false;
  };
  for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8}) {
    EXPECT_TRUE(listed(640, 480, format));
    EXPECT_TRUE(listed(800, 600, format));
    EXPECT_TRUE(listed(1280, 1024, format));
    EXPECT_FALSE(listed(1600, 1200, format));
  }
  // An odd desktop size is listed itself; the settings default stays offered.
  EXPECT_TRUE(d3d8::StandardModes(1000, 700).back().Width == 1000);
  // A 700 x 500 desktop is smaller than 800 x 600, yet a mode 800 wide is still listed.
  std::vector<D3DDISPLAYMODE> small = d3d8::StandardModes(700, 500);
  EXPECT_TRUE(std::any_of(small.begin(), small.end(), [](const D3DDISPLAYMODE& m) { return m.Width == 800; }));
}

// The override makes Direct3DCreate8 return a fake. It is cleared at the end so later tests do not
// get it.
TEST(FakeDirect3D, Direct3DCreate8CanBeOverridden) {
  d3d8::SetDirect3DCreate8Override([](UINT) { return d3d8::CreateFakeDirect3D8({d3d8::FakeAdapter()}); });
  IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(direct3d, nullptr);
  D3DADAPTER_IDENTIFIER8 identifier{};
  direct3d->GetAdapterIdentifier(0, 0, &identifier);
  // The description FakeAdapter gives its adapter.
  EXPECT_STREQ(identifier.Description, "Fake Display Adapter");
  direct3d->Release();
  d3d8::SetDirect3DCreate8Override(nullptr);
}

// Known codes come back as their macro names, and an HRESULT the table lacks comes back as
// "Unknown error" with its hex value.
TEST(D3DX, ErrorStringsNameTheCodes) {
  char text[255];
  struct Case {
    HRESULT result;
    const char* name;
  };
  const Case cases[] = {{D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
                        {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
                        {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
                        {D3D_OK, "D3D_OK"},
                        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
                        {static_cast<HRESULT>(0x88760123u), "Unknown error 0x88760123"}};
  for (const Case& c : cases) {
    ASSERT_EQ(D3DXGetErrorStringA(c.result, text, sizeof text), D3D_OK);
    EXPECT_STREQ(text, c.name);
  }
  char tiny[6];
  // The text is cut to fit: six bytes hold five characters and the terminator.
  D3DXGetErrorStringA(D3DERR_DEVICELOST, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "D3DER");
  // Pins the numeric values of D3DERR_DEVICELOST and D3DERR_INVALIDCALL.
  EXPECT_EQ(D3DERR_DEVICELOST, static_cast<HRESULT>(0x88760868u));
  EXPECT_EQ(D3DERR_INVALIDCALL, static_cast<HRESULT>(0x8876086Cu));
}

// The record of what is drawn into the back buffer: screen-space triangles
// by their own rectangles (a pixel to spare), clears by theirs, anything the
// device transforms as the whole target; nothing drawn elsewhere; a record
// is read only under its own number and ends at a reset or a written lock.
TEST_F(FakeDeviceTest, TheBackBufferRecordHoldsWhatWasDrawnIntoTheBackBuffer) {
  using RECTS = std::vector<RECT>;
  // Returns the record's rectangles, or the sentinel {-1, -1, -1, -1} when reading fails. The
  // output starts as {-7, ...}, so a read that succeeded without writing it would show.
  auto read = [&](uint64_t record) {
    RECTS drawn{{-7, -7, -7, -7}};
    if (!d3d8::ReadBackBufferRecord(device_, record, &drawn)) drawn = {{-1, -1, -1, -1}};
    return drawn;
  };
  // Compares in order, so the tests also fix where a joined rectangle ends up in the list.
  auto same = [](const RECTS& a, const RECTS& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].left != b[i].left || a[i].top != b[i].top || a[i].right != b[i].right || a[i].bottom != b[i].bottom)
        return false;
    return true;
  };
  const RECTS none{{-1, -1, -1, -1}};
  EXPECT_TRUE(d3d8::BackBufferKept(device_));
  // Nothing has been started yet, so record 1 cannot be read.
  EXPECT_TRUE(same(read(1), none)) << "no record started";
  // A fresh record reads as an empty list, which differs from the failure sentinel.
  const uint64_t first = d3d8::StartBackBufferRecord(device_);
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(same(read(first), {}));

  ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  // The quad's corners span 0..10: its pixels lie within -1..12, clipped.
  ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, kQuadIndices, D3DFMT_INDEX16, kQuadVertices,
                                            sizeof(QuadVertex)),
            D3D_OK);
  EXPECT_TRUE(same(read(first), {{0, 0, 12, 12}}));
  const D3DRECT patch{40, 30, 44, 36};
  ASSERT_EQ(device_->Clear(1, &patch, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
  // A depth-only clear writes no colour and adds nothing.
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);  // no pixel of colour
  EXPECT_TRUE(same(read(first), {{0, 0, 12, 12}, {40, 30, 44, 36}}));
  // A clear beside the quad joins it.
  const D3DRECT beside{16, 2, 20, 6};
  ASSERT_EQ(device_->Clear(1, &beside, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
  // {16, 2, 20, 6} and {0, 0, 12, 12} become their bounding {0, 0, 20, 12}, now listed after the
  // patch, which stays separate.
  EXPECT_TRUE(same(read(first), {{40, 30, 44, 36}, {0, 0, 20, 12}}));
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_TRUE(same(read(first), {{40, 30, 44, 36}, {0, 0, 20, 12}})) << "runs on through a Present";

  // Another record ends the first.
  const uint64_t second = d3d8::StartBackBufferRecord(device_);
  EXPECT_NE(second, first);
  // Starting another record makes the old number unreadable.
  EXPECT_TRUE(same(read(first), none));
  EXPECT_TRUE(same(read(second), {}));

  // Drawn into another target: nothing of the back buffer.
  IDirect3DTexture8* texture = nullptr;
  IDirect3DSurface8* level = nullptr;
  IDirect3DSurface8* back_buffer = nullptr;
  ASSERT_EQ(device_->CreateTexture(64, 48, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture),
            D3D_OK);
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
  ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer), D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(level, nullptr), D3D_OK);
  // A full clear of the other target adds nothing to the back buffer's record.
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
  EXPECT_TRUE(same(read(second), {}));
  // A copy into the back buffer is drawn into it.
  const RECT part{5, 6, 9, 8};
  const POINT to{50, 40};
  ASSERT_EQ(device_->CopyRects(level, &part, 1, back_buffer, &to), D3D_OK);
  // The 4 x 2 part moved to (50, 40) becomes {50, 40, 54, 42}.
  EXPECT_TRUE(same(read(second), {{50, 40, 54, 42}}));
  ASSERT_EQ(device_->SetRenderTarget(back_buffer, nullptr), D3D_OK);

  // A triangle the device transforms may reach any pixel.
  const float triangle[3][3] = {{0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}};
  ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZ), D3D_OK);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof triangle[0]), D3D_OK);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  // Untransformed positions give the whole back buffer, {0, 0, 64, 48}, whatever the triangle's
  // size.
  EXPECT_TRUE(same(read(second), {{0, 0, 64, 48}}));

  // A written lock of the back buffer ends the record; so does a reset.
  D3DLOCKED_RECT locked{};
  const uint64_t third = d3d8::StartBackBufferRecord(device_);
  ASSERT_EQ(back_buffer->LockRect(&locked, nullptr, 0), D3D_OK);
  ASSERT_EQ(back_buffer->UnlockRect(), D3D_OK);
  // A lock without D3DLOCK_READONLY ends record three, even though nothing was written between the
  // lock and the unlock.
  EXPECT_TRUE(same(read(third), none));
  const uint64_t fourth = d3d8::StartBackBufferRecord(device_);
  ASSERT_EQ(back_buffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  ASSERT_EQ(back_buffer->UnlockRect(), D3D_OK);
  EXPECT_TRUE(same(read(fourth), {})) << "a lock to read writes nothing";
  level->Release();
  texture->Release();
  back_buffer->Release();
  D3DPRESENT_PARAMETERS p = WindowedParameters();
  ASSERT_EQ(device_->Reset(&p), D3D_OK);
  // The reset ends record four.
  EXPECT_TRUE(same(read(fourth), none));
}

// Many scattered rectangles become at most the bound's worth, and every
// pixel noted stays inside one of them.
// The fake device draws no pixels, so it cannot clip them: the caller is
// told and draws whole.
TEST_F(FakeDeviceTest, AClipOfTheBackBufferIsRefused) {
  // A clip to a rectangle returns false, and an empty list returns true.
  EXPECT_FALSE(d3d8::ClipBackBuffer(device_, {RECT{0, 0, 8, 8}}));
  EXPECT_TRUE(d3d8::ClipBackBuffer(device_, {}));
}

// 200 rectangles of 3 x 2 at scattered places are noted in a 640 x 480 target; i = 17, for
// example, gives x = 629 mod 600 = 29 and y = 901 mod 440 = 21. The read may merge them into at
// most kMaxRecordedRects. Each noted rectangle must still lie inside one read back, and each one
// read back must lie inside the target.
TEST(BackBufferRecord, ManyRectanglesStayBoundedAndCoverEveryOne) {
  d3d8::BackBufferRecord record;
  const uint64_t number = record.Start();
  std::vector<RECT> noted;
  for (LONG i = 0; i < 200; ++i) {
    const LONG x = (i * 37) % 600, y = (i * 53) % 440;
    noted.push_back(RECT{x, y, x + 3, y + 2});
    record.Note(noted.back(), 640, 480);
  }
  record.Note(RECT{-20, -20, 5, 900}, 640, 480);  // clipped to the target
  // The clipped form {0, 0, 5, 480} is what the covering check expects to find inside a read
  // rectangle.
  noted.push_back(RECT{0, 0, 5, 480});
  std::vector<RECT> drawn;
  ASSERT_TRUE(record.Read(number, &drawn));
  // The record may merge rectangles, but never keep more than this bound.
  EXPECT_LE(drawn.size(), d3d8::kMaxRecordedRects);
  for (const RECT& r : noted) {
    bool inside = false;
    for (const RECT& d : drawn)
      inside = inside || (d.left <= r.left && d.top <= r.top && d.right >= r.right && d.bottom >= r.bottom);
    EXPECT_TRUE(inside) << r.left << "," << r.top;
  }
  for (const RECT& d : drawn) EXPECT_TRUE(d.left >= 0 && d.top >= 0 && d.right <= 640 && d.bottom <= 480);
  // After Stop, the same number no longer reads.
  record.Stop();
  EXPECT_FALSE(record.Read(number, &drawn));
}
