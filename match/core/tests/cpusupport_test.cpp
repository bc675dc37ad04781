// The CPU support queries and the ball-winner queries on the players' test
// stage (3360 x 5280; team 0 attacks +z).
#include <gtest/gtest.h>

#include "match/core/ballflight.h"
#include "match/core/ballwinner.h"
#include "match/core/cpuchoice.h"
#include "match/core/cpusupport.h"
#include "match/core/offball.h"
#include "match/core/teamtactics.h"
#include "match/players/pendingtouch.h"
#include "match/players/tests/player_fixture.h"

namespace playertest {
namespace {

class SupportTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    CPU_resetChoice();
    // Everybody far from the centre unless a test places him.
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < TEAM_PLAYERS; ++i) Place(P(t, i), -1500.0f + 100.0f * i, t == 0 ? -2400.0f : 2400.0f);
  }
};

// A flight without gravity or drag: the ball rises slowly along a line.
void StraightFlight(float x, float z, float vx, float vz) {
  BALL_state.gravity = BALL_state.airResistanceXZ = BALL_state.airResistanceY = 0.0f;
  BALL_overrideActive = BALL_overrideWanted = 0;
  BALL_bumpyMaxUp = 0.0f;  // no ground contact in the air
  BALL_computeFlightConstants(0.0f, 0.0f, 1.0f);
  BALL_state.position[1] = 0.0f;
  BALL_state.position[0] = x;
  BALL_state.position[2] = z;
  BALL_launch(vx, 0.5f, vz, 0.0f, 0.0f, 60, 0.0f);
}

TEST_F(SupportTest, ExpectedBallHalvesTheWaitOnlyForAReceivingPlayer) {
  StraightFlight(500.0f, 1000.0f, 4.0f, 6.0f);
  float at15[3], at40[3];
  BALL_predictPosition(15, true, at15);
  BALL_predictPosition(40, true, at40);
  ASSERT_NE(at15[2], at40[2]);
  const float touch[3] = {0, 0, 0};
  struct Case {
    int task;
    const float* expected;
  } cases[] = {{27, at15}, {3, at40}};
  for (const Case& c : cases) {
    AI_clock.matchTick += 1;  // a fresh tick for the cache
    BALL_state.ticksSinceLaunch = 0;
    P(0, 5)->task = c.task;
    CONTACT_setPendingTouch(P(0, 5), AI_clock.matchTick + 40, touch);
    float e[3];
    BALL_getExpectedPosition(e);
    EXPECT_EQ(e[2], c.expected[2]) << c.task;
    CONTACT_resetTouches();
  }
}

TEST_F(SupportTest, TurnFactorsAtTheirSteps) {
  struct Case {
    float x;
    bool extra;  // the receiver far away (quartering applies above 1/3)
    float expected;
  } cases[] = {
      {0.18611111f, false, 1.0f}, {0.18611112f, false, 0.9f}, {-0.31111112f, false, 0.7f},
      {0.5f, false, 0.5f},        {0.5f, true, 0.125f},       {0.3f, true, 0.9f},
      {1.2f, false, 0.9f},  // wraps to 0.2
  };
  Place(P(0, 5), 0.0f, 0.0f);
  Place(P(0, 6), 0.0f, 300.0f);  // approximate distance 300 > 192
  for (const Case& c : cases)
    EXPECT_EQ(PASS_turnFactor(c.x, c.extra ? P(0, 5) : nullptr, c.extra ? P(0, 6) : nullptr), c.expected) << c.x;
  EXPECT_EQ(DRIBBLE_turnFactor(0.06111111f), 0.5f);
  EXPECT_EQ(DRIBBLE_scoreTurnFactor(0.3f), 0.33f);
  CPU_episode.badDribble = 1;
  EXPECT_EQ(DRIBBLE_scoreTurnFactor(0.2f), 0.5f);
}

TEST_F(SupportTest, OpennessIsZeroInsideTheMarginWhateverTheAngles) {
  Place(P(0, 5), 0.0f, 0.0f);
  // The passer's nearest opponent, standing 35 short of the target: he
  // reaches it in 35 / 3.5 + 10 = 20 ticks.
  Place(P(1, 5), 0.0f, 965.0f);
  const float origin[3] = {0, 0, 0}, target[3] = {0, 0, 1000};
  CPU_situation.opponentCount = 0;  // no lane entries: every angle free
  EXPECT_EQ(PASS_scoreOpenness(origin, target, 21.0f, P(0, 5), 0.25f), 0.0f);
  // 5 ticks to spare: the angle share (0.7) and a sixth of the openness.
  EXPECT_FLOAT_EQ(PASS_scoreOpenness(origin, target, 15.0f, P(0, 5), 0.25f), 0.7f + 0.3f * 5.0f / 30.0f);
  // Far enough: the angle share (1) and the capped openness (1).
  Place(P(1, 5), 0.0f, 1200.0f);
  EXPECT_FLOAT_EQ(PASS_scoreOpenness(origin, target, 10.0f, P(0, 5), 0.25f), 1.0f);
}

// Pass timing compares a player's reach with ball travel in ticks: the
// estimate is ticks, not a distance.
TEST_F(SupportTest, ReachEstimateIsInTicksFromWhereHisRunTakesHim) {
  struct Case {
    const char* name;
    float speed, heading;  // heading 0 runs toward +z
    float z;               // the point, on his line
    float ticks;
  } cases[] = {
      {"standing: pace 3.5", 0.0f, 0.0f, 350.0f, 350.0f / 3.5f + 10.0f},
      {"running at 8 toward it: 240 on, pace 7.5", 8.0f, 0.0f, 540.0f, 300.0f / 7.5f + 10.0f},
      {"running at 8 away from it", 8.0f, 0.5f, 300.0f, 540.0f / 7.5f + 10.0f},
      {"at the point his run reaches", 8.0f, 0.0f, 240.0f, 10.0f},
  };
  MatchPlayer* p = P(0, 5);
  for (const Case& c : cases) {
    Place(p, 0.0f, 0.0f);
    seamtest::SetRunning(p->body, c.speed, c.heading);
    const float point[3] = {0.0f, 0.0f, c.z};
    EXPECT_NEAR(PLAYER_distanceFromProjected(p, point), c.ticks, 1e-3f) << c.name;
  }
  const float point[3] = {0.0f, 0.0f, 100.0f};
  EXPECT_EQ(PLAYER_distanceFromProjected(nullptr, point), 0.0f);
}

TEST_F(SupportTest, PitchMarginTests) {
  struct Case {
    float x, z;
    bool wellInside;
  } cases[] = {{1680.0f - 199.0f, 0.0f, false}, {1680.0f - 201.0f, 0.0f, true}, {0.0f, -2640.0f + 200.0f, false},
               {0.0f, 0.0f, true}};
  for (const Case& c : cases) {
    const float p[3] = {c.x, 0.0f, c.z};
    EXPECT_EQ(FIELD_isWellInside(p), c.wellInside) << c.x << " " << c.z;
  }
  float x = 5000.0f, z = -5000.0f;
  FIELD_clampToPitchWithMargin(&x, &z, 96.0f);
  EXPECT_EQ(x, 1680.0f - 96.0f);
  EXPECT_EQ(z, 96.0f - 2640.0f);
  const float a[3] = {0, 0, 0}, b[3] = {3.9f, 0, 3.9f};  // 30.42 truncates to 30
  EXPECT_EQ(MATH_intDistanceXZ(a, b), 5);
}

TEST_F(SupportTest, NearerGoalThanDefenceInTheAttackedHalfOnly) {
  AI_teams[1].goalDistance = 700.0f;  // team 1's nearest player to its goal (z = 2640)
  struct Case {
    float z;
    MatchPlayer* owner;
    bool expected;
  } cases[] = {{2000.0f, nullptr, true}, {1900.0f, nullptr, false}, {2000.0f, P(1, 4), false}, {-2000.0f, nullptr, false}};
  for (const Case& c : cases) {
    Place(P(0, 9), 0.0f, c.z);
    BALL_state.owner = c.owner;
    float v[3] = {0, 0, 0};
    EXPECT_EQ(PLAYER_isNearerGoalThanDefence(P(0, 9), v), c.expected) << c.z;
    if (c.expected) {
      EXPECT_EQ(v[2], 2640.0f - c.z);
    }
  }
  P(0, 9)->siteCombined = 255;
  EXPECT_EQ(VORONOI_getPlayerCellArea(P(0, 9)), -1.0f);
}

TEST_F(SupportTest, OutnumberedOnlyUnderTheFirstTwoThirdTactics) {
  // Nobody of team 0 and all of team 1 goal-side of the ball (the off-ball
  // module's counts); two defenders in the lane.
  AI_offBall.nearCount[0] = 0;
  AI_offBall.nearCount[1] = 10;
  CPU_situation.laneCount = 2;
  struct Case {
    int tactic;
    bool expected;
  } cases[] = {{0, true}, {1, true}, {2, false}};
  for (const Case& c : cases) {
    TEAM_tactics[0].thirdStyle = c.tactic;
    EXPECT_EQ(TEAM_isOutnumbered(P(0, 9)), c.expected) << c.tactic;
  }
}

TEST_F(SupportTest, NearestTeammateBoundsClampAndTies) {
  Place(P(0, 5), 1500.0f, 0.0f);
  float beyond[3] = {1680.0f + 200.0f, 0.0f, 0.0f};
  EXPECT_EQ(TEAM_findNearestTeammateTo(P(0, 1), beyond, false), nullptr);
  float near[3] = {1680.0f + 100.0f, 0.0f, 0.0f};
  EXPECT_EQ(TEAM_findNearestTeammateTo(P(0, 1), near, false), P(0, 5));
  EXPECT_EQ(near[0], 1680.0f - 96.0f);
  // An opponent exactly as far as the teammate loses; nearer, he wins
  // unless the advantage setting pushes him back.
  float point[3] = {1000.0f, 0.0f, 0.0f};
  Place(P(0, 5), 1000.0f, 100.0f);
  Place(P(1, 5), 1000.0f, -100.0f);
  EXPECT_EQ(TEAM_findNearestTeammateTo(P(0, 1), point, false), P(0, 5));
  Place(P(1, 5), 1000.0f, -99.0f);
  EXPECT_EQ(TEAM_findNearestTeammateTo(P(0, 1), point, false), P(1, 5));
  Settings_SetInt("FORCE_TEAMMATE_ADVANTAGE", 10);  // + 480 on the squared distance
  EXPECT_EQ(TEAM_findNearestTeammateTo(P(0, 1), point, true), P(0, 5));
}

TEST_F(SupportTest, BallWinnerMarginWithoutDivision) {
  struct Case {
    float own, opp;
    bool opponentWins;
  } cases[] = {{41, 30, false}, {42, 30, true}, {60000, 0, true}, {5, 0, false}, {4, 0, false}};
  for (const Case& c : cases) EXPECT_EQ(TEAM_isOpponentBallWinner(c.own, c.opp), c.opponentWins) << c.own << " " << c.opp;
}

TEST_F(SupportTest, InterceptorNeedsMoreThanTenTicks) {
  StraightFlight(500.0f, 1000.0f, 0.0f, 3.0f);
  Place(P(0, 5), 500.0f, 1040.0f);
  float t = 0, t2 = 0, at[3];
  EXPECT_EQ(TEAM_findBallInterceptor(0, 10.0f, 5.0f, &t, &t2, at), nullptr);
  EXPECT_EQ(TEAM_findBallInterceptor(0, 11.0f, 5.0f, &t, &t2, at), P(0, 5));
}

TEST_F(SupportTest, ChallengeMarginsByLevel) {
  TEAM_resetChallengeMargins();
  EXPECT_EQ(INTERCEPT_margins.reactionTicks, 7.0f);
  EXPECT_EQ(INTERCEPT_margins.leadTicks, 5.0f);
  const float reaction[4] = {4, 7, 12, 15}, lead[4] = {0, 5, 10, 15};
  for (int level = 0; level < 4; ++level) {
    INTERCEPT_setReactionLevel(level);
    INTERCEPT_setLeadLevel(level);
    EXPECT_EQ(INTERCEPT_margins.reactionTicks, reaction[level]);
    EXPECT_EQ(INTERCEPT_margins.leadTicks, lead[level]);
  }
  INTERCEPT_setReactionLevel(4);
  INTERCEPT_setLeadLevel(-1);
  EXPECT_EQ(INTERCEPT_margins.reactionTicks, 15.0f);
  EXPECT_EQ(INTERCEPT_margins.leadTicks, 15.0f);
  INTERCEPT_resetReactionLevel();
  INTERCEPT_resetLeadLevel();
  EXPECT_EQ(INTERCEPT_margins.reactionTicks, 7.0f);
  EXPECT_EQ(INTERCEPT_margins.leadTicks, 5.0f);
}

TEST_F(SupportTest, SniperTargetNeedsAFirstSteer) {
  PASS_sniper.active = 1;
  PASS_sniper.candidates[0] = P(0, 9);
  PASS_sniper.currentSlot = 0;
  PASS_sniper.lastSteerTick = -1;
  float target[3], speed = 0;
  EXPECT_FALSE(PASS_getSniperTarget(P(0, 9), target, &speed));
  PASS_sniper.lastSteerTick = 5;
  EXPECT_TRUE(PASS_getSniperTarget(P(0, 9), target, &speed));
}

}  // namespace
}  // namespace playertest
