// The scene renderer on the GL device for a test suite: a virtual X server
// (Mesa's software rasteriser in CI) started once for the suite, and per
// test the game heap, the real adapter and a fresh renderer state, windowed.
// A test skips with the reason when no display opens.
//
// A suite whose tests all draw at one size gives it to the constructor and
// SetUp starts the renderer at it; one that changes size per test calls
// StartRenderer itself. A suite's own SetUp calls SgrGlTest::SetUp first and
// returns when SetUpStopped; its own TearDown releases what it made, then
// calls SgrGlTest::TearDown (which shuts the renderer down and forgets the
// window).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "os/gpu/readback.h"
#include "os/testing/gl_display.h"
#include "platform/window.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/quirks.h"
#include "render/sgr/state.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"

namespace sgrtest {

class SgrGlTest : public ::testing::Test {
 protected:
  // width x height: the renderer's size for every test (0: the test starts it).
  explicit SgrGlTest(float width = 0, float height = 0) : width_(width), height_(height) {}

  static void SetUpTestSuite() { display_.Start(); }
  static void TearDownTestSuite() { display_.Stop(); }
  void SetUp() override {
    if (!display_.reason().empty()) GTEST_SKIP() << display_.reason();
    ASSERT_TRUE(VORN::UseGameHeap(64u << 20));
    VORN::UseRecordingAdapter(nullptr);
    SGR_state() = SGRState{};
    SGR_resetCardFlags();
    SGR_setWindowed(1);
    if (width_ > 0) StartRenderer(width_, height_);
  }
  void TearDown() override {
    if (SGR_isInitialized()) SGR_shutdown();
    os::FlushWindowMessages();
    WINDOW_resetstate();
  }
  // True when SetUp skipped or failed: a suite's own SetUp stops there.
  bool SetUpStopped() const { return IsSkipped() || HasFatalFailure(); }

  // The renderer at width x height (the mode is set before its start, as
  // the shell does).
  static void StartRenderer(float width, float height) {
    SGR_setVideoMode(width, height, 32, 32, 24, 1);
    SGR_init();
    ASSERT_TRUE(SGR_isInitialized());
    ASSERT_NE(SGR_state().target->GetGpuDevice(), nullptr);
  }
  // The back buffer as drawn so far.
  static gpu::Picture Picture() {
    gpu::Picture p;
    EXPECT_EQ(gpu::ReadBackBuffer(SGR_state().target->GetGpuDevice(), &p), gpu::OK);
    return p;
  }
  // Saved for a person to look at when KIVO_TEST_PNG_DIR names a folder.
  static void Keep(const gpu::Picture& p, const std::string& name) {
    if (const char* dir = std::getenv("KIVO_TEST_PNG_DIR")) {
      std::string error;
      EXPECT_TRUE(gpu::WritePng(std::string(dir) + "/" + name, p, &error)) << error;
    }
  }

  static inline ostest::GlDisplaySuite display_;

 private:
  float width_, height_;
};

}  // namespace sgrtest
