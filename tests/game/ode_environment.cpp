// Every game test program starts the physics library once before its tests
// and closes it once after them, as the programs do.
#include <gtest/gtest.h>

#include "game/world/ode_hooks.h"

namespace {

class ODE_ENVIRONMENT : public ::testing::Environment {
 public:
  void SetUp() override { OdeStartup(); }
  void TearDown() override { OdeShutdown(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ODE_ENVIRONMENT);

}  // namespace
