// The box roles at corners and free kicks (task 47): attackers and their
// markers stand at their role spots in the penalty area and play their role
// animations timed to end with the delivery; they are the delivery's
// receivers in slots 0, 1 and 2 (record types 3, 4, 5). A role animation
// that carries the body 96 units or more makes a runner, a shorter one a
// stander.
//
// The receiver chosen for the delivery and his marker stop their role
// animations and stand waiting for the ball. A runner and his marker meet
// the delivery (match/rules/setplayfinish.h); for a stander the meeting is
// called off at the delivery: no touch is reserved, no goalkeeper is told,
// both go back to open play and open play resolves the ball.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"
#include "match/rules/setplayfinishdata.h"
#include "match/rules/setplaytask.h"

struct MatchPlayer;

constexpr int BOX_RUNNER_DISTANCE = 96;
constexpr int EVENT_BOX_BALL_NOT_PLAYED = 12;
constexpr int EVENT_BOX_CALLED_OFF = 13;

struct BoxScratch {
  SetPlayTaskHead head;
  int32_t animation;  // bank index of the role animation, -1 none
  float rolePosition[3];
  float roleHeading;
  int32_t mirrored;
  int32_t counterpart;  // record index, -1 none
  int32_t startDelay;
  float rate;
  int32_t release;  // countdown once the counterpart has gone
  int32_t runner;
  int32_t slot;  // 0-2
  int32_t defender;
  float finish[3];
  int32_t chosen;
  int32_t timingFixed, calledOff;
  int32_t contactTick, margin;
  int32_t variant;
  int32_t state, stateTimer;
  // The CPU's plan for the meeting, drawn at the start.
  int32_t challenge, move, targetOption;
  float aggression, accuracy;
  // The meeting: who plays the ball, whether the approach's timing changed
  // after the plan (contested), whether the keeper is told (uncontested:
  // not), and whether the strike went off.
  int32_t ballPlayer, contested, uncontested, struck;
  float aim[3];             // where the ball is met: x, height, z
  int32_t finishAnimation;  // bank index of the finishing animation, -1 none
  int32_t strikeAim;        // the strike heading is set
  float strikeHeading;
  // The delivery meeting of a runner and his marker (match/rules/setplayfinish.h).
  MeetingRecord meeting;
};
static_assert(sizeof(BoxScratch) <= 756);

BoxScratch* SETPLAY_boxScratch(MatchPlayer* player);

// The finish point (the role spot moved by the animation's whole motion)
// and whether that motion makes a runner.
bool SETPLAY_boxFinishPoint(const float* rolePosition, float roleHeading, bool mirrored, float motionDirection,
                            float motionDistance, float* finish);

// The CPU plan: the challenge flag (a stander loses it half the time), the
// move by the grade of attribute 10 (defender) or 11 (attacker), and the
// target option from the plan tables: a defender's 4-7 by the grade of
// attribute 10 and his challenge, an attacker's 0-3 by the grade of
// attribute 15 and a draw against his accuracy.
void SETPLAY_planBoxDuel(MatchPlayer* player, float aggression, float accuracy);
// The plan tables' outcome (0-3) for a draw in 0-100: the first whose
// running sum of the row's percentages exceeds it.
int SETPLAY_boxPlanOutcome(const uint8_t* row, uint32_t draw);
const uint8_t* SETPLAY_boxPlanRow(bool defender, bool flag, int grade);
int SETPLAY_boxPlanMove(bool defender, bool challenge, int grade);
// RUNMINSPEED + the factor of attribute 11 x (9 - RUNMINSPEED).
float SETPLAY_getRunSpeed(const MatchPlayer* player);
// The ball's x and z have opposite signs.
bool SETPLAY_isOppositeQuarter();

void SETPLAY_startBoxRole(MatchPlayer* player);
void SETPLAY_updateBoxRole(MatchPlayer* player);
void SETPLAY_timeBoxRoles(int contact, int margin);
void SETPLAY_setDeliveryVariant(int variant);
void SETPLAY_setBoxState(MatchPlayer* player, int state);
// Before the delivery: lets the receiver's side prepare the meeting (may
// move the target and change the flight); false when he is not in task 47.
bool SETPLAY_getBoxTarget(MatchPlayer* receiver, float* target, int32_t* flightTicks);
// After the delivery: hands the kick to the receiver's side. Until the
// meeting is built it is called off here; answers whether a touch may be
// reserved for him (never, for now).
bool SETPLAY_setBoxTarget(MatchPlayer* receiver, const float* target, int32_t flightTicks);
// The body plays a sequence-node controller (a single sequence).
bool SETPLAY_isBodyPlayingSequence(const MatchPlayer* player);
// Plays a set-play move (a role animation, a feint, a reaction, a grapple)
// on the bank's sequence node from its start at the rate, mirrored or not,
// turned to the heading over blend ticks: its root motion moves the body
// and it plays through to its end, which runs onEnd (player) when given.
// False when nothing was played.
bool SETPLAY_playMove(MatchPlayer* player, const Animation::Bank::Sequence* sequence, float rate, bool mirrored,
                      float heading, float blend, void (*onEnd)(void* player));
// Plays a stand on the bank's sequence node, turned to the heading over
// blend ticks: it gives way as soon as the match sends him somewhere.
bool SETPLAY_playStand(MatchPlayer* player, const Animation::Bank::Sequence* stand, float heading, float blend);
// The stand animation's name for the player.
const char* SETPLAY_getStandAnimation(const MatchPlayer* player);
void SETPLAY_releaseBoxPlayer(MatchPlayer* player);
void SETPLAY_boxAnimationEnd(MatchPlayer* player);
// Marks a box player chosen for the delivery (nothing outside task 47).
void SETPLAY_markBoxChosen(MatchPlayer* player);
