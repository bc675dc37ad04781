// Look-at and idle context: the task flags, the chooser's open-play rules,
// the shoot-out, the idle cut-off near the ball's target and the throw-in
// contexts.
#include "match/core/simrand.h"
#include "match/players/lookat.h"
#include "match/players/tests/player_fixture.h"

namespace {

using playertest::PlayerTest;

class LookAtTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    SIMRAND_seed(5);
    AI_state.gameState = GAMESTATE_INPLAY;
    Ball(300.0f, 900.0f);
    BALL_state.position[1] = 0.0f;
    for (int i = 0; i < 3; ++i) BALL_state.targetPosition[i] = 5000.0f;
  }
  static void Look(MatchPlayer* p, float x, float y, float z) {
    p->body->lookAt[0] = x;
    p->body->lookAt[1] = y;
    p->body->lookAt[2] = z;
  }
};

TEST_F(LookAtTest, TaskFlagsDecideWhoChoosesTheLook) {
  MatchPlayer* p = P(0, 5);
  Place(p, 0.0f, 0.0f);
  // Task 28 (trapping) looks at the ball itself, at grass height.
  p->task = 28;
  Look(p, 1.0f, 2.0f, 3.0f);
  PLAYER_updateLookAt(p);
  EXPECT_FLOAT_EQ(p->body->lookAt[0], 300.0f);
  EXPECT_FLOAT_EQ(p->body->lookAt[1], 0.0f);
  EXPECT_FLOAT_EQ(p->body->lookAt[2], 900.0f);
  EXPECT_FALSE(p->body->idleAllowed);  // task 28 has no idles
  // Task 27 keeps the look its task set; so does the look-at hold.
  for (int hold : {0, 1}) {
    p->task = hold ? 3 : 27;
    p->lookAtHold = static_cast<uint8_t>(hold);
    Look(p, 1.0f, 2.0f, 3.0f);
    PLAYER_updateLookAt(p);
    EXPECT_FLOAT_EQ(p->body->lookAt[0], 1.0f) << hold;
    EXPECT_FLOAT_EQ(p->body->lookAt[2], 3.0f) << hold;
  }
}

TEST_F(LookAtTest, KeeperAndRunnerAlwaysLookAtTheRaisedBall) {
  // Far from the ball an outfield player's choice is random; the goalkeeper
  // and a player in task 2 always choose the ball, raised to height 80.
  for (MatchPlayer* p : {P(0, 0), P(0, 5)}) {
    p->task = p == P(0, 0) ? 13 : 2;
    Place(p, 0.0f, -2000.0f);
    for (int tick = 0; tick < 400; ++tick) {
      float out[3] = {0.0f, 0.0f, 0.0f};
      ASSERT_TRUE(PLAYER_chooseLookTarget(p, out)) << tick;
      EXPECT_EQ(p->lookMode, 1);
      EXPECT_FLOAT_EQ(out[0], 300.0f);
      EXPECT_FLOAT_EQ(out[1], 80.0f);
      EXPECT_FLOAT_EQ(out[2], 900.0f);
    }
  }
}

TEST_F(LookAtTest, ChoicesRespectTheirCountdowns) {
  // A far player: a new choice every 50-99 ticks, halved for the ball or an
  // opponent; mode 0 answers no target.
  MatchPlayer* p = P(0, 7);
  p->task = 3;
  Place(p, 0.0f, -2000.0f);
  int choices = 0, none = 0;
  for (int tick = 0; tick < 3000; ++tick) {
    const int before = p->lookCountdown;
    float out[3] = {0.0f, 0.0f, 0.0f};
    const bool any = PLAYER_chooseLookTarget(p, out);
    if (p->lookCountdown != before - 1) {
      ++choices;
      EXPECT_GE(p->lookCountdown, p->lookMode == 0 ? 50 : 25);
      EXPECT_LE(p->lookCountdown, p->lookMode == 0 ? 99 : 49);
    }
    if (p->lookMode == 0) {
      EXPECT_FALSE(any);
      ++none;
    }
  }
  EXPECT_GT(choices, 30);
  EXPECT_GT(none, 0);
}

TEST_F(LookAtTest, NoTargetInAShootOut) {
  AI_clock.periodType = 4;
  float out[3] = {0.0f, 0.0f, 0.0f};
  EXPECT_FALSE(PLAYER_chooseLookTarget(P(0, 5), out));
  // Outside open play the restart spot, raised.
  AI_clock.periodType = 0;
  AI_state.gameState = 1;
  BALL_state.restartSpot[0] = -1680.0f;
  BALL_state.restartSpot[1] = 0.0f;
  BALL_state.restartSpot[2] = 100.0f;
  ASSERT_TRUE(PLAYER_chooseLookTarget(P(0, 5), out));
  EXPECT_FLOAT_EQ(out[0], -1680.0f);
  EXPECT_FLOAT_EQ(out[1], 80.0f);
}

TEST_F(LookAtTest, IdlesOffNearWhereTheBallIsGoing) {
  MatchPlayer* p = P(0, 5);
  p->task = 3;
  Place(p, 0.0f, 0.0f);
  const struct {
    float targetX;
    bool idle;
  } cases[] = {{479.0f, false}, {480.0f, true}};
  for (const auto& c : cases) {
    BALL_state.targetPosition[0] = c.targetX;
    BALL_state.targetPosition[2] = 0.0f;
    PLAYER_updateLookAt(p);
    EXPECT_EQ(p->body->idleAllowed, c.idle) << c.targetX;
  }
}

TEST_F(LookAtTest, IdleContextByGameState) {
  BALL_state.restartSpot[0] = BALL_state.restartSpot[1] = BALL_state.restartSpot[2] = 0.0f;
  MatchPlayer* p = P(0, 5);
  const struct {
    int state, task;
    float distance, energy;
    uint32_t bits;
  } cases[] = {
      {1, 3, 1200.0f, 1.0f, 0x05},  // the throw-in's near player in task 3
      {1, 2, 700.0f, 1.0f, 0x07},   {1, 2, 1000.0f, 0.4f, 0x1B}, {1, 2, 1000.0f, 0.6f, 0x13},
      {1, 3, 1201.0f, 1.0f, 0x13},  {0, 8, 0.0f, 1.0f, 0x40},    {0, 9, 0.0f, 1.0f, 0x80},
      {0, 3, 0.0f, 1.0f, 0x20},     {5, 3, 0.0f, 1.0f, 0x06},    {9, 3, 719.0f, 1.0f, 0x07},
      {9, 3, 720.0f, 0.4f, 0x1B},   {4, 3, 0.0f, 1.0f, 0x00},
  };
  for (const auto& c : cases) {
    AI_state.gameState = c.state;
    p->task = c.task;
    p->energy = c.energy;
    Place(p, c.distance, 0.0f);
    PLAYER_updateIdleContext(p);
    EXPECT_EQ(p->body->idleContext, c.bits) << c.state << " " << c.task << " " << c.distance;
  }
}

}  // namespace
