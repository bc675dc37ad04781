// The one-two: arming from a primed record, the run target, the wall's
// return timing, the ends of the waiting and return phases.
#include "match/players/onetwo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "match/core/eventbus.h"
#include "match/core/servicelog.h"
#include "match/players/firstrequest.h"
#include "match/players/tests/player_fixture.h"

namespace playertest {
namespace {

class OneTwoTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    ONETWO_reset();
    STANDINCALLS_reset();
    SettingsStore* s = SettingsStore::Instance();
    s->SetFloat("KIVOJAPAN/WALLPASS_MIN_ONETWO_RUN_DIST", 5.0f);
    s->SetFloat("KIVOJAPAN/WALLPASS_MAX_ONETWO_RUN_DIST", 4.0f);
    AI_clock.matchTick = 1000;
    AI_state.gameState = GAMESTATE_INPLAY;
    passer = P(0, 7);
    wall = P(0, 9);
    Place(passer, 0, 0);  // team 0 attacks +z: the run goes straight up
    Place(wall, 200, 300);
    passer->body->speed = 0.0f;
    Ball(0, 20);
  }
  // Primed, then the pass to the wall arms it; the first tick sends the run.
  void Start() {
    ONETWO_prime(1);
    ASSERT_EQ(ONETWO_arm(passer, wall), wall);
    ONETWO_tick();
    ASSERT_EQ(ONETWO_record.state, ONETWO_WAITING);
  }
  // The pass reaches the wall: he is its receiver, the ball beside him.
  void BallAtWall() {
    BALL_state.intendedReceiver = wall;
    Ball(200, 260);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      ++AI_clock.matchTick;
      ONETWO_tick();
    }
  }
  MatchPlayer* passer = nullptr;
  MatchPlayer* wall = nullptr;
};

TEST_F(OneTwoTest, OnlyAPrimedRecordArmsAndTheRunTargetFollowsTheSettings) {
  EXPECT_EQ(ONETWO_arm(passer, wall), nullptr);  // idle: nothing stored
  EXPECT_EQ(ONETWO_record.passer, nullptr);
  ONETWO_prime(1);
  EXPECT_EQ(ONETWO_arm(passer, nullptr), nullptr);  // no partner: idle again
  EXPECT_EQ(ONETWO_record.state, ONETWO_IDLE);
  Start();
  // Standing: 5 yards straight up the pitch; x and y kept.
  EXPECT_FLOAT_EQ(ONETWO_record.runTarget[0], 0.0f);
  EXPECT_NEAR(ONETWO_record.runTarget[2], 240.0f, 1e-3f);
  // Running at his top speed adds the 4 yards; a body that cannot run
  // (maximum 0) adds nothing and divides by nothing.
  passer->body->speed = passer->body->topSpeed;
  ONETWO_computeRunTarget();
  EXPECT_NEAR(ONETWO_record.runTarget[2], 240.0f + 192.0f, 1e-2f);
  passer->body->topSpeed = 0.0f;
  ONETWO_computeRunTarget();
  EXPECT_NEAR(ONETWO_record.runTarget[2], 240.0f, 1e-3f);
  EXPECT_TRUE(std::isfinite(ONETWO_record.runTarget[2]));
  EXPECT_TRUE(ONETWO_isRunning(passer));
}

TEST_F(OneTwoTest, AStandingPassersReturnIsTimedForOneHundredTicks) {
  Start();
  const FirstRequestStats before = FIRSTREQUEST_stats();
  Ticks(5);  // the ball still on its way: no return yet
  EXPECT_EQ(ONETWO_record.returned, 0);
  BallAtWall();
  Ticks(1);
  EXPECT_EQ(ONETWO_record.returned, 1);
  EXPECT_EQ(ONETWO_record.partner, wall);
  // The wall's return is one pass request, played first time or passed on.
  const FirstRequestStats& after = FIRSTREQUEST_stats();
  EXPECT_EQ(after.stored + after.passedOn - before.stored - before.passedOn, 1);
  EXPECT_FLOAT_EQ(static_cast<float>(FIRSTREQUEST_stats().lastTicks), 100.0f);
  EXPECT_EQ(ONETWO_stats().returned, 1);
}

TEST_F(OneTwoTest, AnOpposingReceiverEndsTheWaitAndAReturnWithoutOwnerWaitsOutTheLimit) {
  Start();
  BALL_state.intendedReceiver = P(1, 5);
  Ticks(1);
  EXPECT_EQ(ONETWO_record.state, ONETWO_IDLE);
  EXPECT_EQ(ONETWO_record.passer, nullptr);

  Start();
  BallAtWall();
  Ticks(1);
  ASSERT_EQ(ONETWO_record.returned, 1);
  BALL_state.owner = nullptr;
  Ticks(99);  // 100 ticks since the wait began: not yet past the limit
  EXPECT_EQ(ONETWO_record.state, ONETWO_WAITING);
  Ticks(1);
  EXPECT_EQ(ONETWO_record.state, ONETWO_IDLE);
}

// The wall's return played first time leaves no owner to see (the kick takes
// and releases the ball within the tick): his kick alone starts the return
// phase, and a body hit before the return was ordered (the pass to the wall
// deflected on its way) does not end it.
TEST_F(OneTwoTest, TheWallsFirstTimeReturnIsUnderWayAndAnEarlierHitDoesNotEndIt) {
  ONETWO_registerEvents();
  Start();
  const uint8_t payload[ONETWO_EVENT_BYTES] = {};
  EVENT_post(ONETWO_EVENT, payload, sizeof payload);
  BallAtWall();
  Ticks(1);
  ASSERT_EQ(ONETWO_record.returned, 1);
  BALL_state.owner = nullptr;
  BALL_state.lastKicker = passer;  // the wall has not played it yet
  Ticks(1);
  EXPECT_EQ(ONETWO_record.state, ONETWO_WAITING);
  BALL_state.lastKicker = wall;
  Ball(150, 200);
  Ticks(1);
  ASSERT_EQ(ONETWO_record.state, ONETWO_RETURNING);
  Ticks(5);
  EXPECT_EQ(ONETWO_record.state, ONETWO_RETURNING);
  // The passer meets the ball on his run: the one-two is complete.
  Ball(0, 250);
  Place(passer, 0, 240);
  Ticks(1);
  EXPECT_EQ(ONETWO_record.state, ONETWO_IDLE);
  EXPECT_EQ(ONETWO_stats().completed, 1);
  EXPECT_EQ(ONETWO_stats().endedByEvent, 0);
  EVENT_clearAll();
}

TEST_F(OneTwoTest, TheReturnPhaseEndsOnEventSeventyFourTheBallOrTheTime) {
  ONETWO_registerEvents();
  const struct {
    const char* what;
    int how;  // 0 event 74, 1 an opponent takes it, 2 the passer reaches it, 3 time
    int ticks;
  } cases[] = {{"event 74", 0, 1}, {"taken by an opponent", 1, 1}, {"the passer at the ball", 2, 1},
               {"twice the limit", 3, 201}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    BallAtWall();
    Ticks(1);
    BALL_state.owner = wall;  // the wall has it on its way back
    Ticks(1);
    ASSERT_EQ(ONETWO_record.state, ONETWO_RETURNING);
    Ball(1000, 1000);
    if (c.how == 0) {
      const uint8_t payload[ONETWO_EVENT_BYTES] = {};
      EVENT_post(ONETWO_EVENT, payload, sizeof payload);
    } else if (c.how == 1) {
      BALL_state.owner = P(1, 5);
    } else if (c.how == 2) {
      BALL_state.owner = nullptr;
      Ball(0, 250);
      Place(passer, 0, 240);
    }
    Ticks(c.ticks - 1);
    EXPECT_EQ(ONETWO_record.state, ONETWO_RETURNING);
    Ticks(1);
    EXPECT_EQ(ONETWO_record.state, ONETWO_IDLE);
    BALL_state.owner = nullptr;
    Place(passer, 0, 0);
  }
  EVENT_clearAll();
}

}  // namespace
}  // namespace playertest
