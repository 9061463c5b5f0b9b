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

// The courses' loading pictures load ahead (the menus read them, one a frame,
// once the start-up screens are over),
// and choosing a course then shows its picture without reading its file.
class LOADING_PICTURES_AHEAD : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectTitle(KaltaroTitle);
    graphics_.Start();
    GameResources.Release();
    sandbox_ = std::make_unique<FILE_SYSTEM_SANDBOX>();
    sandbox_->folder.MakeFolder("screens");
    for (const char* name : {"LOADING.SPR", "LOADING1.SPR", "LOADING2.SPR", "LOADING3.SPR", "OTHER.SPR"}) {
      sandbox_->folder.WriteFile(std::string("screens/") + name, OneTexturePicture());
    }
  }
  void TearDown() override {
    GameResources.Release();
    sandbox_.reset();
  }
  // A file the game can no longer read: a swap that read it would fail.
  void Spoil(const char* name) const {
    sandbox_->folder.WriteFile(std::string("screens/") + name, Bytes{'S', 'P', 'R'});
  }
  static int32_t Slots() { return VideoCards[0]->textures.Count(); }
  // The textures the card holds (slots given back stay, empty).
  static int32_t Held() {
    int32_t held = 0;
    for (int32_t i = 0; i < Slots(); ++i) held += VideoCards[0]->textures[i] != nullptr;
    return held;
  }

  FAKE_GRAPHICS graphics_;
  std::unique_ptr<FILE_SYSTEM_SANDBOX> sandbox_;
};

TEST_F(LOADING_PICTURES_AHEAD, EachCoursePictureLoadsOnceAndIsShownWithoutItsFile) {
  GameResources.SwapLoadingScreen("screens\\loading.spr");
  SPRITE_BANK* generic = GameResources.loading_picture;
  const int32_t slots = Slots();
  EXPECT_TRUE(GameResources.LoadNextCoursePicture());
  EXPECT_TRUE(GameResources.LoadNextCoursePicture());
  EXPECT_TRUE(GameResources.LoadNextCoursePicture());
  EXPECT_FALSE(GameResources.LoadNextCoursePicture()) << "all three are loaded";
  EXPECT_EQ(Slots(), slots + 3);
  for (const char* name : {"LOADING.SPR", "LOADING1.SPR", "LOADING2.SPR", "LOADING3.SPR"}) Spoil(name);

  // Every course in turn, one again, then the first picture: none is read.
  SPRITE_BANK* of_course[GAME_RESOURCES::kCourses] = {};
  for (int32_t course : {1, 0, 2, 1}) {
    char file[32];
    GAME_RESOURCES::CoursePictureFile(course, file);
    EXPECT_NO_THROW(GameResources.SwapLoadingScreen(file)) << file;
    SPRITE_BANK* shown = GameResources.loading_picture;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->sprite_count, 1) << file;
    EXPECT_NE(shown, generic) << file;
    if (!of_course[course]) of_course[course] = shown;
    EXPECT_EQ(shown, of_course[course]) << "the same course shows the same picture: " << file;
    EXPECT_FALSE(GameResources.LoadNextCoursePicture()) << "nothing to load again after " << file;
  }
  EXPECT_NO_THROW(GameResources.SwapLoadingScreen("screens\\loading.spr"));
  EXPECT_EQ(GameResources.loading_picture, generic) << "the picture swapped out is kept";
  EXPECT_EQ(Slots(), slots + 3) << "no picture loaded twice";

  // A picture not loaded ahead is read as before.
  EXPECT_NO_THROW(GameResources.SwapLoadingScreen("screens\\other.spr"));
  EXPECT_EQ(GameResources.loading_picture->sprite_count, 1);
  Spoil("OTHER.SPR");
  EXPECT_ANY_THROW(GameResources.SwapLoadingScreen("screens\\other.spr")) << "read again, not kept";
}

// A course's load gives back the pictures it does not show when it starts,
// and the one it shows when it ends; read again one a call, they show once
// more without their files.
TEST_F(LOADING_PICTURES_AHEAD, ALoadGivesPicturesBackThatAreReadAgainAfterIt) {
  GameResources.SwapLoadingScreen("screens\\loading.spr");
  while (GameResources.LoadNextCoursePicture()) {
  }
  const int32_t held = Held();
  GameResources.SwapLoadingScreen("screens\\loading2.spr");
  SPRITE_BANK* shown = GameResources.loading_picture;

  GameResources.GiveBackPicturesNotShown();
  EXPECT_EQ(Held(), held - 3) << "the generic picture and two courses' given back";
  EXPECT_EQ(GameResources.loading_picture, shown);
  EXPECT_EQ(shown->sprite_count, 1) << "the shown one is kept while the load runs";
  GameResources.GiveBackShownPicture();
  EXPECT_EQ(Held(), held - 4);

  EXPECT_TRUE(GameResources.LoadNextCoursePicture());
  EXPECT_TRUE(GameResources.LoadNextCoursePicture());
  EXPECT_TRUE(GameResources.LoadNextCoursePicture());
  EXPECT_FALSE(GameResources.LoadNextCoursePicture()) << "the three courses' are read again";
  for (const char* name : {"LOADING1.SPR", "LOADING2.SPR", "LOADING3.SPR"}) Spoil(name);
  for (int32_t course : {0, 1, 2}) {
    char file[32];
    GAME_RESOURCES::CoursePictureFile(course, file);
    EXPECT_NO_THROW(GameResources.SwapLoadingScreen(file)) << file;
    EXPECT_EQ(GameResources.loading_picture->sprite_count, 1) << file;
  }
}

}  // namespace
