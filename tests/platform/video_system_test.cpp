// Starting the window system: SDL's offscreen fallback is refused unless
// asked for, so a game with no display fails at start-up instead of running
// unseen.
//
// Each case runs in a new copy of this test program (gtest's "threadsafe"
// death-test style starts the program again and runs only this test there):
// the drawing tests keep SDL's video started for the rest of their process,
// so in this process it may already be running whatever order the tests
// take, while the new one starts with it stopped.
#include "platform/win32/video_system.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/scoped_environment.h"

namespace {

class VideoSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A console display (SDL's KMSDRM driver) would be a real window system.
    if (access("/dev/dri", F_OK) == 0) GTEST_SKIP() << "this machine has a console display";
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  }

  SCOPED_ENVIRONMENT_VARIABLE no_x_display_{"DISPLAY", nullptr};
  SCOPED_ENVIRONMENT_VARIABLE no_wayland_display_{"WAYLAND_DISPLAY", nullptr};
};

// Ends the new process: 0 when every expectation held there, else 1 with
// the failures written to standard error, which the test shows.
[[noreturn]] void ExitWithTheResult() {
  const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
  for (int i = 0; i < result.total_part_count(); ++i) {
    const ::testing::TestPartResult& part = result.GetTestPartResult(i);
    if (part.failed()) std::fprintf(stderr, "%s:%d: %s\n", part.file_name(), part.line_number(), part.message());
  }
  std::exit(result.Failed() ? 1 : 0);
}

// Runs the case in the new process.
#define IN_A_NEW_PROCESS(statement)                                                 \
  EXPECT_EXIT(                                                                      \
      {                                                                             \
        EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO)) << "video started before the case"; \
        if (!::testing::Test::HasFailure()) statement;                              \
        ExitWithTheResult();                                                        \
      },                                                                            \
      ::testing::ExitedWithCode(0), "")

void DoesNotStartWithNoDisplayAndNoDriverAskedFor() {
  SCOPED_ENVIRONMENT_VARIABLE no_driver("SDL_VIDEODRIVER", nullptr);
  EXPECT_FALSE(platform::StartVideo());
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
  EXPECT_NE(std::string(SDL_GetError()).find("SDL_VIDEODRIVER=offscreen"), std::string::npos) << SDL_GetError();
}

void StartsTheOffscreenDriverWhenAskedForAndCountsStarts() {
  SCOPED_ENVIRONMENT_VARIABLE offscreen("SDL_VIDEODRIVER", "offscreen");
  ASSERT_TRUE(platform::StartVideo()) << SDL_GetError();
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
  ASSERT_TRUE(platform::StartVideo());
  platform::StopVideo();
  EXPECT_TRUE(SDL_WasInit(SDL_INIT_VIDEO));
  platform::StopVideo();
  EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
}

TEST_F(VideoSystemTest, WithNoDisplayAndNoDriverAskedForVideoDoesNotStart) {
  IN_A_NEW_PROCESS(DoesNotStartWithNoDisplayAndNoDriverAskedFor());
}

TEST_F(VideoSystemTest, TheOffscreenDriverRunsWhenAskedForAndStartsAreCounted) {
  IN_A_NEW_PROCESS(StartsTheOffscreenDriverWhenAskedForAndCountsStarts());
}

}  // namespace
