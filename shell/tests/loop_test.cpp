// The main loop on a fake clock: crediting, catch-up cap, stalls, the clock's
// wrap, input sampling, skipped iterations and the render rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/ticks.h"
#include "shell/tests/loop_testutil.h"

namespace {

using looptest::g_now;
using looptest::kMatchOffline;
using looptest::kMatchOnline;
using looptest::kSixtieth;
using looptest::ScriptedLoop;

class LoopTest : public looptest::LoopFixture {};

// Sums a field of the iteration log over [from, from + count).
template <typename F>
int Sum(const std::vector<ScriptedLoop::Iteration>& log, size_t from, size_t count, F field) {
  int total = 0;
  for (size_t i = from; i < from + count && i < log.size(); ++i) total += field(log[i]);
  return total;
}

// What the stepper's 16.16 arithmetic gives after n sub-steps at 60 a second.
int64_t ExpectedAiTicks(int rate, int64_t subSteps) {
  const int64_t step = MATH_fixdiv(rate << 16, 60 << 16);
  return subSteps * step / 65536;
}

struct RateCase {
  const char* name;
  int gameSpeedMode;
  bool scriptBusy;
  int aiRate;  // AI ticks a second the stepper runs at
};

class LoopRateTest : public LoopTest, public ::testing::WithParamInterface<RateCase> {};

// Steady 1/60 s iterations on the match's offline block: every simulated
// second has 30 ticks and 60 sub-steps, and the match AI runs at its rate as
// the stepper's fixed point computes it.
TEST_P(LoopRateTest, SteadyIterationsGiveTheBlocksRates) {
  const RateCase& c = GetParam();
  MATCH_options.gameSpeed = c.gameSpeedMode;
  PRESENTATION_standin().presBusy = c.scriptBusy;
  constexpr int kSeconds = 20;  // across the clock's 15-second wrap
  ScriptedLoop loop(kMatchOffline, kMatchOnline, kSeconds * 60);
  BE_startPeriod();
  loop.simulate = [] { BE_simulate(); };
  EXPECT_EQ(loop.Run(), 7);

  ASSERT_EQ(loop.log.size(), static_cast<size_t>(kSeconds * 60));
  int64_t subSteps = 0;
  for (int s = 0; s < kSeconds; ++s) {
    SCOPED_TRACE(s);
    const int ticks = Sum(loop.log, s * 60, 60, [](auto& it) { return it.ticks; });
    const int sub = Sum(loop.log, s * 60, 60, [](auto& it) { return it.subSteps; });
    EXPECT_EQ(ticks, 30);
    EXPECT_EQ(sub, 60);
    subSteps += sub;
  }
  EXPECT_EQ(loop.renders, kSeconds * 60);
  EXPECT_EQ(LOOPSTAT_total(LOOPSTAT_SIM), subSteps);
  EXPECT_EQ(LOOPSTAT_total(LOOPSTAT_AI), ExpectedAiTicks(c.aiRate, subSteps));
  EXPECT_EQ(AI_control().ticksCalled, ExpectedAiTicks(c.aiRate, subSteps));
  // Each of the last seconds runs the AI's rate (the fixed-point remainder
  // costs one tick at the very start only).
  EXPECT_NEAR(static_cast<double>(ExpectedAiTicks(c.aiRate, subSteps)) / kSeconds, c.aiRate, 0.06);
}

INSTANTIATE_TEST_SUITE_P(Rates, LoopRateTest,
                         ::testing::Values(RateCase{"normal", 1, false, 50}, RateCase{"slow", 0, false, 47},
                                           RateCase{"fast", 2, false, 53}, RateCase{"script", 1, true, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stall of a second or more adds nothing; a shorter jump credits at most
// the cap, the backlog is dropped and the next tick is due a period later.
TEST_F(LoopTest, JumpsAreCappedOrDropped) {
  constexpr int kJumpAt = 30;
  struct Case {
    uint64_t jump;
    int creditedTicks;  // ticks credited by the iteration after the jump
  };
  for (const Case& c : {Case{1200000, 0}, Case{400000, 6}, Case{1000000, 0}}) {
    SCOPED_TRACE(c.jump);
    looptest::ResetStandins();
    ScriptedLoop loop(kMatchOffline, kMatchOnline, 100);
    loop.step = [&](int i) { return i == kJumpAt ? c.jump : kSixtieth; };
    loop.Run();
    const float before = loop.log[kJumpAt].elapsed;
    const auto& after = loop.log[kJumpAt + 1];
    if (c.creditedTicks == 0) {
      // Nothing counted: the clock stood still over the stall and no tick ran.
      EXPECT_FLOAT_EQ(after.elapsed, before);
      EXPECT_EQ(after.ticks, 0);
      // The loop then goes on at its normal rate: 30 ticks in the next second.
      EXPECT_EQ(Sum(loop.log, kJumpAt + 2, 60, [](auto& it) { return it.ticks; }), 30);
      for (size_t i = kJumpAt + 1; i < loop.log.size(); ++i) EXPECT_LE(loop.log[i].ticks, 1) << i;
    } else {
      EXPECT_NEAR(after.elapsed - before, 0.4f, 1e-5f);
      // Six credited; the sub-step limit of 10 runs five, one stays pending
      // and runs in the next iteration, which credits nothing new.
      EXPECT_EQ(after.ticks, 5);
      EXPECT_EQ(after.due, 1);
      EXPECT_EQ(loop.log[kJumpAt + 2].ticks, 1);
      EXPECT_EQ(loop.log[kJumpAt + 2].due, 0);
      EXPECT_EQ(Sum(loop.log, kJumpAt + 1, 2, [](auto& it) { return it.ticks; }), c.creditedTicks);
      // The next tick is due one period after the jump: the iteration after
      // the catch-up credits nothing, the one after that credits one.
      EXPECT_EQ(loop.log[kJumpAt + 3].ticks, 1);
    }
  }
}

TEST_F(LoopTest, CapReachedRestartsTheScheduleOnePeriodFromNow) {
  ScriptedLoop loop(kMatchOffline, kMatchOnline, 1);
  GameClock* clock = GameClock::Instance();
  clock->Reset();
  RateTimer* timer = loop.Timer();
  g_now += 400000;
  clock->Update();
  EXPECT_EQ(timer->Credit(), 6);
  EXPECT_FLOAT_EQ(timer->NextDue(), clock->Elapsed() + timer->Period());
  EXPECT_FALSE(timer->IsDue());
  // Below the cap the schedule keeps its phase.
  g_now += 50000;
  clock->Update();
  const float due = timer->NextDue();
  EXPECT_EQ(timer->Credit(), 1);
  EXPECT_FLOAT_EQ(timer->NextDue(), due + timer->Period());
}

// Flag byte 2 (no new ticks while ticks are pending) holds crediting back
// while a tick waits for its input frame, unless ResyncTimer asks for it; a
// resync restarts a due timer from now, so it credits at most one tick per
// iteration however far behind the schedule is.
TEST_F(LoopTest, PendingTickBlocksCreditingUnlessResync) {
  struct FrameNeverComplete : LoopInput {
    bool FrameComplete() override { return false; }
  } input;
  LOOP_setInput(&input);
  struct Case {
    LoopRateBlock block;
    bool resync;
    uint64_t step;
    int dueAfter10;
  };
  LoopRateBlock noByte2 = kMatchOffline;
  noByte2.flags[LOOPFLAG_NO_CREDIT_PENDING] = 0;
  const Case cases[] = {
      {kMatchOffline, false, kSixtieth, 1},  // the first tick waits; nothing more is credited
      {kMatchOffline, true, kSixtieth, 5},   // resync: one per period
      {noByte2, false, kSixtieth, 5},        // without byte 2: one per period
      {kMatchOffline, true, 400000, 10},     // resync far behind: one per iteration
      {noByte2, false, 400000, 55},          // without byte 2 far behind: the cap per iteration
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.resync << " " << c.step << " " << c.dueAfter10);
    looptest::ResetStandins();
    ScriptedLoop loop(c.block, kMatchOnline, 10);
    loop.step = [&](int) { return c.step; };
    loop.resync = [&] { return c.resync; };
    loop.Run();
    EXPECT_EQ(loop.log.back().due, c.dueAfter10);
    EXPECT_EQ(loop.simulates, 0);
  }
}

// The clock wraps at 15 seconds without a hitch: the schedule stays whole
// and the render at the wrap counts no game time.
TEST_F(LoopTest, WrapKeepsTheScheduleAndCountsNoGameTime) {
  ScriptedLoop loop(kMatchOffline, kMatchOnline, 17 * 60);
  std::vector<float> gameTimes, deltas;
  loop.simulate = [] {};
  struct Probe : LoopInput {};
  loop.Run();
  // The wrap shows as the elapsed time falling back.
  size_t wrap = 0;
  for (size_t i = 1; i < loop.log.size(); ++i)
    if (loop.log[i].elapsed < loop.log[i - 1].elapsed) wrap = i;
  ASSERT_GT(wrap, 0u);
  EXPECT_LT(loop.log[wrap].elapsed, 0.02f);
  // One tick every other iteration on both sides of the wrap.
  for (size_t i = wrap - 6; i < wrap + 6; i += 2)
    EXPECT_EQ(loop.log[i].ticks + loop.log[i + 1].ticks, 1) << i;
  EXPECT_EQ(Sum(loop.log, wrap - 30, 60, [](auto& it) { return it.ticks; }), 30);
}

TEST_F(LoopTest, GameTimeStandsStillAtTheWrapRender) {
  ScriptedLoop loop(kMatchOffline, kMatchOnline, 1);
  GameClock* clock = GameClock::Instance();
  GameTime* time = GameTime::Instance();
  clock->Reset();
  time->Reset();
  float last = 0.0f;
  bool sawWrap = false;
  for (int i = 0; i < 16 * 60; ++i) {
    g_now += kSixtieth;
    const float before = clock->Elapsed();
    clock->Update();
    time->Update();
    if (clock->Elapsed() < before) {
      sawWrap = true;
      EXPECT_EQ(time->Delta(), 0.0f);
      EXPECT_EQ(time->Seconds(), last);
    } else {
      EXPECT_NEAR(time->Delta(), 1.0f / 60.0f, 1e-5f);
    }
    last = time->Seconds();
  }
  EXPECT_TRUE(sawWrap);
  EXPECT_NEAR(time->Seconds(), 16.0f - 1.0f / 60.0f, 0.01f);
}

// A credited period whose input sample fails yields no tick.
TEST_F(LoopTest, RefusedSampleYieldsNoTick) {
  struct RefusingInput : LoopInput {
    int samples = 0;
    bool SampleTick() override { return ++samples % 2 == 0; }  // every other sample refused
  };
  enum Cause { kRefused, kFocusLost, kLinkStalled };
  for (Cause cause : {kRefused, kFocusLost, kLinkStalled}) {
    SCOPED_TRACE(cause);
    looptest::ResetStandins();
    RefusingInput refusing;
    if (cause == kRefused) LOOP_setInput(&refusing);
    if (cause == kFocusLost) LOOP_setFocusQuery([] { return true; });
    if (cause == kLinkStalled) ONLINE_standin().linkStalled = true;
    ScriptedLoop loop(kMatchOffline, kMatchOnline, 60);
    loop.Run();
    const int ticks = Sum(loop.log, 0, 60, [](auto& it) { return it.ticks; });
    if (cause == kRefused) {
      EXPECT_EQ(ticks, 15);
      EXPECT_EQ(LOOPSTAT_total(LOOPSTAT_INPUT), 30);
    } else {
      EXPECT_EQ(ticks, 0);
      EXPECT_EQ(LOOPSTAT_total(LOOPSTAT_INPUT), 0);
    }
    LOOP_setInput(nullptr);
    LOOP_setFocusQuery(nullptr);
  }
}

// SkipIteration true skips the clock, crediting, ticks, render and
// EndIteration of that iteration.
TEST_F(LoopTest, SkippedIterationDoesNothingElse) {
  static int syncRuns = 0;
  syncRuns = 0;
  const SyncTaskFn task = [](int, int) { return ++syncRuns, 0; };
  SYNCTASK_add(task, -1, 0);
  ScriptedLoop loop(kMatchOffline, kMatchOnline, 10);
  loop.skip = [](int i) { return i % 2 == 1; };
  EXPECT_EQ(loop.Run(), 7);
  SYNCTASK_remove(task);
  EXPECT_EQ(syncRuns, 5);
  EXPECT_EQ(loop.enters, 1);
  EXPECT_EQ(loop.exits, 1);
  EXPECT_EQ(loop.endIterations, 5);
  EXPECT_EQ(loop.renders, 5);
  // The skipped iterations' time is taken up by the next clock update.
  for (const auto& it : loop.log) EXPECT_EQ(it.ticks, 1);
  EXPECT_NEAR(loop.log.back().elapsed, 8 * kSixtieth / 1e6f, 1e-5f);
}

// Render rules: with byte 0 an iteration without a sub-step draws nothing;
// with byte 1 a render follows each sub-step up to the limit, and a skipped
// render is counted but not drawn.
TEST_F(LoopTest, RenderFlags) {
  {
    ScriptedLoop loop(kMatchOnline, kMatchOnline, 60);  // byte 0 set
    loop.Run();
    for (const auto& it : loop.log) EXPECT_EQ(it.renders, it.subSteps > 0 ? 1 : 0);
  }
  looptest::ResetStandins();
  {
    LoopRateBlock between = {30, 3, 6, 10, 3, {0, 1, 0, 0}};
    ScriptedLoop loop(between, between, 2);
    int n = 0;
    loop.skipRender = [&] { return ++n == 1; };
    loop.Run();
    // First iteration: sub-step 1 renders counted-not-drawn, sub-step 2
    // draws (limit 3 - 1 reached), then the end render draws.
    EXPECT_EQ(loop.log[0].subSteps, 3);
    EXPECT_EQ(loop.log[0].renders, 2);
  }
}

TEST_F(LoopTest, ClockIgnoresTinyStepsAndPauses) {
  ScriptedLoop loop(kMatchOffline, kMatchOnline, 1);
  GameClock* clock = GameClock::Instance();
  clock->Reset();
  g_now += 166;  // not above a 6000th of a second
  clock->Update();
  EXPECT_EQ(clock->Elapsed(), 0.0f);
  g_now += 1;  // the ignored time is not lost
  clock->Update();
  EXPECT_NEAR(clock->Elapsed(), 167e-6f, 1e-9f);
  clock->Pause();
  g_now += 500000;
  clock->Update();
  EXPECT_NEAR(clock->Elapsed(), 167e-6f, 1e-9f);
  clock->Resume();
  g_now += 1000;
  clock->Update();
  EXPECT_NEAR(clock->Elapsed(), 1167e-6f, 1e-8f);
}

TEST_F(LoopTest, LoopOwnsClockAndFollowsTheApplicableBlock) {
  EXPECT_EQ(LoopState::Current(), nullptr);
  EXPECT_EQ(GameClock::Instance(), nullptr);
  const LoopRateBlock modem = {20, 3, 6, 10, 2, {1, 0, 0, 0}};
  {
    ScriptedLoop loop(kMatchOffline, modem, 40);
    EXPECT_EQ(LoopState::Current(), &loop);
    EXPECT_NE(GameClock::Instance(), nullptr);
    EXPECT_NE(GameTime::Instance(), nullptr);
    EXPECT_EQ(RateTimer::First(), loop.Timer());
    EXPECT_EQ(loop.Timer()->GetRate(), 30);
    ONLINE_standin().connected = true;
    loop.Run();
    EXPECT_EQ(loop.Timer()->GetRate(), 20);
    EXPECT_EQ(loop.Timer()->Cap(), 6);
    // 20 ticks of 3 sub-steps a second.
    EXPECT_EQ(Sum(loop.log, 0, 30, [](auto& it) { return it.ticks; }), 10);
    EXPECT_EQ(Sum(loop.log, 0, 30, [](auto& it) { return it.subSteps; }), 30);
  }
  EXPECT_EQ(LoopState::Current(), nullptr);
  EXPECT_EQ(GameClock::Instance(), nullptr);
  EXPECT_EQ(GameTime::Instance(), nullptr);
  EXPECT_EQ(RateTimer::First(), nullptr);
}

TEST_F(LoopTest, FrameTimeMeasuresRenderToRender) {
  ScriptedLoop loop(kMatchOffline, kMatchOnline, 3);
  loop.step = [](int) { return 20000; };
  loop.Run();
  EXPECT_NEAR(loop.FrameTime(), 0.02f, 1e-6f);
}

TEST_F(LoopTest, StatisticsDisplayWhenAsked) {
  ScriptedLoop loop(kMatchOffline, kMatchOnline, 40);
  loop.Run();
  EXPECT_EQ(SGR_getDebugTextCount(), 0);
  EXPECT_EQ(LOOPSTAT_get(LOOPSTAT_RENDER, 0), 40);  // nothing empties the cells

  looptest::ResetStandins();
  SettingsStore::Instance()->SetInt("DEBUG_MAINLOOP", 1);
  ScriptedLoop shown(kMatchOffline, kMatchOnline, 40);
  shown.preRender = [] { SGR_drawDebugTexts(); };
  shown.Run();
  // The last render's display: six rows, the two-line form for each, and the
  // zero-count mark where some render in the window had none.
  std::vector<SGRDebugText> lines;
  for (int i = 0; i < SGR_getDebugTextCount(); ++i) lines.push_back(*SGR_getDebugText(i));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(std::string(lines[0].text).rfind("RENDER      ", 0), 0u) << lines[0].text;
  EXPECT_NE(std::string(lines[0].text).find("ave  1.00 ( 30 ) min  1.00  max  1.00"), std::string::npos) << lines[0].text;
  EXPECT_NE(std::string(lines[0].text).find(" 60.0"), std::string::npos) << lines[0].text;  // 60 renders a second
  bool outputZeros = false, choreoEmpty = false;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (std::string(lines[i].text).rfind("OUTPUT RATE :", 0) == 0 && std::string(lines[i + 1].text) == "++++++") outputZeros = true;
    if (std::string(lines[i].text).rfind("CHOREO         .    ave  0.00 (  0 ) min   .    max   ", 0) == 0)
      choreoEmpty = true;
  }
  EXPECT_TRUE(outputZeros);
  EXPECT_TRUE(choreoEmpty);
  EXPECT_EQ(LOOPSTAT_get(LOOPSTAT_RENDER, 0), 0);
  EXPECT_EQ(LOOPSTAT_get(LOOPSTAT_RENDER, 1), 1);
}

}  // namespace

// "LOOP_VIRTUAL_CLOCK": the loop's clock steps a sixtieth of a second at
// every iteration whatever the wall clock does, so the match keeps its rates
// unpaced; the front end's limiter sleeps on that clock too.
TEST_F(LoopTest, VirtualClockStepsASixtiethAnIteration) {
  GameClock::SetSource(nullptr);
  SettingsStore::Instance()->SetInt("LOOP_VIRTUAL_CLOCK", 1);
  {
    ScriptedLoop loop(kMatchOffline, kMatchOnline, 120);
    loop.step = [](int) { return uint64_t{0}; };
    loop.Run();
    EXPECT_TRUE(GameClock::IsVirtual());
    // Two seconds: 30 ticks of 2 sub-steps a second (the first due at the
    // start), one render an iteration.
    EXPECT_NEAR(loop.log.back().elapsed, 2.0f, 0.02f);
    EXPECT_EQ(Sum(loop.log, 0, 120, [](auto& it) { return it.ticks; }), 61);
    EXPECT_EQ(Sum(loop.log, 0, 120, [](auto& it) { return it.subSteps; }), 122);
    EXPECT_EQ(loop.renders, 120);
    const uint64_t before = GameClock::ReadSource();
    GameClock::AdvanceVirtual(5000);
    EXPECT_EQ(GameClock::ReadSource() - before, 5000u);
  }
  GameClock::SetVirtual(false);
}
