// Shared fixture of the main-loop and match-stepping tests: a clock source
// that moves only when the test moves it, the settings store, and every
// stand-in back to its defaults.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "audio/standin_audio.h"
#include "shell/tests/aicmd_recorder.h"
#include "frontend/standin_gui.h"
#include "match/core/matchapi.h"
#include "match/core/matchoptions.h"
#include "match/core/matchstate.h"
#include "net/online.h"
#include "platform/settings.h"
#include "presentation/standin_presentation.h"
#include "render/sgr/debug.h"
#include "render/rm/dirt.h"
#include "shell/loop.h"
#include "shell/loop_input.h"
#include "shell/matchstep.h"

namespace looptest {

// Microseconds of the fake clock source.
inline uint64_t g_now = 0;
inline uint64_t ReadNow() { return g_now; }

// The match's offline block: 30 ticks of 2 sub-steps, catch-up cap 6, at
// most 10 sub-steps and 2 renders per iteration, no new ticks while one is
// pending.
constexpr LoopRateBlock kMatchOffline = {30, 2, 6, 10, 2, {0, 0, 1, 0}};
constexpr LoopRateBlock kMatchOnline = {30, 2, 6, 10, 2, {1, 0, 0, 0}};
// 1/60 s to the microsecond.
constexpr uint64_t kSixtieth = 16667;

inline void ResetStandins() {
  AI_resetRecords();
  aicmdtest::StartRecording();
  AI_clock.periodFlags = 0;
  PRESENTATION_standinReset();
  SGR_resetDebugState();
  AUDIO_standinReset();
  GUI_standinReset();
  ONLINE_standinReset();
  BE_resetPlayControl();
  LOOPSTAT_reset();
}

class LoopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 5000000;
    GameClock::SetSource(ReadNow);
    ResetStandins();
    LOOP_setInput(nullptr);
    LOOP_setFocusQuery(nullptr);
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  }
  void TearDown() override {
    SettingsStore::Instance()->Shutdown();
    LOOP_setInput(nullptr);
    LOOP_setFocusQuery(nullptr);
    GameClock::SetSource(nullptr);
    ResetStandins();
  }
};

// A loop run by the test: each iteration may be skipped, the clock moves by
// the iteration's step after it, and every operation is counted.
class ScriptedLoop : public LoopState {
 public:
  struct Iteration {
    int ticks = 0;     // ticks started in the iteration
    int subSteps = 0;  // sub-steps run
    int renders = 0;   // renders drawn
    int due = 0;       // due ticks left at its end
    float elapsed = 0.0f;
  };

  ScriptedLoop(const LoopRateBlock& offline, const LoopRateBlock& online, int iterations)
      : LoopState(offline, online), limit_(iterations) {}

  // The clock step after iteration i (default: a sixtieth of a second).
  std::function<uint64_t(int)> step = [](int) { return kSixtieth; };
  std::function<bool(int)> skip = [](int) { return false; };
  std::function<bool()> resync = [] { return false; };
  std::function<void()> simulate = [] {};
  std::function<bool()> skipRender = [] { return false; };
  std::function<void()> preRender = [] {};

  std::vector<Iteration> log;
  int enters = 0, exits = 0, endIterations = 0, preSimulates = 0, simulates = 0, renders = 0;

  bool IsDone() override { return done_; }
  void Enter() override { ++enters; }
  bool SkipIteration() override {
    const int i = started_++;
    ticksAtStart_ = LOOPSTAT_total(LOOPSTAT_OUTPUT);
    subStepsAtStart_ = simulates;
    rendersAtStart_ = renders;
    if (skip(i)) {
      g_now += step(i);
      if (started_ >= limit_) done_ = true;
      return true;
    }
    return false;
  }
  bool EndIteration() override {
    ++endIterations;
    Iteration it;
    it.ticks = static_cast<int>(LOOPSTAT_total(LOOPSTAT_OUTPUT) - ticksAtStart_);
    it.subSteps = simulates - subStepsAtStart_;
    it.renders = renders - rendersAtStart_;
    it.due = DueTicks();
    it.elapsed = GameClock::Instance()->Elapsed();
    log.push_back(it);
    g_now += step(started_ - 1);
    if (started_ >= limit_) done_ = true;
    return false;
  }
  int Exit() override {
    ++exits;
    return 7;
  }
  void PreSimulate() override { ++preSimulates; }
  void Simulate() override {
    ++simulates;
    simulate();
  }
  void PreRender() override { preRender(); }
  void Render() override { ++renders; }
  bool SkipRender() override { return skipRender(); }
  bool ResyncTimer() override { return resync(); }

 private:
  int limit_;
  int started_ = 0;
  bool done_ = false;
  int64_t ticksAtStart_ = 0;
  int subStepsAtStart_ = 0;
  int rendersAtStart_ = 0;
};

}  // namespace looptest
