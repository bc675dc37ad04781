/*
 * Runs a match one loop sub-step at a time and keeps the state that decides whether the sub-step
 * moves the match, a replay or only the camera. BE_simulate applies queued flow commands first,
 * updates direction, sound and interface, then branches on the play mode. In live play
 * BE_matchStep handles the pause and BE_stepMatchAI turns elapsed sub-steps into AI ticks through
 * a 16.16 accumulator. Event handlers and input checks influence it through flow commands, posted
 * events and the exit code, which share one g_pc record. A start goes BE_startMatch, then
 * BE_startPeriod, which reloads the tick rate.
 */
#include "shell/matchstep.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "audio/audrand.h"
#include "audio/standin_audio.h"
#include "frontend/standin_gui.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/hashstate.h"
#include "match/core/matchapi.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/stats.h"
#include "match/players/controller.h"
#include "net/online.h"
#include "platform/cpu.h"
#include "platform/math.h"
#include "platform/settings.h"
#include "platform/ticks.h"
#include "presentation/presrand.h"
#include "presentation/standin_presentation.h"
#include "render/rm/kits.h"
#include "render/rm/dirt.h"
#include "shell/diag.h"
#include "shell/loop.h"
#include "shell/loop_input.h"

namespace {

// The trace of what a person sees of the players the devices steer, since
// nothing is drawn yet: every tenth tick his place, the ball's, who has it
// (0 nobody, 1 he, 2 a teammate, 3 an opponent), the end his side attacks
// (1 toward +z, -1 toward -z) and the view angle his stick is read with;
// and every ball such a player kicks (he, or the one steered on the tick
// before: the control may follow the ball away on the kick's tick), with
// his statistics row as it stands.
void TraceHumans() {
  // Both statics carry over from the previous tick and are refreshed at the end of each call,
  // whether or not a kick was traced. A changed kickSerial therefore marks a new kick exactly
  // once.
  static int32_t serial = 0;
  static MatchPlayer* steered[CONTROLLER_COUNT];
  const MatchPlayer* kicker = BALL_state.lastKicker;
  const long long tick = static_cast<long long>(LOOPSTAT_total(LOOPSTAT_AI));
  for (int n = 0; n < CONTROLLER_COUNT && tick % 10 == 0; ++n) {
    const HumanController* c = CONTROLLER_get(n);
    const MatchPlayer* p = c->player;
    if (!p || !p->body || !p->team) continue;
    const MatchPlayer* owner = BALL_state.owner;
    const int whose = !owner ? 0 : owner == p ? 1 : owner->team == p->team ? 2 : 3;
    DIAG_trace("BE_VIEW tick=%lld controller=%d x=%.0f z=%.0f ballx=%.0f ballz=%.0f owner=%d goal=%d view=%d",
               tick, n, p->body->GetPosition()[0], p->body->GetPosition()[2], BALL_state.position[0],
               BALL_state.position[2], whose, p->team->attackDir ? -1 : 1,
               CONTROLLER_getActiveBlock(c)->field[CONTROLLER_VIEW_CHANNEL]);
  }
  if (BALL_state.kickSerial != serial && kicker && kicker->team) {
    for (int n = 0; n < CONTROLLER_COUNT; ++n) {
      const HumanController* c = CONTROLLER_get(n);
      if (kicker != c->player && kicker != steered[n]) continue;
      const int side = kicker->team->side;
      const PlayerMatchStats* row = STATS_findRow(side, kicker->playerId);
      DIAG_trace("BE_KICK tick=%lld controller=%d side=%d player=%d passes=%d shots=%d", tick, n, side,
                 kicker->playerId, row ? row->passAttempts : -1, row ? row->shotAttempts : -1);
      // One line per kick, even when the kicker matches a second controller through the previous
      // tick's table.
      break;
    }
  }
  serial = BALL_state.kickSerial;
  for (int n = 0; n < CONTROLLER_COUNT; ++n) steered[n] = CONTROLLER_get(n)->player;
}

constexpr int32_t kOne = 0x10000;  // 1.0 in 16.16

// Only command is read when the queue is applied; the two other words are queued as zero.
struct FlowCommand {
  int32_t command;
  int32_t zero[2];
};

struct ReplayPlayback {
  bool running = false;
  int32_t frameCount = 0;
  int32_t position = 0;  // 16.16 frames
  int32_t previous = 0;
  int32_t speed = 0;  // 16.16 frames per sub-step; also the game-time scale
};

// Everything BE_resetPlayControl puts back to its defaults in one assignment. The match seed and
// the two hooks are kept outside it and so survive that reset.
struct PlayControl {
  int32_t exitCode = BE_EXIT_RUNNING;
  int32_t playMode = PLAYMODE_LIVE;
  FlowCommand queue[BE_MAXFLOWCOMMANDS] = {};
  int32_t queued = 0;

  // Stepper.
  int32_t accumulator = 0;
  // AI ticks per second in 16.16, refreshed from AI_getTickRate at a period start, a restart and a
  // resume.
  int32_t rateWord = 50 * kOne;
  // What the accumulator still held after the last ticks, so below one whole tick.
  int32_t renderFraction = 0;
  int32_t noTickCountdown = 0;
  int32_t paused = 0;
  // While above zero, each live sub-step uses one up and runs the match even if it is paused.
  int32_t pausedSteps = 0;

  ReplayPlayback replay;

  // Match input.
  uint8_t interruptBuffer[8] = {};
  int32_t pendingInterrupt = 0;
  bool savedHighlights = false;
  // Timer value of the last demo input; -1 means that the idle clock has not started and cannot
  // time out.
  int32_t demoIdleStart = -1;
  uint32_t demoDeviceMask = 0;
};

PlayControl g_pc;
uint32_t g_matchSeed = 0;
BeQuitHookFn g_quitHook = nullptr;
BeTeamSnapshotFn g_snapshotHook = nullptr;

int32_t ReloadedRate() { return AI_getTickRate() * kOne; }

// The highest valid position: 10 frames give 9.0, or 0x90000. With no frames it is -1.0, so
// callers must not take it for a frame.
int32_t LastFramePosition() { return g_pc.replay.frameCount * kOne - kOne; }

// Float to int by truncation, saturating instead of overflowing.
int32_t TruncToInt(float v) {
  // NaN is the one value unequal to itself; casting it would be undefined.
  if (!(v == v)) return 0;
  // The float constant rounds to 2^31, so the comparison also stops the first value that no longer
  // fits.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The replay handlers only queue a command. The mode then changes at the head of a sub-step and
// not in the middle of a tick that posted the event.
void OnReplayStart(int, const void*) { BE_queueFlowCommand(1); }
void OnReplayEnd(int, const void*) {
  if (g_pc.playMode == PLAYMODE_REPLAY) BE_queueFlowCommand(5);
}
// Practice: controllers whose device lost its side get one again, the side
// their player's team plays on this period.
void OnPracticeReassign(int, const void*) {
  // Offline practice only, which is why the assignment below can name machine 0.
  if (ONLINE_isConnected() || Settings_GetInt("PRACTICE_MODE") == 0) return;
  LoopInput* input = LOOP_getInput();
  const int firstSideTeam = AI_getFirstSideTeam();
  for (int i = 0; i < CONTROLLER_COUNT; ++i) {
    const HumanController* controller = CONTROLLER_get(i);
    int machine = 0, device = 0;
    if (!controller || CONTROLLER_getSide(controller) < 0 || !input->ControllerDevice(i, &machine, &device))
      continue;
    // 2 is the value for a device without a side; devices that still have one keep it.
    if (input->MachineDeviceSide(machine, device) != 2) continue;
    input->AssignDeviceSide(0, device, CONTROLLER_getSide(controller) == firstSideTeam ? 0 : 1);
  }
  // Rebuilt once, after all the sides are settled, so that the table is made from the new
  // assignments.
  input->RebuildControllerTable(AI_assignController);
}

void OnPendingInterrupt(int, const void* payload) {
  int32_t value = 0;
  // Copied bytewise, since a void pointer promises no alignment. An event without payload clears
  // the pending interrupt.
  if (payload) std::memcpy(&value, payload, sizeof value);
  g_pc.pendingInterrupt = value;
}

// The side check of a user interrupt: passes (and posts the pause) for no
// side or for a side whose skip-allowed word is set.
bool SideCheckPasses() {
  LoopInput* input = LOOP_getInput();
  // Byte 0 of the interrupt buffer is looked up as a machine and byte 1 as a device; the online
  // flow decides by machine.
  const int side = Settings_GetInt("IS_ONLINE_FLOW") != 0 ? input->MachineSide(g_pc.interruptBuffer[0])
                                                          : input->DeviceSide(g_pc.interruptBuffer[1]);
  if (side == 2 || ((side == 0 || side == 1) && AI_getSkipAllowed(side) != 0)) {
    EVENT_post(15, nullptr);
    return true;
  }
  return false;
}

}  // namespace

// ---- floating-point mode ---------------------------------------------------

SimFloatMode::SimFloatMode() : saved_(_mm_getcsr()) { _mm_setcsr(kWorkingWord); }

// Puts the caller's control word back with its six low bits, the sticky exception flags, cleared.
SimFloatMode::~SimFloatMode() { _mm_setcsr(saved_ & ~0x3Fu); }

// ---- exit code and play mode -----------------------------------------------

int BE_getExitCode() { return g_pc.exitCode; }
void BE_setExitCode(int code) { g_pc.exitCode = code; }
// True for a quit or a next period too: only BE_EXIT_FINISHED counts as finished.
bool BE_matchNotFinished() { return g_pc.exitCode != BE_EXIT_FINISHED; }

// The hook runs before the code is set, so it still sees the old exit code, and any code it sets
// is overwritten by the quit.
void GAME_requestQuit() {
  if (g_quitHook) g_quitHook();
  g_pc.exitCode = BE_EXIT_QUIT;
}

void BE_setQuitHook(BeQuitHookFn fn) { g_quitHook = fn; }

int BE_getPlayMode() { return g_pc.playMode; }
void BE_setPlayMode(int mode) { g_pc.playMode = mode; }
bool BE_isLiveMatch() { return g_pc.playMode == PLAYMODE_LIVE; }
bool BE_isReplayOrHighlights() {
  return g_pc.playMode == PLAYMODE_SAVED_HIGHLIGHTS || g_pc.playMode == PLAYMODE_REPLAY;
}
bool BE_isReplayMode() { return g_pc.playMode == PLAYMODE_REPLAY; }
bool BE_isPlayingSavedHighlights() {
  return g_pc.playMode == PLAYMODE_HIGHLIGHTS || g_pc.playMode == PLAYMODE_SAVED_HIGHLIGHTS;
}
bool BE_isBallInPlay() { return AI_getGameState() == 9; }

// ---- flow commands ---------------------------------------------------------

void BE_queueFlowCommand(int command) {
  // A full queue drops the new command and keeps the earlier ones in order.
  if (g_pc.queued >= BE_MAXFLOWCOMMANDS) return;
  g_pc.queue[g_pc.queued++] = FlowCommand{command, {0, 0}};
}

// Reports a net change of mode only. From live play, a 1 followed by a 5 in one batch pauses,
// enters replay, resumes and ends live again, so the result is false although both commands ran.
bool BE_applyFlowCommands() {
  const int32_t before = g_pc.playMode;
  for (int i = 0; i < g_pc.queued; ++i) {
    switch (g_pc.queue[i].command) {
      case 1:
        BE_pauseMatch();
        g_pc.playMode = PLAYMODE_REPLAY;
        break;
      case 2:
      case 3:
        g_pc.playMode = PLAYMODE_HIGHLIGHTS;
        break;
      case 4:
        g_pc.playMode = PLAYMODE_SAVED_HIGHLIGHTS;
        break;
      case 5:
        // Only a replay paused the match on entry, so only leaving a replay resumes it. Leaving
        // highlights keeps a pause that was set otherwise.
        if (g_pc.playMode == PLAYMODE_REPLAY) BE_resumeMatch();
        g_pc.playMode = PLAYMODE_LIVE;
        break;
      default:
        break;
    }
  }
  g_pc.queued = 0;
  return g_pc.playMode != before;
}

// ---- pause -----------------------------------------------------------------

bool BE_isMatchPaused() { return g_pc.paused != 0; }
void BE_pauseMatch() { g_pc.paused = 1; }
void BE_resumeMatch() {
  g_pc.paused = 0;
  // Read afresh, so a tick rate changed during the pause takes effect from here.
  g_pc.rateWord = ReloadedRate();
}
void BE_setPausedStepCount(int n) { g_pc.pausedSteps = n; }

// ---- replay playback -------------------------------------------------------

void BE_resetReplayPlayback(int bufferBytes) {
  g_pc.replay = ReplayPlayback{};
  REPLAY_init(bufferBytes, 0);
  EVENT_subscribe(139, 0, OnReplayStart);
  EVENT_subscribe(133, 0, OnReplayEnd);
}

void BE_shutdownReplayPlayback() {
  // Must come before the record is cleared, because stopping does nothing once running is false.
  BE_stopReplayPlayback();
  REPLAY_shutdown();
  g_pc.replay = ReplayPlayback{};
}

void BE_startReplayPlayback() {
  if (g_pc.replay.running) return;
  int32_t count = REPLAY_startPlayback(-1);
  // Positions are 16.16 frames: a longer replay could not be addressed.
  if (count < 0) count = 0;
  // 0x7FFF frames put the last position at 0x7FFE0000, within a signed 32-bit word.
  if (count > 0x7FFF) count = 0x7FFF;
  g_pc.replay.frameCount = count;
  g_pc.replay.position = LastFramePosition();
  g_pc.replay.previous = 0;
  // Set before the positioning call below, which steps only while playback runs.
  g_pc.replay.running = true;
  // Playback starts held at the end; nothing advances until BE_setGameTimeScale gives a speed.
  g_pc.replay.speed = 0;
  BE_setReplayPositionPercent(100.0f);
  CAMERA_setShot(31, 0);
}

void BE_stopReplayPlayback() {
  if (!g_pc.replay.running) return;
  REPLAY_stopPlayback(-1);
  g_pc.replay.running = false;
  g_pc.replay.frameCount = 0;
}

void BE_advanceReplayPlayback() {
  if (g_pc.replay.running && g_pc.replay.speed != 0) BE_stepReplayPlayback(g_pc.replay.speed, true);
}

// Moves by delta 16.16 frames, negative for backwards. A zero delta still brings previous up to
// position, so the two show no movement.
void BE_stepReplayPlayback(int32_t delta, bool onlyWhileRunning) {
  ReplayPlayback& r = g_pc.replay;
  if (onlyWhileRunning && !r.running) return;
  r.previous = r.position;
  // Added as unsigned so that an overflow wraps instead of being undefined.
  r.position = static_cast<int32_t>(static_cast<uint32_t>(r.position) + static_cast<uint32_t>(delta));
  if (delta == 0) return;
  // A true result is taken as having run into an end: the position snaps to the last frame going
  // forward or to 0 going back, and the speed drops to 0 so that playback holds there.
  if (REPLAY_step(static_cast<float>(delta) / 65536.0f)) {
    r.position = delta > 0 ? LastFramePosition() : 0;
    r.speed = 0;
  }
}

float BE_getReplayPositionPercent() {
  const ReplayPlayback& r = g_pc.replay;
  if (r.frameCount <= 1) return 0.0f;  // no span to measure in
  // Measured over the gaps between frames: 11 frames at position 5.0 give 5 / 10 * 100 = 50.
  float p = static_cast<float>(r.position) / 65536.0f / static_cast<float>(r.frameCount - 1) * 100.0f;
  if (p < 0.0f) p = 0.0f;
  if (p > 100.0f) p = 100.0f;
  return p;
}

void BE_setReplayPositionPercent(float percent) {
  // Written as a negated comparison so that NaN also becomes 0.
  if (!(percent >= 0.0f)) percent = 0.0f;
  if (percent > 100.0f) percent = 100.0f;
  const int32_t span = g_pc.replay.frameCount > 1 ? g_pc.replay.frameCount - 1 : 0;
  const int32_t target = static_cast<int32_t>(percent * 0.01f * static_cast<float>(span) * 65536.0f);
  // Seeks by the difference, so the replay module is moved by a relative step. With 11 frames, 50
  // percent aims at 5.0; from 8.0 the step is -3.0.
  BE_stepReplayPlayback(target - g_pc.replay.position, true);
}

bool BE_isReplayPlaybackRunning() { return g_pc.replay.running; }
// The scale is the replay speed itself: 0x8000 advances half a frame per sub-step, and a negative
// value plays backwards.
void BE_setGameTimeScale(int32_t scale) { g_pc.replay.speed = scale; }
int32_t BE_getGameTimeScale() { return g_pc.replay.speed; }
int32_t BE_getReplayPosition() { return g_pc.replay.position; }
int32_t BE_getReplayFrameCount() { return g_pc.replay.frameCount; }

// ---- match start and the sub-step ------------------------------------------

void BE_setTeamSnapshotHook(BeTeamSnapshotFn fn) { g_snapshotHook = fn; }

// 0 for an online match, where no seed is drawn here.
uint32_t BE_getMatchSeed() { return g_matchSeed; }

void BE_startMatch(bool restart) {
  if (g_snapshotHook) g_snapshotHook(restart);
  g_matchSeed = 0;
  // No fraction of a tick from an earlier match may shift the first tick of this one.
  g_pc.accumulator = 0;
  if (restart) {
    AUDIO_resetMatch();
    DIRECTOR_reset();
    REPLAY_clearHighlights();
    g_pc.paused = 0;
    g_pc.rateWord = ReloadedRate();
  } else {
    RMPLAYER_initDirt();
  }
  if (!ONLINE_isConnected()) {
    // A configured seed makes the draw repeatable; otherwise the low 32 bits of the time stamp
    // counter serve.
    const uint32_t seed = Settings_HasKey("SIMRAND_SEED")
                              ? static_cast<uint32_t>(Settings_GetInt("SIMRAND_SEED"))
                              : static_cast<uint32_t>(TIMER_readtsc());
    // Least significant byte first, whatever the machine's order: 0x11223344 is written as 44 33
    // 22 11.
    const uint8_t payload[4] = {static_cast<uint8_t>(seed), static_cast<uint8_t>(seed >> 8),
                                static_cast<uint8_t>(seed >> 16), static_cast<uint8_t>(seed >> 24)};
    // Written ahead of the tick marker and of AI_startMatch, so the seed stands first in the
    // command stream.
    AICMD_write(AICMD_SEED, payload, sizeof payload);
    g_matchSeed = seed;
  }
  // Presentation and sound draw from generators of their own, seeded from
  // the match seed, so that nothing they choose moves the match's.
  PRESRAND_seed(g_matchSeed);
  AUDRAND_seed(g_matchSeed ^ AUDRAND_SEEDXOR);
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  AI_startMatch();
  if (!restart) RM_resolveStadiumConditions(nullptr, nullptr, nullptr);
  if (!restart) CDTIMING_print("Audio - Starting");
  CDTIMING_print("Should be 0");
  if (Settings_GetInt("AUDIO") != 0) {
    CDTIMING_print("Should be 0 - load bar");
    AiAUDIO_init();
    CDTIMING_print("Audio - AiAUDIO_init (done Audio)");
  }
  CDTIMING_print("Should be 0 - load bar2");
  if (restart) RMPLAYER_resetDirtStates();
}

void BE_startPeriod() {
  AI_startHalf();
  // Reloaded after AI_startHalf so that a rate it sets is the one used. The accumulator is left
  // alone and carries its fraction into the new period.
  g_pc.rateWord = ReloadedRate();
}

// Returns 1 for a completed sub-step and 0 when a change of mode cut it short. In that case
// nothing is stepped, and the new mode first runs on the next call.
int BE_simulate() {
  SYNCTASK_run(0);
  if (BE_applyFlowCommands()) {
    ONLINE_waitForCheckPoint();
    return 0;
  }
  // Holds until the function returns, so everything below computes under the same rounding and
  // denormal settings.
  SimFloatMode mode;
  if (BE_applyFlowCommands()) {
    ONLINE_waitForCheckPoint();
    return 0;
  }
  if (ONLINE_isConnected()) {
    const BallState& ball = BALL_getState();
    // A cheap fingerprint of the match state, taken before this sub-step moves anything. A ball at
    // (3.7, 0.2, -5.9) adds 3 + 0 - 5 = -2 to the last random value; the unsigned sum may wrap.
    uint32_t sample = static_cast<uint32_t>(TruncToInt(ball.position[0]));
    sample += static_cast<uint32_t>(TruncToInt(ball.position[1]));
    sample += static_cast<uint32_t>(TruncToInt(ball.position[2]));
    sample += SIMRAND_last();
    ONLINE_recordSample(static_cast<int32_t>(sample));
  }
  LOOPSTAT_count(LOOPSTAT_CHOREO);
  DIRECTOR_update();
  {
    const EventPresentationScope sound;
    AUDIO_update(0);
    EXCITE_update();
  }
  ReplayPanel::Instance()->Update();
  GUI_Update(-1);
  switch (g_pc.playMode) {
    case PLAYMODE_LIVE:
      BE_matchStep();
      break;
    case PLAYMODE_SAVED_HIGHLIGHTS: {
      const EventPresentationScope replay;
      BE_advanceReplayPlayback();
      CAMERA_update(1.0f / 60.0f);
      break;
    }
    // The recorded playback is not advanced here, unlike in saved highlights; only the camera
    // moves.
    case PLAYMODE_REPLAY: {
      const EventPresentationScope replay;
      CAMERA_update(1.0f / 60.0f);
      break;
    }
    default:
      break;
  }
  return 1;
}

int32_t BE_matchStep() {
  // Checked before the pause so that single steps get through it.
  if (g_pc.pausedSteps > 0) {
    --g_pc.pausedSteps;
  } else if (g_pc.paused) {
    const EventPresentationScope presentation;
    if (Settings_GetInt("PRACTICE_MODE") != 0 && (AI_state.flags & MATCHF_RUN_WHILE_SUSPENDED)) {
      PRES_update();
      CAMERA_update(0.0f);
    } else {
      CAMERA_update(0.0f);
      REPLAY_update();
    }
    // A paused sub-step leaves the accumulator and the render fraction as they were, so play
    // resumes from the same point between two ticks.
    return 0;
  }
  const int32_t result = BE_stepMatchAI();
  // A halted period ends the run with the next period to come, or as finished once the demo's half
  // limit is reached. With the match-over flag set, the exit code is not touched here.
  if ((AI_clock.periodFlags & PERIODF_HALTED) && !(AI_clock.periodFlags & PERIODF_MATCH_OVER))
    g_pc.exitCode = BE_demoHalfLimitReached() ? BE_EXIT_FINISHED : BE_EXIT_NEXT_PERIOD;
  return result;
}

// Adds rate / sub-steps per second to the accumulator and runs one tick for each whole unit. At 50
// ticks over 60 sub-steps the step is about 54613: the first sub-step runs no tick, the second
// reaches 109226, runs one and keeps 43690. Returns the number of ticks in 16.16.
int32_t BE_stepMatchAI() {
  const int32_t c = PRES_isBusy() ? 60 * kOne : g_pc.rateWord;
  int32_t b = 60 * kOne;
  if (ONLINE_isConnected() && ONLINE_isPalVsNtsc()) {
    b = 50 * kOne;
  } else if (const LoopState* loop = LoopState::Current()) {
    const LoopRateBlock& block = loop->ActiveBlock();
    const int64_t perSecond = static_cast<int64_t>(block.tickRate) * block.subStepsPerTick;
    // Outside a loop, or with a block that runs no sub-steps, the match's
    // own 60 a second stand.
    if (perSecond > 0 && perSecond <= 0x7FFF) b = static_cast<int32_t>(perSecond) * kOne;
  }
  const int32_t step = MATH_fixdiv(c, b);
  g_pc.accumulator += step;
  // The step divided by 50, as a float: 54613 gives about 0.0167.
  const float cameraStep = static_cast<float>(MATH_fixdiv(step, 50 * kOne)) * (1.0f / 65536.0f);

  int32_t ticks = 0;
  while (g_pc.accumulator >= kOne) {
    g_pc.accumulator -= kOne;
    ++ticks;
    // Read again for each tick, because the tick before may have changed it.
    const int32_t rate = AI_getTickRate();
    // Input is decoded before the tick that uses it, once per tick and not per sub-step; a
    // suspended match leaves it undecoded.
    if (!(AI_state.flags & MATCHF_SUSPENDED)) LOOP_getInput()->DecodeFrame();
    LOOPSTAT_count(LOOPSTAT_AI);
    // The second argument is 60 / rate in 16.16: 78643, about 1.2, at 50 ticks a second. A rate of
    // 0 passes 0 instead of dividing.
    AI_tick(kOne, rate > 0 ? 60 * kOne / rate : 0);
    if (DIAG_traceOn()) {
      TraceHumans();
      // The per-tick hash stream, to hold runs at different frame rates, or
      // with presentation on and off, against each other.
      if (Settings_GetInt("DIAG_TICKHASH") != 0)
        DIAG_trace("BE_TICKHASH tick=%d hash=%016llx", static_cast<int>(AI_clock.matchTick),
                   static_cast<unsigned long long>(AI_hashState()));
    }
    // Opened after the tick, so that it covers the camera and replay updates but not the match's
    // own work.
    const EventPresentationScope presentation;
    CAMERA_update(cameraStep);
    REPLAY_update();
  }
  g_pc.renderFraction = g_pc.accumulator;

  if (ONLINE_isConnected()) {
    AI_noteTicksRun(1);
  } else {
    if (ticks == 0) {
      VORONOI_rebuild();
      AI_noteTicksRun(0);
      // Leaves 5 after the line below. With one tick in each following sub-step, the count is
      // spent on the fifth, and until then AI_noteTicksRun is not called again, so the 0 noted
      // here is the latest report.
      g_pc.noTickCountdown = 6;
      g_pc.noTickCountdown -= 1;
    } else {
      g_pc.noTickCountdown -= ticks;
    }
    if (g_pc.noTickCountdown <= 0) {
      g_pc.noTickCountdown = 0;  // stays spent until the next sub-step without a tick
      AI_noteTicksRun(1);
    }
  }
  return ticks << 16;
}

int32_t BE_getRenderFraction() { return g_pc.renderFraction; }
int32_t BE_getRateWord() { return g_pc.rateWord; }
int32_t BE_getStepAccumulator() { return g_pc.accumulator; }

void BE_resetPlayControl() { g_pc = PlayControl{}; }

// ---- match input and per-tick checks ---------------------------------------

void BE_setUpMatchInput() {
  g_pc.savedHighlights = Settings_GetInt("PLAYING_SAVED_HIGHLIGHTS") != 0;
  std::memset(g_pc.interruptBuffer, 0, sizeof g_pc.interruptBuffer);
  LOOP_getInput()->SetUpMatchInput(AI_assignController);
  EVENT_subscribe(144, 4, OnPendingInterrupt);
  EVENT_subscribe(151, 0, OnPracticeReassign);
  g_pc.pendingInterrupt = 0;
  g_pc.demoIdleStart = -1;
}

void BE_perTickChecks() {
  LoopInput* input = LOOP_getInput();
  if (Settings_GetInt("DEMO_MODE") != 0) {
    // Any held button restarts the idle clock.
    if (input->AllButtons() != 0) g_pc.demoIdleStart = TIMER_getticks();
    const int timeout = Settings_GetInt("DEMO_INACTIVITY_TIMEOUT");
    if (timeout > 0 && g_pc.demoIdleStart != -1 &&
        static_cast<int64_t>(TIMER_getticks()) - g_pc.demoIdleStart >=
            static_cast<int64_t>(timeout) * TIMER_getfrequency())
      g_pc.exitCode = BE_EXIT_QUIT;
    // Both bits of 0x300 must be down on the same device; one bit each on two devices does not
    // quit.
    if (Settings_GetInt("DEMO_START_SELECT_QUIT") != 0) {
      for (int device = 0; device < 8; ++device)
        if ((input->DeviceButtons(device) & 0x300u) == 0x300u) g_pc.exitCode = BE_EXIT_QUIT;
    }
  }
  // Demo quitting above still works during saved highlights, but no other input is handled.
  if (g_pc.savedHighlights) return;
  BE_controllerEvents();
  if ((REPLAY_isPlaying() || PRES_isRunning()) && input->AnyFaceButton() &&
      g_pc.playMode != PLAYMODE_HIGHLIGHTS && g_pc.playMode != PLAYMODE_SAVED_HIGHLIGHTS)
    BE_userInterrupt(1);
}

void BE_controllerEvents() {
  LoopInput* input = LOOP_getInput();
  const int code = input->RequestCode();
  if (code != 0) {
    DIAG_trace("BE_REQUEST tick=%lld code=%d", static_cast<long long>(LOOPSTAT_total(LOOPSTAT_AI)), code);
    g_pc.demoIdleStart = TIMER_getticks();
    // The four camera codes map to styles 1, 2, 5 and 7 by subtracting 14. Shot 25 blocks the
    // change, and the option is then left unchanged too.
    if (code == 15 || code == 16 || code == 19 || code == 21) {
      if (CAMERA_getShot() != 25) {
        CAMERA_setStyle(code - 14);
        Settings_SetInt("OPTIONS/CAMERA", code - 14);
      }
    } else if (code == 22) {
      Settings_SetInt("OPTIONS/RADAR", Settings_GetInt("OPTIONS/RADAR") != 0 ? 0 : 1);
    }
  }
  // Fills the buffer whose machine and device bytes BE_userInterrupt and SideCheckPasses read, so
  // it has to run before them.
  const int kind = input->TakeInterrupt(g_pc.interruptBuffer);
  if (kind == 0 || g_pc.savedHighlights) return;
  DIAG_trace("BE_INTERRUPT tick=%lld kind=%d device=%d", static_cast<long long>(LOOPSTAT_total(LOOPSTAT_AI)),
             kind, g_pc.interruptBuffer[1]);
  // The interrupt is tried first; event 135 is posted only when it was refused, online, outside
  // demo mode and for kind 12.
  if (!BE_userInterrupt(kind) && Settings_GetInt("DEMO_MODE") == 0 && kind == 12 && ONLINE_isConnected())
    EVENT_post(135, nullptr);
}

// Returns whether the interrupt was accepted. A running replay accepts any kind, except that state
// 13 leaves it to the side check. Otherwise it must pass the gates below in order.
bool BE_userInterrupt(int kind) {
  bool take = false;
  if (REPLAY_isPlaying()) {
    if (AI_getGameState() == 13) return SideCheckPasses();
    take = true;
  }
  if (!take) {
    const bool sequenceKind = DIRECTOR_isSequenceActive() && kind >= 2 && kind <= 13;
    // Kind 1 passes at any time; other kinds need a busy presentation, shot 25, a pending
    // interrupt or an active sequence that takes kinds 2 to 13.
    if (kind != 1 && !PRES_isBusy() && CAMERA_getShot() != 25 && g_pc.pendingInterrupt == 0 && !sequenceKind)
      return false;
    const int kindWord = AI_getGameStateKind();
    if (AI_getGameState() == 13 || ((kindWord == 2 || kindWord == 5) && PRES_isBusy())) {
      const bool passed = SideCheckPasses();
      // Used up whether or not the side check passed.
      g_pc.pendingInterrupt = 0;
      return passed;
    }
    if (AI_clock.periodFlags & PERIODF_RESTRICT_PAUSE) {
      // During a restricted pause only the host's machine may interrupt, and online not even the
      // host with kinds 11 and 12.
      if (g_pc.interruptBuffer[0] != ONLINE_getHostMachineId()) return false;
      if (ONLINE_isConnected() && (kind == 11 || kind == 12)) return false;
    }
  }
  // With the start-only setting, other kinds still count as accepted but post no event.
  if (!(Settings_GetInt("USERINTERRUPT_STARTONLY") != 0 && kind != 1)) EVENT_post(15, nullptr);
  return true;
}

int32_t BE_getPendingInterrupt() { return g_pc.pendingInterrupt; }

void BE_noteDemoDevices() {
  g_pc.demoIdleStart = TIMER_getticks();
  g_pc.demoDeviceMask = 0;
  // Bit n stands for device n: devices 0 and 2 present give a mask of 5.
  for (int device = 0; device < 8; ++device)
    if (LOOP_getInput()->DevicePresent(device)) g_pc.demoDeviceMask |= 1u << device;
}

uint32_t BE_getDemoDeviceMask() { return g_pc.demoDeviceMask; }

bool BE_demoHalfLimitReached() {
  if (Settings_GetInt("DEMO_MODE") == 0) return false;
  const int halves = Settings_GetInt("DEMO_MAX_HALVES");
  // A limit of 0 or less means none. The period counts from 0 here, so a limit of 1 is reached in
  // period 0.
  return halves > 0 && AI_getCurrentPeriod() + 1 >= halves;
}
