// Rain on the recording device: the build switches and the grid, the
// active count's steps, the drops' motion, wrap and rewinds, the frame's
// time source, and the per-block draws that skip blocks behind the camera.
#include "render/atmos/rain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "match/core/matchstate.h"
#include "platform/alloccount.h"
#include "platform/settings.h"
#include "presentation/standin_presentation.h"
#include "presentation/standin_replaystate.h"
#include "render/rm/config.h"
#include "render/rm/worldview.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/tests/recording_renderer.h"

namespace {

class RainTest : public RecordingRendererTest {
 protected:
  void SetUp() override {
    RecordingRendererTest::SetUp();
    SettingsStore* s = S();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    RM_clearConfigReloadCallbacks();
    PRESENTATION_standinReset();
    REPLAY_setStandinPlayback(0.0f, nullptr);
    AI_clock.matchTick = 0;
    WV_state.pitchDims[0] = 6800;
    WV_state.pitchDims[1] = 10000;
    RMRAIN_state().activeCount = 0;
    Set("RMRAIN_ENABLED", 1);
    Set("RMRAIN_NUM_DROPS", 4000);
    Set("RMRAIN_REGIONS_X", 4);
    Set("RMRAIN_REGIONS_Y", 2);
    Set("RMRAIN_REGIONS_Z", 4);
    s->SetInt("OPTIONS/WEATHER", 1);
  }
  void TearDown() override {
    RMRAIN_purge(nullptr, nullptr);
    SGRDA_freeAll();
    RM_clearConfigReloadCallbacks();
    S()->Shutdown();
    RecordingRendererTest::TearDown();
  }
  static SettingsStore* S() { return SettingsStore::Instance(); }
  static void Set(const char* key, int value) {
    char full[96];
    std::snprintf(full, sizeof full, "RMCONFIG_DATA/%s", key);
    S()->SetInt(full, value);
  }
  static std::vector<float> Coords() {
    const RMRain& r = RMRAIN_state();
    return std::vector<float>(r.coords, r.coords + 8 * r.builtDrops);
  }
  // Frames at times 1, 2, ... until the active count has settled.
  static float Settle(float t = 0.0f) {
    for (int i = 0; i < 10; ++i) RMRAIN_updateAt(t += 1.0f);
    return t;
  }
};

TEST_F(RainTest, BuildsOnlyWhenEnabledInRainAndRebuildsOnReload) {
  const struct {
    int enabled, weather;
    bool built;
  } cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}, {1, 2, false}};
  for (const auto& c : cases) {
    RMRAIN_purge(nullptr, nullptr);
    RM_clearConfigReloadCallbacks();
    Set("RMRAIN_ENABLED", c.enabled);
    S()->SetInt("OPTIONS/WEATHER", c.weather);
    RMRAIN_init(nullptr, nullptr);
    EXPECT_EQ(RMRAIN_state().built != 0, c.built) << c.enabled << " " << c.weather;
    EXPECT_EQ(RM_configReloadCallbackCount(), 1);
  }
  // A reload builds whatever the weather.
  RM_loadRenderConfig(RM_CONFIG_PC_H);
  EXPECT_EQ(RMRAIN_state().built, 1);
}

TEST_F(RainTest, TheGridCoversThePitchAndAnEmptyGridBuildsNothing) {
  RMRAIN_init(nullptr, nullptr);
  const RMRain& r = RMRAIN_state();
  ASSERT_EQ(r.built, 1);
  EXPECT_FLOAT_EQ(r.halfAreaX, 3740.0f);
  EXPECT_FLOAT_EQ(r.halfAreaZ, 5600.0f);
  EXPECT_FLOAT_EQ(r.blockSize[0], 1870.0f);
  EXPECT_FLOAT_EQ(r.blockSize[1], 1870.0f);
  EXPECT_FLOAT_EQ(r.blockSize[2], 2800.0f);
  EXPECT_FLOAT_EQ(r.blockRadius, 2800.0f * 0.8660254f);
  ASSERT_EQ(r.blockCount, 32);
  // iz innermost: block 1 is one step along z, block 8 one step up.
  const float want[][3] = {{-2805, 935, -4200}, {-2805, 935, -1400}, {-2805, 2805, -4200}, {2805, 2805, 4200}};
  const int index[] = {0, 1, 4, 31};
  for (int i = 0; i < 4; ++i)
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(r.blocks[index[i]].centre[a], want[i][a]) << i << " " << a;
  // Drops in the unit cube, tips up-wind: above the base.
  for (int i = 0; i < r.builtDrops; ++i) {
    const float* d = r.coords + 8 * i;
    ASSERT_TRUE(d[0] >= 0 && d[0] <= 1 && d[1] >= 0 && d[1] <= 1 && d[2] >= 0 && d[2] <= 1) << i;
    ASSERT_GT(d[5], d[1]) << i;
    ASSERT_EQ(d[3], 1.0f);
    ASSERT_EQ(d[7], 1.0f);
  }
  for (const char* axis : {"RMRAIN_REGIONS_Y", "RMRAIN_NUM_DROPS"}) {
    Set(axis, 0);
    RMRAIN_rebuild();
    EXPECT_EQ(RMRAIN_state().built, 0) << axis;
    Set(axis, axis[7] == 'R' ? 2 : 4000);
  }
}

TEST_F(RainTest, TheActiveCountFollowsTheTargetByFiftyAFrame) {
  RMRAIN_init(nullptr, nullptr);
  const struct {
    int drops;  // 0: as it is
    float time;
    int active;
    bool moved;
  } frames[] = {
      {0, 1, 50, false},  // the first frame has no earlier time
      {0, 2, 100, true},   {0, 3, 150, true},   {0, 3, 200, false},  // no time passes: the count still steps
      {0, 4, 200, true},   {600, 5, 150, true}, {0, 6, 100, true},   {0, 7, 50, true},
      {0, 8, 30, true},    {0, 9, 30, true},
  };
  for (const auto& f : frames) {
    if (f.drops) {
      Set("RMRAIN_NUM_DROPS", f.drops);
      RMRAIN_rebuild();
      RMRAIN_updateAt(f.time - 1.0f);  // the rebuild forgot the time: a frame to learn it
      RMRAIN_state().activeCount = 200;
    }
    const std::vector<float> before = Coords();
    // Only the drops already active before the frame can move (the new
    // ones are drawn afresh).
    const int kept = std::min(RMRAIN_state().activeCount, 30);
    EXPECT_TRUE(RMRAIN_updateAt(f.time));
    EXPECT_EQ(RMRAIN_state().activeCount, f.active) << f.time;
    const bool moved = std::memcmp(before.data(), RMRAIN_state().coords, kept * 8 * sizeof(float)) != 0;
    EXPECT_EQ(moved, f.moved) << f.time;
  }
}

TEST_F(RainTest, ADropWrapsIntoTheCubeWithItsTip) {
  RMRAIN_init(nullptr, nullptr);
  RMRain& r = RMRAIN_state();
  const float t = Settle();
  r.windDirections[0][0] = 1, r.windDirections[0][1] = 0, r.windDirections[0][2] = 0;
  r.fallSpeeds[0] = 0.04f;
  float* d = r.coords;
  const float drop[8] = {0.98f, 0.5f, 0.5f, 1, 0.9f, 0.6f, 0.5f, 1};
  std::memcpy(d, drop, sizeof drop);
  RMRAIN_updateAt(t + 1.0f);
  EXPECT_NEAR(d[0], 0.02f, 1e-6f);
  EXPECT_NEAR(d[4], -0.06f, 1e-6f);
  EXPECT_FLOAT_EQ(d[1], 0.5f);
  EXPECT_FLOAT_EQ(d[5], 0.6f);
}

TEST_F(RainTest, AReplayJumpBackMovesNothingButAShortStepBackMovesBackward) {
  RMRAIN_init(nullptr, nullptr);
  const struct {
    float step;
    bool moved;
  } cases[] = {{-20.0f, false}, {-16.5f, false}, {-10.0f, true}, {0.0f, false}, {5.0f, true}};
  float t = Settle(100.0f);
  for (const auto& c : cases) {
    const std::vector<float> before = Coords();
    RMRAIN_updateAt(t += c.step);
    EXPECT_EQ(before != Coords(), c.moved) << c.step;
  }
}

TEST_F(RainTest, TheTimeIsTheReplaysWhileOnePlaysElseTheMatchTick) {
  RMRAIN_init(nullptr, nullptr);
  AI_clock.matchTick = 77;
  RMRAIN_update();
  EXPECT_EQ(RMRAIN_state().lastTime, 77.0f);
  static uint8_t net[REPLAY_NETRECORDBYTES];
  PRESENTATION_standin().replayPlaying = true;
  REPLAY_setStandinPlayback(12.5f, net);
  RMRAIN_update();
  EXPECT_EQ(RMRAIN_state().lastTime, 12.5f);
  REPLAY_setStandinPlayback(0.0f, nullptr);
}

TEST_F(RainTest, ColourPairsBlendTheirEndsChannelByChannel) {
  EXPECT_EQ(RMRAIN_mixColours(0x40606080u, 1.0f, 0x0C606080u, 0.0f), 0x40606080u);
  EXPECT_EQ(RMRAIN_mixColours(0x40606080u, 0.5f, 0x0C606080u, 0.5f), 0x26606080u);
  EXPECT_EQ(RMRAIN_mixColours(0xFF808080u, 1.0f, 0xFF808080u, 1.0f), 0xFFFFFFFFu);  // sums clamp at 255
  Set("RMRAIN_BASE0_A", 0x1FF);                                                       // masked to 8 bits
  RMRAIN_init(nullptr, nullptr);
  EXPECT_EQ(RMRAIN_state().baseColour[0], 0xFF606080u);
  EXPECT_EQ(RMRAIN_state().tipColour[1], 0x0C606080u);
}

// The camera at z = -3000 looking along -z: the blocks of the two far rows
// of z lie wholly behind it and are not drawn; every drawn block is one
// line-list draw of the active count, and the frames allocate nothing.
TEST_F(RainTest, OneDrawPerVisibleBlockAndNoneBehindTheCamera) {
  RMRAIN_init(nullptr, nullptr);
  RMRain& r = RMRAIN_state();
  const auto frame = [&](float t) {
    SGR_beginFrame(true);
    VORN::Matrix44 view;
    view.SetIdentity();
    view.m[3][2] = 3000.0f;
    SGR_setPerspective(60.0f, 10.0f, 50000.0f);
    SGR_setViewMatrix(view);
    rec_->ClearLog();
    AI_clock.matchTick = static_cast<int>(t);
    const AllocCounts before = ALLOC_counts();
    RMRAIN_render(nullptr, nullptr);
    // The device makes its buffers at the first draw; later frames take none.
    if (t > 1.0f) {
      EXPECT_EQ(ALLOC_counts(), before) << t;
    }
    std::vector<std::pair<uint64_t, uint64_t>> draws;
    for (const gpu::CallRecord& c : rec_->Log())
      if (c.kind == gpu::Call::kDrawPrimitive) draws.push_back({c.args[0], c.args[2]});
    SGR_endFrame();
    return draws;
  };
  for (int t = 1; t <= 4; ++t) frame(static_cast<float>(t));
  const auto draws = frame(5.0f);
  int visible = 0;
  for (int b = 0; b < r.blockCount; ++b) {
    visible += r.blocks[b].visible;
    if (r.blocks[b].centre[2] > 0) {
      EXPECT_EQ(r.blocks[b].visible, 0) << b;
    }
  }
  EXPECT_GT(visible, 0);
  ASSERT_EQ(static_cast<int>(draws.size()), visible);
  for (const auto& d : draws) EXPECT_EQ(d, (std::pair<uint64_t, uint64_t>{2, 200}));
  // The lines add source-alpha-weighted colour, test depth and write none.
  const VORN::GeoPrimState& s = *SGRDA_getState(r.drawArray);
  EXPECT_EQ(s.sourceBlend, 5);
  EXPECT_EQ(s.destinationBlend, 2);
  EXPECT_EQ(s.blendOperation, 1);
  EXPECT_EQ(s.depthTest, 4);
  EXPECT_EQ(s.zWrite, 0);
  EXPECT_EQ(s.textureEnable, 0);
  EXPECT_EQ(r.drawArray->triangles, 0);
}

}  // namespace
