// The trap task (28): a player collecting a loose or passed ball. Each tick
// it moves him toward the ball, lets the trap choice (trapchoice.h) pick a
// trap until one fits, and starts it so that its contact point meets the
// ball at its contact tick (traptouch.h); around that it handles the waits,
// the stands, the first-touch stumble and the two-player contest.
//
// Steps (the player's task step; the task timer restarts at every change):
// 0 waiting for the contact (a run toward the ball, or a trap running),
// 1 standing approach (then the stand), 4 the standing ground trap,
// 5 chase, 6 blended run, 7 contest, 8 stumble. In practice 5, 6 or 1 until a
// trap fits, then 0; 4, 7 and 8 are side branches.
//
// TRAP_chooseStandAnimation is how any module stops a player and makes him
// collect the ball. The first-touch request (human controls and the CPU's
// action choice) travels with the trap in the shared scratch
// (receivescratch.h).
//
// Ticks are absolute AI ticks, headings turns, distances match units.
// Main thread only; nothing allocates (controllers come from the fixed
// pool).
#pragma once

#include <cstdint>

struct MatchPlayer;
struct ReceptionScratch;
namespace Animation {
class AnimationController;
namespace Bank {
class AnimationControllerType6;
}
}  // namespace Animation

constexpr int TRAP_STEP_WAIT = 0;
constexpr int TRAP_STEP_STAND = 1;
constexpr int TRAP_STEP_FOOT_TRAP = 4;
constexpr int TRAP_STEP_CHASE = 5;
constexpr int TRAP_STEP_RETRY = 6;
constexpr int TRAP_STEP_CONTEST = 7;
// TRAP_STEP_STUMBLE (8) is traptouch.h's.

constexpr int TRAP_APPROACH_RUN = 1;
constexpr int TRAP_APPROACH_STANDING = 2;
constexpr int TRAP_APPROACH_BLENDED = 3;

// ---- the task ----------------------------------------------------------------
// Task 28's update and exit (the exit is the reception's).
void TRAP_update(MatchPlayer* player);
void TRAP_exit(MatchPlayer* player);

// Stops the player where he is and makes him collect the ball: a teammate
// receiving gives up, task 28 (TRAP_enterTask), a stand after the current
// animation or a move group, step 5 with the deadline now + delay, and a
// human controller is offered to him.
void TRAP_chooseStandAnimation(MatchPlayer* player, int delay);
// Into task 28: from 27 keeping the scratch, in 28 through the reception's
// exit, else a fresh task; trap start now, no contact tick; he becomes the
// intended receiver when the ball has none.
void TRAP_enterTask(MatchPlayer* player);
// Stores a first-touch request (task 28, first touch not done). A human's
// second request fewer than 3 ticks after the stored one and more than a
// quarter turn from it is ignored; a CPU request always replaces it.
void TRAP_requestFirstTouch(MatchPlayer* player, float heading);
// The requested first-touch heading.
float PLAYER_getTaskAnimTime(const MatchPlayer* player);
// With a first touch requested and a challenger not in front of him, the
// challenge side is marked (once).
void TRAP_checkChallengeSide(MatchPlayer* player);
// Task 28 with a trap animation running toward its contact.
bool TRAP_isContactPending(const MatchPlayer* player);
// The kick-off partner's trap of the tapped ball: the standing ground trap
// member nearest his wanted heading, played inside the ball contact
// controller so that it meets the ball. The controller the body plays, or
// null when none can play.
Animation::AnimationController* TRAP_startDeadBallTrap(MatchPlayer* player);
// Ticks from the dead-ball trap's start to its contact (the standing ground
// trap's), 0 when the bank lacks it: when the trap must start to meet a
// ball arriving at a known tick.
int32_t TRAP_deadBallContactTicks();
// A trapping player of a side with a human controller stands when another
// player's pending touch comes more than 5 ticks before his own; never a
// player faster than 7 under a kind-2 kick. True when he stood.
bool TRAP_yieldToOwnEarlierTouch(MatchPlayer* player);
// Ticks to the touch of a run toward the ball (step 0): the run's own
// remaining time, but never before the ball reaches the meeting point
// (meetTicks, the interception's tick). A run that has arrived under a
// high ball reserves the ball's arrival, not the tick his legs stopped.
int32_t TRAP_runTouchTicks(float runTicks, float meetTicks);

// ---- contest -------------------------------------------------------------------
// Pairs the player with an opposing receiver for a high ball they will meet
// together (see the source for the conditions).
void TRAP_checkContest(ReceptionScratch* scratch, MatchPlayer* player);
// Plays the contest controller (type 9, push) and goes to step 7, with the
// contact 5 ticks before the reserved touch.
void TRAP_startContest(MatchPlayer* player, float push);

// ---- approaches -------------------------------------------------------------------
// A run-up (type 6, anim/runupplay.h) toward point, arriving with heading
// at speed; null when no path reaches the point or the pool is exhausted.
Animation::Bank::AnimationControllerType6* PLAYER_makeBlendToPoint(MatchPlayer* player, const float* point,
                                                                   float heading, float speed);
// The approach to meet the ball `ticks` ahead: the blended run when that
// needs more than 3.5 units a tick on average, else the standing approach,
// else the blended run. The controller to play, or null (nothing changed).
Animation::Bank::AnimationControllerType6* TRAP_buildApproach(MatchPlayer* player, int ticks);
Animation::Bank::AnimationControllerType6* TRAP_approachStanding(MatchPlayer* player, int ticks);
Animation::Bank::AnimationControllerType6* TRAP_approachRun(MatchPlayer* player, int ticks);
// How far short of the ball a blended run at speed stops (45 + 15 x
// clamp((speed - 3) / 4, 0, 1) up to 8, else 100), and the ticks it takes
// off the contact (5, else 8).
float TRAP_runStopDistance(float speed, int* ticksOff);
// The run's speed: the first end speed in 0..9 that a run accelerating at
// +0.4 (then -0.4) a tick from v0 reaches within the ticks covering the
// distance; 8.0 when none.
float TRAP_solveRunSpeed(float v0, float distance, int ticks);
// The end of a run toward the ball (the run controller's arrival or a
// blend's end): the next approach for the deadline, else a run again.
void TRAP_onApproachEnd(void* player);
// The approach for `ticks` played at the body heading, else a run toward
// the ball (step 0, approach kind 1).
void TRAP_chaseFallback(MatchPlayer* player, int ticks);
// The chooser when a trap animation ends. A trap that took the ball hands
// over: the reception starts with its follow-up request ("RECEIVE_RUN" at
// the body's speed and phase), led by the jog turn
// ("D_JOG_TURN_0_3_5_05", its alternative for the body's turn) when the trap
// was a first touch and the bank has it. Otherwise the player stands and his
// first touch is done.
void TRAP_onTrapAnimationEnd(void* player);

// The contact callback's note of a ball taken in task 28 (counts only).
void TRAP_noteBallTaken(MatchPlayer* player);

// ---- counts for tools/matchrun -----------------------------------------------------
struct TrapCounts {
  int stands;   // calls of TRAP_chooseStandAnimation
  int tasks;    // entries into task 28
  int started;  // trap animations started by the choice
  int taken;    // balls taken at a trap's contact
  int stumbles;
  int contests;
  int deadBall;  // dead-ball traps started (the kick-off partner's)
  int firstTouches;  // first-touch requests taken
  int handedOver;    // traps that handed their player to the reception
  int fumbles;       // traps whose ball got away at the contact
  int openAtTake;    // kicks asked before the trap's contact, still open when it took the ball
  int playedAfter;   // of those, started from his feet as the trap handed him over
};
TrapCounts& TRAP_counts();
