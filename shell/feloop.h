// The front-end phase: its loop (FeLoopState) with the front end's rate
// blocks and frame limiter, the phase changes FE_enter, FE_run and
// FE_leave, the online front-end flow, the lost-connection handler, the
// weather and lighting draw, and "SIDE_SELECT".
//
// A game alternates the front end (menus) and the match; GAME_main runs
// FE_enter, FE_run and FE_leave once per game (shell/gamemain.h).
#pragma once

#include <cstdint>

#include "shell/loop.h"

// ---- phase flags -------------------------------------------------------------
// The FE run flag (initially set): the front-end loop runs while it is set;
// the menu functions clear it to start a match.
bool FE_isRunning();
void FE_setRunning(bool running);
// The quit flag (set by GAME_requestQuit); FE_run returns it.
bool FE_isQuitting();
void FE_setQuitting(bool quitting);
// True while the external online front end runs or is being shown.
bool FE_isOnlineFrontEnd();
// Creates and runs the external online front end; on success sets the
// online-front-end flag, else releases it and clears the flag. True on
// success.
bool FE_startOnlineFrontEnd();
// Clears the lost-connection flag and installs the handler that sets it as
// both online callbacks.
void FE_armDisconnectHandler();
// Removes both online callbacks.
void FE_disarmDisconnectHandler();
// The lost-connection flag. The handler that sets it may run on the timer
// thread (the comm poll), so the flag is atomic.
bool FE_isConnectionLost();
void FE_setConnectionLost(bool lost);

// ---- rate blocks -------------------------------------------------------------
// The front end's blocks from the settings now: 60 ticks a second (50 with
// "VIDEO_MODE") of one sub-step; online 20 (17) ticks of 3 sub-steps unless
// "ONLINE/RUN_60_FPS_FE" is set.
void FE_getRateBlocks(LoopRateBlock* offline, LoopRateBlock* online);

// ---- frame limiter -----------------------------------------------------------
// At most 30 front-end iterations a second: the first call notes the clock;
// every later one sleeps for the rest of 1/30 second (rounded up to whole
// milliseconds) when less has passed since the previous call, then notes
// the clock again.
void FE_limitFrameRate();
// Forgets the noted time (the next call only notes it).
void FE_resetFrameLimiter();
// The limiter's clock (microseconds) and sleep; null restores the loop's
// clock source (GameClock::ReadSource) and the system's sleep.
using FeClockFn = uint64_t (*)();
using FeSleepFn = void (*)(uint32_t ms);
void FE_setLimiterHooks(FeClockFn clock, FeSleepFn sleep);

// ---- the loop ----------------------------------------------------------------
class FeLoopState : public LoopState {
 public:
  FeLoopState();

  bool IsDone() override;
  bool SkipIteration() override;
  void PreSimulate() override;
  void Simulate() override;
  void Render() override;
  void PostRender() override;
};

// The online front-end flow, run from the FE loop while the online
// front-end flag is set.
void FE_runOnlineFlow();

// ---- phase changes -----------------------------------------------------------
void FE_enter();
// The quit flag; false at once with "SKIP_FE" 1.
bool FE_run();
void FE_leave();

// ---- pieces of FE_leave ------------------------------------------------------
// Marks which teams of the match set-up have human players.
void FE_markHumanTeams();
bool FE_isHumanTeam(int side);  // 0 home, 1 away
// Weather and lighting for the match from "STADIUM", "LIGHTING",
// "OPTIONS/WEATHER_RAW" and the match random generator; stores
// "OPTIONS/WEATHER" and "LIGHTING".
void FE_chooseWeatherAndLighting();
// "SIDE_SELECT": "a" and "h" give local devices 1 to 7 (in turn) to the away
// or the home side, "-" skips a device, other characters are ignored.
void FE_applySideSelect(const char* text);

// Every flag back to its start (tests).
void FE_resetState();
