// The screen effects' settings (the file's four lines, the clamps, the
// defaults, which file a stadium reads) and the per-frame work that needs
// no picture: the grain's two draws from the render generator, the sky's
// lighting conditions and the free-kick ball's transform, on the recording
// device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "match/rules/freekickshot.h"
#include "render/rm/manager.h"
#include "render/rm/varblock.h"
#include "render/rm/worldview.h"
#include "render/rmrand.h"
#include "render/screenfx/screenfx.h"
#include "render/sgr/tests/recording_renderer.h"

namespace {

ScreenFxSettings Parse(const std::string& text, int condition = 0) {
  ScreenFxSettings s = RMSCREENFX_defaults(condition);
  RMSCREENFX_parseSettings(text.data(), text.size(), &s);
  return s;
}

TEST(ScreenFxSettings, TheFogLineIsReadWholeAndClamped) {
  struct Case {
    const char* line;
    ScreenFxFog fog;
  };
  const ScreenFxFog d = RMSCREENFX_defaults(0).fog;
  const Case cases[] = {
      // Start above end becomes end - 0.01; red, third and mode to their tops.
      {"1 300 20 20 0.5 0.2 2 9", {1, 255, 20, 20, 0.19f, 0.2f, 1.0f, 3}},
      {"0 1 2 3 0.25 0.75 0.5 2", {0, 1, 2, 3, 0.25f, 0.75f, 0.5f, 2}},
      // Below the bottoms: enable, start, end, third, mode; colours have no
      // bottom.
      {"-4 -1 0 0 -1 -1 -1 -7", {0, -1, 0, 0, 0.0f, 0.01f, 0.0f, 0}},
      {"7 0 0 0 5 5 0 1", {1, 0, 0, 0, 0.99f, 1.0f, 0.0f, 1}},
      // Seven values, a word in place of a number, a non-finite number: the
      // line is not used.
      {"1 10 10 10 0.1 0.2 0.3", d},
      {"1 10 10 x 0.1 0.2 0.3 1", d},
      {"1 10 10 10 nan 0.2 0.3 1", d},
      {"1 10 10 10 0.1 inf 0.3 1", d},
      {"", d},
      // White space of any kind between numbers, a carriage return at the
      // end, a number out of the integer range.
      {"1\t9  8 7 0.1 0.2 0.3 1\r", {1, 9, 8, 7, 0.1f, 0.2f, 0.3f, 1}},
      {"1 99999999999 0 0 0.1 0.2 0.3 1", {1, 255, 0, 0, 0.1f, 0.2f, 0.3f, 1}},
  };
  for (const Case& c : cases) {
    const ScreenFxFog f = Parse(c.line).fog;
    SCOPED_TRACE(c.line);
    EXPECT_EQ(f.enable, c.fog.enable);
    EXPECT_EQ(f.red, c.fog.red);
    EXPECT_EQ(f.green, c.fog.green);
    EXPECT_EQ(f.blue, c.fog.blue);
    EXPECT_FLOAT_EQ(f.start, c.fog.start);
    EXPECT_FLOAT_EQ(f.end, c.fog.end);
    EXPECT_FLOAT_EQ(f.third, c.fog.third);
    EXPECT_EQ(f.mode, c.fog.mode);
  }
}

TEST(ScreenFxSettings, GrainSkyAndScaleLinesEachStandAlone) {
  // All four lines.
  ScreenFxSettings s = Parse(
      "0 1 2 3 0.1 0.2 0.3 0\n"
      "1 60 10 20 30 9 9 9 9 1\n"
      "1 255 1 2 3 128 4 5 6 3\n"
      "3.5 4.25\n");
  EXPECT_EQ(s.grain.enable, 1);
  EXPECT_EQ(s.grain.alpha, 60);
  EXPECT_EQ(s.grain.red, 10);
  EXPECT_EQ(s.grain.green, 20);
  EXPECT_EQ(s.grain.blue, 30);
  EXPECT_EQ(s.grain.blendMode, 1);
  EXPECT_EQ(s.sky.enable, 1);
  const int32_t top[4] = {255, 1, 2, 3}, bottom[4] = {128, 4, 5, 6};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(s.sky.colour1[k], top[k]);
    EXPECT_EQ(s.sky.colour2[k], bottom[k]);
  }
  EXPECT_EQ(s.sky.blendMode, 3);
  EXPECT_FLOAT_EQ(s.grain.scaleU, 3.5f);
  EXPECT_FLOAT_EQ(s.grain.scaleV, 4.25f);

  // A short grain line keeps condition 4's grain; a bad first line does not
  // stop the others; one scale alone keeps 2.5 x 2.5; no final line feed.
  s = Parse("fog\n1 2 3\n1 9 9 9 9 9 9 9 9 0\n7", 4);
  EXPECT_EQ(s.grain.enable, 0);
  EXPECT_EQ(s.grain.blue, 190);
  EXPECT_EQ(s.grain.green, 190);
  EXPECT_EQ(s.grain.red, 129);
  EXPECT_EQ(s.grain.alpha, 45);
  EXPECT_EQ(s.sky.enable, 1);
  EXPECT_FLOAT_EQ(s.grain.scaleU, 2.5f);
  EXPECT_FLOAT_EQ(s.grain.scaleV, 2.5f);
  EXPECT_FLOAT_EQ(s.fog.start, 0.99f);

  // Written back in the file's form, the settings read back the same.
  char text[512];
  s = Parse("1 10 20 30 0.125 0.75 0.5 2\n1 60 10 20 30 0 0 0 0 1\n1 255 1 2 3 128 4 5 6 3\n3.5 4.25\n");
  const size_t n = RMSCREENFX_formatSettings(s, text, sizeof text);
  ASSERT_GT(n, 0u);
  ScreenFxSettings again = RMSCREENFX_defaults(6);
  RMSCREENFX_parseSettings(text, n, &again);
  EXPECT_EQ(std::memcmp(&again, &s, sizeof s), 0) << text;
  // A room too small cuts the text and still ends it.
  EXPECT_EQ(RMSCREENFX_formatSettings(s, text, 8), 7u);
  EXPECT_EQ(std::strlen(text), 7u);
}

TEST(ScreenFxSettings, ConditionDefaults) {
  struct Case {
    int condition;
    int32_t fog[3];
    float start;
    int32_t grain[4];  // blue, green, red, alpha
  };
  const Case cases[] = {{0, {108, 114, 128}, 0.172f, {190, 190, 190, 40}},
                        {1, {102, 136, 220}, 0.99f, {255, 255, 171, 40}},
                        {3, {87, 117, 142}, 0.969f, {190, 190, 190, 40}},
                        {4, {102, 136, 220}, 0.99f, {190, 190, 129, 45}},
                        {6, {102, 136, 220}, 0.99f, {255, 255, 171, 40}},
                        {-1, {108, 114, 128}, 0.172f, {190, 190, 190, 40}},
                        {7, {108, 114, 128}, 0.172f, {190, 190, 190, 40}}};
  for (const Case& c : cases) {
    const ScreenFxSettings s = RMSCREENFX_defaults(c.condition);
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(s.fog.enable, 0);
    EXPECT_EQ(s.fog.red, c.fog[0]);
    EXPECT_EQ(s.fog.green, c.fog[1]);
    EXPECT_EQ(s.fog.blue, c.fog[2]);
    EXPECT_FLOAT_EQ(s.fog.start, c.start);
    EXPECT_EQ(s.grain.blue, c.grain[0]);
    EXPECT_EQ(s.grain.green, c.grain[1]);
    EXPECT_EQ(s.grain.red, c.grain[2]);
    EXPECT_EQ(s.grain.alpha, c.grain[3]);
    EXPECT_EQ(s.sky.enable, 0);
  }
}

std::set<std::string> g_files;
bool Exists(const char* path) { return g_files.count(path) != 0; }

TEST(ScreenFxSettings, TheRainFileFirstThenThePlainOne) {
  struct Case {
    std::set<std::string> files;
    bool rain;
    const char* chosen;  // null: none
  };
  const Case cases[] = {
      {{"data\\cmn\\be\\scfx3.txt", "data\\cmn\\be\\scfxR3.txt"}, true, "data\\cmn\\be\\scfxR3.txt"},
      {{"data\\cmn\\be\\scfx3.txt"}, true, "data\\cmn\\be\\scfx3.txt"},
      {{"data\\cmn\\be\\scfx3.txt", "data\\cmn\\be\\scfxR3.txt"}, false, "data\\cmn\\be\\scfx3.txt"},
      {{"data\\cmn\\be\\scfxR3.txt"}, false, nullptr},
      {{"data\\cmn\\be\\scfx4.txt"}, true, nullptr},
  };
  for (const Case& c : cases) {
    g_files = c.files;
    char out[64];
    const char* got = RMSCREENFX_settingsFile(3, c.rain, Exists, out, sizeof out);
    EXPECT_STREQ(got, c.chosen);
  }
}

TEST(ScreenFxSettings, WithoutAFileTheConditionDefaultsHoldAtOnce) {
  RMSCREENFX_reset();
  WV_state.lighting = 4;
  RM_vars.stadium.nWhichStadium = 99;
  RMSCREENFX_loadSettings();
  const ScreenFxState& fx = RMSCREENFX_state();
  EXPECT_EQ(fx.file[0], 0);
  EXPECT_EQ(fx.settings.grain.red, 129);
  EXPECT_EQ(fx.settings.grain.alpha, 45);
  // The loader's callback applies a file over them.
  std::string text = "1 1 2 3 0.1 0.2 0.3 1\n";
  RMSCREENFX_onSettingsLoaded(text.data(), static_cast<uint32_t>(text.size()), 1, 0);
  EXPECT_EQ(fx.settings.fog.enable, 1);
  EXPECT_EQ(fx.settings.grain.alpha, 45);
  EXPECT_EQ(fx.loaded, 1);
  WV_state = WVState{};
  RMSCREENFX_reset();
}

class ScreenFxFrame : public RecordingRendererTest {
 protected:
  void SetUp() override {
    RecordingRendererTest::SetUp();
    RMSCREENFX_reset();
    WV_state = WVState{};
    ShotMeter = ShotMeterRecord{};
  }
  void TearDown() override {
    if (SGR_isInFrame()) SGR_endFrame();
    RMSCREENFX_reset();
    WV_state = WVState{};
    ShotMeter = ShotMeterRecord{};
    RecordingRendererTest::TearDown();
  }
  uint32_t Draws() const { return Count(gpu::Call::kDrawPrimitiveUP) + Count(gpu::Call::kDrawPrimitive); }
};

TEST_F(ScreenFxFrame, TwoGeneratorDrawsEveryFrameWithTheGrainOnOrOff) {
  for (int enable : {0, 1}) {
    RMSCREENFX_state().settings.grain.enable = enable;
    RMRAND_seed(77);
    SGR_beginFrame(true);
    RMSCREENFX_render(nullptr, nullptr);
    RMSCREENFX_render(nullptr, nullptr);
    SGR_endFrame();
    const int after = RMRAND_next();
    RMRAND_seed(77);
    int expected = 0;
    for (int i = 0; i < 5; ++i) expected = RMRAND_next();
    EXPECT_EQ(after, expected) << "grain " << enable;
  }
}

TEST_F(ScreenFxFrame, TheSkyIsDrawnInItsConditionsOnlyAndOnlyWhenEnabled) {
  for (int condition = -1; condition <= 7; ++condition) {
    for (int enable : {0, 1}) {
      RMSCREENFX_state().condition = condition;
      RMSCREENFX_state().settings.sky.enable = enable;
      SGR_beginFrame(true);
      const uint32_t before = Draws();
      RMSCREENFX_renderSkyFog(nullptr, nullptr);
      const uint32_t drawn = Draws() - before;
      SGR_endFrame();
      const bool shown = enable && condition >= 0 && condition <= 5 && condition != 1;
      EXPECT_EQ(drawn, shown ? 1u : 0u) << "condition " << condition << " enable " << enable;
      // The scene goes on in 3-D.
      EXPECT_EQ(SGR_state().viewMode, 2);
    }
  }
}

TEST_F(ScreenFxFrame, TheFreeKickBallSpinsOnlyWhileItsPanelShows) {
  // The ball spins from the free kick's own meter: aiming, swerve (3, 4).
  MathMat4& hud = RM_vars.ball.transformHUD;
  WV_state.hudPopups = 1;
  ShotMeter.phase = METER_AIMING;
  ShotMeter.displayScale = 1.0f;
  ShotMeter.swerve[0] = 3.0f;
  ShotMeter.swerve[1] = 4.0f;
  SGR_beginFrame(true);
  RMSCREENFX_render(nullptr, nullptr);
  // Rotation times 9, at the panel's anchor (the origin).
  for (int r = 0; r < 3; ++r) {
    const float length = std::sqrt(hud.m[r][0] * hud.m[r][0] + hud.m[r][1] * hud.m[r][1] + hud.m[r][2] * hud.m[r][2]);
    EXPECT_NEAR(length, 9.0f, 1e-4f) << r;
  }
  EXPECT_FLOAT_EQ(hud.m[3][0], 0.0f);
  EXPECT_FLOAT_EQ(hud.m[3][3], 1.0f);
  EXPECT_FLOAT_EQ(RMSCREENFX_state().spin, 0.5f);  // |(3, 4)| x 0.1
  RMSCREENFX_render(nullptr, nullptr);
  EXPECT_FLOAT_EQ(RMSCREENFX_state().spin, 1.0f);

  // Each condition that hides the panel scales the ball to nothing and
  // stops the spin.
  struct Hide {
    int stage, popups, menu;
  };
  for (const Hide& h : {Hide{0, 1, 0}, Hide{1, 0, 0}, Hide{1, 1, 1}}) {
    ShotMeter.phase = h.stage;
    WV_state.hudPopups = h.popups;
    RM_state.menuActive = h.menu;
    RMSCREENFX_render(nullptr, nullptr);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(hud.m[r][c], 0.0f) << r << c;
    EXPECT_FLOAT_EQ(RMSCREENFX_state().spin, 1.0f);
  }
  RM_state.menuActive = 0;
  SGR_endFrame();
}

TEST(ScreenFxTint, TheFirstByteIsTheMostSignificant) {
  RMSCREENFX_setTintColour(0x11, 0x22, 0x33, 0x44);
  EXPECT_EQ(RMSCREENFX_state().tintColour, 0x11223344u);
  RMSCREENFX_setTintEnabled(5);
  EXPECT_EQ(RMSCREENFX_state().tintEnabled, 1);
  RMSCREENFX_reset();
}

}  // namespace
