// The display set-up on the recording device: re-opening, the depth and
// stencil ladder, the three black frames.
#include <vector>

#include "render/sgr/display.h"
#include "render/sgr/tests/recording_renderer.h"

namespace {

using DisplayTest = RecordingRendererTest;

TEST_F(DisplayTest, TheSameModeTwiceOpensTheTargetOnce) {
  // Counted from here, since the fixture's own start may already have opened the target.
  const int opens = SGR_state().targetOpens;
  SGR_setVideoMode(800, 600, 32, 32, 16, 1);
  EXPECT_EQ(SGR_state().targetOpens, opens + 1);
  EXPECT_EQ(SGR_getScreenWidth(), 800.0f);
  float w = 0, h = 0;
  SGR_state().target->GetSize(&w, &h);
  EXPECT_EQ(w, 800.0f);
  EXPECT_EQ(h, 600.0f);
  const SGRState& s = SGR_state();
  // Passes back the bits the state now holds, not the ones asked for above, because the set-up may
  // have settled on others and a difference would count as a new mode.
  SGR_setVideoMode(800, 600, s.displayBits, s.backBits, s.depthBits, s.windowed);
  EXPECT_EQ(SGR_state().targetOpens, opens + 1);
  float x, y, zn, zf;
  Port(0)->GetRectangle(&x, &y, &w, &h, &zn, &zf);
  EXPECT_EQ(w, 800.0f);
  EXPECT_EQ(h, 600.0f);
}

TEST_F(DisplayTest, OpeningTheTargetLeavesThreeBlackFrames) {
  // White, so that the black clears expected below cannot come from the current clear colour.
  SGR_setClearColour(1.0f, 1.0f, 1.0f);
  rec_->ClearLog();
  SGR_openTarget();
  // The open's own clear, then three frames cleared to black, colour only.
  std::vector<uint64_t> clears;
  int presents = 0;
  for (const gpu::CallRecord& r : rec_->Log()) {
    // Packs the clear's flags into the high 32 bits and its colour into the low 32, so one
    // comparison checks both; colour only with opaque black is 1 << 32 | 0xFF000000. Presents
    // before the first clear are not counted.
    if (r.kind == gpu::Call::kClear) clears.push_back(r.args[1] << 32 | r.args[2]);
    if (r.kind == gpu::Call::kPresent && !clears.empty()) ++presents;
  }
  // Must stop the test on failure: begin() + 1 below is not valid on an empty vector.
  ASSERT_EQ(clears.size(), 4u);
  const uint64_t blackColourOnly = uint64_t{1} << 32 | 0xFF000000u;
  EXPECT_EQ(std::vector<uint64_t>(clears.begin() + 1, clears.end()), std::vector<uint64_t>(3, blackColourOnly));
  EXPECT_EQ(presents, 4);
}

TEST_F(DisplayTest, SettingsBeforeInitAreUsedByItsDisplaySetUp) {
  // Static, so that the lambdas can reach them without a capture; a capturing lambda would not
  // convert to the plain function pointer the callback is kept as.
  static int s_calls = 0;
  static int s_last[3];
  Start(gpu::DefaultFacts(), [] {
    s_calls = 0;
    SGR_setWindowTitle("Scene renderer test");
    SGR_setModeChangeCallback([](int w, int h, int windowed) {
      ++s_calls;
      s_last[0] = w;
      s_last[1] = h;
      s_last[2] = windowed;
    });
  });
  EXPECT_STREQ(SGR_state().target->GetWindowName(), "Scene renderer test");
  EXPECT_EQ(SGR_state().target->GetDisplayMode(), 1);  // windowed in the library's window
  EXPECT_GE(s_calls, 1);
  EXPECT_EQ(s_last[0], 640);
  EXPECT_EQ(s_last[1], 480);
  EXPECT_EQ(s_last[2], 1);
  SGR_setFilterQuality(5);  // stored only
  EXPECT_EQ(SGR_state().filterQuality, 5);
  SGR_setModeChangeCallback(nullptr);
}

// The depth and stencil formats the device offers decide what the display
// set-up takes, down the ladder.
TEST_F(DisplayTest, TheDepthAndStencilLadderTakesTheFirstFormatTheDeviceOffers) {
  struct Case {
    const char* what;
    std::vector<uint32_t> depthFormats;
    bool stencilWanted;  // the card check has run
    int backBits;
    int colour, depth, stencil, clearFlags;
  };
  // Clear flags are 7 with stencil bits and 3 without. In the last case D24S8 is on offer but
  // stencil is not wanted, so no depth format fits: depth stays at the 20 set below, while stencil
  // still goes from 5 to 0.
  const Case cases[] = {
      {"32-bit with D24S8", {gpu::FMT_D24S8, gpu::FMT_D16}, true, 32, 32, 24, 8, 7},
      {"16-bit with D24S8", {gpu::FMT_D24S8, gpu::FMT_D16}, true, 16, 16, 24, 8, 7},
      {"only D15S1 drops to 16 bits", {gpu::FMT_D15S1, gpu::FMT_D16}, true, 32, 16, 15, 1, 7},
      {"no stencil format: D32", {gpu::FMT_D32, gpu::FMT_D16}, true, 32, 32, 32, 0, 3},
      {"no stencil format: D16", {gpu::FMT_D16}, true, 32, 32, 16, 0, 3},
      {"stencil not wanted", {gpu::FMT_D24S8, gpu::FMT_D16}, false, 16, 16, 16, 0, 3},
      {"16-bit takes D32 before D16", {gpu::FMT_D16, gpu::FMT_D32}, false, 16, 16, 32, 0, 3},
      {"nothing usable keeps the values", {gpu::FMT_D24S8}, false, 16, 16, 20, 0, 3},
  };
  for (const Case& c : cases) {
    Stop();
    gpu::AdapterFacts facts = gpu::DefaultFacts();
    facts.depthFormats = c.depthFormats;
    // Copied into the fixture's member because the adapter is given its address; the local ends
    // with this pass of the loop.
    facts_ = facts;
    VORN::UseRecordingAdapter(&facts_);
    // A target on the device, not opened: the ladder asks the adapter.
    auto* context = new VORN::Context;
    ASSERT_TRUE(context->Init());
    SGRState& s = SGR_state();
    // Starts each case from the default state, so nothing the last one settled on carries over;
    // the target has to be set after it.
    s = SGRState{};
    s.target = context->CreateRenderTarget();
    SGR_resetCardFlags();
    SGR_cardFlags().stencilShadows = c.stencilWanted;
    s.windowed = 0;  // full screen: the colour depth picks the display format
    s.displayBits = s.backBits = c.backBits;
    // No case expects 20 or 5 from a format, so a value left untouched can be told from one that
    // was chosen.
    s.depthBits = 20;
    s.stencilBits = 5;
    SGR_applyDisplaySettings();
    EXPECT_EQ(s.backBits, c.colour) << c.what;
    EXPECT_EQ(s.displayBits, c.colour) << c.what;
    EXPECT_EQ(s.depthBits, c.depth) << c.what;
    EXPECT_EQ(s.stencilBits, c.stencil) << c.what;
    EXPECT_EQ(SGR_getShadowCapability(), c.stencil) << c.what;
    EXPECT_EQ(s.clearFlags, c.clearFlags) << c.what;
    // The target came from this case's context, so the shared state lets go of it before the
    // context is deleted.
    s.target = nullptr;
    context->UnregisterSymbols();
    delete context;
  }
  // The card flags are shared too; this keeps the last case's stencil choice from reaching later
  // tests.
  SGR_resetCardFlags();
}

}  // namespace
