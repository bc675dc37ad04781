/*
 * Holds a single tally of set-play outcomes and files a goal under at most one kind. A strike
 * copies the ball's kick serial; at a goal that copy, the last free kick's serial and the last
 * delivery's tick are weighed against the ball and the clock. Totals are summed from the tally on
 * each call.
 */
#include "match/rules/setplaycount.h"

#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/rules/freekickshot.h"
#include "match/rules/setplaydeliver.h"

namespace {

SetPlayTally g_tally;

constexpr const char* kCallOffNames[CALLOFF_REASONS] = {"free run",   "timing",      "unreachable", "other kick",
                                                        "early",      "feint reach", "bank missing"};

}  // namespace

const SetPlayTally& SETPLAY_tally() { return g_tally; }

void SETPLAY_resetTally() {
  g_tally = SetPlayTally{};
  // Serial 0 can be a real one, so -1 stands for no strike yet.
  g_tally.lastStrikeSerial = -1;
}

void SETPLAY_tallyCallOff(int reason) {
  if (reason >= 0 && reason < CALLOFF_REASONS) ++g_tally.callOffs[reason];
}

void SETPLAY_tallyStrike(int eventType) {
  const int kind = eventType == 2048 ? STRIKETYPE_RUNNER_1 : eventType == 32 ? STRIKETYPE_RUNNER_2 : STRIKETYPE_PLAIN;
  ++g_tally.strikes[kind];
  g_tally.lastStrikeSerial = BALL_state.kickSerial;
}

int SETPLAY_goalKind(int32_t kickSerial, int32_t freeKickSerial, int32_t strikeSerial, int32_t ticksSinceDelivery) {
  // Serials are compared only when set: a fresh match's ball may carry 0.
  if (freeKickSerial >= 0 && kickSerial == freeKickSerial) return SETGOAL_FREE_KICK;
  if (strikeSerial >= 0 && kickSerial == strikeSerial) return SETGOAL_BOX_STRIKE;
  // Tested last, since a box strike's goal can fall inside this window too; 600 still counts, 601
  // does not.
  if (ticksSinceDelivery >= 0 && ticksSinceDelivery <= SETPLAY_GOAL_WINDOW) return SETGOAL_DELIVERY;
  return -1;
}

void SETPLAY_tallyGoal() {
  const int32_t delivered = SETPLAY_deliveryCounts().lastTick;
  // With no delivery yet, -1 is passed on: subtracting lastTick's -1 at tick 300 would give 301
  // and count as a delivery goal.
  const int kind = SETPLAY_goalKind(BALL_state.kickSerial, SETPLAY_shotCounts().lastSerial, g_tally.lastStrikeSerial,
                                    delivered >= 0 ? AI_clock.matchTick - delivered : -1);
  if (kind >= 0) ++g_tally.goals[kind];
}

const char* SETPLAY_callOffName(int reason) {
  return reason >= 0 && reason < CALLOFF_REASONS ? kCallOffNames[reason] : "?";
}

int32_t SETPLAY_totalCallOffs(const SetPlayTally& t) {
  int32_t n = 0;
  for (int32_t c : t.callOffs) n += c;
  return n;
}

int32_t SETPLAY_totalGoals(const SetPlayTally& t) {
  int32_t n = 0;
  for (int32_t g : t.goals) n += g;
  return n;
}
