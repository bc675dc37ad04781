// The frame bracket, the view ports and the projection on the recording
// device.
#include <cmath>
#include <string>

#include "anim/vornanim/manager/manager.h"
#include "render/sgr/display.h"
#include "render/sgr/tests/recording_renderer.h"
#include "vorn/gfx/symbols.h"

namespace {

using FrameTest = RecordingRendererTest;

// A plain TEST without the fixture, so no renderer is started here. The renderer state is global,
// so it is replaced by a fresh one first; otherwise the sizes left by an earlier test would be
// read.
TEST(SceneRendererStart, TheScreenIs640By480BeforeAnyDisplayMode) {
  SGR_state() = SGRState{};
  EXPECT_EQ(SGR_getScreenWidth(), 640.0f);
  EXPECT_EQ(SGR_getScreenHeight(), 480.0f);
  EXPECT_FALSE(SGR_isInitialized());
}

TEST_F(FrameTest, InitMakesTwoPortsOverTheScreenAndPublishesTheShaderConstants) {
  const SGRState& s = SGR_state();
  EXPECT_EQ(SGR_getScreenWidth(), 640.0f);
  EXPECT_EQ(s.viewPortCount, 2);
  EXPECT_EQ(SGR_getViewPortIndex(), 0);
  EXPECT_EQ(s.current, Port(0));
  EXPECT_EQ(s.viewMode, 2);
  EXPECT_STREQ(SGR_getLogLine(0), "SGR: Initialized");
  float x, y, w, h, zn, zf;
  Port(1)->GetRectangle(&x, &y, &w, &h, &zn, &zf);
  EXPECT_EQ(w, 640.0f);
  EXPECT_EQ(h, 480.0f);
  struct Named {
    const char* name;
    const void* address;
  };
  const SGRShaderConstants& c = SGR_shaderConstants();
  const Named published[] = {
      {"SpecularColour", c.specularColour},        {"SpecularmapColour", c.specularmapColour},
      {"SpecularConstants", c.specularConstants},  {"DetailConstants", c.detailConstants},
      {"EnvmapColour", c.envmapColour},            {"GlobalAlphaConstants", c.globalAlphaConstants},
      {"VORNAnimationBuffer", Animation::GetSkinBuffer()}, {"gShadowColour", c.shadowColour},
      {"gShadowColour2", c.shadowColour2},         {"gFixedZValue", c.fixedZValue},
  };
  // Addresses are compared, not values: the symbol pool has to hand out the storage itself, so
  // that a later write to a constant is seen by whoever looked it up. A published copy would fail
  // here.
  for (const Named& n : published) {
    int found = 0;
    EXPECT_EQ(VORN::gSymbolPool.FindSymbol(n.name, &found), n.address) << n.name;
    EXPECT_EQ(found, 1) << n.name;
  }
  // A null buffer published under its name would still pass the loop above, so it is ruled out
  // separately.
  EXPECT_NE(Animation::GetSkinBuffer(), nullptr);
  EXPECT_EQ(c.globalAlphaConstants[3], 0.508f);
  EXPECT_EQ(c.fixedZValue[2], 0.99f);
}

TEST_F(FrameTest, ASecondBeginChangesNothingAndAnEndOutsideAFrameIsIgnored) {
  // Starting the renderer may already have made device calls, so the test compares against counts
  // taken here rather than against absolute numbers.
  const uint32_t clears = Count(gpu::Call::kClear), scenes = Count(gpu::Call::kBeginScene);
  const uint32_t presents = Count(gpu::Call::kPresent);
  SGR_beginFrame(true);
  EXPECT_TRUE(SGR_isInFrame());
  EXPECT_EQ(Count(gpu::Call::kClear), clears + 1);
  SGR_beginFrame(true);
  EXPECT_EQ(Count(gpu::Call::kClear), clears + 1);
  EXPECT_EQ(Count(gpu::Call::kBeginScene), scenes + 1);
  // One end closes the frame although begin was called twice: begins are not counted as nested.
  // The next end therefore finds no open frame and must not present again.
  SGR_endFrame();
  EXPECT_FALSE(SGR_isInFrame());
  EXPECT_EQ(Count(gpu::Call::kPresent), presents + 1);
  SGR_endFrame();
  EXPECT_EQ(Count(gpu::Call::kPresent), presents + 1);
  SGR_beginFrame(false);  // no clear asked
  EXPECT_EQ(Count(gpu::Call::kClear), clears + 1);
  SGR_endFrame();
}

TEST_F(FrameTest, TheClearTakesTheStencilOnlyWithStencilBits) {
  SGR_beginFrame(true);
  ASSERT_FALSE(rec_->Log().empty());
  // Zero matches neither expected value, so a frame that records no clear fails too. The two
  // values differ by 4, the stencil bit.
  uint64_t flags = 0;
  for (const gpu::CallRecord& r : rec_->Log()) {
    if (r.kind == gpu::Call::kClear) flags = r.args[1];
  }
  EXPECT_EQ(flags, static_cast<uint64_t>(SGR_getShadowCapability() > 0 ? 7 : 3));
  SGR_endFrame();
}

TEST_F(FrameTest, TheCurrentViewModeAgainKeepsThePortAnotherRestartsIt) {
  SGR_beginFrame(true);
  const uint32_t ends = Count(gpu::Call::kEndScene), begins = Count(gpu::Call::kBeginScene);
  SGR_setViewMode(false);  // 3-D already
  EXPECT_EQ(Count(gpu::Call::kEndScene), ends);
  EXPECT_EQ(Count(gpu::Call::kBeginScene), begins);
  // A real change of mode ends the port and begins it again, hence one more EndScene and one more
  // BeginScene, and the port is still begun afterwards.
  SGR_setViewMode(true);
  EXPECT_EQ(Count(gpu::Call::kEndScene), ends + 1);
  EXPECT_EQ(Count(gpu::Call::kBeginScene), begins + 1);
  EXPECT_TRUE(Port(0)->IsOrthographic());
  EXPECT_TRUE(Port(0)->IsBegun());
  // Pixel centres on whole coordinates.
  EXPECT_EQ(Port(0)->GetViewMatrix()->m[3][0], -0.5f);
  EXPECT_EQ(Port(0)->GetViewMatrix()->m[3][1], -0.5f);
  SGR_setViewMode(false);
  EXPECT_FALSE(Port(0)->IsOrthographic());
  SGR_endFrame();
}

TEST_F(FrameTest, WidescreenWidensTheFieldOfViewAndOtherPortsUseTheirOwnAspect) {
  float fov, aspect, zn, zf;
  SGR_setPerspective(22.5f, 20.0f, 17500.0f);
  Port(0)->GetProjectionParams(&fov, &aspect, &zn, &zf);
  EXPECT_FLOAT_EQ(fov, 22.5f);
  EXPECT_FLOAT_EQ(aspect, 1.3333334f);
  SGR_setWidescreen(true);
  SGR_setPerspective(22.5f, 20.0f, 17500.0f);
  Port(0)->GetProjectionParams(&fov, &aspect, &zn, &zf);
  // The field is horizontal and widens so that the vertical extent stays the same: 2 *
  // atan(tan(11.25 degrees) * 1.7777778 / 1.3333334) is about 29.71 degrees.
  EXPECT_NEAR(fov, 29.71f, 0.005f);
  EXPECT_FLOAT_EQ(aspect, 1.7777778f);
  EXPECT_EQ(SGR_state().fov, 22.5f);  // the asked-for field is kept
  // Width and height come before x and y, so this port is 300 by 100 and its aspect is 3, even
  // with widescreen still on.
  SGR_setViewPortRect(1, 300.0f, 100.0f, 10.0f, 20.0f);
  SGR_selectViewPort(1);
  SGR_resetProjection();
  Port(1)->GetProjectionParams(&fov, &aspect, &zn, &zf);
  EXPECT_FLOAT_EQ(aspect, 3.0f);
  EXPECT_EQ(SGR_getScreenWidth(), 640.0f);  // port 1 leaves the display alone
  SGR_setWidescreen(false);
  SGR_selectViewPort(0);
  // No new perspective call is needed: the reset starts from the kept 22.5, not from the widened
  // field.
  SGR_resetProjection();
  Port(0)->GetProjectionParams(&fov, &aspect, &zn, &zf);
  EXPECT_FLOAT_EQ(fov, 22.5f);
  EXPECT_FLOAT_EQ(aspect, 1.3333334f);
}

TEST_F(FrameTest, ViewPortsAreAtLeast32PixelsAndPortZeroSetsTheDisplay) {
  float x, y, w, h, zn, zf;
  SGR_setViewPortRect(1, 20.0f, 10.0f, 5.0f, 6.0f);
  Port(1)->GetRectangle(&x, &y, &w, &h, &zn, &zf);
  EXPECT_EQ(x, 5.0f);
  EXPECT_EQ(y, 6.0f);
  EXPECT_EQ(w, 32.0f);
  EXPECT_EQ(h, 32.0f);
  EXPECT_EQ(SGR_getScreenWidth(), 640.0f);
  // The display takes the size after it is raised to the minimum, so it becomes 32 by 32, not 20
  // by 10.
  SGR_setViewPortRect(0, 20.0f, 10.0f, 0.0f, 0.0f);
  Port(0)->GetRectangle(&x, &y, &w, &h, &zn, &zf);
  EXPECT_EQ(w, 32.0f);
  EXPECT_EQ(h, 32.0f);
  EXPECT_EQ(SGR_getScreenWidth(), 32.0f);
  EXPECT_EQ(SGR_getScreenHeight(), 32.0f);
  SGR_selectViewPort(5);  // no such port
  EXPECT_EQ(SGR_getViewPortIndex(), 0);
}

TEST_F(FrameTest, TheProjectionMatchesAHandComputation) {
  SGR_setPerspective(22.5f, 20.0f, 17500.0f);
  SGR_resetDebugState();
  VORN::Matrix44 p;
  SGR_getProjectionMatrix(&p);
  // tan(11.25 degrees) = 0.19891237; 4:3.
  const float expected[4][4] = {{5.0273395f, 0, 0, 0},
                                {0, 6.7031193f, 0, 0},
                                {0, 0, -1.0022883f, -1},
                                {0, 0, -40.045767f, 0}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(p.m[r][c], expected[r][c], 2e-5f) << r << "," << c;
  }
  // Half the screen width times the x scale: 320 * 5.0273395.
  EXPECT_NEAR(SGR_state().focalLength, 1608.7486f, 0.01f);
  EXPECT_STREQ(SGR_getLogLine(0), "warning: attempting to read perspective matrix outside begin/end frame pair");
  SGR_resetDebugState();
  SGR_beginFrame(true);
  SGR_getProjectionMatrix(&p);
  EXPECT_EQ(SGR_getLogLineCount(), 0);
  SGR_endFrame();
}

TEST_F(FrameTest, TheFrameRateTextIsDrawnAtTheEndWhenShown) {
  auto drawsOfAFrame = [&] {
    const uint32_t before = Count(gpu::Call::kDrawIndexedPrimitiveUP);
    SGR_beginFrame(true);
    SGR_endFrame();
    return Count(gpu::Call::kDrawIndexedPrimitiveUP) - before;
  };
  EXPECT_EQ(drawsOfAFrame(), 0u);
  SGR_setShowFrameRate(true);
  EXPECT_EQ(drawsOfAFrame(), 1u);  // one text run: "PC fps"
  SGR_setShowFrameRate(false);
  SGR_printf(10, 10, "queued outside a frame");
  // With the frame rate hidden, this one draw is the queued text. It outlives the gap between
  // frames, is drawn once and is then dropped, so the next frame draws nothing.
  EXPECT_EQ(drawsOfAFrame(), 1u);
  EXPECT_EQ(drawsOfAFrame(), 0u);
}

TEST_F(FrameTest, ShutdownLeavesTheRendererReadyToStartAgain) {
  SGR_shutdown();
  EXPECT_FALSE(SGR_isInitialized());
  EXPECT_EQ(SGR_state().target, nullptr);
  SGR_beginFrame(true);  // no target: nothing happens
  SGR_endFrame();
  // Nothing is asserted after the restart; the frame bracket only has to run through on the new
  // device.
  Start(gpu::DefaultFacts());
  SGR_beginFrame(true);
  SGR_endFrame();
}

}  // namespace
