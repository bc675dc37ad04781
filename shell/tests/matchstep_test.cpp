// Match stepping and play control: flow commands, pause, the stepper, replay
// playback, the match start, the sub-step's floating-point mode and the
// interrupts.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <string>
#include <vector>

#include "match/core/teams.h"
#include "match/players/controller.h"
#include "platform/math.h"
#include "platform/ticks.h"
#include "shell/tests/loop_testutil.h"

namespace {

using looptest::kMatchOffline;
using looptest::kMatchOnline;

class MatchStepTest : public looptest::LoopFixture {
 protected:
  SettingsStore* S() { return SettingsStore::Instance(); }
};

std::vector<std::string> g_trace;
void Record(const char* name) { g_trace.push_back(name); }

TEST_F(MatchStepTest, FlowCommandsSetPlayModeAndPause) {
  struct Case {
    std::vector<int> commands;
    int startMode;
    bool startPaused;
    int mode;
    bool paused;
    bool changed;
  };
  const Case cases[] = {
      {{1}, 0, false, 3, true, true},   // replay: pauses
      {{2}, 0, false, 1, false, true},  // highlights
      {{3}, 0, false, 1, false, true},
      {{4}, 0, false, 2, false, true},              // saved highlights
      {{1, 5}, 0, false, 0, false, false},          // replay and back: resumed, mode unchanged overall
      {{5}, 0, true, 0, true, false},               // 5 outside replay mode sets live without resuming
      {{5}, 3, true, 0, false, true},               // 5 in replay mode resumes
      {{7, 0, -1}, 1, false, 1, false, false},      // others ignored
      {{2, 2, 2, 2, 4}, 0, false, 1, false, true},  // a fifth is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.commands));
    BE_resetPlayControl();
    BE_setPlayMode(c.startMode);
    if (c.startPaused) BE_pauseMatch();
    for (int command : c.commands) BE_queueFlowCommand(command);
    EXPECT_EQ(BE_applyFlowCommands(), c.changed);
    EXPECT_EQ(BE_getPlayMode(), c.mode);
    EXPECT_EQ(BE_isMatchPaused(), c.paused);
    EXPECT_FALSE(BE_applyFlowCommands());  // the queue is empty now
  }
}

TEST_F(MatchStepTest, ModeQueriesAndExitCodes) {
  const struct {
    int mode;
    bool live, replayOrHighlights, replay, saved;
  } modes[] = {{0, true, false, false, false},
               {1, false, false, false, true},
               {2, false, true, false, true},
               {3, false, true, true, false}};
  for (const auto& m : modes) {
    BE_setPlayMode(m.mode);
    EXPECT_EQ(BE_isLiveMatch(), m.live);
    EXPECT_EQ(BE_isReplayOrHighlights(), m.replayOrHighlights);
    EXPECT_EQ(BE_isReplayMode(), m.replay);
    EXPECT_EQ(BE_isPlayingSavedHighlights(), m.saved);
  }
  BE_setExitCode(2);
  EXPECT_FALSE(BE_matchNotFinished());
  static bool quitHook = false;
  BE_setQuitHook([] { quitHook = true; });
  GAME_requestQuit();
  EXPECT_TRUE(quitHook);
  EXPECT_EQ(BE_getExitCode(), BE_EXIT_QUIT);
  EXPECT_TRUE(BE_matchNotFinished());
  BE_setQuitHook(nullptr);
  AI_state.gameState = 9;
  EXPECT_TRUE(BE_isBallInPlay());
  AI_state.gameState = 8;
  EXPECT_FALSE(BE_isBallInPlay());
}

// The stepper outside a loop: 60 sub-steps a second against the AI's rate.
TEST_F(MatchStepTest, StepperRunsFiveTicksInSixSubStepsAndRebuildsOtherwise) {
  BE_startPeriod();
  std::vector<int> ticks;
  std::vector<int> notes;
  for (int i = 0; i < 12; ++i) {
    ticks.push_back(BE_stepMatchAI() >> 16);
    notes.push_back(AI_control().lastNoteTicksRun);
  }
  // 50/60 of a tick per sub-step is 0xD555 in 16.16, a little short: the
  // first sub-step runs none, and the sixth falls just below a whole tick.
  EXPECT_EQ(ticks, (std::vector<int>{0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(AI_control().voronoiRebuilds, 3);
  // No tick: rebuild, note 0, and a six-step countdown before ticks count
  // again (5 left after the empty sub-step, one less per tick).
  EXPECT_EQ(notes, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(AI_control().lastFrameStep, 60 * 65536 / 50);
  EXPECT_EQ(BE_getRenderFraction(), BE_getStepAccumulator());
  EXPECT_EQ(BE_getRenderFraction(), (12 * 0xD555) - 9 * 65536);
  // The camera moves by the ticks per sub-step over 50, in 16.16.
  EXPECT_FLOAT_EQ(PRESENTATION_standin().lastCameraStep, 1092.0f / 65536.0f);
  EXPECT_EQ(LOOPSTAT_total(LOOPSTAT_AI), 9);
}

TEST_F(MatchStepTest, ScriptBusyRunsOneTickPerSubStep) {
  BE_startPeriod();
  PRESENTATION_standin().presBusy = true;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(BE_stepMatchAI(), 1 << 16);
  EXPECT_EQ(AI_control().voronoiRebuilds, 0);
  EXPECT_FLOAT_EQ(PRESENTATION_standin().lastCameraStep, 1310.0f / 65536.0f);  // (60 / 60) / 50
}

TEST_F(MatchStepTest, OnlineStepperNotesEveryStepAndUsesPalDivisor) {
  BE_startPeriod();
  ONLINE_standin().connected = true;
  ONLINE_standin().palVsNtsc = true;
  // 50 a second against 50 sub-steps: a tick every sub-step, noted as run.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(BE_stepMatchAI(), 1 << 16);
    EXPECT_EQ(AI_control().lastNoteTicksRun, 1);
  }
  ONLINE_standin().palVsNtsc = false;
  EXPECT_EQ(BE_stepMatchAI(), 0);
  EXPECT_EQ(AI_control().lastNoteTicksRun, 1);
  EXPECT_EQ(AI_control().voronoiRebuilds, 0);
}

TEST_F(MatchStepTest, SuspendedAiDecodesNoInput) {
  struct CountingInput : LoopInput {
    int decoded = 0;
    void DecodeFrame() override { ++decoded; }
  } input;
  LOOP_setInput(&input);
  BE_startPeriod();
  for (int i = 0; i < 6; ++i) BE_stepMatchAI();
  EXPECT_EQ(input.decoded, 4);
  AI_state.flags |= MATCHF_SUSPENDED;
  for (int i = 0; i < 6; ++i) BE_stepMatchAI();
  EXPECT_EQ(input.decoded, 4);
  EXPECT_EQ(AI_control().ticksCalled, 9);  // the stepper still calls the AI,
  EXPECT_EQ(AI_control().ticksRun, 4);     // which runs no tick body
}

TEST_F(MatchStepTest, PauseAndPausedSteps) {
  BE_startPeriod();
  BE_pauseMatch();
  BE_setPausedStepCount(3);
  for (int i = 0; i < 12; ++i) BE_matchStep();
  // Exactly three steps ran (two of them with a tick); the rest held still.
  EXPECT_EQ(AI_control().ticksCalled, 2);
  EXPECT_EQ(PRESENTATION_standin().lastCameraStep, 0.0f);
  EXPECT_EQ(PRESENTATION_standin().replayUpdates, 2 + 9);
  EXPECT_EQ(PRESENTATION_standin().presUpdates, 0);
  // Practice with ticks while suspended: the script player runs instead.
  S()->SetInt("PRACTICE_MODE", 1);
  AI_state.flags |= MATCHF_RUN_WHILE_SUSPENDED;
  BE_matchStep();
  EXPECT_EQ(PRESENTATION_standin().presUpdates, 1);
  BE_resumeMatch();
  EXPECT_FALSE(BE_isMatchPaused());
  EXPECT_EQ(BE_getRateWord(), 50 << 16);
}

TEST_F(MatchStepTest, PeriodEndSetsExitCode) {
  struct Case {
    uint32_t flags;
    int demoMaxHalves;
    int period;
    int exitCode;
  };
  for (const Case& c : {Case{0x20, 0, 0, 1}, Case{0x30, 0, 0, 0}, Case{0x10, 0, 0, 0}, Case{0x20, 2, 0, 1},
                        Case{0x20, 2, 1, 2}}) {
    SCOPED_TRACE(c.flags * 100 + c.demoMaxHalves * 10 + c.period);
    BE_resetPlayControl();
    AI_clock.periodFlags = c.flags;
    S()->SetInt("DEMO_MODE", c.demoMaxHalves > 0);
    S()->SetInt("DEMO_MAX_HALVES", c.demoMaxHalves);
    AI_clock.currentPeriod = c.period;
    BE_matchStep();
    EXPECT_EQ(BE_getExitCode(), c.exitCode);
  }
}

TEST_F(MatchStepTest, ReplayPlayback) {
  BE_resetReplayPlayback(BE_REPLAYBUFFERBYTES);
  EXPECT_EQ(PRESENTATION_standin().replayBufferBytes, 0x5F000);
  PRESENTATION_standin().replayFrames = 101;
  BE_startReplayPlayback();
  EXPECT_TRUE(BE_isReplayPlaybackRunning());
  EXPECT_EQ(BE_getReplayFrameCount(), 101);
  EXPECT_EQ(BE_getReplayPosition(), 100 << 16);
  EXPECT_EQ(BE_getReplayPositionPercent(), 100.0f);
  EXPECT_EQ(PRESENTATION_standin().lastShot, 31);

  BE_setReplayPositionPercent(50.0f);
  EXPECT_EQ(BE_getReplayPosition(), 50 << 16);
  EXPECT_FLOAT_EQ(BE_getReplayPositionPercent(), 50.0f);

  // Stepping past the last frame stops there with speed 0.
  BE_setGameTimeScale(30 << 16);
  BE_advanceReplayPlayback();
  EXPECT_EQ(BE_getReplayPosition(), 80 << 16);
  BE_advanceReplayPlayback();
  EXPECT_EQ(BE_getReplayPosition(), 100 << 16);
  EXPECT_EQ(BE_getGameTimeScale(), 0);
  EXPECT_EQ(BE_getReplayPositionPercent(), 100.0f);
  const int steps = PRESENTATION_standin().replaySteps;
  BE_advanceReplayPlayback();  // speed 0: nothing
  EXPECT_EQ(PRESENTATION_standin().replaySteps, steps);

  // Backwards past the start: position 0, speed 0.
  BE_setGameTimeScale(-(200 << 16));
  BE_advanceReplayPlayback();
  EXPECT_EQ(BE_getReplayPosition(), 0);
  EXPECT_EQ(BE_getGameTimeScale(), 0);
  EXPECT_EQ(BE_getReplayPositionPercent(), 0.0f);

  BE_setReplayPositionPercent(250.0f);  // clamped
  EXPECT_EQ(BE_getReplayPositionPercent(), 100.0f);

  BE_stopReplayPlayback();
  EXPECT_FALSE(BE_isReplayPlaybackRunning());
  EXPECT_FALSE(PRESENTATION_standin().replayPlaying);
  const int32_t at = BE_getReplayPosition();
  BE_stepReplayPlayback(65536, true);  // only while running: nothing
  EXPECT_EQ(BE_getReplayPosition(), at);
  BE_shutdownReplayPlayback();
  EXPECT_EQ(PRESENTATION_standin().replayShutdowns, 1);
}

TEST_F(MatchStepTest, ReplayEventsQueueFlowCommands) {
  BE_resetReplayPlayback(BE_REPLAYBUFFERBYTES);
  BE_pauseMatch();
  EVENT_post(133, nullptr);  // not in replay mode: nothing queued
  EXPECT_FALSE(BE_applyFlowCommands());
  EVENT_post(139, nullptr);
  EXPECT_TRUE(BE_applyFlowCommands());
  EXPECT_EQ(BE_getPlayMode(), PLAYMODE_REPLAY);
  EVENT_post(133, nullptr);
  EXPECT_TRUE(BE_applyFlowCommands());
  EXPECT_EQ(BE_getPlayMode(), PLAYMODE_LIVE);
  EXPECT_FALSE(BE_isMatchPaused());
}

TEST_F(MatchStepTest, SimulateRunsServicesThenTheModesStep) {
  BE_startPeriod();
  AI_control().trace = Record;
  PRESENTATION_standin().trace = Record;
  AUDIO_standin().trace = Record;
  GUI_standin().trace = Record;
  ONLINE_standin().trace = Record;
  struct Case {
    int mode;
    std::vector<std::string> tail;
  };
  const std::vector<std::string> services = {"DIRECTOR_update", "AUDIO_update", "EXCITE_update",
                                             "ReplayPanel::Update", "GUI_Update"};
  const Case cases[] = {
      {0, {"AI_tick", "CAMERA_update", "REPLAY_update"}},
      {1, {}},
      {2, {"CAMERA_update"}},  // playback not running: nothing to advance
      {3, {"CAMERA_update"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    BE_setPlayMode(c.mode);
    if (c.mode == 0) BE_stepMatchAI();  // so that this sub-step runs a tick
    g_trace.clear();
    EXPECT_EQ(BE_simulate(), 1);
    std::vector<std::string> want = services;
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(g_trace, want);
    if (c.mode >= 2) {
      EXPECT_FLOAT_EQ(PRESENTATION_standin().lastCameraStep, 0.016666668f);
    }
  }
  // A play-mode change by a flow command ends the sub-step at a checkpoint.
  BE_setPlayMode(PLAYMODE_LIVE);
  BE_queueFlowCommand(1);
  g_trace.clear();
  EXPECT_EQ(BE_simulate(), 0);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"ONLINE_waitForCheckPoint"}));
  // Online: the synchronisation sample precedes the services.
  ONLINE_standin().connected = true;
  BALL_state.position[0] = 12.9f, BALL_state.position[1] = -0.5f, BALL_state.position[2] = -3.7f;
  SIMRAND_seed(0);
  SIMRAND_next();  // 512
  g_trace.clear();
  BE_simulate();
  EXPECT_EQ(g_trace.front(), "ONLINE_recordSample");
  EXPECT_EQ(ONLINE_standin().lastSample, 12 + 0 - 3 + 512);
  EXPECT_EQ(LOOPSTAT_total(LOOPSTAT_CHOREO), 5);
}

// Every sub-step runs rounding to nearest with exceptions masked and gives
// the caller's mode back with no exception left pending.
TEST_F(MatchStepTest, SubStepRunsUnderTheSimulationFloatMode) {
  static uint32_t inside = 0;
  static float quotient = 0.0f;
  AI_control().onTick = [] {
    inside = _mm_getcsr();
    volatile float one = 1.0f, three = 3.0f, zero = 0.0f;
    quotient = one / three;
    volatile float inf = one / zero;  // masked: no trap
    (void)inf;
  };
  BE_startPeriod();
  BE_stepMatchAI();                                                       // the next sub-step runs a tick
  const uint32_t caller = (_mm_getcsr() & ~0x7FBFu) | 0x6000u | 0x1F80u;  // round toward zero, masked
  _mm_setcsr(caller);
  BE_simulate();
  const uint32_t after = _mm_getcsr();
  _mm_setcsr(0x1F80);
  EXPECT_EQ(inside & 0xFFC0u, SimFloatMode::kWorkingWord);
  EXPECT_EQ(quotient, 1.0f / 3.0f);  // rounded to nearest
  EXPECT_EQ(after, caller);
  EXPECT_EQ(AI_control().ticksRun, 1);
}

TEST_F(MatchStepTest, StartMatchWritesSeedAndMarkerAndRestartRestores) {
  static std::vector<bool> snapshots;
  snapshots.clear();
  BE_setTeamSnapshotHook([](bool restore) { snapshots.push_back(restore); });
  S()->SetInt("SIMRAND_SEED", 0x01020304);
  S()->SetInt("AUDIO", 1);
  S()->SetInt("OPTIONS/WEATHER", 2);  // no weather: the conditions' resolution resets it
  AICMD_reset();
  BE_startMatch(false);
  EXPECT_EQ(aicmdtest::Recorded(), (std::vector<uint8_t>{24, 4, 0, 4, 3, 2, 1, 44}));
  EXPECT_EQ(MATH_getseed(), 0x01020304u);  // the marker executed it
  EXPECT_EQ(AI_control().startMatches, 1);
  EXPECT_EQ(S()->GetInt("OPTIONS/WEATHER"), 0);
  EXPECT_EQ(AUDIO_standin().aiInits, 1);
  EXPECT_EQ(AUDIO_standin().matchResets, 0);

  // Restart: snapshots restored, paused match resumed, rate word reloaded.
  BE_pauseMatch();
  MATCH_options.gameSpeed = 0;
  BE_stepMatchAI();
  ONLINE_standin().connected = true;  // online: no seed, only the marker
  aicmdtest::Recorded().clear();
  S()->SetInt("OPTIONS/WEATHER", 2);
  RM_vars.player[3].dirt[5] = 2 << 2 | 1;  // dirt from the match before
  BE_startMatch(true);
  EXPECT_EQ(aicmdtest::Recorded(), (std::vector<uint8_t>{44}));
  EXPECT_EQ(snapshots, (std::vector<bool>{false, true}));
  EXPECT_FALSE(BE_isMatchPaused());
  EXPECT_EQ(BE_getRateWord(), 47 << 16);
  EXPECT_EQ(BE_getStepAccumulator(), 0);
  EXPECT_EQ(AUDIO_standin().matchResets, 1);
  EXPECT_EQ(PRESENTATION_standin().directorResets, 1);
  EXPECT_EQ(PRESENTATION_standin().highlightClears, 1);
  EXPECT_EQ(RM_vars.player[3].dirt[5], 0);  // the restart cleans every kit
  EXPECT_EQ(S()->GetInt("OPTIONS/WEATHER"), 2);  // a restart keeps the conditions
  BE_setTeamSnapshotHook(nullptr);
}

// Game time: runs with the clock, stands still while paused or suspended,
// and runs scaled in replays and highlights.
TEST_F(MatchStepTest, GameTimeFollowsPlayState) {
  struct Case {
    const char* name;
    int mode;
    bool paused;
    bool suspended;
    bool playback;
    int32_t scale;
    float expected;  // game seconds after one second
  };
  const Case cases[] = {
      {"live", 0, false, false, false, 0, 1.0f},
      {"paused", 0, true, false, false, 0, 0.0f},
      {"suspended", 0, false, true, false, 0, 0.0f},
      {"highlights scaled", 2, false, false, false, 0x8000, 0.5f},
      {"replay without playback", 3, true, false, false, 0x8000, 1.0f},
      {"replay playing", 3, true, false, true, 0x20000, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    looptest::ResetStandins();
    looptest::ScriptedLoop loop(kMatchOffline, kMatchOnline, 1);
    GameClock::Instance()->Reset();
    GameTime::Instance()->Reset();
    BE_setPlayMode(c.mode);
    if (c.paused) BE_pauseMatch();
    if (c.suspended) AI_state.flags |= MATCHF_SUSPENDED;
    if (c.playback) {
      BE_resetReplayPlayback(BE_REPLAYBUFFERBYTES);
      BE_startReplayPlayback();
    }
    BE_setGameTimeScale(c.scale);
    for (int i = 0; i < 4; ++i) {
      looptest::g_now += 250000;
      GameClock::Instance()->Update();
      GameTime::Instance()->Update();
    }
    EXPECT_NEAR(GameTime::Instance()->Seconds(), c.expected, 1e-5f);
    // The last update's sixtieths: from three quarters of the way to the end.
    EXPECT_EQ(GameTime::Instance()->SixtiethsCrossed(),
              static_cast<int>(c.expected * 60.0f) - static_cast<int>(c.expected * 0.75f * 60.0f));
  }
}

// The user interrupt: who may pause, and when.
TEST_F(MatchStepTest, UserInterrupt) {
  static int pauses = 0;
  struct Case {
    const char* name;
    int kind;
    bool replayPlaying;
    int gameState;
    bool presBusy;
    int deviceSide;
    int skipAllowedHome;
    uint32_t rulesFlags;
    int machine;
    bool taken;
    int pausesPosted;
  };
  const Case cases[] = {
      {"start button", 1, false, 9, false, 0, 0, 0, 0, true, 1},
      {"other kind, nothing going on", 3, false, 9, false, 0, 0, 0, 0, false, 0},
      {"replay: any kind taken", 3, true, 9, false, 0, 0, 0, 0, true, 1},
      {"replay at state 13, side may not skip", 1, true, 13, false, 0, 0, 0, 0, false, 0},
      {"replay at state 13, side may skip", 1, true, 13, false, 0, 1, 0, 0, true, 1},
      {"replay at state 13, no side", 1, true, 13, false, 2, 0, 0, 0, true, 1},
      {"state 13: the side check decides", 1, false, 13, false, 0, 0, 0, 0, false, 0},
      {"script busy lets other kinds through", 5, false, 9, true, 0, 0, 0, 0, true, 1},
      {"restricted: not the local machine", 1, false, 9, false, 0, 0, 0x08, 1, false, 0},
      {"restricted: the local machine", 1, false, 9, false, 0, 0, 0x08, 0, true, 1},
  };
  struct SidedInput : LoopInput {
    int side = 0;
    int DeviceSide(int) override { return side; }
  } input;
  LOOP_setInput(&input);
  EVENT_subscribe(15, 0, [](int, const void*) { ++pauses; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pauses = 0;
    BE_resetPlayControl();
    PRESENTATION_standin().replayPlaying = c.replayPlaying;
    PRESENTATION_standin().presBusy = c.presBusy;
    AI_state.gameState = c.gameState;
    AI_state.skipAllowed[0] = c.skipAllowedHome;
    AI_clock.periodFlags = c.rulesFlags;
    input.side = c.deviceSide;
    struct OneInterrupt : LoopInput {
      SidedInput* base;
      int kind, machine;
      int TakeInterrupt(uint8_t buffer[8]) override {
        buffer[0] = static_cast<uint8_t>(machine);
        buffer[1] = 0;
        return kind;
      }
      int DeviceSide(int d) override { return base->DeviceSide(d); }
    } one;
    one.base = &input;
    one.kind = c.kind;
    one.machine = c.machine;
    LOOP_setInput(&one);
    BE_controllerEvents();
    EXPECT_EQ(pauses, c.pausesPosted);
    pauses = 0;
    EXPECT_EQ(BE_userInterrupt(c.kind), c.taken);
    LOOP_setInput(&input);
  }
  // "USERINTERRUPT_STARTONLY": only kind 1 posts the pause.
  BE_resetPlayControl();
  AI_clock.periodFlags = 0;
  AI_state.gameState = 9;
  PRESENTATION_standin().replayPlaying = true;
  S()->SetInt("USERINTERRUPT_STARTONLY", 1);
  pauses = 0;
  EXPECT_TRUE(BE_userInterrupt(4));
  EXPECT_EQ(pauses, 0);
  EXPECT_TRUE(BE_userInterrupt(1));
  EXPECT_EQ(pauses, 1);
}

TEST_F(MatchStepTest, ControllerRequestsSelectCameraAndRadar) {
  struct Requests : LoopInput {
    int code = 0;
    int RequestCode() override { return code; }
  } input;
  LOOP_setInput(&input);
  for (int code : {15, 16, 19, 21}) {
    input.code = code;
    BE_controllerEvents();
    EXPECT_EQ(PRESENTATION_standin().cameraStyle, code - 14);
    EXPECT_EQ(S()->GetInt("OPTIONS/CAMERA"), code - 14);
  }
  PRESENTATION_standin().cameraShot = 25;  // blocks hot keys
  input.code = 15;
  BE_controllerEvents();
  EXPECT_EQ(PRESENTATION_standin().cameraStyle, 7);
  input.code = 22;
  BE_controllerEvents();
  EXPECT_EQ(S()->GetInt("OPTIONS/RADAR"), 1);
  BE_controllerEvents();
  EXPECT_EQ(S()->GetInt("OPTIONS/RADAR"), 0);
}

TEST_F(MatchStepTest, DemoChecks) {
  struct DemoInput : LoopInput {
    uint32_t buttons = 0;
    uint32_t AllButtons() override { return buttons; }
    uint32_t DeviceButtons(int device) override { return device == 3 ? buttons : 0; }
    bool DevicePresent(int device) override { return device == 0 || device == 5; }
  } input;
  LOOP_setInput(&input);
  S()->SetInt("DEMO_MODE", 1);
  S()->SetInt("DEMO_INACTIVITY_TIMEOUT", 2);
  TICKS_setfrequency(100);
  TICKS_setcounts(1000, 1000);
  BE_noteDemoDevices();
  EXPECT_EQ(BE_getDemoDeviceMask(), 0x21u);
  TICKS_setcounts(1199, 1199);
  BE_perTickChecks();
  EXPECT_EQ(BE_getExitCode(), 0);
  input.buttons = 0x1;  // a button restarts the idle time
  BE_perTickChecks();
  input.buttons = 0;
  TICKS_setcounts(1398, 1398);
  BE_perTickChecks();
  EXPECT_EQ(BE_getExitCode(), 0);
  TICKS_setcounts(1399, 1399);
  BE_perTickChecks();
  EXPECT_EQ(BE_getExitCode(), BE_EXIT_QUIT);

  BE_resetPlayControl();
  S()->SetInt("DEMO_INACTIVITY_TIMEOUT", 0);
  S()->SetInt("DEMO_START_SELECT_QUIT", 1);
  input.buttons = 0x100;
  BE_perTickChecks();
  EXPECT_EQ(BE_getExitCode(), 0);
  input.buttons = 0x300;
  BE_perTickChecks();
  EXPECT_EQ(BE_getExitCode(), BE_EXIT_QUIT);
  TICKS_setfrequency(0);
  TICKS_setcounts(0, 0);
}

TEST_F(MatchStepTest, MatchInputSetUpAndPendingInterrupt) {
  struct SetUpInput : LoopInput {
    LoopInput::ControllerSetupFn handler = nullptr;
    void SetUpMatchInput(ControllerSetupFn fn) override { handler = fn; }
  } input;
  LOOP_setInput(&input);
  S()->SetInt("PLAYING_SAVED_HIGHLIGHTS", 1);
  BE_setUpMatchInput();
  EXPECT_EQ(input.handler, &AI_assignController);
  const int32_t value = 7;
  EVENT_post(144, &value);
  EXPECT_EQ(BE_getPendingInterrupt(), 7);
  // Saved highlights: no controller events at all.
  struct Requests : LoopInput {
    int asked = 0;
    int RequestCode() override { return ++asked, 0; }
  } requests;
  LOOP_setInput(&requests);
  BE_perTickChecks();
  EXPECT_EQ(requests.asked, 0);
}

// Practice re-assignment (event 151): a controller that controls a player
// and whose device lost its side gets the side its player's team plays on
// this period; offline in practice only. Then the table is built again.
TEST_F(MatchStepTest, PracticeReassignmentGivesUnassignedControllersTheirTeamsSide) {
  struct Sides : LoopInput {
    int sides[3] = {2, 2, 0};  // devices 0-2 of machine 0
    std::vector<std::pair<int, int>> assigned;
    int rebuilds = 0;
    bool ControllerDevice(int controller, int* machine, int* device) override {
      if (controller > 2) return false;
      *machine = 0;
      *device = controller;
      return true;
    }
    int MachineDeviceSide(int, int device) override { return sides[device]; }
    bool AssignDeviceSide(int, int device, int side) override {
      assigned.emplace_back(device, side);
      return true;
    }
    void RebuildControllerTable(ControllerSetupFn) override { ++rebuilds; }
  } input;
  LOOP_setInput(&input);
  CONTROLLER_initAll();
  BE_setUpMatchInput();
  // The away team attacks the period's direction: it is the first side's.
  AI_state.periodKickOffFlag = 1;
  AI_teams[0].attackDir = 0;
  AI_teams[1].attackDir = 1;
  // Controller 0 controls an away player, 1 a home player, 2 is on a side
  // already; controller 3 has no device.
  const int teams[4] = {1, 0, 1, 0};
  AI_teams[0].side = 0;
  AI_teams[1].side = 1;
  for (int c = 0; c < 4; ++c) {
    AI_players[c].team = &AI_teams[teams[c]];
    CONTROLLER_get(c)->player = &AI_players[c];
  }
  struct Case {
    int practice, online;
    std::vector<std::pair<int, int>> assigned;
    int rebuilds;
  };
  const Case cases[] = {
      {0, 0, {}, 0},
      {1, 1, {}, 0},
      {1, 0, {{0, 0}, {1, 1}}, 1},
  };
  for (const Case& c : cases) {
    input.assigned.clear();
    input.rebuilds = 0;
    S()->SetInt("PRACTICE_MODE", c.practice);
    ONLINE_standin().connected = c.online != 0;
    EVENT_post(151, nullptr);
    EXPECT_EQ(input.assigned, c.assigned) << c.practice << c.online;
    EXPECT_EQ(input.rebuilds, c.rebuilds);
  }
  // A controller that controls no player keeps its device where it is.
  CONTROLLER_get(0)->player = nullptr;
  input.assigned.clear();
  EVENT_post(151, nullptr);
  EXPECT_EQ(input.assigned, (std::vector<std::pair<int, int>>{{1, 1}}));
  CONTROLLER_initAll();
  for (int c = 0; c < 4; ++c) AI_players[c].team = nullptr;
}

}  // namespace
