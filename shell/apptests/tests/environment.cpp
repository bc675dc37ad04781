// The application shell's tests run on SDL's dummy video driver (the Xvfb
// test picks the X11 driver itself).
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class HeadlessVideo : public ::testing::Environment {
 public:
  void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
};

[[maybe_unused]] ::testing::Environment* const g_headless =
    ::testing::AddGlobalTestEnvironment(new HeadlessVideo);

}  // namespace
