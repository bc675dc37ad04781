// Jostling in the box: at a corner or free kick the chosen receiver who
// stands (his role animation does not carry him away) and his marker each
// move to the pair's jostle point, stand, engage within 32 units and push
// against each other while the delivery is on its way. A balance (0-10, the
// two players' balances always summing to 10) decides who breaks free; at the
// delivery the player nearer the jostle point takes the ball's touch and the
// other gives way. Humans push with the stick and the challenge button, the
// CPU on timers scaled by its team's set-play aggression.
//
// Box states of a stander (the task-47 box state word): 0 moving to the
// jostle point, 1 standing, 2 engaged, 3 breakout, 4 winner waiting for the
// ball, 5 winner in contact, 6 winner striking, 7 done.
//
// The jostle state lives at the tail of the task scratch, clear of the box
// role's own record, and holds no pointers (the state hash reads it raw).
// The meeting's shares of the box record (ball player, aim point, finishing
// animation) carry the winner's touch to the strike.
#pragma once

#include <cstdint>

#include "anim/seqfwd.h"
#include "match/core/matchteam.h"

struct MatchPlayer;

enum JostleState : int32_t {
  JOSTLE_MOVE = 0,
  JOSTLE_STAND = 1,
  JOSTLE_ENGAGED = 2,
  JOSTLE_BREAKOUT = 3,
  JOSTLE_WAIT_BALL = 4,
  JOSTLE_CONTACT = 5,
  JOSTLE_STRIKE = 6,
  JOSTLE_DONE = 7,
};

constexpr float JOSTLE_ENGAGE_DISTANCE = 32.0f;
constexpr float JOSTLE_POINT_TOLERANCE = 16.0f;
constexpr int JOSTLE_TIMING_SLACK = 25;     // ticks a delivery may miss the pair's timing by
constexpr float JOSTLE_SPEED_CAP = 45.0f;   // a faster launch counts with the travel at this speed
constexpr int JOSTLE_BREAKOUT_KIND = 41;    // the bank's kind of the jostle sequences
constexpr int JOSTLE_BREAKOUT_GROUP = 1;    // their group of breakouts
constexpr uint32_t JOSTLE_BREAKOUT_WIN = 1;  // flag bit: the pusher breaks free
constexpr uint32_t JOSTLE_BREAKOUT_LOSE = 2;  // flag bit: the pusher is thrown off

struct BoxJostleScratch {
  float point[3];     // the pair's jostle point (the attacker's finish point)
  float position[3];  // where he stood this tick
  float balance;      // 0-10, 5 at the start of a pair
  float bonus;        // push bonus, decaying while the cooldown runs
  int32_t cooldown;   // ticks until the next push counts
  int32_t sincePush;  // CPU: ticks since his last push
  float pushHeading;
  int32_t pushNoted;
  int32_t touchTick, contactTick, releaseTick;
  int32_t grapple;          // bank index of the grapple (jostle) animation chosen, -1 none
  int32_t mirrored;         // the opposite-quarter flag of the chosen animation
  int32_t started;          // the jostle has been started for this player
  int32_t breakouts;        // breakouts he started (a figure for matchrun)
};

BoxJostleScratch* SETPLAY_jostleScratch(MatchPlayer* player);
const BoxJostleScratch* SETPLAY_jostleScratch(const MatchPlayer* player);

// What one side's push input gives the balance this tick.
struct BoxJostlePush {
  float effect;    // e, 0-1
  float strength;  // s
  bool breakout;   // the input started a breakout: no balance this tick
};

// ---- the stander's task-47 work ----------------------------------------------
void SETPLAY_startJostle(MatchPlayer* player);
void SETPLAY_updateJostle(MatchPlayer* player);
void SETPLAY_jostleHumanInput(MatchPlayer* player);
void SETPLAY_jostleMove(MatchPlayer* player);
void SETPLAY_jostleStand(MatchPlayer* player);
void SETPLAY_updateEngaged(MatchPlayer* player);
// The grapple animation for the pair, seen from the one of the two nearer to
// this player's jostle point (the counterpart on a tie); mirrored out gets
// the opposite-quarter flag. Null when the bank lacks it.
const Animation::Bank::Sequence* SETPLAY_chooseJostleAnimation(MatchPlayer* player, bool* mirrored);
// Its name for the relative heading h (to the other player less to the
// ball, wrapped) and the quarter flag.
const char* SETPLAY_jostleAnimationName(float h, bool oppositeQuarter);
// The one of the pair nearer to the player's jostle point (ties: the
// counterpart).
MatchPlayer* SETPLAY_jostleNearer(MatchPlayer* player);

// ---- the balance ---------------------------------------------------------------
// The strength difference t: attribute 18 of the attacker less the
// defender's, a hundredth; 0 when both teams have human controllers;
// "JOSTLESTRENGTHDIFF" replaces it when present.
float SETPLAY_jostleStrengthDiff(MatchPlayer* attacker, MatchPlayer* defender);
// One engaged tick of the attacker's balance against the defender's
// (mirrored into it); the CPU defender's forced push is drawn here.
void SETPLAY_updateBalance(MatchPlayer* attacker, MatchPlayer* defender, const BoxJostlePush& a, BoxJostlePush d);
// The arithmetic of the balance: the attacker's new balance for the pushes,
// bonuses and the weighted strength difference h.
float SETPLAY_balanceStep(float balance, const BoxJostlePush& a, float bonusA, const BoxJostlePush& d, float bonusD,
                          float h);
BoxJostlePush SETPLAY_humanJostleInput(MatchPlayer* player);
BoxJostlePush SETPLAY_cpuJostleInput(MatchPlayer* player);
bool SETPLAY_cpuPushDue(MatchPlayer* player);
bool SETPLAY_cpuHoldsBack(MatchPlayer* player);
// The push's ratio of the time left to the whole engaged time; 0 when the
// contact tick is the state's start.
float SETPLAY_jostleTimeRatio(int32_t contactTick, int32_t stateStart, int32_t now);
// Tries a breakout for the push heading; true when both players started
// their breakout animations.
bool SETPLAY_tryBreakout(MatchPlayer* player, float pushHeading);
// The breakout whose phase best matches the push (relative to the heading
// to the opponent) among those flagged for winning or losing; null none.
const Animation::Bank::Sequence* SETPLAY_findJostleAnimation(float relativePush, bool winning);
void SETPLAY_startBreakout(MatchPlayer* player, const Animation::Bank::Sequence* breakout, bool pusherWins);

// ---- the delivery ------------------------------------------------------------
// Before the kick: the grapple animation becomes the strike's lead-in and
// the target moves to the winner's touch point; false when the player is no
// jostling stander.
bool SETPLAY_getJostleTarget(MatchPlayer* receiver, float* target, int32_t* flightTicks);
// After the kick: the pair meets the ball (winner 4, loser 7, the touch
// reserved) or, off the pair's timing by more than 25 ticks, settles with
// the marker winning. True when a touch was reserved.
bool SETPLAY_setJostleTarget(MatchPlayer* receiver, const float* target, int32_t flightTicks);
// Whether a delivery arriving after travel ticks misses the pair's planned
// arrival by more than the slack; a launch above speed 45 counts with the
// travel at 45 (travelAt45).
bool SETPLAY_jostleMissesTiming(int32_t plannedArrival, int32_t now, int32_t travel, float launchSpeed,
                                int32_t travelAt45);
void SETPLAY_settleJostle(MatchPlayer* player, int ticks);
void SETPLAY_startJostleContact(MatchPlayer* player);
// The strike: the grapple's linked strike whose contact height is nearest
// the touch point's (the grapple itself when it has no links), mirrored as
// the grapple, becomes his finishing animation.
const Animation::Bank::Sequence* SETPLAY_chooseStrikeAnimation(MatchPlayer* player);

// Since match start: jostles started, engagements, breakouts (by the
// attacker winning or the defender), deliveries met (attacker or marker
// winning) and settled off the timing.
struct BoxJostleCounts {
  int32_t started, engaged, breakoutAttacker, breakoutDefender, wonAttacker, wonDefender, settled, bankMissing;
};
BoxJostleCounts& SETPLAY_jostleCounts();
void SETPLAY_resetJostle();
