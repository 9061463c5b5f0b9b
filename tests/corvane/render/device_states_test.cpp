/*
 * Checks DEVICE_STATE_CACHE against a fake D3D8 device that logs each call as text. The cache is
 * read from the device once, drops sets that match its cached value, and saves and restores whole
 * frames on a fixed-depth stack. Entries it does not know hold STATE_UNKNOWN. It also checks how
 * D3DFailure and D3D_CHECK format their fatal messages.
 */
#include "corvane/render/device_states.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/render/d3d_failure.h"
#include "platform/d3d8/fake_d3d8.h"
#include "tests/support/fatal.h"

namespace {

// The address of this object is used as the window handle for both CreateDevice and the present
// parameters.
HWND__ window;

// SetUp makes a device, fills the cache with ReadDevice and then clears the call log, so each test
// sees only the calls it makes.
class DeviceStatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    direct3d_ = d3d8::CreateFakeDirect3D8({d3d8::FakeAdapter()});
    D3DPRESENT_PARAMETERS p = Parameters();
    ASSERT_EQ(direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, &window,
                                      D3DCREATE_MULTITHREADED | D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device_),
              D3D_OK);
    fake_ = d3d8::AsFakeDevice(device_);
    cache_.ReadDevice(device_);
    fake_->ClearCalls();
  }
  void TearDown() override {
    device_->Release();
    direct3d_->Release();
  }
  static D3DPRESENT_PARAMETERS Parameters() {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 64;
    p.BackBufferFormat = D3DFMT_R5G6B5;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.hDeviceWindow = &window;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    return p;
  }
  // Keeps, in call order, only logged calls whose text starts with "Set", that is, the writes that
  // reach the device.
  std::vector<std::string> Sets() {
    std::vector<std::string> sets;
    for (const std::string& text : fake_->CallTexts())
      if (text.compare(0, 3, "Set") == 0) sets.push_back(text);
    return sets;
  }

  IDirect3D8* direct3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
  d3d8::FakeDevice* fake_ = nullptr;
  DEVICE_STATE_CACHE cache_;
};

}  // namespace

// Only the first LIGHTING write is sent. CULLMODE already held D3DCULL_CCW after ReadDevice, so
// setting it sends nothing.
TEST_F(DeviceStatesTest, AStateSetTwiceReachesTheDeviceOnce) {
  cache_.SetRenderState(device_, D3DRS_LIGHTING, FALSE);
  cache_.SetRenderState(device_, D3DRS_LIGHTING, FALSE);
  cache_.SetRenderState(device_, D3DRS_CULLMODE, D3DCULL_CCW);  // the device's value already
  cache_.SetTextureStageState(device_, 1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  cache_.SetTextureStageState(device_, 1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  EXPECT_EQ(Sets(), (std::vector<std::string>{"SetRenderState(137, 0)", "SetTextureStageState(1, 1, 4)"}));
}

TEST_F(DeviceStatesTest, ReadingTheDeviceFillsOnlyItsStates) {
  const DEVICE_STATES& states = cache_.states();
  EXPECT_EQ(states.render[D3DRS_ZENABLE], uint32_t(D3DZB_TRUE));
  EXPECT_EQ(states.render[D3DRS_LIGHTING], uint32_t(TRUE));
  EXPECT_EQ(states.render[D3DRS_BLENDOP], uint32_t(D3DBLENDOP_ADD));
  // Numbers that fall between D3D8 render states are never read and stay STATE_UNKNOWN.
  for (int state : {0, 6, 61, 100, 127}) EXPECT_EQ(states.render[state], STATE_UNKNOWN) << state;
  EXPECT_EQ(states.stage[0][D3DTSS_COLOROP], uint32_t(D3DTOP_MODULATE));
  EXPECT_EQ(states.stage[7][D3DTSS_TEXCOORDINDEX], 7u);
  // Exactly the device states are asked for: 54 + 44 render states, 8 x 29 stage states.
  DEVICE_STATES frame;
  // ReadStates is static and fills any DEVICE_STATES, so the Get calls of one full read can be
  // counted.
  DEVICE_STATE_CACHE::ReadStates(&frame, device_);
  EXPECT_EQ(fake_->CountCalls("GetRenderState"), 98u);
  EXPECT_EQ(fake_->CountCalls("GetTextureStageState"), 232u);
}

TEST_F(DeviceStatesTest, AfterAResetTheCacheHoldsTheResetDefaults) {
  cache_.SetRenderState(device_, D3DRS_FOGENABLE, TRUE);
  cache_.SetTextureStageState(device_, 0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  D3DPRESENT_PARAMETERS p = Parameters();
  // ReadDevice after Reset replaces the cached values with the device's defaults.
  ASSERT_EQ(device_->Reset(&p), D3D_OK);
  cache_.ReadDevice(device_);
  EXPECT_EQ(cache_.states().render[D3DRS_FOGENABLE], uint32_t(FALSE));
  EXPECT_EQ(cache_.states().stage[0][D3DTSS_MAGFILTER], uint32_t(D3DTEXF_POINT));
  // So setting the old values again reaches the device.
  fake_->ClearCalls();
  cache_.SetRenderState(device_, D3DRS_FOGENABLE, TRUE);
  cache_.SetTextureStageState(device_, 0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  EXPECT_EQ(Sets().size(), 2u);
}

// Pop sends only states whose saved value differs from the current one: render states in ascending
// number, then stage states. ALPHAREF goes back to 0xFE, which is 254. FOGENABLE is absent because
// its set was dropped as unchanged.
TEST_F(DeviceStatesTest, PopSendsBackExactlyTheChangedStates) {
  cache_.SetRenderState(device_, D3DRS_ALPHAREF, 0xFE);
  cache_.PushStates();
  cache_.SetRenderState(device_, D3DRS_LIGHTING, FALSE);
  cache_.SetRenderState(device_, D3DRS_ALPHAREF, 0);
  cache_.SetRenderState(device_, D3DRS_DESTBLEND, D3DBLEND_ONE);
  cache_.SetRenderState(device_, D3DRS_FOGENABLE, FALSE);  // unchanged: the device's value
  cache_.SetTextureStageState(device_, 0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  fake_->ClearCalls();
  cache_.PopStates(device_);
  EXPECT_EQ(Sets(), (std::vector<std::string>{"SetRenderState(20, 1)", "SetRenderState(24, 254)",
                                              "SetRenderState(137, 1)", "SetTextureStageState(0, 13, 1)"}));
  EXPECT_EQ(cache_.states().render[D3DRS_LIGHTING], uint32_t(TRUE));
  EXPECT_EQ(cache_.stack_depth(), 0);
}

TEST_F(DeviceStatesTest, UnknownValuesAreNeitherSentNorRestored) {
  // A state never known, set to all bits one, equals "unknown": not sent.
  DEVICE_STATE_CACHE fresh;
  fresh.SetRenderState(device_, D3DRS_STENCILMASK, 0xFFFFFFFFu);
  EXPECT_TRUE(Sets().empty());
  // A frame saved before a state was known leaves that state alone on pop.
  fresh.PushStates();
  fresh.SetRenderState(device_, D3DRS_ZFUNC, D3DCMP_ALWAYS);
  fake_->ClearCalls();
  fresh.PopStates(device_);
  EXPECT_TRUE(Sets().empty());
  // The cache also keeps ZFUNC at ALWAYS, because its saved value was unknown.
  EXPECT_EQ(fresh.states().render[D3DRS_ZFUNC], uint32_t(D3DCMP_ALWAYS));
}

TEST_F(DeviceStatesTest, AForgottenStageStateIsSentAgain) {
  cache_.SetTextureStageState(device_, 0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  // Someone set the state straight on the device...
  device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_ANISOTROPIC);
  // The cache cannot see writes made to the device directly. Forgetting marks the entry unknown,
  // so the same value is sent again.
  cache_.ForgetTextureStageState(0, D3DTSS_MINFILTER);
  fake_->ClearCalls();
  cache_.SetTextureStageState(device_, 0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  EXPECT_EQ(Sets(), (std::vector<std::string>{"SetTextureStageState(0, 17, 2)"}));
}

TEST_F(DeviceStatesTest, TheStackHoldsTenFrames) {
  // kFrames pushes fill the stack. One more push is fatal, and so is a pop past the last frame.
  for (int i = 0; i < STATE_STACK::kFrames; ++i) cache_.PushStates();
  EXPECT_FATAL(cache_.PushStates(), "VIDEO_CARD::PushStates, State stack overflow");
  for (int i = 0; i < STATE_STACK::kFrames; ++i) cache_.PopStates(device_);
  EXPECT_FATAL(cache_.PopStates(device_), "VIDEO_CARD::PopStates, State stack underflow");
}

TEST_F(DeviceStatesTest, NumbersOutsideTheTablesAreFatal) {
  // 172 lies past the render table, stage 8 past stages 0 to 7, and state 29 past stage states 0
  // to 28. The message names each value.
  EXPECT_FATAL(cache_.SetRenderState(device_, 172, 0), "VIDEO_CARD::SetRenderState, Invalid render state 172");
  EXPECT_FATAL(cache_.SetTextureStageState(device_, 8, 1, 0),
               "VIDEO_CARD::SetTextureStageState, Invalid texture stage state 1 of stage 8");
  EXPECT_FATAL(cache_.SetTextureStageState(device_, 0, 29, 0),
               "VIDEO_CARD::SetTextureStageState, Invalid texture stage state 29 of stage 0");
}

// D3DFailure keeps only what follows the last backslash, then adds the line and the result name.
// D3D_CHECK passes its own file and line.
TEST(D3DFailure, NamesTheSourceLineAndResult) {
  EXPECT_FATAL(D3DFailure("Instance", 1328, D3DERR_DEVICELOST), "Instance (1328) : D3DFAIL : D3DERR_DEVICELOST");
  EXPECT_FATAL(D3DFailure("c:\\src\\Corvane\\Pc\\VideoCard.cpp", 12, D3DERR_INVALIDCALL),
               "VideoCard.cpp (12) : D3DFAIL : D3DERR_INVALIDCALL");
  int line = 0;
  std::string message = FatalMessage([&] {
    line = __LINE__ + 1;
    D3D_CHECK(D3DERR_NOTAVAILABLE);
  });
  EXPECT_EQ(message, "device_states_test.cpp (" + std::to_string(line) + ") : D3DFAIL : D3DERR_NOTAVAILABLE");
}
