// The loading screen draws from its own thread while the main thread loads a
// level, whose banks add their textures to the card's texture table; a table
// without room left for them grows and moves. Run under the thread checker
// too (test_threads in build-tsan).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "corvane/render/sprite_bank.h"
#include "corvane/render/texture.h"
#include "corvane/render/video_card.h"
#include "game/game_resources.h"
#include "game/loading_thread.h"
#include "game/title.h"
#include "kaltaro/kaltaro_title.h"
#include "tests/support/fake_graphics.h"
#include "tests/support/file_system_sandbox.h"
#include "tools/file_writer/sprite_bank_writer.h"

namespace {

// A picture of one 8 x 8 texture, as the loading screen and a level's banks hold.
Bytes OneTexturePicture() {
  file_writer::SpriteBankDesc bank;
  file_writer::SpritePicture picture;
  picture.width = picture.height = 8;
  picture.argb.assign(64, 0xFF3060C0u);
  file_writer::AddPackedSprites(bank, {picture});
  return file_writer::WriteSpriteBank(bank);
}

class LOADING_SCREEN_TEXTURES : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loading screen draws the title's own word and colours.
    SelectTitle(KaltaroTitle);
    graphics_.Start();
    sandbox_ = std::make_unique<FILE_SYSTEM_SANDBOX>();
    sandbox_->folder.WriteFile("PICTURE.SPR", OneTexturePicture());
  }
  void TearDown() override {
    for (std::unique_ptr<SPRITE_BANK>& bank : level_) bank->Release();
    level_.clear();
    GameResources.loading_picture->Release();
    sandbox_.reset();
  }

  FAKE_GRAPHICS graphics_;
  std::unique_ptr<FILE_SYSTEM_SANDBOX> sandbox_;
  std::vector<std::unique_ptr<SPRITE_BANK>> level_;
};

TEST_F(LOADING_SCREEN_TEXTURES, TheTableGrowsWhileTheLoadingScreenDrawsFromItsTexture) {
  constexpr int kBanks = 300;
  VIDEO_CARD* card = VideoCards[0];
  ASSERT_NE(card, nullptr);
  GameResources.SwapLoadingScreen("picture.spr");
  const int32_t picture_slot = GameResources.loading_picture->first_texture;
  TEXTURE* picture = card->textures[picture_slot];
  ASSERT_NE(picture, nullptr);
  const int32_t slots_before = card->textures.Count();
  {
    LOADING_THREAD loading;
    loading.Launch();
    // The screen is up before the load starts.
    loading.RequestPause();
    loading.ReleasePause();
    for (int i = 0; i < kBanks; ++i) {
      level_.push_back(std::make_unique<SPRITE_BANK>());
      SPRITE_BANK& bank = *level_.back();
      bank.Load("picture.spr");
      bank.Init();
      bank.Free();
      loading.SetProgress(256 * (i + 1) / kBanks);
    }
    loading.Finish();
  }
  // No slot was free: every bank's texture went into a new one at the end.
  EXPECT_EQ(card->textures.Count(), slots_before + kBanks);
  EXPECT_EQ(level_.back()->first_texture, slots_before + kBanks - 1);
  EXPECT_EQ(card->textures[picture_slot], picture);
}

}  // namespace
