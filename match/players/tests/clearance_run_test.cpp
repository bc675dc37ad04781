// Clearances, the push-ahead kick, touch limits, the sniper kicks and the
// supporting runs.
#include "match/players/firstrequest.h"
#include "match/players/clearance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "match/core/ballkick.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/core/voronoi.h"
#include "match/players/passaction.h"
#include "match/players/passmath.h"
#include "match/players/sniperkick.h"
#include "match/players/supportrun.h"
#include "match/players/tests/pass_fixture.h"

namespace passtest {
namespace {

constexpr float kHalfLength = playertest::kLength / 2.0f;  // 2640

using ClearanceTest = PassPlayTest;

// ---- clearance ---------------------------------------------------------------------

TEST_F(ClearanceTest, MissingLimitsClearToHisOwnFeet) {
  for (const char* key : {"MAX_USER_CLEARANCE_DIST", "MIN_USER_CLEARANCE_DIST", "MAX_USER_CLEARANCE_HEIGHT",
                          "MIN_USER_CLEARANCE_HEIGHT"})
    Set(key, 0);  // as a missing key reads
  MatchPlayer* me = P(0, 3);
  Stand(me, 300, -2000);
  Ball(320, -1990);
  float target[3];
  int speed = -1;
  EXPECT_TRUE(PASS_computeClearance(me, 0.0f, target, &speed));
  EXPECT_FLOAT_EQ(target[0], 300.0f);
  EXPECT_FLOAT_EQ(target[2], -2000.0f);
  const float from[3] = {320, 0, -1990};
  EXPECT_EQ(speed, BALL_solveKickSpeed(from, target, 0.0f));
}

TEST_F(ClearanceTest, LengthAndHeightComeFromOneDraw) {
  Set("MIN_USER_CLEARANCE_DIST", 60);   // 960
  Set("MAX_USER_CLEARANCE_DIST", 100);  // 1600
  MatchPlayer* me = P(0, 3);
  Stand(me, 0, -1000);
  Ball(0, -1000);
  SIMRAND_seed(77);
  float target[3];
  int speed;
  for (int i = 0; i < 200; ++i) {
    const SimRandState before = SIMRAND_getState();
    PASS_computeClearance(me, 0.0f, target, &speed);
    const float d = PASS_planar(PASS_pos(me), target);
    EXPECT_GE(d, 960.0f + 0.5f * 1600.0f - 0.5f);
    EXPECT_LE(d, 960.0f + 0.7f * 1600.0f + 0.5f);
    EXPECT_NE(SIMRAND_getState(), before);
  }
}

TEST_F(ClearanceTest, DirectionUnderPressureAndWithout) {
  MatchPlayer* me = P(0, 3);  // team 0 defends -z: forward heading 0
  struct Case {
    float x, z, facing;
    float aim;
    bool pressed;
    float heading;
  } cases[] = {
      // Free, aim forward and within the cone: the aim.
      {600, -2200, 0.0f, 0.1f, false, 0.1f},
      // Free, facing about his own goal: each heading of the forward set
      // nearer his facing than the last replaces it, so of the two beside
      // forward the one on the side he faces.
      {600, -2200, 0.49f, 0.5f, false, 1.0f / 18.0f},
      {600, -2200, -0.49f, 0.5f, false, -1.0f / 18.0f},
      // Pressed, facing his own goal, wide of the posts: the forward set
      // fails, the side clearance turns 100 degrees toward his touchline.
      {600, -2200, 0.5f, 0.5f, true, 0.5f - 100.0f / 360.0f},
      {-600, -2200, -0.5f, 0.5f, true, -0.5f + 100.0f / 360.0f},
      // Pressed, facing up the pitch: of the forward set the one nearest
      // his facing (each success lowers the cone to its angle).
      {600, -2200, 0.05f, 0.3f, true, 1.0f / 18.0f},
      {600, -2200, -0.01f, 0.3f, true, 0.0f},
  };
  for (const Case& k : cases) {
    Stand(me, k.x, k.z, 0.0f, k.facing);
    Ball(k.x, k.z);
    // An opponent 250 behind him presses without blocking the ball.
    Stand(P(1, 5), k.x, k.pressed ? k.z - 250.0f : 2500.0f);
    EXPECT_EQ(PASS_isClearancePressed(me), k.pressed) << k.x << " " << k.facing;
    // The side clearance's heading is left unwrapped: compared as a way.
    const float h = PASS_chooseClearanceHeading(me, k.aim);
    EXPECT_NEAR(Animation::WrapTurn(h - k.heading), 0.0f, 1e-5f) << k.x << " " << k.facing << ": " << h;
  }
}

TEST_F(ClearanceTest, SweepAndSideClearanceFailWhereTheyMust) {
  MatchPlayer* me = P(0, 3);
  float out = 99.0f;
  Stand(me, 0, -2200, 0.0f, 0.5f);  // facing his own goal mouth
  EXPECT_TRUE(PASS_isAimingAtOwnGoal(me));
  EXPECT_FALSE(PASS_sweepClearance(me, 100.0f / 360.0f, &out));
  me->body->SetHeading(0.2f);  // across: the sweep takes the first heading within a quarter of forward
  EXPECT_FALSE(PASS_isAimingAtOwnGoal(me));
  EXPECT_TRUE(PASS_sweepClearance(me, 100.0f / 360.0f, &out));
  EXPECT_NEAR(out, 0.2f - 5.0f / 24.0f, 1e-5f);
  Stand(me, 600, -2200, 0.0f, 0.5f);
  for (float cone : {1.0f / 6.0f, 0.1f, 0.0f}) EXPECT_FALSE(PASS_clearToTheSide(me, cone, &out)) << cone;
  EXPECT_TRUE(PASS_clearToTheSide(me, 1.0f / 6.0f + 0.01f, &out));
}

TEST_F(ClearanceTest, BlockedHeadingsAreSkipped) {
  MatchPlayer* me = P(0, 3);
  Stand(me, 600, -1000, 0.0f, 0.0f);
  Ball(600, -1000);
  Stand(P(1, 5), 600, -900);  // right in front of the ball
  EXPECT_TRUE(PASS_isHeadingBlocked(me, 0.0f));
  EXPECT_FALSE(PASS_isHeadingBlocked(me, 0.1f));
  float out;
  // The first forward candidate is blocked; the one 20 degrees left is not.
  EXPECT_TRUE(PASS_tryForwardClearances(me, 0.5f, &out));
  EXPECT_NEAR(out, -1.0f / 18.0f, 1e-6f);
}

// ---- push-ahead and touch ---------------------------------------------------------

TEST_F(ClearanceTest, PushWithoutAUsableCandidate) {
  MatchPlayer* me = P(0, 7);
  Stand(me, 0, 0, 6.0f, 0.0f);
  Ball(0, 20);
  const float ahead[3] = {0, 0, 200};
  PushKick k{};
  // A thousand extra ticks make every candidate too slow: 192 and 20 ticks.
  PASS_solveKickTiming(me, 0.0f, 0.0f, 1000, ahead, 6.0f, &k, false);
  EXPECT_FLOAT_EQ(k.distance, 192.0f);
  EXPECT_EQ(k.ticks, 20);
  EXPECT_FLOAT_EQ(k.touchFactor, 1.5f * 1.5f);  // straight ahead, below 384
  // Behind him (a turn): d + 144 and the extra ticks.
  const float behind[3] = {0, 0, -200};
  PASS_solveKickTiming(me, 0.5f, 0.5f, 1000, behind, 6.0f, &k, false);
  EXPECT_FLOAT_EQ(k.distance, 200.0f + 144.0f);
  EXPECT_EQ(k.ticks, 1000);
  // A point at his feet and no extra ticks: a candidate fits the window 240..480.
  const float feet[3] = {0, 0, 10};
  PASS_solveKickTiming(me, 0.0f, 0.0f, 0, feet, 6.0f, &k, false);
  EXPECT_GE(k.distance, 240.0f);
  EXPECT_LE(k.distance, 480.0f);
  PASS_solveKickTiming(me, 0.0f, 0.0f, 0, ahead, 6.0f, &k, true);
  EXPECT_FLOAT_EQ(k.distance, 384.0f);
  EXPECT_EQ(k.ticks, 60);
  EXPECT_FLOAT_EQ(k.touchFactor, 7.5f);
}

TEST_F(ClearanceTest, TouchFactorTable) {
  struct Case {
    float angle, distance, factor;
  } cases[] = {{0.0f, 100, 0},   {0.0f, 200, 2.25f}, {0.1f, 200, 1.5f},   {0.1f, 500, 3},
               {0.01f, 500, 4.5f}, {0.1f, 800, 4},   {0.01f, 800, 6},     {0.45f, 800, 0}};
  for (const Case& k : cases)
    EXPECT_FLOAT_EQ(PASS_touchFactor(k.angle, k.distance), k.factor) << k.angle << " " << k.distance;
}

TEST_F(ClearanceTest, TouchLimitsCutLongTouches) {
  struct Case {
    int mode;
    float distance, limited;
    bool solved;
  } cases[] = {{1, 1000, 720, true}, {1, 700, 700, false}, {2, 600, 480, true},
               {3, 1500, 1200, true}, {3, 1100, 1100, false}, {4, 3000, 3000, false}};
  for (const Case& k : cases) {
    Ball(100, 100);
    float target[3] = {100.0f + k.distance * 0.6f, 0.0f, 100.0f + k.distance * 0.8f};
    int speed = -7;
    PASS_limitTouchDistance(k.mode, target, &speed);
    EXPECT_NEAR(PASS_planar(BALL_state.position, target), k.limited, 0.05f) << k.mode << " " << k.distance;
    EXPECT_NEAR(PASS_headingTo(BALL_state.position, target), std::atan2(0.6f, 0.8f) / (2 * 3.14159265f), 1e-5f);
    EXPECT_EQ(speed != -7, k.solved) << k.mode << " " << k.distance;
  }
}

// ---- sniper kicks -------------------------------------------------------------------

class SniperKickTest : public ClearanceTest {
 protected:
  void SetUp() override {
    ClearanceTest::SetUp();
    SettingsStore* s = SettingsStore::Instance();
    s->SetFloat("MIN_USER_PASS_DIST", 10.0f);  // 160
    s->SetFloat("MAX_USER_PASS_DIST", 100.0f);  // 1600
    s->SetFloat("MIN_USER_PASS_TIME", 10.0f);
    s->SetFloat("MAX_USER_PASS_TIME", 40.0f);
    passer = P(0, 4);
    receiver = P(0, 9);
    Stand(passer, 0, 0);
    Ball(0, 10);
    PASS_sniper.active = 1;
    PASS_sniper.candidates[0] = receiver;
    PASS_sniper.currentSlot = 0;
    PASS_sniper.passer = passer;
  }
  MatchPlayer* passer = nullptr;
  MatchPlayer* receiver = nullptr;
};

TEST_F(SniperKickTest, StillReceiverAtHisFeetRunnerNineAheadPerTick) {
  Stand(receiver, 300, 800);  // approx distance 950: T = (950 - 160) / 1600 x 40 + 10 = 29.75
  PASS_playSniperPass(passer);
  EXPECT_FLOAT_EQ(FIRSTREQUEST_stats().lastTarget[0], 300.0f);
  EXPECT_FLOAT_EQ(FIRSTREQUEST_stats().lastTarget[2], 800.0f);
  EXPECT_EQ(FIRSTREQUEST_stats().lastReceiver, receiver);
  EXPECT_EQ(PASS_getPassTargetPlayer(), nullptr);
  // Running on, away from the ball: led by 9 a tick of the unscaled flight.
  Stand(receiver, 300, 800, 6.0f, 0.0f);
  receiver->body->targetPosition[0] = 300, receiver->body->targetPosition[2] = 2000;
  ASSERT_TRUE(PLAYER_isMakingForwardRun(receiver));
  const int ticks = static_cast<int>((950.0f - 160.0f) / 1600.0f * 40.0f + 10.0f);
  PASS_playSniperPass(passer);
  EXPECT_NEAR(FIRSTREQUEST_stats().lastTarget[2], 800.0f + 9.0f * static_cast<float>(ticks), 0.5f);
  EXPECT_EQ(PASS_getPassTargetPlayer(), receiver);
  BALL_takePossession(receiver, true);
  EXPECT_EQ(PASS_getPassTargetPlayer(), nullptr);
}

TEST_F(SniperKickTest, PowerScalesTheFlightOutsideTheDeadBand) {
  // Passing 60: the band 0.75 +- 0.06.
  EXPECT_EQ(PASS_scaleFlightTimeByPower(passer, 40, 0.75f), 40);
  EXPECT_EQ(PASS_scaleFlightTimeByPower(passer, 40, 0.8f), 40);
  EXPECT_EQ(PASS_scaleFlightTimeByPower(passer, 40, 0.0f), 30);
  EXPECT_EQ(PASS_scaleFlightTimeByPower(passer, 40, 0.9f), static_cast<int>(40.0f * (0.9f / 3.0f + 0.75f)));
}

TEST_F(SniperKickTest, MissingMaximumDistanceGivesTheMinimumFlight) {
  SettingsStore::Instance()->SetFloat("MAX_USER_PASS_DIST", 0.0f);  // as missing
  Stand(receiver, 300, 800);
  PASS_playSniperPass(passer);
  // The minimum time (power 0 takes three quarters) and the minimum distance.
  EXPECT_FLOAT_EQ(static_cast<float>(FIRSTREQUEST_stats().lastTicks), std::trunc(10.0f * 0.75f));
  EXPECT_NEAR(PASS_planar(PASS_pos(passer), FIRSTREQUEST_stats().lastTarget), 160.0f, 0.05f);
  Set("MAX_USER_LOB_DIST", 0);
  EXPECT_TRUE(PASS_playSniperLob(passer));  // no division by zero either
}

TEST_F(SniperKickTest, LobTargetKinds) {
  float target[3], speed = 0.0f;
  bool spoiled = true;  // the back lob leaves it as it was
  Stand(receiver, 0, -600);
  PASS_computeLobTarget(passer, receiver, 0.5f, target, &speed, &spoiled);
  EXPECT_TRUE(spoiled);
  EXPECT_NEAR(PASS_planar(BALL_state.position, target), 610.0f * 0.9f, 0.5f);  // max(I - 160, 0.9 I)
  EXPECT_GT(speed, 0.0f);
  // Forward: searched out until 320 beyond him.
  Stand(receiver, 0, 800);
  spoiled = true;
  PASS_computeLobTarget(passer, receiver, 0.0f, target, &speed, &spoiled);
  EXPECT_FALSE(spoiled);
  EXPECT_GE(target[2] - 800.0f, 320.0f);
  // Toward a receiver near the touchline: the search stops 160 inside it.
  const float halfWidth = playertest::kWidth / 2.0f;
  Stand(receiver, 823, 1143);  // 1400 off, a tenth of a turn right of ahead
  PASS_computeLobTarget(passer, receiver, 0.2f, target, &speed, &spoiled);
  EXPECT_GT(target[0], halfWidth - 160.0f);
  EXPECT_LT(target[0], halfWidth - 160.0f + 16.0f);  // the first 16-unit step past it
}

// ---- runs ----------------------------------------------------------------------

class RunTest : public ClearanceTest {
 protected:
  void SetUp() override {
    ClearanceTest::SetUp();
    human = P(0, 8);
    HumanController* c = CONTROLLER_get(0);
    human->controller = c;
    c->player = human;
  }
  void TearDown() override {
    human->controller = nullptr;
    ClearanceTest::TearDown();
  }
  MatchPlayer* human = nullptr;
};

TEST_F(RunTest, SupportRunsRollAtTheirRates) {
  struct Case {
    float z;
    double ticksPerRun;
  } cases[] = {{kHalfLength - 1500, 250.0}, {300, 500.0}};
  for (const Case& k : cases) {
    Stand(human, 0, k.z);
    SIMRAND_seed(99);
    int runs = 0;
    for (int t = 0; t < 100000; ++t) {
      PLAYER_setRunKind(human, 0);
      PLAYER_rollSupportRun(human, 0);
      runs += PLAYER_getRunKind(human) != 0;
    }
    const double mean = 100000.0 / runs;
    EXPECT_NEAR(mean, k.ticksPerRun, 0.15 * k.ticksPerRun) << k.z;
  }
  Stand(human, 0, -300);  // his own half: never
  SIMRAND_seed(99);
  for (int t = 0; t < 5000; ++t) PLAYER_rollSupportRun(human, 0);
  EXPECT_EQ(PLAYER_getRunKind(human), 0);
}

TEST_F(RunTest, CallForRunNeedsAReceiverAndRaisesTheKind) {
  MatchPlayer* mate = P(0, 9);
  Stand(human, 0, 300);
  Stand(mate, 500, 900);
  BALL_state.owner = nullptr;
  BALL_state.intendedReceiver = nullptr;
  ACTION_callForRun(human, 0);
  EXPECT_NE(mate->task, 2);  // nobody recorded as receiver: nothing
  BALL_state.intendedReceiver = human;
  BALL_state.previousOwner = mate;  // in free play: the previous owner runs
  mate->task = 3;
  ACTION_callForRun(human, 0);
  EXPECT_EQ(mate->task, 2);
  EXPECT_EQ(PLAYER_getRunKind(mate), 1);
  float target[3];
  PLAYER_getRunOrderTarget(mate, target);
  EXPECT_FLOAT_EQ(target[2], kHalfLength);
  // Called again while running with kind 1: wide; then kind 3, the forward vertex.
  ACTION_callForRun(human, 0);
  EXPECT_EQ(PLAYER_getRunKind(mate), 1);  // restarted: any kind but 4 becomes 1 on the start
  PLAYER_getRunOrderTarget(mate, target);
  EXPECT_FLOAT_EQ(target[0], playertest::kWidth / 2.0f);
  // Already wide (kind 2): the forward-most vertex of his cell (none built
  // here: the origin's x), on the goal line.
  PLAYER_setRunKind(mate, 2);
  ACTION_callForRun(human, 0);
  EXPECT_EQ(mate->task, 2);
  PLAYER_getRunOrderTarget(mate, target);
  EXPECT_FLOAT_EQ(target[0], 0.0f);
  EXPECT_FLOAT_EQ(target[2], kHalfLength);
}

TEST_F(RunTest, StartRunRefusesInjuredAndBusyPlayers) {
  MatchPlayer* mate = P(0, 9);
  struct Case {
    uint8_t injured;
    int countdown;
  } cases[] = {{1, 0}, {0, 50}};
  for (const Case& k : cases) {
    Stand(mate, 500, 900);
    mate->injured = k.injured;
    mate->contactCountdown = k.countdown;
    mate->positioning[POSWORD_RUN_REQUEST] = 1;
    PLAYER_startRun(mate);
    EXPECT_EQ(mate->positioning[POSWORD_RUN_REQUEST], 0);
    EXPECT_EQ(mate->task, 3);
    EXPECT_EQ(mate->positioning[POSWORD_RUN_ACTIVE], 0);
  }
}

TEST_F(RunTest, BodySpeedAndChallengeRules) {
  MatchPlayer* mate = P(0, 9);
  mate->body->topSpeed = 9.0f;
  PLAYER_setBodySpeed(mate->body, 12.0f);
  EXPECT_FLOAT_EQ(mate->body->requestedSpeed, 9.0f);
  PLAYER_setTargetSpeed(mate, 4.0f);
  EXPECT_FLOAT_EQ(mate->body->requestedSpeed, 4.0f);
  EXPECT_FALSE(PLAYER_alwaysFalse(mate));
  EXPECT_FALSE(PLAYER_mayChallenge(mate));  // no controller
  BALL_state.intendedReceiver = P(1, 4);
  EXPECT_TRUE(PLAYER_mayChallenge(human));
  BALL_state.intendedReceiver = mate;
  EXPECT_FALSE(PLAYER_mayChallenge(human));
}

}  // namespace
}  // namespace passtest
