/*
 * Tests when the whistle for time waits, how clock ticks carry a period to its end, and how scores
 * choose the next period or a result. The whistle tests pass hand-built facts to one predicate,
 * with no match running. The clock tests drive ticks through a fixture that records posted events
 * and hands two of them on to the rules, so that one step's event starts the next. The score tests
 * write periods and scores straight into the shared match state, where values stay until
 * overwritten.
 */
#include <vector>

#include "match/core/stats.h"
#include "match/rules/tests/rules_fixture.h"
#include "shell/matchstep.h"

namespace {

using rulestest::RulesTest;

constexpr int32_t kLength = 300;

// In play, nobody on the ball, a fresh prediction with nothing ahead: the
// whistle's choice then rests on the time alone.
WhistleFacts InPlay(int32_t seconds) {
  WhistleFacts f{};
  f.gameState = GAMESTATE_INPLAY;
  f.previousState = 12;
  f.ticksInState = 5000;
  f.pitchLength = 5520.0f;
  f.seconds = seconds;
  f.length = kLength;
  f.predictionAge = 100;
  f.hasHistory = true;
  return f;
}

// Times run from 300 to 430 seconds. The whistle must wait up to 310 and must not wait from 420
// on; in between either answer passes.
TEST(WhistleTest, WaitsAtLeastTenSecondsAndNeverPastTwiceTheAllowance) {
  // The situations that make the whistle wait longest, each with the time.
  std::vector<WhistleFacts> kinds;
  for (int k = 0; k < 7; ++k) {
    WhistleFacts f = InPlay(0);
    switch (k) {
      case 0: f.ballInHands = true; break;
      case 1: f.hasOwner = f.ownerInBox = true; break;
      case 2: f.hasOwner = true, f.possessionTicks = 10; break;
      case 3: f.predictionAge = 10; break;
      case 4: f.ballZ = 2000.0f; break;
      case 5: f.ballEventAhead = true; break;
      case 6: f.predictionAge = 300; break;
    }
    kinds.push_back(f);
  }
  // The last time tried is 300 + 120 + 10 = 430, and 430 / 12 is 35, so 60 stays the larger. Times
  // from 732 seconds up would need g worked out for each.
  const int32_t g = 60;  // max(60, e / 12) for these times
  for (const WhistleFacts& kind : kinds)
    for (int32_t e = kLength; e <= kLength + 2 * g + 10; ++e) {
      WhistleFacts f = kind;
      f.seconds = e;
      if (e <= kLength + 10) EXPECT_TRUE(RULES_whistleWaits(f)) << e;
      if (e >= kLength + 2 * g) EXPECT_FALSE(RULES_whistleWaits(f)) << e;
    }
}

// The base facts stand at exactly 300 seconds; cases that add 20 are past the ten seconds in which
// the kinds above must wait. Ages in the names count 50 ticks a second: 100 ticks is 2 s, 499 just
// under 10 s.
TEST(WhistleTest, Rules) {
  struct Case {
    const char* name;
    void (*change)(WhistleFacts&);
    bool waits;
  } cases[] = {
      {"throw-in 2 s ago by the halfway line", [](WhistleFacts& f) { f.previousState = 1, f.ticksInState = 100, f.ballZ = 300; }, false},
      {"goal kick 1 s ago by the halfway line", [](WhistleFacts& f) { f.previousState = 3, f.ticksInState = 51, f.ballZ = -900; }, false},
      {"throw-in 2 s ago deep", [](WhistleFacts& f) { f.previousState = 1, f.ticksInState = 100, f.ballZ = 2000; }, true},
      {"goal kick 3 s ago", [](WhistleFacts& f) { f.previousState = 3, f.ticksInState = 150; }, true},
      {"practice mode 2", [](WhistleFacts& f) { f.practiceMode = 2; }, false},
      {"a forfeit", [](WhistleFacts& f) { f.forfeit = true; }, false},
      {"play stopped", [](WhistleFacts& f) { f.gameState = GAMESTATE_WHISTLE; }, true},
      {"free kick 9 s ago, late", [](WhistleFacts& f) { f.previousState = 5, f.ticksInState = 499, f.seconds = kLength + 100; }, true},
      {"no extra time", [](WhistleFacts& f) { f.noExtraTime = true; }, false},
      {"loose ball midfield after the allowance", [](WhistleFacts& f) { f.seconds = kLength + 60, f.ballZ = 1000, f.predictionAge = 40; }, false},
      {"owner in his own half", [](WhistleFacts& f) { f.seconds += 20, f.hasOwner = f.ownerInOwnHalf = true, f.possessionTicks = 100; }, false},
      {"owner attacking", [](WhistleFacts& f) { f.seconds += 20, f.hasOwner = true, f.possessionTicks = 500; }, true},
      {"a foul is being called", [](WhistleFacts& f) { f.seconds += 20, f.playStopping = true; }, true},
      {"loose ball, old prediction", [](WhistleFacts& f) { f.seconds += 20, f.predictionAge = 401; }, false},
      {"loose ball deep", [](WhistleFacts& f) { f.seconds += 20, f.ballZ = -960; }, true},
      {"loose ball midfield", [](WhistleFacts& f) { f.seconds += 20, f.ballZ = 500; }, false},
  };
  for (const Case& c : cases) {
    WhistleFacts f = InPlay(kLength);
    c.change(f);
    EXPECT_EQ(RULES_whistleWaits(f), c.waits) << c.name;
  }
}

std::vector<int> g_events;
void Record(int id, const void*) { g_events.push_back(id); }

class ClockTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    g_events.clear();
    for (int id : {3, 4, 43, 137, 183, 184}) EVENT_subscribe(id, 0, Record);
    // Event 45 is passed on but not recorded, so the event lists compared below do not show it.
    EVENT_subscribe(45, 0, [](int, const void*) { RULES_onPeriodTimeUp(); });
    EVENT_subscribe(137, 0, [](int, const void*) { RULES_finishPeriod(); });
    BE_setExitCode(BE_EXIT_RUNNING);
    AI_clock.periodDurationSeconds = 2;
    AI_clock.periodFlags = CLOCKF_BALL_DEAD;
    AI_state.gameState = GAMESTATE_INPLAY;
  }
  void TearDown() override {
    // The exit code outlives a test: the decided match below leaves it at BE_EXIT_FINISHED.
    BE_setExitCode(BE_EXIT_RUNNING);
    RulesTest::TearDown();
  }
  // The whistle half runs after the clock within the same tick, so a tick in which the clock
  // raises whistleStep above 0 also runs the first whistle step.
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      ++AI_clock.matchTick;
      RULES_updateClock(1);
      if (RULES_clock.whistleStep > 0) REFEREE_runWhistleHalf();
    }
  }
};

TEST_F(ClockTest, StoppedClockEndsThePeriodAtOnceAndTheWhistleFollows) {
  Set("OPTIONS/CLOCK", 1);
  AI_periods[0].durationSeconds = 100;  // the wear per second divides by it
  const float fresh = AI_teams[0].players[1]->condition;
  Ticks(200);  // the ball is dead: the clock stands
  EXPECT_EQ(AI_clock.periodSeconds, 0);
  AI_clock.periodFlags &= ~CLOCKF_BALL_DEAD;
  // 99 ticks are one full second and 49 ticks over, so one more tick reaches the two-second length
  // set in SetUp.
  Ticks(99);
  EXPECT_EQ(AI_clock.periodSeconds, 1);
  EXPECT_LT(AI_teams[0].players[1]->condition, fresh);  // a second of play tires
  AI_periods[0].durationSeconds = 0;
  EXPECT_EQ(AI_state.gameState, GAMESTATE_INPLAY);
  Ticks(1);  // time is up: the period ends whatever the play
  EXPECT_EQ(AI_state.gameState, GAMESTATE_WHISTLE);
  EXPECT_TRUE(AI_clock.periodFlags & CLOCKF_STOPPED);
  EXPECT_EQ(RULES_clock.endingTeam, 1);
  EXPECT_EQ(AI_matchEnd.endCode, ENDCODE_NEXT_PERIOD);
  EXPECT_EQ(AI_matchEnd.endState, ENDSTATE_BREAK);
  Ticks(41);
  EXPECT_EQ(g_events, (std::vector<int>{43, 4}));
  EXPECT_EQ(AI_state.gameState, ENDSTATE_BREAK);
  Ticks(21);
  EXPECT_EQ(g_events, (std::vector<int>{43, 4, 137}));
  EXPECT_TRUE(AI_clock.periodFlags & CLOCKF_PERIOD_OVER);
  EXPECT_FALSE(AI_clock.periodFlags & CLOCKF_RESULT);  // half-time: the match goes on
  EXPECT_EQ(BE_getExitCode(), BE_EXIT_RUNNING);
}

// A frame set up without a period length plays on: no time-up, no whistle.
TEST_F(ClockTest, NoPeriodLengthNeverEndsThePeriod) {
  // Zero means no limit, not a length already passed: 500 ticks count 10 seconds and nothing ends.
  AI_clock.periodDurationSeconds = 0;
  AI_clock.periodFlags &= ~CLOCKF_BALL_DEAD;
  Ticks(500);
  EXPECT_EQ(AI_clock.periodSeconds, 10);
  EXPECT_EQ(AI_state.gameState, GAMESTATE_INPLAY);
  EXPECT_TRUE(g_events.empty());
}

TEST_F(ClockTest, SecondHalfWithAWinnerEndsTheMatch) {
  AI_clock.periodType = PERIODKIND_SECOND;
  AI_clock.periodFlags = 0;
  STATS_block.scores[0] = 1;
  STATS_block.scores[1] = 2;
  AI_state.previousGameState = 12;
  AI_state.stateTick = -10000;
  // The whistle waits past the length with a loose ball deep in a half.
  BALL_state.position[2] = 2000.0f;
  // 2 seconds of length plus 10 of waiting make 600 ticks, through which the whistle must still
  // hold.
  Ticks(100 + 10 * 50);
  EXPECT_EQ(AI_state.gameState, GAMESTATE_INPLAY);
  EXPECT_TRUE(g_events.empty());
  // 200 seconds more run past the latest limit, 2 + 2 * 60 = 122 seconds, so the deep ball can no
  // longer hold the whistle.
  Ticks(200 * 50);
  ASSERT_FALSE(g_events.empty());
  EXPECT_EQ(g_events.front(), 3);  // the whistle was asked for
  Ticks(100);
  EXPECT_EQ(AI_matchEnd.endCode, ENDCODE_DECIDED);
  EXPECT_EQ(AI_matchEnd.endState, ENDSTATE_RESULT);
  EXPECT_EQ(AI_matchEnd.resultTeam, 1);
  EXPECT_TRUE(AI_clock.periodFlags & CLOCKF_PERIOD_OVER);
  EXPECT_EQ(STATS_block.shootout.winningSide, 1);
  EXPECT_EQ(BE_getExitCode(), BE_EXIT_FINISHED);
  EXPECT_NE(std::find(g_events.begin(), g_events.end(), 184), g_events.end());
}

// The triple is code, state and team, with team 2 for no winner. Kind 0 goes on even at 2-0; kind
// 1 goes on at 1-1 but ends at 0-1 with team 1 as winner.
TEST_F(RulesTest, NextPeriodOrResult) {
  struct Case {
    int32_t kind, home, away;
    PeriodEndTriple want;
  } cases[] = {
      {0, 0, 0, {1, 14, 2}}, {0, 2, 0, {1, 14, 2}}, {1, 1, 1, {2, 15, 2}}, {1, 0, 1, {2, 17, 1}},
      {1, 3, 1, {2, 17, 0}}, {2, 1, 1, {1, 14, 2}}, {2, 1, 2, {2, 17, 1}}, {3, 0, 0, {1, 14, 2}},
      {4, 4, 3, {2, 17, 0}}, {4, 3, 3, {1, 14, 2}},
  };
  for (const Case& c : cases) {
    AI_clock.periodType = c.kind;
    STATS_block.scores[0] = c.home;
    STATS_block.scores[1] = c.away;
    // Cleared for each case, or the 1 written for 4-3 in kind 4 would still be read after the
    // level 3-3.
    Set("OPTIONS/GAMEENDINPK", 0);
    const PeriodEndTriple t = RULES_decideNextPeriod();
    EXPECT_EQ(t.code, c.want.code) << c.kind << " " << c.home << "-" << c.away;
    EXPECT_EQ(t.state, c.want.state) << c.kind << " " << c.home << "-" << c.away;
    EXPECT_EQ(t.team, c.want.team) << c.kind << " " << c.home << "-" << c.away;
    // Written exactly when the shoot-out period decides the match.
    EXPECT_EQ(Settings_GetInt("OPTIONS/GAMEENDINPK"), c.kind == 4 && c.home != c.away ? 1 : 0);
  }
  // Kind 4 at 3-3 is still set from the last case, so team 1's win rests on team 0's forfeit flag
  // alone.
  STATS_block.teams[0].forfeitFlags = 1;
  const PeriodEndTriple forfeit = RULES_decideNextPeriod();
  EXPECT_EQ(forfeit.code, 2);
  EXPECT_EQ(forfeit.state, 18);
  EXPECT_EQ(forfeit.team, 1);
  STATS_block.teams[0].forfeitFlags = 0;
}

// Unequal totals are returned as they are: 1 + 2 against 0 + 1 gives 3-1. Level totals give way to
// team 0's first-leg goals against team 1's goals tonight: 2-1 then 0-1 totals 2-2 and returns
// 2-1.
TEST_F(RulesTest, TwoLegScoresAndAwayGoals) {
  Set("TIEMODE", 4);
  MatchSetup* setup = MatchSetup::Instance();
  struct Case {
    int32_t legHome, legAway, home, away;
    int32_t wantHome, wantAway;
  } cases[] = {
      {1, 0, 2, 1, 3, 1},  // totals differ
      {2, 1, 1, 2, 2, 2},  // totals 3-3: away goals 2 (first leg's home side) against 2: level
      {2, 1, 0, 1, 2, 1},  // totals 2-2: first-leg 2 against tonight's away 1
      {0, 1, 1, 0, 0, 0},  // totals 1-1: 0 against 0
  };
  AI_clock.periodType = PERIODKIND_SECOND;
  for (const Case& c : cases) {
    setup->teams[0].carriedGoals = c.legHome;
    setup->teams[1].carriedGoals = c.legAway;
    STATS_block.scores[0] = c.home;
    STATS_block.scores[1] = c.away;
    int32_t a, b;
    RULES_getScores(&a, &b);
    EXPECT_EQ(a, c.wantHome);
    EXPECT_EQ(b, c.wantAway);
    // The choice follows the returned pair, not tonight's score: the second case is 1-2 tonight
    // but 2-2 here, so it counts as level.
    EXPECT_EQ(RULES_decideNextPeriod().state, a == b ? ENDSTATE_LEVEL_AFTER_SECOND : ENDSTATE_RESULT);
  }
  EXPECT_EQ(RULES_compareScores(2, 2), 2);
  EXPECT_EQ(RULES_compareScores(3, 2), 0);
  EXPECT_EQ(RULES_compareScores(1, 2), 1);
  setup->teams[0].carriedGoals = setup->teams[1].carriedGoals = 0;
}

// The blocks share one state and their order matters: the scores zeroed by the first call are the
// 0-0 that the level check starts from.
TEST_F(RulesTest, TieRulesAndBestOfThree) {
  Set("OPTIONS/MLSGAME", 1);
  Set("OPTIONS/BESTOF3FINALGAME", 1);
  AI_clock.currentPeriod = 2;
  STATS_block.scores[0] = 2;
  STATS_block.scores[1] = 1;
  AI_nextPeriod = 3;
  RULES_decideTie();
  EXPECT_EQ(AI_nextPeriod, 4);  // the deciding game
  EXPECT_EQ(RULES_clock.savedScores[0], 2);
  EXPECT_EQ(RULES_clock.savedScores[1], 1);
  EXPECT_EQ(STATS_block.scores[0], 0);
  EXPECT_EQ(STATS_block.scores[1], 0);
  EXPECT_EQ(AI_matchEnd.endCode, ENDCODE_NEXT_PERIOD);
  EXPECT_EQ(Settings_GetInt("OPTIONS/GAMEENDINPK"), 0);

  // Level: nothing is decided.
  AI_clock.currentPeriod = 4;
  RULES_decideTie();
  EXPECT_EQ(AI_matchEnd.endCode, ENDCODE_NEXT_PERIOD);
  STATS_block.scores[1] = 1;
  RULES_decideTie();
  EXPECT_EQ(Settings_GetInt("OPTIONS/GAMEENDINPK"), 1);
  EXPECT_EQ(AI_matchEnd.endState, ENDSTATE_RESULT);
  EXPECT_EQ(AI_matchEnd.resultTeam, 1);

  Set("OPTIONS/BESTOF3FINALGAME", 0);
  // Clears the 1 that the deciding game wrote, so the last check shows that this call does not
  // write it.
  Set("OPTIONS/GAMEENDINPK", 0);
  AI_clock.currentPeriod = 3;
  RULES_decideTie();
  EXPECT_EQ(AI_matchEnd.endCode, ENDCODE_DECIDED);
  EXPECT_TRUE(AI_clock.periodFlags & CLOCKF_RESULT);
  EXPECT_EQ(Settings_GetInt("OPTIONS/GAMEENDINPK"), 0);
  AI_nextPeriod = 0;
}

// At 1-1 the scores name no winner, so the team passed in is recorded while the code and state
// still say level.
TEST_F(RulesTest, LevelResultAfterSuddenDeathRecordsTheGivenTeam) {
  STATS_block.scores[0] = STATS_block.scores[1] = 1;
  RULES_decideResult(1);
  EXPECT_EQ(AI_matchEnd.endCode, ENDCODE_LEVEL);
  EXPECT_EQ(AI_matchEnd.endState, ENDSTATE_LEVEL);
  EXPECT_EQ(AI_matchEnd.resultTeam, 1);
  EXPECT_TRUE(AI_clock.periodFlags & CLOCKF_RESULT);
}

}  // namespace
