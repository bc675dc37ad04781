// Off-ball runs: reaction delays and speed tables, the marker assignment,
// the step-up window, ball-path avoidance and the jitter's draws.
#include <cmath>

#include "match/core/geometry.h"
#include "match/core/offball.h"
#include "match/core/positioning.h"
#include "match/core/positioning_access.h"
#include "match/core/simrand.h"
#include "match/core/matchstate.h"
#include "match/core/teamrestart.h"
#include "match/players/tests/player_fixture.h"
#include "platform/sort.h"

using playertest::PlayerTest;

namespace {

class OffBallTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_resetOffBallState();
    // Team 0 (attacking +z) has the ball; team 1 (attacking -z) defends.
    TEAM_positioning.controllingTeam = 0;
    TEAM_positioning.controlChangeTick = 0;
    AI_clock.matchTick = 1000;
    for (MatchPlayer& p : AI_players) p.energy = 1.0f;
    Ball(0.0f, 0.0f);
  }

  // A run of the player from (x, z) to his positioning target (tx, tz).
  static RunRecord Run(MatchPlayer* p, float x, float z, float tx, float tz, int ticks) {
    Place(p, x, z);
    p->run.positioningTarget[0] = tx;
    p->run.positioningTarget[2] = tz;
    PLAYER_updateRunTarget(p, ticks);
    return p->run;
  }
};

TEST_F(OffBallTest, ReactionDelayAfterLosingTheBallByLine) {
  // Team 1 lost the ball: its defender waits 8 ticks, its forward 100.
  AI_offBall.backLineDepth = 0.0f;
  AI_offBall.gap = 0.0f;
  MatchPlayer* defender = P(1, 1);  // code 2
  MatchPlayer* forward = P(1, 9);   // code 26
  ASSERT_EQ(POSITION_LINE(defender->positionIndex), 1);
  ASSERT_EQ(POSITION_LINE(forward->positionIndex), 3);
  struct Case {
    MatchPlayer* player;
    float ballZ, tx, tz;
    int ticks;
    float speed, turn;
  } cases[] = {
      // A wide run across the defence: 7 once he reacts.
      {defender, 0.0f, 1000.0f, 0.0f, -7, 3.0f, 0.08f},
      {defender, 0.0f, 1000.0f, 0.0f, -8, 7.0f, 0.24f},
      // The forward runs at the ball ahead of him: 9 once he reacts.
      {forward, -1000.0f, 0.0f, -400.0f, -99, 3.0f, 0.08f},
      {forward, -1000.0f, 0.0f, -400.0f, -100, 9.0f, 0.4f},
  };
  for (const Case& c : cases) {
    Ball(0.0f, c.ballZ);
    const RunRecord r = Run(c.player, 0.0f, 0.0f, c.tx, c.tz, c.ticks);
    EXPECT_FLOAT_EQ(r.runSpeed, c.speed) << c.ticks;
    EXPECT_FLOAT_EQ(r.turnRate, c.turn) << c.ticks;
    EXPECT_TRUE(r.runValid);
  }
}

TEST_F(OffBallTest, OnHisPlaceFarFromTheBallHeStandsStill) {
  MatchPlayer* mid = P(0, 5);  // code 14, team in possession
  ASSERT_EQ(POSITION_LINE(mid->positionIndex), 2);
  Ball(0.0f, 1300.0f);
  EXPECT_FLOAT_EQ(Run(mid, 0.0f, -2000.0f, 0.0f, -2000.0f, 200).runSpeed, 0.0f);  // U 3300
  Ball(0.0f, 1100.0f);
  EXPECT_FLOAT_EQ(Run(mid, 0.0f, -2000.0f, 0.0f, -2000.0f, 200).runSpeed, 1.5f);  // U 3100
}

TEST_F(OffBallTest, SpeedTablesAtTheirBounds) {
  // With a marked opponent the distance to the target alone decides.
  MatchPlayer* mid = P(0, 5);
  mid->markedOpponent = P(1, 9);
  const float marking[][2] = {{31, 1.5f}, {32, 3}, {79, 3}, {80, 7}, {159, 7}, {160, 8}, {319, 8}, {320, 9}};
  for (const auto& m : marking)
    EXPECT_FLOAT_EQ(Run(mid, 0.0f, 0.0f, m[0], 0.0f, 200).runSpeed, m[1]) << m[0];
  mid->markedOpponent = nullptr;

  // The defender table (team in possession, so no back-line rules): a run
  // wider than 1/6 turn and longer than 320 sprints when the ball is more
  // than 1440 away along z.
  MatchPlayer* back = P(0, 1);
  struct Case {
    float tx, tz, ballZ, speed;
  } defender[] = {
      {79.0f, 0.0f, 0.0f, 1.5f},     {80.0f, 0.0f, 0.0f, 4.5f},     {320.0f, 0.0f, 0.0f, 4.5f},
      {321.0f, 0.0f, 0.0f, 7.0f},    {321.0f, 0.0f, 1440.0f, 7.0f}, {321.0f, 0.0f, 1441.0f, 9.0f},
      {100.0f, 600.0f, 1441.0f, 4.5f},  // within 1/6 turn of his attack
  };
  for (const Case& c : defender) {
    Ball(0.0f, c.ballZ);
    EXPECT_FLOAT_EQ(Run(back, 0.0f, 0.0f, c.tx, c.tz, 200).runSpeed, c.speed) << c.tx << " " << c.ballZ;
  }
  // A goalkeeper holding the ball: by the target's distance to the ball.
  BALL_state.holder = P(1, 0);
  const float held[][2] = {{1601, 7}, {1600, 8}, {801, 8}, {800, 9}};
  for (const auto& h : held) {
    Ball(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(Run(back, 0.0f, -1000.0f, 0.0f, -h[0], 200).runSpeed, h[1]) << h[0];
  }
}

TEST_F(OffBallTest, MarkersPairAttackersNearestTheGoalFirst) {
  // Team 0's attackers in their attacking third; team 1 marks, its central
  // defenders (line 1) qualify within 1200 of the goal line.
  AI_offBall.midfieldDepth = -5000.0f;  // no midfielder qualifies
  struct At {
    int i;
    float x, z;
  } attackers[] = {{7, 0, 2400}, {8, 300, 2000}, {9, -600, 2200}, {10, 900, 1500}};
  for (const At& a : attackers) Place(P(0, a.i), a.x, a.z);
  for (int i = 1; i < TEAM_PLAYERS; ++i) {
    MatchPlayer* d = P(1, i);
    d->task = 3;
    d->run.formationPoint[2] = -2000.0f;  // out of reach
  }
  const float points[][2] = {{100, 2300}, {-100, 2080}, {700, 1700}};
  for (int i = 0; i < 3; ++i) {
    P(1, i + 1)->run.formationPoint[0] = points[i][0];
    P(1, i + 1)->run.formationPoint[2] = points[i][1];
  }
  TEAM_assignMarkers(&AI_teams[1]);
  // Order by key: (0, 2400), (-600, 2200), (300, 2000), (900, 1500). The
  // third attacker would take the second defender were he served first.
  EXPECT_EQ(P(1, 1)->markedOpponent, P(0, 7));
  EXPECT_EQ(P(1, 2)->markedOpponent, P(0, 9));
  EXPECT_EQ(P(1, 3)->markedOpponent, P(0, 8));
  EXPECT_EQ(P(0, 10)->markedBy, nullptr);
  EXPECT_EQ(P(0, 9)->markedBy, P(1, 2));
  // The next update leaves the links alone: only the player reset clears them.
  TEAM_assignMarkers(&AI_teams[1]);
  EXPECT_EQ(P(1, 2)->markedOpponent, P(0, 9));
}

TEST_F(OffBallTest, EqualKeysFollowThePairSort) {
  AI_offBall.midfieldDepth = -5000.0f;
  Place(P(0, 7), 300.0f, 2000.0f);
  Place(P(0, 8), -300.0f, 2000.0f);
  for (int i : {9, 10}) Place(P(0, i), 0.0f, -2000.0f);
  for (int i = 1; i < TEAM_PLAYERS; ++i) {
    P(1, i)->task = 3;
    P(1, i)->run.formationPoint[2] = -2000.0f;
  }
  P(1, 1)->run.formationPoint[0] = 0.0f;
  P(1, 1)->run.formationPoint[2] = 2000.0f;
  int keys[2] = {-180000, -180000}, values[2] = {7, 8};
  SORT_shellsortpairs(2, keys, values);
  TEAM_assignMarkers(&AI_teams[1]);
  EXPECT_EQ(P(1, 1)->markedOpponent, P(0, values[0]));
}

TEST_F(OffBallTest, MarkingPointByGrade) {
  // Thresholds 80 / 60 / 40; both players stand, so only the distance ahead
  // of the attacker (toward team 1's goal at +z) counts.
  const struct {
    int attribute;
    float ahead;
  } grades[] = {{20, 160.0f}, {45, 128.0f}, {65, 112.0f}, {85, 96.0f}};
  for (const auto& g : grades) {
    MatchSetup::Instance()->teams[1].players[1].attributes[10] = static_cast<uint8_t>(g.attribute);
    for (MatchPlayer& p : AI_players) p.markedOpponent = p.markedBy = nullptr;
    AI_offBall.midfieldDepth = -5000.0f;
    for (int i = 7; i <= 10; ++i) Place(P(0, i), 0.0f, -2000.0f);
    Place(P(0, 7), 500.0f, 2200.0f);
    for (int i = 1; i < TEAM_PLAYERS; ++i) {
      P(1, i)->task = 3;
      P(1, i)->run.formationPoint[2] = -2000.0f;
    }
    P(1, 1)->run.formationPoint[0] = 500.0f;
    P(1, 1)->run.formationPoint[2] = 2300.0f;
    TEAM_assignMarkers(&AI_teams[1]);
    ASSERT_EQ(P(1, 1)->markedOpponent, P(0, 7)) << g.attribute;
    EXPECT_FLOAT_EQ(P(1, 1)->run.positioningTarget[0], 400.0f) << g.attribute;
    EXPECT_FLOAT_EQ(P(1, 1)->run.positioningTarget[2], 2200.0f + g.ahead) << g.attribute;
  }
}

TEST_F(OffBallTest, StepUpOnlyWithTheAdvancedAttackerNearTheLine) {
  // Team 1 defends +z; its line at 1500 lies in its defensive third.
  MatchTeam& d = AI_teams[1];
  d.offsideLine = 1500.0f;
  BALL_state.owner = P(0, 5);
  Ball(0.0f, -1000.0f);
  AI_teams[0].advancedPlayer = P(0, 9);
  const struct {
    float r;
    bool up;
  } cases[] = {{-81, false}, {-80, true}, {160, true}, {161, false}};
  for (const auto& c : cases) {
    Place(P(0, 9), 0.0f, 1500.0f + c.r);
    Place(P(1, 1), 200.0f, 1540.0f);
    P(1, 1)->run.steppedUp = 0;
    P(1, 1)->run.positioningTarget[2] = 0.0f;
    TEAM_stepUpDefenceLine(&d);
    EXPECT_EQ(P(1, 1)->run.steppedUp, c.up ? 1 : 0) << c.r;
    EXPECT_FLOAT_EQ(P(1, 1)->run.positioningTarget[2], c.up ? 1180.0f : 0.0f) << c.r;
  }
}

TEST_F(OffBallTest, BallPathAvoidanceCases) {
  // The receiver stands at the centre spot facing +z: the circle of radius
  // 6 x 16 x 0.5 = 48 lies around (0, 48).
  AI_tuning.bpAvoidRadius = 6.0f;
  MatchPlayer* r = P(0, 9);
  Place(r, 0.0f, 0.0f);
  r->body->speed = 0.0f;
  r->body->facingRequest = 0.0f;
  BALL_state.intendedReceiver = r;
  MatchPlayer* p = P(0, 5);
  const float tangentZ = 48.0f + 48.0f * std::sqrt(1.0f - 0.24f * 0.24f);
  const struct {
    float x, z, tx, tz;
    int kase;
    float wantX, wantZ;
  } cases[] = {
      {-200, 48, 0, 48, 1, -48, 48},          // ends inside: stops at the entry
      {-200, 48, 200, 60, 2, -11.52f, tangentZ},  // crosses: the tangent nearer the target
      {-10, 60, -10, 200, 3, -490, 60},       // inside, leaving: sideways on his side
      {10, 60, 10, 70, 4, 490, 60},           // inside throughout
      {-200, 300, 200, 300, 0, 200, 300},     // misses
  };
  for (const auto& c : cases) {
    Place(p, c.x, c.z);
    float target[3] = {c.tx, 0.0f, c.tz};
    float speed = 1.5f;
    EXPECT_EQ(PLAYER_avoidBallPath(p, target, &speed), c.kase) << c.x << " " << c.z;
    EXPECT_NEAR(target[0], c.wantX, 0.01f) << c.kase;
    EXPECT_NEAR(target[2], c.wantZ, 0.01f) << c.kase;
    EXPECT_FLOAT_EQ(speed, c.kase >= 3 ? 4.5f : 1.5f) << c.kase;
  }
  // The receiver himself and a goalkeeper holding the ball: no change.
  float target[3] = {-10.0f, 0.0f, 200.0f}, speed = 1.5f;
  EXPECT_EQ(PLAYER_avoidBallPath(r, target, &speed), 0);
  BALL_state.holder = P(1, 0);
  Place(p, 10.0f, 60.0f);
  EXPECT_EQ(PLAYER_avoidBallPath(p, target, &speed), 0);
}

TEST_F(OffBallTest, RunsAreHeldAtTheOffsideLine) {
  // Team 1's line at 1500 holds team 0's runs 32 short of it, in the half
  // team 0 attacks only.
  const struct {
    float z, target, want;
  } cases[] = {{500, 1800, 1468}, {500, 1400, 1400}, {-100, 1800, 1800}};
  for (const auto& c : cases) {
    Place(P(0, 9), 0.0f, c.z);
    P(0, 9)->run.positioningTarget[2] = c.target;
    TEAM_holdOffsideLine(&AI_teams[0], 1500.0f);
    EXPECT_FLOAT_EQ(P(0, 9)->run.positioningTarget[2], c.want) << c.z << " " << c.target;
  }
}

TEST_F(OffBallTest, ChaserIsTheQuickestWithHysteresis) {
  // The receiver stands at z 1000; the runner heads for team 1's goal (+z).
  // Player 6 stands 300 ahead on that path, player 4 a little wider; the
  // rest far behind.
  AI_tuning.fbiLead = 0.0f;
  AI_tuning.fbiSpeedFactor = 0.0f;
  AI_tuning.fbiLineBonusMultiplier = 0.0f;
  AI_tuning.fbiSecondMarkerThreshold = 0.0f;
  BALL_state.intendedReceiver = P(0, 9);
  Place(P(0, 9), 0.0f, 1000.0f);
  P(0, 9)->body->speed = 0.0f;
  Ball(0.0f, 900.0f);
  for (const float hysteresis : {0.0f, 0.5f}) {
    AI_tuning.fbiHysteresisSeconds = hysteresis;
    for (int i = 1; i < TEAM_PLAYERS; ++i) {
      Place(P(1, i), 0.0f, -2400.0f);
      P(1, i)->run.markingState = 0;
      P(1, i)->run.previousMarkingState = 0;
    }
    Place(P(1, 6), 0.0f, 1300.0f);
    Place(P(1, 4), 300.0f, 1300.0f);
    P(1, 4)->run.previousMarkingState = 1;
    TEAM_chooseBallChaser(&AI_teams[1]);
    MatchPlayer* want = hysteresis > 0.0f ? P(1, 4) : P(1, 6);
    MatchPlayer* other = hysteresis > 0.0f ? P(1, 6) : P(1, 4);
    EXPECT_EQ(want->run.markingState, 1) << hysteresis;
    EXPECT_EQ(other->run.markingState, 0) << hysteresis;
    EXPECT_LT(want->run.chaseCost, other->run.chaseCost) << hysteresis;
  }
  // Standing 300 ahead of a runner at 9 a tick, running at 9.01.
  EXPECT_NEAR(P(1, 6)->run.chaseCost, 300.0f / 18.01f, 1e-3f);
}

TEST_F(OffBallTest, ChaseOrderEndsWhenHisTeamTakesControl) {
  // Team 1 chased the ball and won it: the order of its chaser must not
  // outlive the change, or he keeps being sent at his own receiver.
  MatchPlayer* chaser = P(1, 6);
  chaser->run.markingState = 1;
  P(1, 4)->run.markingState = 3;
  TEAM_positioning.controllingTeam = 1;
  BALL_state.intendedReceiver = P(1, 9);
  AI_updateOffBallPositioning();
  EXPECT_FALSE(TEAMSHEET_hasFlaggedPlayer(1, chaser->formationSlot));
  EXPECT_EQ(P(1, 4)->run.markingState, 0);
}

TEST_F(OffBallTest, CollisionCourseWithTheOwner) {
  MatchPlayer* owner = P(0, 5);
  MatchPlayer* p = P(1, 5);
  BALL_state.owner = owner;
  Place(owner, 0.0f, 0.0f);
  seamtest::SetRunning(owner->body, 5.0f, 0.0f);
  seamtest::SetRunning(p->body, 5.0f, 0.5f);
  const struct {
    float x, z;
    bool hit;
  } cases[] = {
      {0, 300, true},     // head on, closing at 10 a tick: met in 30 ticks
      {0, 600, false},    // met only after 60 ticks, still 350 apart at 25
      {400, 300, false},  // passes 400 wide
      {0, 700, false},    // more than 640 away now
      {0, -300, false},   // moving apart
  };
  for (const auto& c : cases) {
    Place(p, c.x, c.z);
    EXPECT_EQ(PLAYER_isOnCollisionCourseWithOwner(p), c.hit) << c.x << " " << c.z;
  }
}

TEST_F(OffBallTest, BoxGuardTakesUpToThreeNearTheBall) {
  // Team 0's receiver in the penalty area at +z; five of team 1 stand in
  // that area within 400 of the ball, one of them already marking.
  BALL_state.intendedReceiver = P(0, 9);
  Place(P(0, 9), 0.0f, 2300.0f);
  Ball(0.0f, 2200.0f);
  for (int i = 1; i < TEAM_PLAYERS; ++i) {
    Place(P(1, i), 0.0f, -2000.0f);
    P(1, i)->run.markingState = 0;
  }
  for (int i = 1; i <= 5; ++i) Place(P(1, i), 50.0f * static_cast<float>(i), 2100.0f);
  P(1, 2)->markedOpponent = P(0, 10);
  TEAM_guardPenaltyBox(&AI_teams[1]);
  const int want[] = {0, 3, 0, 3, 3, 0};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(P(1, i)->run.markingState, want[i]) << i;
  // A receiver outside the area calls nobody.
  P(1, 1)->run.markingState = 0;
  Place(P(0, 9), 0.0f, 1000.0f);
  TEAM_guardPenaltyBox(&AI_teams[1]);
  EXPECT_EQ(P(1, 1)->run.markingState, 0);
}

TEST_F(OffBallTest, NoChallengeRollSoonAfterAChangeOfPossession) {
  // Team 0 won the ball 29 ticks ago: a team-1 player in his own third
  // waits 30 ticks, elsewhere 120, and no draw is made while he waits.
  BALL_state.owner = P(0, 9);
  BALL_state.previousOwner = P(1, 9);
  AI_clock.matchTick = 1000;
  BALL_state.possessionChangeTick = AI_getCurrentTick() - 29;
  SIMRAND_seed(9);
  const SimRandState before = SIMRAND_getState();
  for (float z : {2000.0f, 0.0f}) {
    Place(P(1, 5), 0.0f, z);
    EXPECT_FALSE(PLAYER_rollChallenge(P(1, 5), P(0, 9), false)) << z;
  }
  EXPECT_TRUE(SIMRAND_getState() == before);
  // A CPU-only roll never goes in for a team with human controllers.
  BALL_state.possessionChangeTick = -1000;
  AI_teams[1].humanControllers = 1;
  EXPECT_FALSE(PLAYER_rollChallenge(P(1, 5), P(0, 9), true));
  EXPECT_TRUE(SIMRAND_getState() == before);
}

TEST_F(OffBallTest, SwapsAreUndoneInPairs) {
  MatchPlayer* a = P(0, 5);
  MatchPlayer* b = P(0, 6);
  const int codeA = a->positionIndex, codeB = b->positionIndex;
  ASSERT_TRUE(PLAYER_swapPositions(a, b));
  EXPECT_EQ(a->positionIndex, codeB);
  EXPECT_EQ(b->swapPartner, a);
  // A swapped player cannot swap with a third; the keeper never swaps.
  EXPECT_FALSE(PLAYER_swapPositions(a, P(0, 7)));
  EXPECT_FALSE(PLAYER_swapPositions(P(0, 0), P(0, 7)));
  // The restart roles undo the swaps first.
  AI_state.gameState = GAMESTATE_THROWIN;
  TEAM_assignRestartRoles(0);
  EXPECT_EQ(a->positionIndex, codeA);
  EXPECT_EQ(b->positionIndex, codeB);
  EXPECT_EQ(a->swapPartner, nullptr);
}

TEST_F(OffBallTest, TimeToReachSolvesEqualSpeedsLinearly) {
  const float runner[3] = {100.0f, 0.0f, 0.0f}, from[3] = {0.0f, 0.0f, 0.0f};
  const float away[3] = {9.0f, 0.0f, 0.0f}, toward[3] = {-9.0f, 0.0f, 0.0f};
  float t = -1.0f;
  EXPECT_FALSE(MATH_timeToReachRadius(runner, away, from, 9.0f, &t));  // never closes
  ASSERT_TRUE(MATH_timeToReachRadius(runner, toward, from, 9.0f, &t));
  EXPECT_NEAR(t, 100.0f / 18.0f, 1e-4f);
  ASSERT_TRUE(MATH_timeToReachRadius(runner, away, from, 10.0f, &t));
  EXPECT_NEAR(t, 100.0f, 1e-3f);
}

TEST_F(OffBallTest, JitterDrawsEveryTwentyTicks) {
  // The update's only draws: every 20 ticks the player, then r for the speed
  // scale, x and z. Replaying them on a copy of the generator must land on
  // the same state after 60 ticks.
  SIMRAND_seed(77);
  AI_offBall.lastJitterTick = AI_clock.matchTick;
  SIMRAND_seed(77);
  int expectPlayer = -1;
  float expect[3] = {};
  for (int n = 0; n < 3; ++n) {
    expectPlayer = static_cast<int>(SIMRAND_range(0, 21));
    for (float& e : expect) e = static_cast<float>(SIMRAND_next() & 0xFFFF) / 65535.0f;
  }
  const SimRandState after = SIMRAND_getState();
  SIMRAND_seed(77);
  for (int t = 0; t < 60; ++t) {
    ++AI_clock.matchTick;
    AI_updateOffBallPositioning();
  }
  EXPECT_TRUE(SIMRAND_getState() == after);
  const RunRecord& r = P(expectPlayer / 11, expectPlayer % 11)->run;
  EXPECT_FLOAT_EQ(r.speedScale, 1.0f + (expect[0] - 0.5f) * 0.1f);
  EXPECT_FLOAT_EQ(r.jitterX, (expect[1] - 0.5f) * 128.0f);
  EXPECT_FLOAT_EQ(r.jitterZ, (expect[2] - 0.5f) * 128.0f);
}

}  // namespace
