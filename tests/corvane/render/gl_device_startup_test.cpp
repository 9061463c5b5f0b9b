// The engine's graphics start-up on the OpenGL device, headless (SDL's
// offscreen driver on Mesa): a card opens, clears, presents through its frame
// presentation, the presented frame reads back, and everything shuts down.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "corvane/render/engine_startup.h"
#include "corvane/render/video_card.h"
#include "platform/d3d8/pixel_formats.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/gl_driver.h"
#include "tests/support/temp_folder.h"

namespace {

// One mode: a name for the test suffix, the settings lines placed under adapter 0's section, and
// the back buffer format expected.
struct GlCase {
  const char* name;
  const char* settings;
  D3DFORMAT back_buffer;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const GlCase& c, std::ostream* out) { *out << c.name; }

class GlDeviceStartUp : public ::testing::TestWithParam<GlCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KeepOpenGLDriverLoaded()) << SDL_GetError();
    // Enters a temporary folder, where start-up reads and writes the settings file.
    folder_.Enter();
  }
  // Runs even when an assertion ends the test early; the test also shuts down itself, so a second
  // shutdown must do nothing harmful.
  void TearDown() override { GraphicsShutdown(); }

  TEMP_FOLDER folder_;
};

// Compares only the low three bytes, blue, green and red, ignoring alpha. For example 0x3A against
// 0x33 differs by 7 and passes a tolerance of 8.
bool NearRgb(D3DCOLOR actual, D3DCOLOR expected, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = int((actual >> shift) & 255), e = int((expected >> shift) & 255);
    if (std::abs(a - e) > tolerance) return false;
  }
  return true;
}

TEST_P(GlDeviceStartUp, StartsClearsPresentsReadsBackAndShutsDown) {
  const GlCase& c = GetParam();
  folder_.WriteText(FAKE_GRAPHICS::SettingsFileName(), std::string("[Video Card (Adapter 0)]\n") + c.settings);
  GraphicsInit();
  VIDEO_CARD* card = VideoCards[0];
  ASSERT_NE(card, nullptr);
  ASSERT_NE(card->device, nullptr);
  EXPECT_EQ(card->BackBufferFormat(), c.back_buffer);
  EXPECT_NE(card->shadow_texture, -1);

  const D3DCOLOR colour = 0xFF3366CCu;
  ASSERT_EQ(card->device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0), D3D_OK);
  card->Flip();
  // A present that succeeds leaves the card marked not lost.
  EXPECT_EQ(card->lost, 0);

  IDirect3DSurface8* image = nullptr;
  // The surface matches the 640 x 480 mode, and GetFrontBuffer copies the presented frame into it.
  ASSERT_EQ(card->device->CreateImageSurface(640, 480, D3DFMT_A8R8G8B8, &image), D3D_OK);
  ASSERT_EQ(card->device->GetFrontBuffer(image), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(image->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  int wrong = 0;
  // Samples every 37th row and 41st column: 13 rows by 16 columns, 208 pixels.
  for (int y = 0; y < 480; y += 37)
    for (int x = 0; x < 640; x += 41) {
      // Rows advance by Pitch, which may exceed 4 bytes times the width.
      const auto* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
      // A tolerance of 8 allows for the 16-bit mode's coarser channels.
      if (!NearRgb(d3d8::ReadPixel(D3DFMT_A8R8G8B8, row + 4 * x), colour, 8)) ++wrong;
    }
  image->UnlockRect();
  image->Release();
  EXPECT_EQ(wrong, 0);

  GraphicsShutdown();
  EXPECT_EQ(VideoCards[0], nullptr);
  // Shutdown writes the card's settings back, still marked active.
  EXPECT_NE(folder_.ReadText(FAKE_GRAPHICS::SettingsFileName()).find("Active=1"), std::string::npos);
}

// The windowed case expects a 32-bit back buffer, and the full-screen case asks for 16 bits per
// pixel and expects R5G6B5.
INSTANTIATE_TEST_SUITE_P(
    Modes, GlDeviceStartUp,
    ::testing::Values(GlCase{"windowed", "Active=1\nFullScreen=0\nWidth=640\nHeight=480\n", D3DFMT_X8R8G8B8},
                      GlCase{"full_screen_16_bits", "Active=1\nFullScreen=1\nWidth=640\nHeight=480\nBitsPerPixel=16\n",
                             D3DFMT_R5G6B5}),
    [](const ::testing::TestParamInfo<GlCase>& info) { return std::string(info.param.name); });

}  // namespace
