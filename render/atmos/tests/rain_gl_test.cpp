// Rain drawn on the GL device under a virtual X server (Mesa's software
// rasteriser in CI) at 320x240 over a grey clear: the streaks add their
// alpha-weighted colour, so no pixel darkens and the streaks' pixels
// brighten towards blue.
#include <gtest/gtest.h>

#include "match/core/matchstate.h"
#include "os/gpu/readback.h"
#include "platform/settings.h"
#include "render/atmos/rain.h"
#include "render/rm/config.h"
#include "render/rm/worldview.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/frame.h"
#include "render/sgr/tests/gl_fixture.h"
#include "vorn/gfx/matrix.h"

// SDL's X11 video keeps the session bus's connection to the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr float kGrey = 0x40 / 255.0f;

class RainGlTest : public sgrtest::SgrGlTest {
 protected:
  RainGlTest() : SgrGlTest(kWidth, kHeight) {}
  void SetUp() override {
    SgrGlTest::SetUp();
    if (SetUpStopped()) return;
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    RM_clearConfigReloadCallbacks();
    const struct {
      const char* key;
      int value;
    } keys[] = {{"RMCONFIG_DATA/RMRAIN_ENABLED", 1},   {"RMCONFIG_DATA/RMRAIN_NUM_DROPS", 4000},
                {"RMCONFIG_DATA/RMRAIN_REGIONS_X", 1}, {"RMCONFIG_DATA/RMRAIN_REGIONS_Y", 1},
                {"RMCONFIG_DATA/RMRAIN_REGIONS_Z", 1}, {"OPTIONS/WEATHER", 1}};
    for (const auto& k : keys) s->SetInt(k.key, k.value);
    WV_state.pitchDims[0] = 1000.0f;
    WV_state.pitchDims[1] = 1000.0f;
    RMRAIN_state().activeCount = 0;
    RMRAIN_init(nullptr, nullptr);
  }
  void TearDown() override {
    RMRAIN_purge(nullptr, nullptr);
    RM_clearConfigReloadCallbacks();
    SettingsStore::Instance()->Shutdown();
    SgrGlTest::TearDown();
  }
  // One frame over grey from the block's front, with or without the rain.
  gpu::Picture Frame(bool rain, int tick) {
    SGR_setClearColour(kGrey, kGrey, kGrey);
    SGR_beginFrame(true);
    SGR_setPerspective(60.0f, 10.0f, 20000.0f);
    VORN::Matrix44 view;
    view.SetIdentity();
    view.m[3][1] = -275.0f;  // the block's middle height
    view.m[3][2] = -1400.0f;
    SGR_setViewMatrix(view);
    AI_clock.matchTick = tick;
    if (rain) RMRAIN_render(nullptr, nullptr);
    const gpu::Picture p = Picture();
    SGR_endFrame();
    return p;
  }
};

TEST_F(RainGlTest, AStreakAddsToThePixelsItCovers) {
  ASSERT_EQ(RMRAIN_state().built, 1);
  for (int t = 1; t <= 5; ++t) Frame(true, t);  // 200 drops active
  const gpu::Picture dry = Frame(false, 6), wet = Frame(true, 7);
  Keep(wet, "rain.png");
  int brighter = 0;
  for (uint32_t y = 0; y < wet.height; ++y)
    for (uint32_t x = 0; x < wet.width; ++x) {
      const uint32_t a = dry.Argb(x, y), b = wet.Argb(x, y);
      for (int shift : {0, 8, 16}) ASSERT_GE((b >> shift) & 0xFF, (a >> shift) & 0xFF) << x << "," << y;
      if (b != a) {
        ++brighter;
        // Blue leads: the streaks are 96, 96, 128 at up to a quarter.
        EXPECT_GE(b & 0xFF, (b >> 16) & 0xFF) << x << "," << y;
      }
    }
  EXPECT_GT(brighter, 50);
  EXPECT_LT(brighter, kWidth * kHeight / 4);
}

}  // namespace
