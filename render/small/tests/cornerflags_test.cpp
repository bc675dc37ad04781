#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/settings.h"
#include "platform/shape.h"
#include "platform/ticks.h"
#include "render/rm/lightman.h"
#include "render/rm/varblock.h"
#include "render/rm/worldview.h"
#include "render/small/cornerflags.h"
#include "shell/loop.h"

namespace {

constexpr int32_t kFlga = 0x666c6761;  // "flga"

class CornerFlagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    S()->Shutdown();
    S()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    WV_state.pitchDims[0] = 4000;
    WV_state.pitchDims[1] = 6000;
    for (RMCornerFlagVars& f : RM_vars.cornerFlags) f = RMCornerFlagVars{};
    TICKS_setcounts(0, 0);
  }
  void TearDown() override { S()->Shutdown(); }
  static SettingsStore* S() { return SettingsStore::Instance(); }
};

// The flags stand at the pitch's corners, flag 0 at (+x, +z), upright, and
// the light manager's cover map spans the pitch by flag 0.
TEST_F(CornerFlagsTest, FlagsAtThePitchCornersAndTheCoverMapSpansThem) {
  RMCORNER_init(nullptr, nullptr);
  const float want[4][2] = {{2000, 3000}, {-2000, 3000}, {-2000, -3000}, {2000, -3000}};
  for (int i = 0; i < 4; ++i) {
    const MathMat4& t = RM_vars.cornerFlags[i].transform;
    EXPECT_FLOAT_EQ(t.m[3][0], want[i][0]) << i;
    EXPECT_FLOAT_EQ(t.m[3][1], 0.0f) << i;
    EXPECT_FLOAT_EQ(t.m[3][2], want[i][1]) << i;
    // A quarter turn about x takes the model's y axis onto z or -z.
    EXPECT_NEAR(t.m[1][1], 0.0f, 1e-6f) << i;
    EXPECT_NEAR(std::fabs(t.m[1][2]), 1.0f, 1e-6f) << i;
    EXPECT_EQ(RM_vars.cornerFlags[i].nAnimationFrame, kFlga) << i;
  }
  // A 2 x 1 map: rows run along x; the row boundary lies at
  // -2300 + 0.5 / 0.99 x 4600 (x + 300 spans the half width).
  std::vector<uint8_t> f(32 + 16 + 2, 0);
  std::memcpy(f.data(), "SHPI", 4);
  f[4] = static_cast<uint8_t>(f.size());
  f[8] = 1;
  f[20] = 32;
  auto* s = reinterpret_cast<NuvelShape::Shape*>(f.data() + 32);
  s->SetType(SHAPE_A8);
  s->SetWidth(1);
  s->SetHeight(2);
  f[48] = 0;
  f[49] = 255;
  RM::LightMan& lm = RM::TheLightMan();
  ASSERT_TRUE(lm.SetCoverMap(f.data(), f.size()));
  const float boundary = -2300.0f + 0.5f / 0.99f * 4600.0f;
  const float before[3] = {boundary - 5, 0, 0}, after[3] = {boundary + 5, 0, 0};
  EXPECT_EQ(lm.CoverShadeAt(before), 1.0f);
  EXPECT_EQ(lm.CoverShadeAt(after), 0.0f);
  lm.ClearCoverMap();
}

// Placed flags wave: one page step per 10 timer ticks, all four together.
TEST_F(CornerFlagsTest, PlacedFlagsCycleTheirPagesEveryTenTicks) {
  RMCORNER_init(nullptr, nullptr);
  struct Step {
    int32_t ticks;
    const char* page;
  } steps[] = {{0, "flgb"}, {5, "flgb"}, {10, "flgc"}, {19, "flgc"}, {20, "flgd"}, {30, "flga"}, {40, "flgb"}};
  for (const Step& s : steps) {
    TICKS_setcounts(s.ticks, s.ticks);
    RMCORNER_render(nullptr, nullptr);
    const int32_t want = RM_vars.cornerFlags[0].nAnimationFrame;
    char page[5] = {static_cast<char>(want >> 24), static_cast<char>(want >> 16), static_cast<char>(want >> 8),
                    static_cast<char>(want), 0};
    EXPECT_STREQ(page, s.page) << "tick " << s.ticks;
    for (const RMCornerFlagVars& f : RM_vars.cornerFlags) EXPECT_EQ(f.nAnimationFrame, want);
  }
}

// On the loop's virtual clock the flags wave by that clock: a page step
// every 10 of its ticks (six loop frames), the platform's timer aside.
TEST_F(CornerFlagsTest, OnTheVirtualClockTheFlagsWaveByIt) {
  RMCORNER_init(nullptr, nullptr);
  GameClock::SetVirtual(true);
  while (GameClock::ReadSource() % 100000 != 0) GameClock::StepVirtual();
  RMCORNER_render(nullptr, nullptr);
  const int32_t first = RM_vars.cornerFlags[0].nAnimationFrame;
  for (int f = 1; f < 6; ++f) {
    GameClock::StepVirtual();
    TICKS_setcounts(100 * f, 100 * f);
    RMCORNER_render(nullptr, nullptr);
    EXPECT_EQ(RM_vars.cornerFlags[0].nAnimationFrame, first) << f;
  }
  GameClock::StepVirtual();
  RMCORNER_render(nullptr, nullptr);
  EXPECT_NE(RM_vars.cornerFlags[0].nAnimationFrame, first);
  GameClock::SetVirtual(false);
}

// With the flags disabled by the render configuration they are neither
// placed nor waved.
TEST_F(CornerFlagsTest, DisabledFlagsAreNeitherPlacedNorWaved) {
  S()->SetInt("RMCONFIG_DATA/CORNERFLAGS_DISABLED", 1);
  RMCORNER_init(nullptr, nullptr);
  for (int t = 0; t < 50; t += 10) {
    TICKS_setcounts(t, t);
    RMCORNER_render(nullptr, nullptr);
  }
  for (const RMCornerFlagVars& f : RM_vars.cornerFlags) {
    EXPECT_EQ(f.nAnimationFrame, 0);
    EXPECT_EQ(f.transform.m[3][0], 0.0f);
  }
}

}  // namespace
