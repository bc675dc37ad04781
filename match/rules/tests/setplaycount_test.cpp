// The set plays' outcome tally: goal kinds, strike types and call-off
// reasons as matchrun reports them.
#include "match/rules/setplaycount.h"

#include <gtest/gtest.h>

#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/rules/freekickshot.h"
#include "match/rules/setplaydeliver.h"

namespace {

// Each row feeds the classifier serials and ticks directly, so no match state is needed. The rows
// pin the precedence: a free-kick serial equal to the goal's kick wins, then an equal strike
// serial, then the delivery window. With kick 10, strike 9 and 30 ticks since delivery, neither
// serial matches, so the window decides. A sinceDelivery of -1 means no delivery to count from.
TEST(SetPlayTally, GoalKind) {
  struct Case {
    const char* what;
    int32_t kick, freeKick, strike, sinceDelivery;
    int kind;
  } cases[] = {
      {"the free kick's own shot", 7, 7, -1, -1, SETGOAL_FREE_KICK},
      {"the free kick first, even inside a delivery's window", 7, 7, 7, 10, SETGOAL_FREE_KICK},
      {"the box strike's own ball", 9, 4, 9, 30, SETGOAL_BOX_STRIKE},
      {"touched after the strike, inside the window", 10, 4, 9, 30, SETGOAL_DELIVERY},
      {"the window's last tick", 10, -1, -1, SETPLAY_GOAL_WINDOW, SETGOAL_DELIVERY},
      {"one tick past the window", 10, -1, -1, SETPLAY_GOAL_WINDOW + 1, -1},
      {"no set play this match: a serial of 0 is no match", 0, -1, -1, -1, -1},
      {"open play", 12, 4, 9, -1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SETPLAY_goalKind(c.kick, c.freeKick, c.strike, c.sinceDelivery), c.kind) << c.what;
}

TEST(SetPlayTally, StrikesGoalsAndCallOffsAddUp) {
  // Shot, delivery and tally are reset separately; a serial left by an earlier test could
  // otherwise claim the goal below.
  SETPLAY_resetShot();
  SETPLAY_resetDelivery();
  SETPLAY_resetTally();
  AI_clock.matchTick = 1000;
  BALL_state.kickSerial = 0;
  SETPLAY_tallyGoal();
  EXPECT_EQ(SETPLAY_totalGoals(SETPLAY_tally()), 0) << "nothing set since the reset";

  // Event-68 types: 8 plain, 32 runner in variant 2, 2048 in variant 1;
  // anything else counts as plain.
  for (int type : {8, 32, 2048, 2048, 5}) SETPLAY_tallyStrike(type);
  // Held by reference, so the later checks read the running tally, even after the reset.
  const SetPlayTally& t = SETPLAY_tally();
  EXPECT_EQ(t.strikes[STRIKETYPE_PLAIN], 2);
  EXPECT_EQ(t.strikes[STRIKETYPE_RUNNER_2], 1);
  EXPECT_EQ(t.strikes[STRIKETYPE_RUNNER_1], 2);

  BALL_state.kickSerial = 41;
  // Ties the last strike to serial 41, which the next goal's kick must equal.
  SETPLAY_tallyStrike(8);
  SETPLAY_tallyGoal();
  EXPECT_EQ(t.goals[SETGOAL_BOX_STRIKE], 1) << "the ball still the strike's";
  BALL_state.kickSerial = 42;
  SETPLAY_tallyGoal();
  EXPECT_EQ(SETPLAY_totalGoals(t), 1) << "kicked since, and no delivery this match";

  // The unary plus makes each enumerator an int, so the list has one element type. The last two
  // values sit just outside either end of the table.
  for (int reason : {+CALLOFF_TIMING, +CALLOFF_TIMING, +CALLOFF_BANK_MISSING, -1, +CALLOFF_REASONS})
    SETPLAY_tallyCallOff(reason);
  EXPECT_EQ(t.callOffs[CALLOFF_TIMING], 2);
  EXPECT_EQ(t.callOffs[CALLOFF_BANK_MISSING], 1);
  EXPECT_EQ(SETPLAY_totalCallOffs(t), 3) << "reasons outside the table are ignored";
  EXPECT_STREQ(SETPLAY_callOffName(CALLOFF_REASONS), "?");

  SETPLAY_resetTally();
  EXPECT_EQ(SETPLAY_totalCallOffs(t) + SETPLAY_totalGoals(t), 0);
  // Back to -1, so a ball at serial 0 can't pass for a strike's.
  EXPECT_EQ(t.lastStrikeSerial, -1);
}

}  // namespace
