// Crowd small flags: which placed flags show, the waving time's steps and
// wrap, the switch that stops the posing (logged once), and the lighting
// each flag takes once.
#include "render/atmos/flags.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "match/core/matchstate.h"
#include "platform/settings.h"
#include "presentation/standin_presentation.h"
#include "presentation/standin_replaystate.h"
#include "render/rm/config.h"
#include "render/rm/manager.h"
#include "render/rm/rmlight.h"
#include "render/rm/varblock.h"
#include "render/sgr/debug.h"
#include "render/sgr/objects.h"
#include "render/sgr/tests/recording_renderer.h"

namespace {

class FlagsTest : public RecordingRendererTest {
 protected:
  void SetUp() override {
    RecordingRendererTest::SetUp();
    S()->Shutdown();
    S()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    RM_clearConfigReloadCallbacks();
    PRESENTATION_standinReset();
    AI_clock.matchTick = 0;
    RM_vars.smallFlags = RMSmallFlagVars{};
    for (auto& side : RM_vars.smallFlags.aFlag)
      for (RMSmallFlagRecord& r : side) r.nWhichFlag = 1;  // every slot placed
    object_ = SGRObject{};
    object_.sphereMode = 2;  // always visible
    SGR_clearLog();
  }
  void TearDown() override {
    RM_clearConfigReloadCallbacks();
    S()->Shutdown();
    RecordingRendererTest::TearDown();
  }
  static SettingsStore* S() { return SettingsStore::Instance(); }
  static int Shown() {
    int n = 0;
    for (const auto& side : RM_vars.smallFlags.aFlag)
      for (const RMSmallFlagRecord& r : side) n += r.nWhichFlag;
    return n;
  }
  static int LogCount(const std::string& line) {
    int n = 0;
    for (int i = 0; i < SGR_getLogLineCount(); ++i) n += line == SGR_getLogLine(i);
    return n;
  }
  SGRObject object_;
};

TEST_F(FlagsTest, ThePercentageChoosesTheShownFlagsAgainAtEveryReload) {
  const struct {
    int percentage;
    int low, high;  // of 30 placed records
  } cases[] = {{0, 0, 0}, {100, 30, 30}, {50, 5, 25}};
  for (const auto& c : cases) {
    for (auto& side : RM_vars.smallFlags.aFlag)
      for (RMSmallFlagRecord& r : side) r.nWhichFlag = 1;
    S()->SetInt("RMCONFIG_DATA/SMALLFLAG_ENABLED_PERCENTAGE", c.percentage);
    RMFLAG_setup();
    EXPECT_GE(Shown(), c.low) << c.percentage;
    EXPECT_LE(Shown(), c.high) << c.percentage;
  }
  // The choice is the reload callback, and it draws from the kinds kept at
  // set-up, not from what the last choice left.
  EXPECT_EQ(RM_configReloadCallbackCount(), 1);
  S()->SetInt("RMCONFIG_DATA/SMALLFLAG_ENABLED_PERCENTAGE", 100);
  RMFLAG_chooseShown();
  EXPECT_EQ(Shown(), 30);
}

// An archive's placement file arrives after the set-up has kept the kinds
// (none yet) and drawn the choice: its placed flags still show by the
// percentage, and a reload draws from them.
TEST_F(FlagsTest, PlacementsThatArriveAfterTheSetUpShowByThePercentage) {
  const std::string text = "1 2 3\n4 5 6\n7 8 9 1 1 1 1\n";  // away, home, home
  for (int percentage : {0, 100}) {
    RM_vars.smallFlags = RMSmallFlagVars{};
    S()->SetInt("RMCONFIG_DATA/SMALLFLAG_ENABLED_PERCENTAGE", percentage);
    RMFLAG_setup();
    ASSERT_EQ(Shown(), 0);
    RMFLAG_placementsArrived(text.c_str(), static_cast<uint32_t>(text.size()));
    EXPECT_EQ(Shown(), percentage ? 3 : 0) << percentage;
    S()->SetInt("RMCONFIG_DATA/SMALLFLAG_ENABLED_PERCENTAGE", 100);
    RMFLAG_chooseShown();  // a reload
    EXPECT_EQ(Shown(), 3) << percentage;
    EXPECT_EQ(RM_vars.smallFlags.aFlag[WV_TEAM_HOME][1].nWhichFlag, 1) << percentage;
  }
}

TEST_F(FlagsTest, TheTimeStepsBySpeedWrapsAtTheEndAndIgnoresJumps) {
  const struct {
    float time, speed;
    int32_t last, now;
    float want;
  } cases[] = {
      {100.9f, 0.3f, 10, 11, 0.2f},              // 101.2 - 101
      {0.1f, 0.5666667f, 10, 9, 101.1f - 0.5666667f},  // backwards below 0
      {50.0f, 0.3f, 0, 337, 50.0f},              // 101.1 frames in one step: a jump
      {50.0f, 0.3f, 0, 336, 50.0f + 100.8f - 101.0f},
      {50.0f, 0.8333334f, 7, 7, 50.0f},          // no time: no step
  };
  for (const auto& c : cases) {
    RMFlagAnimation a;
    a.time = c.time, a.speed = c.speed, a.lastTime = c.last;
    RMFLAG_advance(&a, c.now);
    EXPECT_NEAR(a.time, c.want, 1e-4f) << c.time << " " << c.now;
    EXPECT_EQ(a.lastTime, c.now);
  }
}

TEST_F(FlagsTest, WithoutScriptsOrTheSwitchFlagsStopAndTheChangeIsLoggedOnce) {
  S()->SetInt("RMCONFIG_DATA/SMALLFLAG_ENABLED_PERCENTAGE", 100);
  RMFLAG_setup();
  RMSmallFlagRecord& record = RM_vars.smallFlags.aFlag[WV_TEAM_HOME][0];
  RMFLAG_init(&object_, &record);
  EXPECT_EQ(RM_vars.smallFlags.renderFlags, 1);
  ASSERT_GE(record.variant, 0);
  ASSERT_LT(record.variant, 3);
  EXPECT_EQ(object_.bonePalette, RMFLAG_palette(1, record.variant));
  const float start = RMFLAG_state().animation[1][record.variant].time;
  EXPECT_GE(start, 0.0f);
  EXPECT_LT(start, 101.0f);
  for (int frame = 1; frame <= 3; ++frame) {
    AI_clock.matchTick = frame;
    RMFLAG_render(&object_, &record);
  }
  EXPECT_EQ(RM_vars.smallFlags.renderFlags, 0);
  EXPECT_EQ(LogCount("Flagging change - renderFlags = 0"), 1);
  // The time moves on even when not posed; a script brings the posing back.
  EXPECT_NE(RMFLAG_state().animation[1][record.variant].time, start);
  PRESENTATION_standin().presRunning = true;
  const float posedAt = RMFLAG_state().animation[1][record.variant].time;
  AI_clock.matchTick = 4;
  RMFLAG_render(&object_, &record);
  EXPECT_EQ(RM_vars.smallFlags.renderFlags, 1);
  EXPECT_EQ(LogCount("Flagging change - renderFlags = 1"), 1);
  EXPECT_EQ(RMFLAG_state().animation[1][record.variant].lastPosed, posedAt);
}

// A flag the choice hid when the scene set it up, shown by a later
// reload, waves: it draws with the palette its kind's animation poses.
TEST_F(FlagsTest, AFlagHiddenAtItsSetUpWavesOnceAReloadShowsIt) {
  S()->SetInt("RMCONFIG_DATA/SMALLFLAG_ENABLED_PERCENTAGE", 0);
  S()->SetInt("RMCONFIG_DATA/FLAG_ANIMATION_DURING_GAMEPLAY", 1);
  RMFLAG_setup();
  RMSmallFlagRecord& record = RM_vars.smallFlags.aFlag[WV_TEAM_HOME][3];
  ASSERT_EQ(record.nWhichFlag, 0);
  RMFLAG_init(&object_, &record);
  S()->SetInt("RMCONFIG_DATA/SMALLFLAG_ENABLED_PERCENTAGE", 100);
  RMFLAG_chooseShown();
  ASSERT_EQ(record.nWhichFlag, 1);
  AI_clock.matchTick = 5;
  RMFLAG_render(&object_, &record);
  EXPECT_EQ(object_.bonePalette, RMFLAG_palette(1, record.variant));
  // Posed at a started time, not at the "not started" -1.
  const RMFlagAnimation& a = RMFLAG_state().animation[1][record.variant];
  EXPECT_GE(a.lastPosed, 0.0f);
  EXPECT_LT(a.lastPosed, 101.0f);
}

TEST_F(FlagsTest, AFlagIsPlacedTurnedAndLitOnceAfterTheLightingLoads) {
  S()->SetInt("RMCONFIG_DATA/SMALLFLAG_ENABLED_PERCENTAGE", 100);
  S()->SetInt("RMCONFIG_DATA/FLAG_ANIMATION_DURING_GAMEPLAY", 1);
  RMFLAG_setup();
  RMSmallFlagRecord& record = RM_vars.smallFlags.aFlag[WV_TEAM_AWAY][2];
  record.position = {100.0f, 200.0f, 300.0f, 1.0f};
  record.rotation[1] = 90.0f;  // a quarter turn about y
  record.lightness = 0.5f;
  RMFLAG_init(&object_, &record);
  EXPECT_FLOAT_EQ(record.transform.m[3][0], 100.0f);
  EXPECT_FLOAT_EQ(record.transform.m[3][2], 300.0f);
  EXPECT_NEAR(record.transform.m[0][0], 0.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(record.transform.m[0][2]), 1.0f, 1e-6f);

  const float sentinel = -7.0f;
  object_.irradiance[0] = sentinel;
  RMFLAG_render(&object_, &record);
  EXPECT_EQ(object_.irradiance[0], sentinel) << "lit before the lighting loaded";
  RMLIGHT_loadLightingFor(1, 0);
  RMFLAG_render(&object_, &record);
  const float* full = RMLIGHT_getLighting(&record.position.x, -1.0f, 0);
  for (int i = 0; i < 40; ++i) EXPECT_FLOAT_EQ(object_.irradiance[i], full[i] * 0.5f) << i;
  EXPECT_EQ(object_.irradianceScale, 1.0f);
  object_.irradiance[0] = sentinel;
  RMFLAG_render(&object_, &record);
  EXPECT_EQ(object_.irradiance[0], sentinel) << "lit twice";
}

// The stadium's loose file fills the records when the render
// configuration enables the flags; disabled, the records stay as they are.
TEST_F(FlagsTest, TheStadiumsLooseFilePlacesTheFlagsWhenEnabled) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("flags_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::ofstream("sle5.loc") << "1 2 3\n0 0 0 1 1 0 0\n";
  RM_vars.stadium.nWhichStadium = 5;
  for (int enabled : {0, 1}) {
    RM_vars.smallFlags = RMSmallFlagVars{};
    RM_vars.smallFlags.aFlag[WV_TEAM_HOME][9].nWhichFlag = 1;
    S()->SetInt("RMCONFIG_DATA/SMALLFLAG_ENABLED", enabled);
    RMFLAG_loadPlacements();
    EXPECT_EQ(RM_vars.smallFlags.aFlag[WV_TEAM_HOME][9].nWhichFlag, enabled ? 0 : 1) << enabled;
    EXPECT_EQ(RM_vars.smallFlags.aFlag[WV_TEAM_AWAY][0].nWhichFlag, enabled) << enabled;
    EXPECT_EQ(RM_vars.smallFlags.aFlag[WV_TEAM_HOME][0].nWhichFlag, enabled) << enabled;
  }
  EXPECT_FLOAT_EQ(RM_vars.smallFlags.aFlag[WV_TEAM_AWAY][0].position.z, 300.0f);
  EXPECT_FLOAT_EQ(RM_vars.smallFlags.aFlag[WV_TEAM_HOME][0].lightness, 0.5f);
  ASSERT_EQ(chdir(old), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
