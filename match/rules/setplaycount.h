// The set plays' outcome tally of one match: why runner meetings were
// called off, what the box strikes posted, and the goals the set plays
// made. The modules that decide each outcome report it with one call; the
// tally is cleared with the takers' counts at match start (and by
// SETPLAY_resetTally). Nothing here is part of the match state: the counts
// never steer play and the state hash does not read them.
#pragma once

#include <cstdint>

// Why a runner's meeting (or the feint or push-off leading to it) was called
// off.
enum SetPlayCallOff : int {
  CALLOFF_FREE_RUN,      // the delivery came during a free run (states 8-11, 18)
  CALLOFF_TIMING,        // the contact lies too far from the flight to re-time it
  CALLOFF_UNREACHABLE,   // an approach plan that cannot reach its point
  CALLOFF_OTHER_KICK,    // a kick other than the delivery came
  CALLOFF_EARLY,         // the approach was due before the delivery
  CALLOFF_FEINT_REACH,   // the marker's reaction point lies out of his reach
  CALLOFF_BANK_MISSING,  // a feint, push-off or their partner the bank lacks
  CALLOFF_REASONS
};

// The 68 (box shot) event's type of a strike: a stander's or plain finish
// (8), a runner's in delivery variant 2 (32) and in variant 1 (2048).
enum SetPlayStrikeType : int { STRIKETYPE_PLAIN, STRIKETYPE_RUNNER_2, STRIKETYPE_RUNNER_1, STRIKETYPE_COUNT };

// The kind of set play a goal came from.
enum SetPlayGoalKind : int {
  SETGOAL_FREE_KICK,   // the direct free kick's own shot went in
  SETGOAL_BOX_STRIKE,  // a box player's header or volley went in
  SETGOAL_DELIVERY,    // scored otherwise within ten seconds of a delivery
  SETGOAL_KINDS
};

struct SetPlayTally {
  int32_t callOffs[CALLOFF_REASONS];
  // Box strikes by their event-68 type; each posted 80, 82, 68 and 92.
  int32_t strikes[STRIKETYPE_COUNT];
  int32_t goals[SETGOAL_KINDS];
  int32_t lastStrikeSerial;  // the ball's kick serial after the last strike (-1: none)
};

// Ticks after a delivery within which a goal counts as the delivery's.
constexpr int32_t SETPLAY_GOAL_WINDOW = 600;

const SetPlayTally& SETPLAY_tally();
void SETPLAY_resetTally();
// A meeting called off; a reason outside the table is ignored.
void SETPLAY_tallyCallOff(int reason);
// A box strike went off with events 80, 82, 68 {type} and 92; the ball's
// kick serial is the strike's. Types other than 8, 32 and 2048 count as 8.
void SETPLAY_tallyStrike(int eventType);
// A goal was scored: it is counted under the first kind that fits (the
// direct free kick's serial, the last strike's serial, the delivery's
// window), or not at all.
void SETPLAY_tallyGoal();
// The kind a goal falls under, or -1: from the ball's kick serial, the
// serials of the last direct free kick and box strike, and the ticks since
// the last delivery (-1: none in this match).
int SETPLAY_goalKind(int32_t kickSerial, int32_t freeKickSerial, int32_t strikeSerial, int32_t ticksSinceDelivery);
// Short names for printing, "?" outside the tables.
const char* SETPLAY_callOffName(int reason);
int32_t SETPLAY_totalCallOffs(const SetPlayTally& t);
int32_t SETPLAY_totalGoals(const SetPlayTally& t);
