// Set-play receiver runs: when the chosen receiver of a corner or indirect
// free kick is a runner (his role animation carries him 96 units or more),
// he and his marker play a small machine on the box state word until the
// ball comes: the runner stands (10), side-steps or is steered (9), charges
// the marker and feints (8, human) or makes his CPU run (18); the marker
// guards him along a guard point between him and the finish point and
// pushes off when they meet (11); a run, feint or push-off plays out (13)
// and then hands over to the meeting with the ball (12, 15, 16, 17).
//
// The run record lives in the task scratch's tail, beside the jostle's and
// clear of the box role's own record; it holds bank indices and ticks, no
// pointers.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"

struct MatchPlayer;

enum RunState : int32_t {
  RUN_CHARGE = 8,
  RUN_STEER = 9,
  RUN_AUTO = 10,
  RUN_MARK = 11,
  RUN_AWAIT_END = 12,
  RUN_END = 13,
  RUN_IDLE = 14,
  RUN_STRIKE_WAIT = 15,
  RUN_APPROACH = 16,
  RUN_FINISHED = 17,
  RUN_CPU_RUN = 18,
};

constexpr float RUN_STICK_CONE = 0.152778f;  // 55 degrees
constexpr float RUN_STICK_FULL = 0.85f;
constexpr float RUN_SIDESTEP = 79.68f;
constexpr int RUN_SIDESTEP_WAIT = 40;
constexpr int RUN_SIDESTEP_LEAD = 50;   // a side-step only with the run this far off
constexpr float RUN_MEET = 48.0f;       // the marker pushes off within this
constexpr float RUN_MARK_FREE = 192.0f;  // both this far from the finish point: marking
constexpr float RUN_FEINT_REACH = 96.0f;  // the marker must be within this of the reaction point
constexpr float RUN_TARGET_CONE = 0.125f;
constexpr int RUN_FEINT_KIND = 1;
constexpr int RUN_FEINT_GROUP = 20;
constexpr int RUN_KICK_LEAD = 8;
constexpr int RUN_ARRIVAL_LIMIT = 600;  // ticks: a run that never arrives

struct RunSnapshot {
  float position[3];
  float heading, targetHeading;
  float speedValue, speed;
  int32_t tick;
};

struct RunScratch {
  RunSnapshot snapshot;
  int32_t endTick;      // the run, feint or push-off plays out at this tick
  float runHeading;
  int32_t runStartTick;  // the CPU run's start (0: not decided)
  int32_t sideStepCountdown;
  int32_t sideStep;
  float sideStepTarget[3];
  int32_t feintStarted;
  int32_t feint;  // bank index of the stored feint, -1 none
  float feintReach, feintTurn;
  int32_t started;
  float runTarget[3];  // where the CPU run ends
};

RunScratch* SETPLAY_runScratch(MatchPlayer* player);
const RunScratch* SETPLAY_runScratch(const MatchPlayer* player);

// The run half's start for a chosen runner or his marker (the meeting's
// preparation calls it): side-step countdown 40, no feint, no run start.
void SETPLAY_beginRun(MatchPlayer* player);

// The chosen runner before his run: while his marker stands nearer than
// 336 units (approximate distance) he backs off to 336 units from him on
// the far side from his finish point (speed 7, facing him); once within 16
// units of that spot both are prepared for the meeting and go on to its
// step. True once prepared.
bool SETPLAY_approachRun(MatchPlayer* runner);
// The back-off alone (no preparation): the chosen runner starts it as soon
// as he is chosen, while the taker still waits, so that the run has the
// taker's countdown to itself. True once he stands 336 from his marker.
bool SETPLAY_backOffRun(MatchPlayer* runner);
float SETPLAY_backOffDistance(const float* a, const float* b);

// ---- the machine ---------------------------------------------------------
void SETPLAY_runBoxState(MatchPlayer* player);
// The state for this tick: 8, 12-18 kept, 9 kept for the CPU; else 11 for a
// marker, 9 for a human runner with the stick deflected, 10 otherwise.
int SETPLAY_selectRunState(int state, bool defender, bool human, bool stickDeflected);
void SETPLAY_chargeMarker(MatchPlayer* player);
void SETPLAY_steerRun(MatchPlayer* player);
void SETPLAY_autoRun(MatchPlayer* player);
void SETPLAY_markRun(MatchPlayer* player);
void SETPLAY_runEndState(MatchPlayer* player);
// The human runner's stick against the marker: 8 within 55 degrees of him
// and past 0.85, 9 otherwise (relative = the stick less the heading to him).
int SETPLAY_chargeOrSteer(float relative, float magnitude);

// ---- feints and push-offs ---------------------------------------------------
// The looping feint of kind 1, group 20 whose marker reaction ends nearest
// the aim point; reach and turn out. Null when the bank has none.
const Animation::Bank::Sequence* SETPLAY_chooseFake(MatchPlayer* receiver, float* reach, float* turn);
// A feint fits and the marker is within its reach (stores it).
bool SETPLAY_canFake(MatchPlayer* receiver);
void SETPLAY_startFake(MatchPlayer* receiver);
// "RUN_PUSHOFF" when the marker's target heading lies within 0.125 turn of
// the direction to the runner, else "RUN_PUSHOFF_45L".
const char* SETPLAY_pushOffName(float targetHeading, float toRunner);
void SETPLAY_startPushOff(MatchPlayer* marker);
void SETPLAY_onPushOffEnd(void* player);
// Run kind by flag bits: 2 gives 2, 4 gives 4, 8 gives 1, none 3.
int SETPLAY_classifySequence(const Animation::Bank::Sequence* sequence);
void SETPLAY_resolveRunEnd(MatchPlayer* runner);

// ---- geometry -------------------------------------------------------------
float SETPLAY_headingBetween(const float* a, const float* b);
// The move target kept within 0.125 turn of the run line (from the finish
// point to the runner): a target whose bearing from the finish point is off
// by 0.125 or more moves to where the stick line meets the limit line.
void SETPLAY_clampRunTarget(const float* finish, const float* runner, const float* target, float* out);
// The guard point between the runner and the finish point: on the line
// from the finish point to the runner, on the marker's own ring (ring: his
// role spot's distance from the finish point), but at least 48 units goal
// side of the runner and never past the finish point. The marker holds his
// ground between the two instead of walking out to the runner.
void SETPLAY_markingPoint(const float* finish, const float* runner, float ring, float* out);
// The marker's velocity toward guarding: the guard point's motion as the
// runner moves by his facing vector, less 6 x clamp(d / 96, 0, 1) toward the
// marker.
void SETPLAY_markingVelocity(const float* finish, const float* runner, const float* facing, const float* marker,
                             float ring, float* out);
void SETPLAY_snapshotBody(MatchPlayer* player);
void SETPLAY_snapshotSequenceEnd(MatchPlayer* player, const Animation::Bank::Sequence* sequence, float heading);

// ---- the CPU's run routines -------------------------------------------------
// Thresholds by grade: a marker reacts beyond 72, 48, 24 units from the
// run point (grade 3 always); an attacker breaks with the marker within
// 48, 31.68, 15.84 of it (grade 0 never). -1 means always, 0 never.
float SETPLAY_defenderReactDistance(int grade);
float SETPLAY_attackerReactDistance(int grade);
bool SETPLAY_cpuDefenderReacts(MatchPlayer* defender);
bool SETPLAY_cpuAttackerReacts(MatchPlayer* attacker);
// The turn offset whose run rating is best within the move choice's limit
// (attacker: highest not above it) or floor (defender: lowest not below).
float SETPLAY_chooseTurn(const int* ratings, bool attacker, int moveChoice);
int SETPLAY_attackLimit(int moveChoice);
int SETPLAY_defendFloor(int moveChoice);
float SETPLAY_chooseAttackTurn(MatchPlayer* player);
float SETPLAY_chooseDefendTurn(MatchPlayer* player);
// The linked transition of the current sequence whose phase is nearest the
// offset; null none.
const Animation::Bank::Sequence* SETPLAY_findRunTransition(const Animation::Bank::Sequence* current, float offset);
float SETPLAY_jostleTurnBetween(const Animation::Bank::Sequence* from, const Animation::Bank::Sequence* to);
void SETPLAY_jostleOffsets(const Animation::Bank::Sequence* from, const Animation::Bank::Sequence* to, float* dx, float* dz,
                           float* turn);
float SETPLAY_averageAlternativeLength(const Animation::Bank::Sequence* sequence);
// The heading of the marker off the run line (from the runner toward the
// finish point), wrapped: positive to its left.
float SETPLAY_headingOffRun(MatchPlayer* marker);
// The run point: where the runner's line to his finish point passes his
// marker (the foot of the marker on it); the finish point when the marker
// stands behind the runner or beyond the finish point. The CPU's reaction
// tests measure from it.
void SETPLAY_runPoint(MatchPlayer* runner, float* out);
// Where the CPU run ends: the run point brought back toward the runner so
// that the feint the bank offers reaches the marker from there; the finish
// point when the marker stands farther from the run point than the feint
// reaches; the run point itself when the bank has no feint.
void SETPLAY_runTarget(MatchPlayer* runner, float* out);
// Ticks the body takes to cover `distance` from `startSpeed`, gathering
// pace by `acceleration` a tick up to `speed` (speed first, then the step);
// 0 for no way to go, at most RUN_ARRIVAL_LIMIT.
int SETPLAY_runArrivalTicks(float distance, float startSpeed, float speed, float acceleration);
// The CPU run decision: the run (a blend at run speed to the run target)
// starts so that his arrival ends it RUN_KICK_LEAD ticks before the planned
// kick, timed by how the body covers the way (SETPLAY_runArrivalTicks).
// Its arrival at the run target ends it (state 13).
void SETPLAY_startRun(MatchPlayer* runner);
bool SETPLAY_buildRunController(MatchPlayer* runner);
bool SETPLAY_buildChaseController(MatchPlayer* marker);
void SETPLAY_startDefenderRun(MatchPlayer* marker);
void SETPLAY_onRunEnd(void* player);

// Since match start: runs prepared, CPU runs started, side-steps, feints
// (started, called off by the reaction point), push-offs, duels handed on,
// sequences the bank lacked.
struct RunCounts {
  int32_t prepared, runs, sideSteps, feints, feintsCalledOff, pushOffs, duels, bankMissing;
};
RunCounts& SETPLAY_runCounts();
void SETPLAY_resetRuns();
