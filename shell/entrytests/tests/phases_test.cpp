#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "jex/standin_jex.h"
#include "match/core/vibration.h"
#include "platform/ticks.h"
#include "render/rm/config.h"
#include "render/sgr/frame.h"
#include "render/sgr/quirks.h"
#include "render/rm/manager.h"
#include "shell/beloop.h"
#include "shell/entry_seams.h"
#include "shell/matchsetup.h"
#include "shell/entrytests/tests/entry_testutil.h"
#include "shell/feloop.h"
#include "shell/gamemain.h"
#include "shell/inputsys.h"
#include "shell/inputsys_internal.h"

namespace {

using entrytest::EntryTest;

SettingsStore* S() { return SettingsStore::Instance(); }

bool SameBlock(const LoopRateBlock& a, const LoopRateBlock& b) {
  return a.tickRate == b.tickRate && a.subStepsPerTick == b.subStepsPerTick && a.catchUpCap == b.catchUpCap &&
         a.subStepLimit == b.subStepLimit && a.renderLimit == b.renderLimit && a.flags[0] == b.flags[0] &&
         a.flags[1] == b.flags[1] && a.flags[2] == b.flags[2];
}

TEST_F(EntryTest, RateBlocks) {
  struct Case {
    const char* name;
    int videoMode, run60, modem;
    LoopRateBlock feOffline, feOnline, beOffline, beOnline;
  };
  const LoopRateBlock be = {30, 2, 6, 10, 2, {0, 0, 1, 0}};
  const LoopRateBlock beOnline = {30, 2, 6, 10, 2, {1, 0, 0, 0}};
  const LoopRateBlock beModem = {20, 3, 6, 10, 2, {1, 0, 0, 0}};
  const Case cases[] = {
      {"plain", 0, 0, 0, {60, 1, 1, 1, 1, {}}, {20, 3, 1, 3, 1, {}}, be, beOnline},
      {"video mode", 1, 0, 0, {50, 1, 1, 1, 1, {}}, {17, 3, 1, 3, 1, {}}, be, beOnline},
      {"online at 60", 0, 1, 0, {60, 1, 1, 1, 1, {}}, {60, 1, 1, 1, 1, {}}, be, beOnline},
      {"video online at 60", 1, 1, 0, {50, 1, 1, 1, 1, {}}, {50, 1, 1, 1, 1, {}}, be, beOnline},
      {"modem", 0, 0, 1, {60, 1, 1, 1, 1, {}}, {20, 3, 1, 3, 1, {}}, be, beModem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    S()->SetInt("VIDEO_MODE", c.videoMode);
    S()->SetInt("ONLINE/RUN_60_FPS_FE", c.run60);
    S()->SetInt("IS_MODEM_GAME", c.modem);
    LoopRateBlock off, on;
    FE_getRateBlocks(&off, &on);
    EXPECT_TRUE(SameBlock(off, c.feOffline));
    EXPECT_TRUE(SameBlock(on, c.feOnline));
    BE_getRateBlocks(&off, &on);
    EXPECT_TRUE(SameBlock(off, c.beOffline));
    EXPECT_TRUE(SameBlock(on, c.beOnline));
    // The match runs 60 sub-steps a second in every case.
    EXPECT_EQ(off.tickRate * off.subStepsPerTick, 60);
    EXPECT_EQ(on.tickRate * on.subStepsPerTick, 60);
  }
}

// The limiter on a clock that only its sleeps move: every iteration after
// the first takes at least 1/30 second.
uint64_t g_limiterNow = 0;
std::vector<uint32_t> g_sleeps;
uint64_t LimiterClock() { return g_limiterNow; }
void LimiterSleep(uint32_t ms) {
  g_sleeps.push_back(ms);
  g_limiterNow += static_cast<uint64_t>(ms) * 1000;
}

TEST_F(EntryTest, FrameLimiterSleepsTheRestOfAThirtieth) {
  g_limiterNow = 1000000;
  g_sleeps.clear();
  FE_setLimiterHooks(LimiterClock, LimiterSleep);
  FE_limitFrameRate();  // notes the time only
  EXPECT_TRUE(g_sleeps.empty());
  struct Step {
    uint64_t work;  // microseconds of work before the call
    int sleep;      // the sleep asked for (-1: none)
  };
  // 33333 us is 1/30 s: 10 ms of work leaves 23.333 ms, rounded up to 24.
  for (const Step& s : {Step{10000, 24}, Step{0, 34}, Step{33000, 1}, Step{33333, -1}, Step{50000, -1}}) {
    g_sleeps.clear();
    const uint64_t before = g_limiterNow;
    g_limiterNow += s.work;
    FE_limitFrameRate();
    if (s.sleep < 0) {
      EXPECT_TRUE(g_sleeps.empty()) << s.work;
    } else {
      ASSERT_EQ(g_sleeps.size(), 1u) << s.work;
      EXPECT_EQ(static_cast<int>(g_sleeps[0]), s.sleep) << s.work;
    }
    EXPECT_GE(g_limiterNow - before, 33333u) << s.work;
  }
}

// The front-end loop on the real clock: the stand-in front end plays after
// its frames, and no more than 30 iterations a second were run.
TEST_F(EntryTest, FrontEndLoopRunsAtMostThirtyIterationsASecond) {
  GUI_Start(0);
  FRONTEND_standin().playAfterFrames = 12;
  FRONTEND_standin().quitOnPass = 0;
  FE_setRunning(true);
  int iterations = 0;
  STANDIN_log().trace = [](const char* name) { (void)name; };
  const auto start = std::chrono::steady_clock::now();
  {
    FeLoopState loop;
    loop.Run();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  iterations = STANDIN_log().Count("GUI_Render");
  EXPECT_FALSE(FE_isRunning());
  EXPECT_GE(iterations, 12);
  // Iterations after the first are 1/30 s apart at the least.
  EXPECT_LE(iterations - 1, static_cast<int>(seconds * 30.0) + 1) << seconds;
}

TEST_F(EntryTest, SideSelect) {
  struct Case {
    const char* text;
    int sides[8];  // 2: untouched
  };
  const Case cases[] = {
      {"ah-a", {2, 1, 0, 2, 1, 2, 2, 2}},
      {"x?h", {2, 0, 2, 2, 2, 2, 2, 2}},
      // Device 0 and characters after the seventh counted one are left alone.
      {"hhhhhhhaa", {2, 0, 0, 0, 0, 0, 0, 0}},
      {"", {2, 2, 2, 2, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    entryseam::ClearSideAssignments();
    FE_applySideSelect(c.text);
    for (int d = 0; d < 8; ++d) EXPECT_EQ(entryseam::LocalDeviceSide(d), c.sides[d]) << d;
  }
}

TEST_F(EntryTest, WeatherAndLighting) {
  // Without the meta database no stadium has an overcast day.
  struct Case {
    const char* name;
    int practice, stadium, raw, lighting, onlineFlow, unlocked;
    int weatherOut, lightingOut;  // -1: from the draw
  };
  const Case cases[] = {
      {"practice", 1, 3, 2, 1, 0, 0, 0, 0},
      {"no stadium", 0, -1, 2, 1, 0, 0, 0, 0},
      {"raw 1 kept", 0, 3, 1, 1, 0, 0, 1, 1},
      {"raw 2 locked", 0, 3, 2, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    S()->SetInt("PRACTICE_MODE", c.practice);
    S()->SetInt("STADIUM", c.stadium);
    S()->SetInt("OPTIONS/WEATHER_RAW", c.raw);
    S()->SetInt("LIGHTING", c.lighting);
    S()->SetInt("IS_ONLINE_FLOW", c.onlineFlow);
    FE_chooseWeatherAndLighting();
    EXPECT_EQ(S()->GetInt("OPTIONS/WEATHER"), c.weatherOut);
    EXPECT_EQ(S()->GetInt("LIGHTING"), c.lightingOut);
  }
  // Unlocked, not possible: lighting 0 or 2 by the draw; in the online flow
  // never 2.
  S()->SetInt("PRACTICE_MODE", 0);
  S()->SetInt("STADIUM", 3);
  S()->SetInt("UNLOCK/STAD3", 1);
  bool sawTwo = false;
  SIMRAND_seed(12345);
  for (int draw = 0; draw < 40; ++draw) {
    S()->SetInt("OPTIONS/WEATHER_RAW", 2);
    S()->SetInt("IS_ONLINE_FLOW", 0);
    FE_chooseWeatherAndLighting();
    const uint32_t r = SIMRAND_last();
    EXPECT_EQ(S()->GetInt("LIGHTING"), static_cast<int>(r & 1) * 2);
    EXPECT_EQ(S()->GetInt("OPTIONS/WEATHER"), S()->GetInt("LIGHTING") != 0 ? static_cast<int>(r & 1) : 0);
    sawTwo |= S()->GetInt("LIGHTING") == 2;
    S()->SetInt("OPTIONS/WEATHER_RAW", 2);
    S()->SetInt("IS_ONLINE_FLOW", 1);
    FE_chooseWeatherAndLighting();
    EXPECT_NE(S()->GetInt("LIGHTING"), 2);
  }
  EXPECT_TRUE(sawTwo);
  // "SYNCTEST_SOAK" forces the raw weather to 0.
  S()->SetInt("SYNCTEST_SOAK", 1);
  S()->SetInt("OPTIONS/WEATHER_RAW", 1);
  S()->SetInt("LIGHTING", 0);
  FE_chooseWeatherAndLighting();
  EXPECT_EQ(S()->GetInt("OPTIONS/WEATHER"), 0);
}

TEST_F(EntryTest, SkipFrontEndRunReturnsAtOnce) {
  S()->SetInt("SKIP_FE", 1);
  EXPECT_FALSE(FE_run());
  EXPECT_EQ(STANDIN_log().Count("GUI_Render"), 0);
  EXPECT_EQ(FLOW_standin().inMatch, 0);
}

// The lost-connection flag is set from the timer thread (the comm poll) and
// handled at the next front-end iteration.
TEST_F(EntryTest, LostConnectionFromAnotherThread) {
  FE_armDisconnectHandler();
  EXPECT_FALSE(FE_isConnectionLost());
  std::thread poll([] { FLOW_standinFireCallbacks(7); });
  poll.join();
  EXPECT_TRUE(FE_isConnectionLost());
  S()->SetInt("IS_PC_LAN_GAME", 1);
  FLOW_standin().lanActive = true;
  FE_setLimiterHooks(LimiterClock, LimiterSleep);
  FE_setRunning(true);
  {
    FeLoopState loop;
    EXPECT_FALSE(loop.SkipIteration());
  }
  EXPECT_FALSE(FE_isConnectionLost());
  EXPECT_EQ(STANDIN_log().Count("LanSession::Destroy"), 1);
  EXPECT_EQ(STANDIN_log().Count("ONLINE_disconnect"), 1);
  EXPECT_EQ(STANDIN_log().Count("LostDisconnect"), 1);
  FE_disarmDisconnectHandler();
  EXPECT_EQ(FLOW_standin().callback, nullptr);
}

// The online flow's wait for the first input frame gives up: the peer never
// completes a frame (no input system runs here, so no frame is ever
// complete); the platform ticks move with every sync-task run.
int AdvanceTicks(int, int) {
  TICKS_advance();
  return 0;
}

TEST_F(EntryTest, OnlineFlowInputWaitTimesOut) {
  SYNCTASK_init();
  SYNCTASK_add(AdvanceTicks, -1, 0);
  ONLINE_standin().connected = true;
  FLOW_standin().engineAvailable = true;
  FLOW_standin().resultState = 1;
  FLOW_standin().resultAfterHandoff = 2;
  const int32_t start = TIMER_getticks();
  FE_runOnlineFlow();
  SYNCTASK_remove(AdvanceTicks);
  EXPECT_TRUE(FE_isConnectionLost());
  EXPECT_GE(TIMER_getticks() - start, 10 * TIMER_getfrequency());
  EXPECT_STREQ(S()->GetString("GUI/FE_RETURN_SCREEN"), "SIDESELECT");
  EXPECT_EQ(S()->GetInt("IS_ONLINE_FLOW"), 1);
  EXPECT_NE(FLOW_standin().callback, nullptr);
}

TEST_F(EntryTest, OnlineFlowWithoutEngine) {
  FLOW_standin().callback = [](int) { return 0; };
  FE_runOnlineFlow();
  EXPECT_STREQ(S()->GetString("GUI/FE_RETURN_SCREEN"), "MAINMENU");
  EXPECT_EQ(FLOW_standin().callback, nullptr);
  EXPECT_FALSE(FE_isOnlineFrontEnd());
  EXPECT_EQ(S()->GetInt("IS_PC_ONLINE"), 0);
}

// Online, a team is human when a device of the host machine that plays for
// it shows the plugged bit (the "came" plug event) in the copied frame.
TEST_F(EntryTest, OnlineHumanTeamsFromThePluggedBits) {
  INPUTSYS_command(INPUTCMD_INIT);
  ONLINE_standin().connected = true;
  ONLINE_standin().hostMachineId = 1;
  ASSERT_TRUE(INPUTSYS_assignDeviceSide(1, 2, 1));  // away, plugged
  ASSERT_TRUE(INPUTSYS_assignDeviceSide(1, 3, 0));  // home, gone
  ASSERT_TRUE(INPUTSYS_assignDeviceSide(0, 4, 0));  // home, another machine's
  InputFrame& frame = INPUTSYS_state().current;
  frame.records[1].SetWord0(2, ENTRY_PLUGCAME | ENTRY_ACTIVE);
  frame.records[1].SetWord0(3, ENTRY_PLUGWENT | ENTRY_ACTIVE);
  frame.records[0].SetWord0(4, ENTRY_PLUGCAME | ENTRY_ACTIVE);
  FE_markHumanTeams();
  EXPECT_FALSE(FE_isHumanTeam(0));
  EXPECT_TRUE(FE_isHumanTeam(1));
  INPUTSYS_command(INPUTCMD_SHUTDOWN);
}

// ---- the match loop on a clock that each drawn frame moves by 1/60 s ---------

class MatchLoopTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    entrytest::g_now = 1000000;
    GameClock::SetSource(entrytest::ReadNow);
    STANDIN_log().trace = [](const char* name) {
      // Each match frame draws the UI once.
      if (std::string(name) == "GUI_Render") entrytest::g_now += 16667;
      if (quitAfterFrames > 0 && std::string(name) == "GUI_Render" && --quitAfterFrames == 0)
        GAME_requestQuit();
    };
    quitAfterFrames = 0;
    AICMD_allocFrameData();
    AICMD_reset();
  }
  static inline int quitAfterFrames = 0;
};

TEST_F(MatchLoopTest, AForfeitedMatchIsFinishedAfterItsFirstPeriod) {
  S()->SetInt("OPTIONS/HALF_LENGTH", 1);  // one second of ticks per period
  MatchSetup::Instance()->gameTime = -1;   // the publication writes the game time
  BE_startMatch(false);
  EXPECT_FALSE(BE_run());
  EXPECT_EQ(BE_getExitCode(), BE_EXIT_FINISHED);
  // The set-up names no players: both sides have forfeited, and the rules
  // decide the match at the first period's end.
  EXPECT_EQ(AI_control().startHalfs, 1);
  EXPECT_GE(MatchSetup::Instance()->gameTime, 0);
  EXPECT_EQ(STANDIN_log().Count("ONLINE_startFlow"), 1);
  EXPECT_EQ(STANDIN_log().Count("ONLINE_endFlow"), 1);
  EXPECT_EQ(FLOW_standin().inMatch, 1);
}

TEST_F(MatchLoopTest, GremlinsEndEveryPass) {
  S()->SetInt("JEX_GREMLINS", 1);
  S()->SetInt("OPTIONS/HALF_LENGTH", 1);
  EXPECT_FALSE(BE_run());
  EXPECT_EQ(BE_getExitCode(), BE_EXIT_LEAVE);
  EXPECT_EQ(STANDIN_log().Count("GUI_Render"), 0);
  EXPECT_EQ(AI_control().ticksRun, 0);
  // With the match's own gremlins on, the pass runs.
  S()->SetInt("JEX_GREMLINS_BE", 1);
  quitAfterFrames = 3;
  EXPECT_TRUE(BE_run());
  EXPECT_EQ(STANDIN_log().Count("GUI_Render"), 3);
}

TEST_F(MatchLoopTest, SavedHighlightsPublishNothing) {
  S()->SetInt("PLAYING_SAVED_HIGHLIGHTS", 1);
  MatchSetup::Instance()->gameTime = -1;
  quitAfterFrames = 5;
  EXPECT_TRUE(BE_run());
  EXPECT_EQ(BE_getPlayMode(), PLAYMODE_SAVED_HIGHLIGHTS);
  EXPECT_EQ(GUI_standin().replayPanelEnters, 1);
  EXPECT_EQ(AI_control().startHalfs, 0);
  EXPECT_EQ(MatchSetup::Instance()->gameTime, -1);  // nothing published
  EXPECT_EQ(STANDIN_log().Count("ONLINE_startFlow"), 0);
}

TEST_F(MatchLoopTest, DemoTimeLimitCountsFromTheMatchEntry) {
  S()->SetInt("DEMO_MODE", 1);
  S()->SetInt("PRACTICE_MODE", 1);
  TICKS_setcounts(100000, 100000);  // long after the platform started
  BE_noteEntryTime();
  const int32_t entry = BE_getEntryTicks();
  EXPECT_EQ(entry, TIMER_getticks());
  {
    BeLoopState loop;
    loop.PostRender();
    EXPECT_EQ(BE_getExitCode(), BE_EXIT_RUNNING);
    TICKS_setcounts(entry + 240 * TIMER_getfrequency() + 1, 0);
    loop.PostRender();
    EXPECT_EQ(BE_getExitCode(), BE_EXIT_LEAVE);
  }
}

TEST_F(MatchLoopTest, RenderAndFirstRenderFlag) {
  BeLoopState loop;
  EXPECT_TRUE(loop.FirstRender());
  loop.Render();
  EXPECT_EQ(RM_state.lastFrameFlag, 1);
  EXPECT_FALSE(loop.FirstRender());
  loop.Render();
  EXPECT_EQ(RM_state.lastFrameFlag, 0);
  // A busy presentation script draws with true and keeps the flag set.
  PRESENTATION_standin().presBusy = true;
  loop.Render();
  EXPECT_EQ(RM_state.lastFrameFlag, 1);
  EXPECT_TRUE(loop.FirstRender());
  // Nothing is drawn while the window has lost focus.
  LOOP_setFocusQuery([] { return true; });
  const int before = STANDIN_log().Count("GUI_Render");
  loop.Render();
  EXPECT_EQ(STANDIN_log().Count("GUI_Render"), before);
  // Online, a busy script's intermediate render is skipped.
  EXPECT_FALSE(loop.SkipRender());
  ONLINE_standin().connected = true;
  EXPECT_TRUE(loop.SkipRender());
}

// The match keeps its own display slot: its per-iteration check reloads only
// the render configuration (and the shadow rule) when the quality changed.
TEST_F(MatchLoopTest, QualityChangeReloadsOnlyTheRenderConfiguration) {
  SGR_resetCardFlags();
  SGR_cardFlags().playerShadowsAllowed = 0;
  // Marks that a display set-up would overwrite.
  SGR_state().screenWidth = 123.0f;
  SGR_state().vsync = 5;
  // Loads are counted by a reload callback.
  static int loads;
  RM_loadRenderConfig(RM_CONFIG_PC_L);
  RM_clearConfigReloadCallbacks();
  loads = 0;
  RM_addConfigReloadCallback([] { ++loads; });
  S()->SetInt("OPTIONS/QUALITY", 1);
  BeLoopState loop;
  loop.SkipIteration();
  EXPECT_EQ(RM_getRenderConfigIndex(), RM_CONFIG_PC_M);
  EXPECT_EQ(loads, 1);
  loop.SkipIteration();  // unchanged: no reload
  EXPECT_EQ(loads, 1);
  S()->SetInt("OPTIONS/QUALITY", 2);
  loop.SkipIteration();
  EXPECT_EQ(RM_getRenderConfigIndex(), RM_CONFIG_PC_H);
  EXPECT_EQ(loads, 2);
  RM_clearConfigReloadCallbacks();
  EXPECT_EQ(S()->GetInt("RMCONFIG_DATA/PLAYERSHADOW_ENABLED"), 0);
  EXPECT_EQ(SGR_state().screenWidth, 123.0f);  // no video mode set
  EXPECT_EQ(SGR_state().vsync, 5);             // nor vertical sync
  SGR_state() = SGRState{};
  SGR_resetCardFlags();
}

// The random-input switches of the match's render end.
TEST_F(MatchLoopTest, SoakSwitchesRandomInput) {
  struct Case {
    int soak, nilNil, randomSetting;
    bool before, after;
  };
  const Case cases[] = {
      {1, 0, 0, false, true},
      {0, 0, 1, false, true},
      {1, 1, 0, true, false},
      {0, 0, 0, true, true},
  };
  BeLoopState loop;
  for (const Case& c : cases) {
    S()->SetInt("SUPER_SOAK", c.soak);
    S()->SetInt("SUPER_SOAK_NIL_NIL", c.nilNil);
    S()->SetInt("RANDOM_INGAME_INPUT", c.randomSetting);
    INPUTSYS_setRandomInput(c.before);
    loop.PostRender();
    EXPECT_EQ(INPUTSYS_isRandomInput(), c.after) << c.soak << c.nilNil << c.randomSetting;
  }
  INPUTSYS_setRandomInput(false);
}

}  // namespace
