// The whole-program runs of these tests start and stop the window and its
// OpenGL driver many times in one process, in any order with the other
// tests: the driver is loaded once for the whole program and stays, so that
// what it keeps for the life of the process still carries its library's name
// at the leak check (tests/support/sanitizer_options/opengl_leak_options.cpp).
#include <gtest/gtest.h>

#include "tests/support/gl_driver.h"

namespace {

class GL_DRIVER_KEPT : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(KeepOpenGLDriverLoaded()); }
};

[[maybe_unused]] ::testing::Environment* const kept = ::testing::AddGlobalTestEnvironment(new GL_DRIVER_KEPT);

}  // namespace
