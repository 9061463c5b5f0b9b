#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // No display and no sound card: SDL's offscreen video (OpenGL through
  // Mesa's EGL) and its dummy audio, unless the caller chose others.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Mesa's software rasteriser draws in the calling thread: the test
  // programs already run side by side, one a core, and its own rasterising
  // threads only added their hand-overs (a third of a drawing test's CPU time).
  setenv("LP_NUM_THREADS", "0", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
