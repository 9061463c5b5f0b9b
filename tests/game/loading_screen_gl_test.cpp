// The loading screen on the OpenGL device, headless: after its first pass
// each pass draws only where it differs from the last (the letters, the
// figure, the trail), and shows the very pixels a whole pass shows.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "corvane/render/current_view.h"
#include "corvane/render/draw_state_warm_up.h"
#include "corvane/render/font.h"
#include "corvane/render/interface_space.h"
#include "corvane/render/sprite_bank.h"
#include "corvane/render/video_card.h"
#include "game/game_resources.h"
#include "game/loading_thread.h"
#include "game/race/race_draw_states.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "platform/d3d8/device_base.h"
#include "tests/support/back_buffer.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"
#include "tests/support/gl_driver.h"
#include "tools/file_writer/sprite_bank_writer.h"

namespace {

// Pictures of distinct colours, so that every filtered pixel depends on
// where it was sampled; `alpha` below 255 for letters with soft parts.
file_writer::SpritePicture Picture(uint32_t width, uint32_t height, uint32_t seed, uint32_t alpha) {
  file_writer::SpritePicture picture;
  picture.width = width;
  picture.height = height;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      picture.argb.push_back(((x + y) % 3 == 0 ? alpha : 255u) << 24 | ((x * 16u + seed * 40u) & 255u) << 16 |
                             ((y * 20u + seed) & 255u) << 8 | (((x ^ y) * 15u) & 255u));
  return picture;
}

Bytes Bank(const std::vector<file_writer::SpritePicture>& pictures) {
  file_writer::SpriteBankDesc bank;
  file_writer::AddPackedSprites(bank, pictures);
  return file_writer::WriteSpriteBank(bank);
}

// The name holds "GlDevice" so that the test program's leak-checker settings
// for the GL driver apply when this test runs on its own.
class LoadingScreenOnGlDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectTitle(KaltaroTitle);
    ASSERT_TRUE(KeepOpenGLDriverLoaded());
    card_ = graphics_.StartOpenGLWindow();
    ASSERT_NE(card_, nullptr);
    sandbox_ = std::make_unique<FILE_SYSTEM_SANDBOX>();
    sandbox_->folder.WriteFile("PICTURE.SPR", Bank({Picture(16, 12, 1, 255)}));
    std::vector<file_writer::SpritePicture> figure, glyphs;
    for (uint32_t i = 0; i < 4; ++i) figure.push_back(Picture(8, 8, 2 + i, 128));
    // Every character from the space to "Z".
    for (uint32_t c = 32; c <= 'Z'; ++c) glyphs.push_back(Picture(20 + c % 7, 30, c, 96));
    sandbox_->folder.WriteFile("FIGURE.SPR", Bank(figure));
    sandbox_->folder.WriteFile("FONT.SPR", Bank(glyphs));
    GameResources.SwapLoadingScreen("picture.spr");
    // Another test may have let the game's resources go.
    if (!GameResources.load_animation) GameResources.load_animation = new SPRITE_BANK;
    if (!GameResources.font60) GameResources.font60 = new FONT;
    GameResources.load_animation->Load("figure.spr");
    GameResources.load_animation->Init();
    GameResources.font60->Load("font.spr");
    GameResources.font60->Init(FONT_PROPORTIONAL);
  }
  void TearDown() override {
    GameResources.loading_picture->Release();
    GameResources.load_animation->Release();
    GameResources.font60->Release();
    sandbox_.reset();
    CurrentViewState = CURRENT_VIEW_STATE();
  }

  // The pass at a time and progress, read back, then presented.
  BACK_BUFFER_PIXELS Pass(LOADING_THREAD& thread, float time, float shown) {
    thread.time = time;
    thread.shown = shown;
    thread.frame = int32_t(shown * 100.0f) % 4;
    thread.DrawPass();
    BACK_BUFFER_PIXELS pixels = ReadBackBuffer(card_->device);
    EXPECT_EQ(card_->device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    return pixels;
  }

  FAKE_GRAPHICS graphics_;
  std::unique_ptr<FILE_SYSTEM_SANDBOX> sandbox_;
  INTERFACE_SIZE_SCOPE interface_size_;
  VIDEO_CARD* card_ = nullptr;
};

}  // namespace

TEST_F(LoadingScreenOnGlDevice, PassesAfterTheFirstDrawOnlyWhatChangedAndShowWhatAWholePassShows) {
  struct PASS {
    float time, shown;
  };
  const PASS passes[] = {{0.0f, 0.0f},   {0.01f, 0.0f},  {0.02f, 0.05f}, {0.02f, 0.05f},
                         {0.2f, 0.3f},   {0.21f, 0.31f}, {0.5f, 0.62f},  {0.9f, 1.0f}};
  // Each pass drawn whole, by a screen that has not drawn before.
  std::vector<BACK_BUFFER_PIXELS> whole;
  for (const PASS& p : passes) {
    LOADING_THREAD fresh;
    whole.push_back(Pass(fresh, p.time, p.shown));
    EXPECT_EQ(fresh.whole_passes, 1);
  }
  LOADING_THREAD thread;
  for (size_t i = 0; i < std::size(passes); ++i) {
    SCOPED_TRACE(i);
    const BACK_BUFFER_PIXELS shown = Pass(thread, passes[i].time, passes[i].shown);
    ASSERT_EQ(shown.width, 640u);
    EXPECT_TRUE(shown.pixels == whole[i].pixels) << "not the very same pixels";
  }
  EXPECT_EQ(thread.whole_passes, 1) << "only the first pass draws the whole screen";
  EXPECT_EQ(thread.part_passes, int32_t(std::size(passes)) - 1);

  // Anything else drawn into the back buffer since: the next pass is whole.
  const D3DRECT patch{300, 200, 340, 260};
  ASSERT_EQ(card_->device->Clear(1, &patch, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
  const BACK_BUFFER_PIXELS after_patch = Pass(thread, passes[0].time, passes[0].shown);
  EXPECT_EQ(thread.whole_passes, 2);
  EXPECT_TRUE(after_patch.pixels == whole[0].pixels);
}

// A pass that the loader interrupts (a pause or the stop asked for before
// the pass goes to the device) draws nothing, and the next pass still draws
// only what changed since the last pass drawn, to the same pixels as a whole
// pass.
TEST_F(LoadingScreenOnGlDevice, APassTheLoaderInterruptsDrawsNothingAndTheNextStillDrawsOnlyChanges) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stop" : "pause");
    LOADING_THREAD fresh;
    const BACK_BUFFER_PIXELS whole = Pass(fresh, 0.9f, 1.0f);
    LOADING_THREAD thread;
    const BACK_BUFFER_PIXELS first = Pass(thread, 0.0f, 0.0f);
    std::atomic<uint8_t>& asked = stop ? thread.stop_requested : thread.pause_request;
    asked.store(1);
    thread.time = 0.5f;
    thread.shown = 0.62f;
    EXPECT_FALSE(thread.DrawPass());
    EXPECT_TRUE(ReadBackBuffer(card_->device).pixels == first.pixels) << "the interrupted pass drew";
    asked.store(0);
    const BACK_BUFFER_PIXELS next = Pass(thread, 0.9f, 1.0f);
    EXPECT_TRUE(next.pixels == whole.pixels) << "not the very same pixels";
    EXPECT_EQ(thread.whole_passes, 1);
    EXPECT_EQ(thread.part_passes, 1);
  }
}

// The race's draw states prepared by the passes of a load, the first (whole)
// pass and those that draw only what changed: not a pixel differs from the
// passes of a load that prepares nothing, and later passes still draw only
// what changed.
TEST_F(LoadingScreenOnGlDevice, PassesThatPrepareTheRacesDrawStatesShowTheVeryPixelsOfPassesThatDoNot) {
  struct PASS {
    float time, shown;
  };
  const PASS passes[] = {{0.0f, 0.0f}, {0.02f, 0.05f}, {0.2f, 0.3f}, {0.9f, 1.0f}};
  std::vector<BACK_BUFFER_PIXELS> plain;
  LOADING_THREAD without;
  for (const PASS& p : passes) plain.push_back(Pass(without, p.time, p.shown));
  auto* device = dynamic_cast<platform::d3d8::DeviceBase*>(card_->device);
  ASSERT_NE(device, nullptr);
  const UINT warmed_before = device->warm_draws_made();
  const size_t combinations = RaceDrawStates(*card_).size();
  LOADING_THREAD thread;
  for (size_t i = 0; i < std::size(passes); ++i) {
    SCOPED_TRACE(i);
    WarmDrawStates(*card_, RaceDrawStates(*card_));
    const BACK_BUFFER_PIXELS shown = Pass(thread, passes[i].time, passes[i].shown);
    EXPECT_EQ(device->warm_draws_made(), warmed_before + (i + 1) * combinations) << "the pass prepared nothing";
    EXPECT_TRUE(shown.pixels == plain[i].pixels) << "not the very same pixels";
  }
  EXPECT_EQ(thread.whole_passes, 1);
  EXPECT_EQ(thread.part_passes, int32_t(std::size(passes)) - 1);
}

// The game's way while no race runs: one combination asked for a call, each
// made by the next draw, and nothing more once all have been.
TEST_F(LoadingScreenOnGlDevice, TheRacesDrawStatesArePreparedOneACallUntilAllAre) {
  auto* device = dynamic_cast<platform::d3d8::DeviceBase*>(card_->device);
  ASSERT_NE(device, nullptr);
  const size_t combinations = RaceDrawStates(*card_).size();
  const UINT made_before = device->warm_draws_made();
  LOADING_THREAD thread;
  size_t next = 0;
  for (size_t i = 0; i < combinations; ++i) {
    ASSERT_TRUE(PrepareNextRaceDrawState(&next));
    Pass(thread, 0.02f * float(i), 0.0f);
    EXPECT_EQ(device->warm_draws_made(), made_before + i + 1);
  }
  EXPECT_FALSE(PrepareNextRaceDrawState(&next));
  Pass(thread, 1.0f, 0.0f);
  EXPECT_EQ(device->warm_draws_made(), made_before + combinations);
  EXPECT_EQ(next, combinations);
}
