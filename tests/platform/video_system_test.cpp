// Starting the window system: SDL's offscreen fallback is refused unless
// asked for, so a game with no display fails at start-up instead of running
// unseen.
#include "platform/win32/video_system.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or removes an environment variable for the scope, then puts it back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

class VideoSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "video was started by an earlier test in this process";
    // A console display (SDL's KMSDRM driver) would be a real window system.
    if (access("/dev/dri", F_OK) == 0) GTEST_SKIP() << "this machine has a console display";
  }

  ScopedVariable no_x_display_{"DISPLAY", nullptr};
  ScopedVariable no_wayland_display_{"WAYLAND_DISPLAY", nullptr};
};

TEST_F(VideoSystemTest, WithNoDisplayAndNoDriverAskedForVideoDoesNotStart) {
  ScopedVariable no_driver("SDL_VIDEODRIVER", nullptr);
  EXPECT_FALSE(platform::StartVideo());
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
  EXPECT_NE(std::string(SDL_GetError()).find("SDL_VIDEODRIVER=offscreen"), std::string::npos) << SDL_GetError();
}

TEST_F(VideoSystemTest, TheOffscreenDriverRunsWhenAskedForAndStartsAreCounted) {
  ScopedVariable offscreen("SDL_VIDEODRIVER", "offscreen");
  ASSERT_TRUE(platform::StartVideo()) << SDL_GetError();
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
  ASSERT_TRUE(platform::StartVideo());
  platform::StopVideo();
  EXPECT_TRUE(SDL_WasInit(SDL_INIT_VIDEO));
  platform::StopVideo();
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
}

}  // namespace
