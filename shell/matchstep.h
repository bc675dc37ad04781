// Match stepping and play control.
//
// Inside the match loop this decides what one simulation sub-step does: it
// runs the in-match services, advances the match AI at its own fixed tick
// rate through a 16.16 fixed-point accumulator, plays saved highlights or
// replays instead of the live match, pauses, and turns user and controller
// events into pause requests, camera changes and exit codes. It owns the
// back-end exit code and the play mode that the rest of the game reads.
//
// Every sub-step runs under the simulation's floating-point mode: SSE
// arithmetic rounding to nearest with every exception masked, the caller's
// mode restored afterwards (SimFloatMode).
#pragma once

#include <cstdint>

// ---- exit code and play mode -----------------------------------------------
enum BeExitCode {
  BE_EXIT_RUNNING = 0,
  BE_EXIT_NEXT_PERIOD = 1,  // run the match loop again
  BE_EXIT_FINISHED = 2,     // match played to its end
  BE_EXIT_LEAVE = 3,        // end of a demo or an aborted pass
  BE_EXIT_QUIT = 4,         // quit the program
  BE_EXIT_RESTART = 6,      // restart the match
};
enum PlayMode {
  PLAYMODE_LIVE = 0,
  PLAYMODE_HIGHLIGHTS = 1,
  PLAYMODE_SAVED_HIGHLIGHTS = 2,
  PLAYMODE_REPLAY = 3,
};

int BE_getExitCode();
void BE_setExitCode(int code);
// The exit code is not 2.
bool BE_matchNotFinished();
// Clears the front end's run flag and sets its quit flag (through the hook
// the front-end loop installs), then exit code 4.
void GAME_requestQuit();
using BeQuitHookFn = void (*)();
void BE_setQuitHook(BeQuitHookFn fn);

int BE_getPlayMode();
void BE_setPlayMode(int mode);
bool BE_isLiveMatch();
bool BE_isReplayOrHighlights();
bool BE_isReplayMode();
bool BE_isPlayingSavedHighlights();
bool BE_isBallInPlay();

// ---- flow commands ---------------------------------------------------------
constexpr int BE_MAXFLOWCOMMANDS = 4;
// Queues a command; a fifth in one sub-step is dropped.
void BE_queueFlowCommand(int command);
// Applies the queue in order and empties it; true when the play mode changed.
bool BE_applyFlowCommands();

// ---- pause -----------------------------------------------------------------
bool BE_isMatchPaused();
void BE_pauseMatch();
// Pause flag 0 and the rate word reloaded.
void BE_resumeMatch();
// Ticks still run while paused.
void BE_setPausedStepCount(int n);

// ---- replay playback -------------------------------------------------------
constexpr int BE_REPLAYBUFFERBYTES = 0x5F000;
// At match entry: every playback word 0, the replay manager started, the
// replay flow handlers subscribed (events 139 and 133).
void BE_resetReplayPlayback(int bufferBytes);
// At match leave: stops a running playback and shuts the replay manager down.
void BE_shutdownReplayPlayback();
void BE_startReplayPlayback();
void BE_stopReplayPlayback();
void BE_advanceReplayPlayback();
// Steps by delta frames (16.16); with onlyWhileRunning, nothing unless running.
void BE_stepReplayPlayback(int32_t delta, bool onlyWhileRunning);
float BE_getReplayPositionPercent();
void BE_setReplayPositionPercent(float percent);
bool BE_isReplayPlaybackRunning();
// The playback speed word (16.16 frames per sub-step), which is also the
// game-time scale outside replay mode.
void BE_setGameTimeScale(int32_t scale);
int32_t BE_getGameTimeScale();
int32_t BE_getReplayPosition();
int32_t BE_getReplayFrameCount();

// ---- match start and the sub-step ------------------------------------------
// The team records' snapshots at a match start (restore false) and restart
// (restore true). The match set-up record installs its hook; none until then.
using BeTeamSnapshotFn = void (*)(bool restore);
void BE_setTeamSnapshotHook(BeTeamSnapshotFn fn);

void BE_startMatch(bool restart);
// The seed this machine's last match start wrote into the command stream
// ("SIMRAND_SEED" or the time stamp counter); 0 in an online match, whose
// seed is the host's. The render side seeds its own generator from it.
uint32_t BE_getMatchSeed();
// AI_startHalf and the rate word reloaded.
void BE_startPeriod();
// The match loop's Simulate: once per sub-step; 1 when the sub-step ran.
int BE_simulate();
// Play mode 0's step: the stepper unless paused; ends the pass at a period
// end. Returns the stepper's result (ticks run << 16).
int32_t BE_matchStep();
// The stepper: runs the AI ticks due in this sub-step; returns ticks << 16.
int32_t BE_stepMatchAI();
// The fraction of an AI tick left after the last step (16.16), read by the
// renderer for interpolation.
int32_t BE_getRenderFraction();
int32_t BE_getRateWord();
int32_t BE_getStepAccumulator();

// Every play-control word back to its state at program start (the exit code
// 0, live play, no pause, empty queue, playback stopped).
void BE_resetPlayControl();

// ---- match input and per-tick checks ---------------------------------------
// At match entry: copies "PLAYING_SAVED_HIGHLIGHTS", builds the controller
// table, subscribes the pending-interrupt handler (event 144).
void BE_setUpMatchInput();
// The BE PreSimulate's per-tick checks (demo timeouts, controller events,
// interrupts by face buttons during replays and scripts).
void BE_perTickChecks();
// Camera and radar requests, then the interrupt of the current frame.
void BE_controllerEvents();
// The user interrupt of a kind; true when taken.
bool BE_userInterrupt(int kind);
int32_t BE_getPendingInterrupt();

void BE_noteDemoDevices();
uint32_t BE_getDemoDeviceMask();
bool BE_demoHalfLimitReached();

// ---- the simulation's floating-point mode ----------------------------------
// Saves the caller's SSE control and status word and loads the working one:
// round to nearest, every exception masked, no flush to zero. The destructor
// clears the exceptions raised meanwhile and restores the saved word.
class SimFloatMode {
 public:
  SimFloatMode();
  ~SimFloatMode();
  SimFloatMode(const SimFloatMode&) = delete;
  SimFloatMode& operator=(const SimFloatMode&) = delete;

  static constexpr uint32_t kWorkingWord = 0x1F80;

 private:
  uint32_t saved_;
};
