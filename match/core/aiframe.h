// The match AI's frame: its lifecycle and its tick.
//
// The shell installs three hooks (AI_setHooks), enters the match phase
// (AI_init), starts a match (AI_startMatch, after the seed command and a tick
// marker), starts each period (AI_startHalf) and then calls AI_tick once per
// AI tick until the rules end the period; AI_exit leaves the phase. A tick
// runs only between the match start and the exit, and only while the period
// runs: the rules reset sets PERIODF_HALTED and AI_startHalf clears it.
//
// AI_tick counts the HUD events down and runs the tick body unless the match
// is suspended (outside practice), halted, or the step is under 1/256 of a
// tick. The body (AI_runTick) executes the queued commands, turns its 16.16
// step into whole ticks and then calls every match module in a fixed order
// that the modules rely on: input before the controllers, the rules before
// team positioning, the ball after the per-team updates, statistics after the
// ball has moved. Nothing in a tick allocates.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct MatchPlayer;

// ---- hooks -------------------------------------------------------------------
// Runs before the ball steps of a tick; true skips both (a presentation
// script holds the ball).
using AiTickHookFn = bool (*)();
// Runs at the end of every tick body (the commentary analysers).
using AiEndOfTickHookFn = void (*)();
// The presentation slot (0-21) of a team's player by database id, or -1.
using AiPlayerSlotFn = int (*)(int team, int32_t playerId);

struct AiHooks {
  AiTickHookFn tick;
  AiEndOfTickHookFn endOfTick;
  AiPlayerSlotFn playerSlot;
};
extern AiHooks AI_hooks;

void AI_setHooks(AiTickHookFn tick, AiEndOfTickHookFn endOfTick, AiPlayerSlotFn playerSlot);

// ---- lifecycle ---------------------------------------------------------------
// Match phase entered: the animation system (three blocks and the bank
// image, which Animation::Init frees; null reads the bank file), the
// pitch of the stadium, every match record cleared, the bodies made, the
// tuning keys bound. `unused` is kept for the call's shape.
void AI_init(void* animation, void* skeleton, void* skinSkeleton, int32_t unused, int32_t stadium,
             int32_t invisibleWalls, bool online, void* animationList);
void AI_startMatch();
// One call per period: loads the next period's entry, sets the restart and
// posts events 26 and (first period, or a joined match) 25.
void AI_startHalf();
// A joined career match restarts with a goalkeeper restart for the team.
void AI_startInterventionRestart(int32_t team);
// Every period start and rules restart: the restart words cleared, the ball
// placed where it lies, focus on it, the HUD queue cleared.
void AI_resetRestartState();
void AI_exit();
// Practice scripts: ticks run while suspended (posts event 43) or not.
void AI_allowTicksWhileSuspended();
void AI_disallowTicksWhileSuspended();
// 50 ticks a second; 47 in game-speed mode 0, 53 in modes 2 and 3.
int AI_getTickRate();

// ---- tick ------------------------------------------------------------------
// step: 16.16 ticks (the stepper passes 1.0); frameStep: 16.16 sixtieths of
// a second per tick.
void AI_tick(int32_t step, int32_t frameStep);
void AI_runTick(int32_t step, int32_t frameStep);
// Pre-animation updates and the split advance of every body.
void AI_advanceBodies();
// The owner's teammates get their Voronoi cell marker (HUD type 12).
void AI_postTeammateCellEvents();
bool AI_isLooseBall();
void AI_sendLooseBallChaser();

// ---- Voronoi maintenance ---------------------------------------------------
// Rebuilds one of the three sets per tick in rotation, or all three when a
// full rebuild is pending.
void VORONOI_tickStaggered();
// Rebuilds all three sets at once (the stepper, in frames without ticks).
void VORONOI_rebuild();
// Whether the staggered rebuild may run; nonzero drops a pending full one.
void AI_noteTicksRun(int flag);
// A full rebuild waits for the next staggered step.
void VORONOI_markFullRebuild();
// Match start: rotation from the home set, staggered rebuilds allowed (a
// pending full rebuild stays pending).
void VORONOI_startMatch();
int32_t VORONOI_rotation();

// ---- test control -----------------------------------------------------------
// What the frame did, for tests and tools: counts kept by the real frame and
// two hooks (null: none). Plain counters; nothing allocates.
struct AiFrameControl {
  int ticksCalled = 0;   // AI_tick calls
  int ticksRun = 0;      // tick bodies that ran at least one tick
  int startMatches = 0;
  int startHalfs = 0;
  int voronoiRebuilds = 0;    // VORONOI_rebuild calls
  int lastNoteTicksRun = -1;  // the last AI_noteTicksRun flag
  int32_t lastFrameStep = 0;  // the frame step of the last AI_tick
  // The animation block and list AI_init was handed (the list, a heap
  // block, is freed by the animation system's start: a record of the call).
  const void* animation = nullptr;
  const void* animationList = nullptr;
  // Called with the operation's name by the lifecycle calls, AI_tick,
  // AI_noteTicksRun and VORONOI_rebuild.
  void (*trace)(const char* name) = nullptr;
  // Called with the step's name by the tick body's ball steps (BALL_advance,
  // BALL_tick): the call order the frame's tests follow.
  void (*steps)(const char* name) = nullptr;
  // Called at the end of every tick body.
  void (*onTick)() = nullptr;
};
AiFrameControl& AI_control();
void AI_controlReset();
// Hands a tick-body step's name to AI_control().steps (nothing without one).
void AI_traceStep(const char* name);

// ---- the frame's tuning record ---------------------------------------------
// Bound to their keys by AI_init (a bound variable follows its key).
struct AiTuning {
  float ballAirResistanceXZ, ballAirResistanceY, ballGravity, bumpyGroundMaxVelUp, maxBallPredictTime;
  float sprintSpeedEx, sprintSpeedGood, sprintSpeedAvg, sprintSpeedPoor;
  float anchorMaxBallAngle, markBallAngleWeight, markBallFormDistWeight, markBallTargetDistWeight;
  float markPlayerTargetDistWeightNear, markPlayerFormDistWeightNear, markPlayerTargetDistWeightFar,
      markPlayerFormDistWeightFar;
  float bumpyGroundMinXZVel, ballRotationBlendRateWithGround, dribbleSpeedPenalty, bpAvoidRadius;
  float fbiLineBonusMultiplier, fbiSpeedFactor, fbiHysteresisSeconds, fbiMidBonusMax, fbiMidBonusLine;
  float fbiDefBonusLine, fbiFwdBonusMax, fbiLead, fbiDefBonusRange, fbiFwdBonusRange, fbiMidBonusRange;
  float fbiDefBonusMax, fbiFwdBonusLine, fbiAnglePenaltySeconds, fbiSecondMarkerThreshold;
  int32_t ballPredictRange, invisibleWalls, debugTask, stupidTeam, stupidGoalie, defendStyle;
  int32_t targetAnticipation, anchorWidth, anchorAnticipation, bumpyGroundTestsX, bumpyGroundTestsZ;
  int32_t digitalSnapToAngle;
  float maxBallVelocityXZ, maxBallVelocityY;  // read once
};
extern AiTuning AI_tuning;

// The keys AI_init binds, in binding order: 36 floats, then 12 integers.
struct AiTuningKey {
  const char* key;
  bool isFloat;
  size_t offset;
};
extern const AiTuningKey AI_TUNINGKEYS[48];
