// Textures and the primitive buffer on the OpenGL device, headless (SDL's
// offscreen driver on Mesa): a whole graphics start-up on a 640 x 480 window,
// one frame drawn, the back buffer read back and checked within a few levels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "corvane/render/current_view.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/prim_buffer.h"
#include "corvane/render/texture.h"
#include "corvane/render/video_card.h"
#include "tests/support/back_buffer.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/gl_driver.h"
#include "tests/support/screen_rect.h"

namespace {

constexpr D3DCOLOR kBackground = 0xFF000000;

::testing::AssertionResult Near(D3DCOLOR actual, D3DCOLOR expected, int tolerance = 4) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = int((actual >> shift) & 255), e = int((expected >> shift) & 255);
    if (std::abs(a - e) > tolerance)
      return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
  }
  return ::testing::AssertionSuccess();
}

// The name holds "GlDevice" so that the test program's leak-checker settings
// for the GL driver apply when this test runs on its own.
class DrawingOnGlDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KeepOpenGLDriverLoaded());
    card_ = graphics_.StartOpenGLWindow();
    ASSERT_NE(card_, nullptr);
    ASSERT_EQ(card_->present_parameters.BackBufferWidth, 640u);
    CurrentViewState = CURRENT_VIEW_STATE();
    CurrentViewState.card = card_;  // interface units are pixels
  }
  void TearDown() override {
    CurrentViewState = CURRENT_VIEW_STATE();
  }

  // Clears, runs draw inside a scene with the primitive buffer reset before
  // and flushed after, and reads the back buffer back.
  void DrawFrame(const std::function<void()>& draw) {
    IDirect3DDevice8* device = card_->device;
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    PRIM_BUFFER::Reset(card_);
    draw();
    PRIM_BUFFER::Flush(card_);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ReadBack();
  }

  void ReadBack() {
    BACK_BUFFER_PIXELS frame = ReadBackBuffer(card_->device);
    ASSERT_FALSE(frame.pixels.empty());
    width_ = frame.width;
    pixels_ = std::move(frame.pixels);
  }

  D3DCOLOR Pixel(UINT x, UINT y) const { return pixels_[y * width_ + x]; }

  static void TexturedRect(uint32_t layer, int32_t slot, float left, float top, float right, float bottom) {
    PRIM* prim = PRIM_BUFFER::Begin(PRIM_SCREEN_TEXTURED, 2);
    prim->SetLayer(layer);
    SetRenderSortKey(prim, uint16_t(slot), 0, 0, false);
    const VECTOR2 corners[6] = {{left, top},  {right, top},    {left, bottom},
                                {right, top}, {right, bottom}, {left, bottom}};
    const VECTOR2 uvs[6] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 6; ++i) prim->SetVertex2DUV(i, corners[i], 0xFFFFFFFF, uvs[i]);
    PRIM_BUFFER::End(prim);
  }

  // A one-level texture of the card made from one frame of image data.
  int32_t MakeTexture(uint32_t format, uint32_t width, uint32_t height, const std::vector<uint8_t>& frame,
                      uint8_t palettes = 0) {
    TEXTURE_FRAME_DATA data = {frame.data(), uint32_t(frame.size())};
    TEXTURE_INFO info;
    info.format = format;
    info.width = width;
    info.height = height;
    info.mip_levels = 1;
    info.palettes = palettes;
    info.frame_data = &data;
    const int32_t slot = card_->textures.Add(1);
    EXPECT_TRUE(card_->CreateTexture(slot, &info, false));
    return slot;
  }

  FAKE_GRAPHICS graphics_;
  INTERFACE_SIZE_SCOPE interface_size_;
  VIDEO_CARD* card_ = nullptr;
  std::vector<D3DCOLOR> pixels_;
  UINT width_ = 0;
};

}  // namespace

TEST_F(DrawingOnGlDevice, NearLayersCoverTheSceneAndFarLayersLieBehindIt) {
  DrawFrame([&] {
    // Scene geometry at depth 0.5 over the left half.
    struct VERTEX {
      float x, y, z, rhw;
      D3DCOLOR colour;
    };
    const VERTEX scene[4] = {{0, 0, 0.5f, 1, 0xFF00FF00},
                             {320, 0, 0.5f, 1, 0xFF00FF00},
                             {0, 480, 0.5f, 1, 0xFF00FF00},
                             {320, 480, 0.5f, 1, 0xFF00FF00}};
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    card_->SetRenderState(D3DRS_LIGHTING, FALSE);
    card_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(card_->device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(card_->device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, scene,
                                                    sizeof scene[0]),
              D3D_OK);
    AddScreenRect(3, 200, 200, 440, 280, 0xFF0000FF);  // near: over everything
    AddScreenRect(20, 0, 0, 640, 480, 0xFFFF0000);     // far: behind the scene
  });
  EXPECT_TRUE(Near(Pixel(100, 100), 0xFF00FF00));
  EXPECT_TRUE(Near(Pixel(500, 100), 0xFFFF0000));
  EXPECT_TRUE(Near(Pixel(250, 240), 0xFF0000FF));
  EXPECT_TRUE(Near(Pixel(400, 240), 0xFF0000FF));
}

TEST_F(DrawingOnGlDevice, LaterLayersBlendOverEarlierOnes) {
  DrawFrame([&] {
    AddScreenRect(5, 0, 0, 640, 480, 0xFFFF0000);
    AddScreenRect(2, 0, 0, 320, 480, 0x800000FF);  // half-transparent blue over red
  });
  EXPECT_TRUE(Near(Pixel(100, 100), 0xFF7F0080, 6));
  EXPECT_TRUE(Near(Pixel(500, 100), 0xFFFF0000));
}

TEST_F(DrawingOnGlDevice, AlphaTestAt254DropsTexelAlpha254AndKeeps255) {
  // 2 x 1 A8R8G8B8: white with alpha 254, then white with alpha 255.
  const int32_t slot = MakeTexture(TEXFMT_A8R8G8B8, 2, 1, {255, 255, 255, 254, 255, 255, 255, 255});
  DrawFrame([&] {
    struct VERTEX {
      float x, y, z, rhw;
      D3DCOLOR colour;
      float u, v;
    };
    const VERTEX quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                            {640, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                            {0, 480, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                            {640, 480, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    card_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    card_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    card_->SetRenderState(D3DRS_ALPHAREF, 254);
    card_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    card_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    ASSERT_EQ(card_->device->SetTexture(0, card_->textures[slot]->GetTexture(0, 0)), D3D_OK);
    ASSERT_EQ(card_->device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    ASSERT_EQ(card_->device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad,
                                                    sizeof quad[0]),
              D3D_OK);
    ASSERT_EQ(card_->device->SetTexture(0, nullptr), D3D_OK);
  });
  EXPECT_TRUE(Near(Pixel(100, 240), kBackground));
  EXPECT_TRUE(Near(Pixel(540, 240), 0xFFFFFFFF));
}

TEST_F(DrawingOnGlDevice, Dxt1SixteenBitAndX8TexturesShowTheirColours) {
  // DXT1, four-colour block: colour 0 red, colour 1 blue, every texel index 0.
  const int32_t dxt1 = MakeTexture(TEXFMT_DXT1, 4, 4, {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0});
  // R5G6B5, all green.
  std::vector<uint8_t> green;
  for (int i = 0; i < 16; ++i) green.insert(green.end(), {0xE0, 0x07});
  const int32_t r5g6b5 = MakeTexture(TEXFMT_R5G6B5, 4, 4, green);
  // A4R4G4B4 of an opaque grey.
  std::vector<uint8_t> grey;
  for (int i = 0; i < 16; ++i) grey.insert(grey.end(), {0x88, 0xF8});
  const int32_t a4r4g4b4 = MakeTexture(TEXFMT_A4R4G4B4, 4, 4, grey);
  // X8R8G8B8 stores 0 in the X byte; it must still sample as opaque, or the
  // flush's alpha test would drop it.
  std::vector<uint8_t> teal;
  for (int i = 0; i < 16; ++i) teal.insert(teal.end(), {0x00, 0xC0, 0x80, 0x00});
  const int32_t x8r8g8b8 = MakeTexture(TEXFMT_X8R8G8B8, 4, 4, teal);
  EXPECT_EQ(card_->textures[x8r8g8b8]->class_code, int32_t(TEXFMT_X8R8G8B8));
  DrawFrame([&] {
    TexturedRect(1, dxt1, 0, 0, 200, 240);
    TexturedRect(1, r5g6b5, 200, 0, 400, 240);
    TexturedRect(1, a4r4g4b4, 400, 0, 640, 240);
    TexturedRect(1, x8r8g8b8, 0, 240, 200, 480);
  });
  EXPECT_TRUE(Near(Pixel(100, 120), 0xFFF80000, 8));  // 248 from 5 bits, or 255 with bit replication
  EXPECT_TRUE(Near(Pixel(300, 120), 0xFF00FF00));
  EXPECT_TRUE(Near(Pixel(520, 120), 0xFF888888));
  EXPECT_TRUE(Near(Pixel(100, 360), 0xFF0080C0));
  EXPECT_TRUE(Near(Pixel(300, 400), kBackground));
}

TEST_F(DrawingOnGlDevice, TransparentPaletteEntriesAreDroppedByTheFlushsAlphaTest) {
  // P8 with index 0 transparent (alpha 0) and index 1 opaque yellow: a 2 x 2
  // picture of 0, 1 over 1, 0, shown on the card as A1R5G5B5.
  std::vector<uint8_t> frame(256 * 4 + 4, 0);
  frame[4 + 1] = 255;  // entry 1: green
  frame[4 + 2] = 255;  // red
  frame[4 + 3] = 255;  // alpha
  frame[1024 + 1] = 1;
  frame[1024 + 2] = 1;
  const int32_t slot = MakeTexture(TEXFMT_P8, 2, 2, frame, 1);
  EXPECT_EQ(card_->textures[slot]->class_code, int32_t(TEXFMT_A1R5G5B5));
  DrawFrame([&] {
    AddScreenRect(10, 0, 0, 640, 480, 0xFF0000FF);
    TexturedRect(1, slot, 0, 0, 640, 480);
  });
  // The flush filters anisotropically; sample the middle of each quarter.
  EXPECT_TRUE(Near(Pixel(160, 120), 0xFF0000FF, 8));
  EXPECT_TRUE(Near(Pixel(480, 120), 0xFFFFFF00, 8));
  EXPECT_TRUE(Near(Pixel(160, 360), 0xFFFFFF00, 8));
}
