// Starting the window system: SDL's offscreen fallback is refused unless
// asked for, so a game with no display fails at start-up instead of running
// unseen.
#include "platform/win32/video_system.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/scoped_environment.h"

namespace {

class VideoSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "video was started by an earlier test in this process";
    // A console display (SDL's KMSDRM driver) would be a real window system.
    if (access("/dev/dri", F_OK) == 0) GTEST_SKIP() << "this machine has a console display";
  }

  SCOPED_ENVIRONMENT_VARIABLE no_x_display_{"DISPLAY", nullptr};
  SCOPED_ENVIRONMENT_VARIABLE no_wayland_display_{"WAYLAND_DISPLAY", nullptr};
};

TEST_F(VideoSystemTest, WithNoDisplayAndNoDriverAskedForVideoDoesNotStart) {
  SCOPED_ENVIRONMENT_VARIABLE no_driver("SDL_VIDEODRIVER", nullptr);
  EXPECT_FALSE(platform::StartVideo());
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
  EXPECT_NE(std::string(SDL_GetError()).find("SDL_VIDEODRIVER=offscreen"), std::string::npos) << SDL_GetError();
}

TEST_F(VideoSystemTest, TheOffscreenDriverRunsWhenAskedForAndStartsAreCounted) {
  SCOPED_ENVIRONMENT_VARIABLE offscreen("SDL_VIDEODRIVER", "offscreen");
  ASSERT_TRUE(platform::StartVideo()) << SDL_GetError();
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
  ASSERT_TRUE(platform::StartVideo());
  platform::StopVideo();
  EXPECT_TRUE(SDL_WasInit(SDL_INIT_VIDEO));
  platform::StopVideo();
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
}

}  // namespace
