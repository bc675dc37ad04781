// The rules around a first-time kick: the twist index, the header check,
// which touch still plays the ball first time, the CPU clearance rule and
// its kick toward the touch line, and the aerial reach test.
#include "match/players/firsttry.h"
#include "match/players/firsttime.h"

#include <gtest/gtest.h>

#include "match/core/field.h"
#include "match/players/aerial.h"
#include "match/players/firstrequest.h"
#include "match/players/playertask.h"
#include "match/players/pressure.h"
#include "match/players/receivescratch.h"
#include "match/players/ballcontact.h"
#include "match/players/tests/contact_fixture.h"

namespace contacttest {
namespace {

TEST(FirstTimeRules, TwistIndexBandsByTheTurnFromHeadingToTarget) {
  struct Case {
    float body, target;
    int twist;
  } cases[] = {
      {0.0f, 0.0f, 0},       {0.15f, 0.0f, 0},      {-0.15f, 0.0f, 0},   {0.16f, 0.0f, 3},
      {-0.16f, 0.0f, 2},     {0.36f, 0.0f, 3},      {0.37f, 0.0f, 1},    {-0.37f, 0.0f, 1},
      {0.45f, -0.45f, 0},    // across the wrap the two differ by 0.1 only
      {-0.4f, 0.4f, 3},      // -0.8 wraps to +0.2
  };
  for (const Case& c : cases)
    EXPECT_EQ(TRAP_classifyTurnBetween(c.body, c.target), c.twist) << c.body << " " << c.target;
}

TEST(FirstTimeRules, HeaderRefusedOnlyWhenTheBallMustTurnBackAcrossTheBody) {
  struct Case {
    int twist;
    float speed, target, kick, travel;
    bool allowed;
  } cases[] = {
      {1, 8.0f, 0.0f, 0.4f, 0.4f, true},    // a twisting header is never refused here
      {0, 2.9f, 0.0f, 0.4f, 0.4f, true},    // nor a standing one
      // Ball from the front (travel 0.5 reversed is 0): kick either side passes.
      {0, 8.0f, 0.0f, 0.2f, 0.45f, true},   // d -0.2, e +0.05 -> spread 0.25
      {0, 8.0f, 0.0f, 0.3f, 0.25f, false},  // d -0.3, e +0.25: 0.55 across the body
      {0, 8.0f, 0.0f, -0.2f, -0.3f, true},  // same side: d 0.2, e 0.2
      {0, 8.0f, 0.0f, 0.25f, 0.25f, true},  // d -0.25, e +0.25: 0.5 is still within
  };
  for (const Case& c : cases)
    EXPECT_EQ(FIRSTTIME_headerAllowedFor(c.twist, c.speed, c.target, c.kick, c.travel), c.allowed)
        << c.twist << " " << c.speed << " " << c.kick << " " << c.travel;
}

class FirstTimeTest : public ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    me = P(0, 4);
    goalZ = me->team->attackDir ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
    in = me->team->attackDir ? -1.0f : 1.0f;
  }
  // A point `depth` in from his own goal line and `x` across.
  void Own(float x, float depth, float* out) const {
    out[0] = x, out[1] = 0.0f, out[2] = goalZ + in * depth;
  }
  // An opponent beside him at the distance (0 sends him away).
  void PressFrom(float distance) {
    MatchPlayer* o = P(1, 7);
    if (distance <= 0.0f) {
      Place(o, 0.0f, 0.0f);
      return;
    }
    const float* at = me->body->GetPosition();
    Place(o, at[0] + distance, at[2]);
  }
  MatchPlayer* me = nullptr;
  float goalZ = 0.0f, in = 1.0f;
};

TEST_F(FirstTimeTest, FirstTimePlayIsTheFirstTouchOrASecondOnAHighOrDistantBall) {
  Stand(me, 0.0f, 0.0f, 0.0f, 0.0f);
  struct Case {
    int task, touches;
    float ballX, ballY;
    bool firstTime;
  } cases[] = {
      {TASK_RECEIVE, 0, 500.0f, 0.0f, true}, {TASK_TRAP, 1, 50.0f, 9.6f, true},
      {TASK_TRAP, 1, 50.0f, 9.0f, false},    {TASK_TRAP, 1, 97.0f, 0.0f, true},
      {TASK_TRAP, 2, 500.0f, 50.0f, false},  {TASK_POSITIONING, 0, 500.0f, 50.0f, false},
  };
  for (const Case& c : cases) {
    me->task = c.task;
    RECEIVE_scratch(me)->touchCount = c.touches;
    SetStillFlight(c.ballX, c.ballY, 0.0f);
    EXPECT_EQ(RECEIVE_isFirstTimePlay(me), c.firstTime) << c.task << " " << c.touches << " " << c.ballX;
  }
}

TEST_F(FirstTimeTest, ClearanceRuleBandsAcrossAndDeepAndByPressure) {
  const float posts = FIELD_pitch.halfGoalWidth;
  struct Case {
    bool human;
    float x, depth, height;
    float press;  // opponent beside him at this distance, 0 none
    bool clear;
  } cases[] = {
      // Across: 384 beside the posts for a CPU side, 240 for a human one (pressed hard).
      {false, posts + 380, 100, 0, 100, true},
      {false, posts + 390, 100, 0, 100, false},
      {true, posts + 235, 100, 0, 100, true},
      {true, posts + 245, 100, 0, 100, false},
      // Deep: 576 from the goal line for a CPU side, 384 for a human one.
      {false, posts + 200, 570, 0, 100, true},
      {false, posts + 200, 580, 0, 100, false},
      {true, posts + 200, 380, 0, 100, true},
      {true, posts + 200, 390, 0, 100, false},
      // The box's heart, facing his goal: no pressure needed within 240 (CPU)
      // or 168 (human), 48 more for a ball above 8.
      {false, 0, 235, 0, 0, true},
      {false, 0, 245, 0, 0, false},
      {false, 0, 280, 10, 0, true},
      {true, 0, 165, 0, 0, true},
      {true, 0, 172, 0, 0, false},
      {true, 0, 210, 10, 0, true},
      // Near the goal a light press is enough (above 0.01); farther out it
      // takes more than 0.3.
      {false, 0, 320, 0, 256, true},
      {false, 0, 345, 0, 256, false},
      {false, 0, 345, 0, 100, true},
      {true, 0, 280, 0, 256, true},
      {true, posts + 150, 100, 0, 256, false},
  };
  for (const Case& c : cases) {
    me->team->humanControllers = c.human ? 1 : 0;
    float ball[3];
    Own(c.x, c.depth, ball);
    ball[1] = c.height;
    // He stands behind the ball, looking at it and his goal.
    Stand(me, c.x, ball[2] + in * 60.0f, 0.0f, 0.0f);
    SetStillFlight(ball[0], 0.0f, ball[2]);
    PressFrom(c.press);
    // The two presses read as a light one and a hard one.
    const float p = PLAYER_getPressure(me, 1);
    if (c.press == 256) {
      ASSERT_GT(p, 0.01f);
      ASSERT_LE(p, 0.3f);
    } else if (c.press == 100) {
      ASSERT_GT(p, 0.3f);
    } else {
      ASSERT_EQ(p, 0.0f);
    }
    EXPECT_EQ(RECEIVE_shouldClear(me, ball), c.clear)
        << (c.human ? "human " : "cpu ") << c.x - posts << " beside, " << c.depth << " deep, press " << c.press;
  }
}

TEST_F(FirstTimeTest, ClearanceRuleNeedsHimFacingTheBallTowardHisGoalOrAPress) {
  float ball[3];
  Own(0.0f, 150.0f, ball);
  // Between the ball and his goal: the heading to the ball points away from it.
  Stand(me, 0.0f, goalZ + in * 50.0f, 0.0f, 0.0f);
  SetStillFlight(ball[0], 0.0f, ball[2]);
  EXPECT_FALSE(RECEIVE_shouldClear(me, ball));
  PressFrom(256);
  EXPECT_TRUE(RECEIVE_shouldClear(me, ball));
}

TEST_F(FirstTimeTest, ReservedTouchStandsInForTheGivenPoint) {
  float near[3], far[3];
  Own(0.0f, 150.0f, near);
  Own(0.0f, 2000.0f, far);
  Stand(me, 0.0f, near[2] + in * 60.0f, 0.0f, 0.0f);
  SetStillFlight(near[0], 0.0f, near[2]);
  me->task = TASK_TRAP;
  ASSERT_TRUE(RECEIVE_shouldClear(me, near));
  ReceptionScratch* s = RECEIVE_scratch(me);
  s->touchTick = AI_clock.matchTick + 5;
  for (int i = 0; i < 3; ++i) s->touchPosition[i] = far[i];
  EXPECT_FALSE(RECEIVE_shouldClear(me, near));
  s->touchTick = AI_clock.matchTick - 1;  // a past reservation no longer counts
  EXPECT_TRUE(RECEIVE_shouldClear(me, near));
}

TEST_F(FirstTimeTest, CpuClearanceAimsAtTheTouchLineOnTheOwnThirdLine) {
  float aim[3];
  const float ballLeft[3] = {-50.0f, 0.0f, goalZ}, ballRight[3] = {50.0f, 0.0f, goalZ};
  RECEIVE_getClearanceAim(me, ballLeft, aim);
  EXPECT_FLOAT_EQ(aim[0], -FIELD_pitch.halfWidth);
  EXPECT_FLOAT_EQ(aim[2], -in * FIELD_pitch.halfLength / 3.0f);
  RECEIVE_getClearanceAim(me, ballRight, aim);
  EXPECT_FLOAT_EQ(aim[0], FIELD_pitch.halfWidth);
  EXPECT_FLOAT_EQ(aim[1], 0.0f);
}

TEST_F(FirstTimeTest, CpuClearanceKicksOnlyWithinReachAndNeverForTheKeeper) {
  float ball[3];
  Own(100.0f, 150.0f, ball);
  SetStillFlight(ball[0], 0.0f, ball[2]);
  const int before = FIRSTTIME_stats().footKicks;
  me->task = TASK_TRAP;
  RECEIVE_scratch(me)->kickRequested = 1;
  Stand(me, ball[0], ball[2] + in * 300.0f, 0.0f, 0.0f);  // beyond 240
  EXPECT_FALSE(RECEIVE_startClearance(me));
  MatchPlayer* keeper = me->team->goalkeeper;
  ASSERT_NE(keeper, nullptr);
  Stand(keeper, ball[0], ball[2] + in * 60.0f, 0.0f, 0.0f);
  EXPECT_FALSE(RECEIVE_startClearance(keeper));
  EXPECT_EQ(FIRSTTIME_stats().footKicks, before);

  SettingsStore::Instance()->SetInt("MIN_USER_CLEARANCE_DIST", 60);  // 960 feet and more
  SettingsStore::Instance()->SetInt("MAX_USER_CLEARANCE_DIST", 100);
  Stand(keeper, 0.0f, goalZ, 0.0f, 0.0f);
  Stand(me, ball[0], ball[2] + in * 60.0f, 0.0f, 0.0f);
  RECEIVE_scratch(me)->action = 2;  // an open pass request gives way to the clearance
  ASSERT_TRUE(RECEIVE_startClearance(me));
  // Before his first touch the clearance is his first-time kick request.
  const ReceptionScratch* s = RECEIVE_scratch(me);
  EXPECT_EQ(FIRSTTIME_stats().footKicks, before);
  EXPECT_EQ(s->kickRequested, 1);
  EXPECT_EQ(s->action, 1);
  EXPECT_EQ(s->receiver, nullptr);
  // Out toward the ball's touch line and away from his goal.
  EXPECT_GT(s->target[0], ball[0]);
  EXPECT_GT(in * (s->target[2] - goalZ), 150.0f);
}

// The trap choice asks for the clearance on every tick of the ball's
// approach: the count of clearances asked is one a reception, so that it
// can be set against the clearances played.
TEST_F(FirstTimeTest, CpuClearanceAskedTickAfterTickCountsOnceAReception) {
  float ball[3];
  Own(100.0f, 150.0f, ball);
  SetStillFlight(ball[0], 0.0f, ball[2]);
  MatchPlayer* keeper = me->team->goalkeeper;
  ASSERT_NE(keeper, nullptr);
  Stand(keeper, 0.0f, goalZ, 0.0f, 0.0f);
  Stand(me, ball[0], ball[2] + in * 60.0f, 0.0f, 0.0f);
  MatchPlayer* mate = P(0, 3);
  Stand(mate, ball[0] + 40.0f, ball[2] + in * 60.0f, 0.0f, 0.0f);
  me->task = mate->task = TASK_TRAP;
  struct Step {
    MatchPlayer* who;
    int32_t kick;  // the kick his reception answers
    int counted;   // the asked count's rise so far
  } steps[] = {
      {me, 7, 1},    // the first ask
      {me, 7, 1},    // the next tick: the same reception
      {mate, 7, 2},  // a teammate waiting for the same ball is another reception
      {me, 7, 2},    // asks of the two in turn are still one each
      {mate, 7, 2},
      {me, 8, 3},    // a new ball: a new reception
  };
  const int before = FIRSTREQUEST_stats().clearances;
  for (const Step& st : steps) {
    ++AI_clock.matchTick;
    RECEIVE_scratch(st.who)->kickSerial = st.kick;
    ASSERT_TRUE(RECEIVE_startClearance(st.who)) << st.who->playerId << " " << st.kick;
    EXPECT_EQ(FIRSTREQUEST_stats().clearances - before, st.counted) << st.who->playerId << " " << st.kick;
  }
}

TEST(AerialReach, RunAllowedByTicksToContactAndTheAnimationsOwnTicks) {
  const float from[3] = {0, 0, 0};
  struct Case {
    float d;
    int ticks, contact;
    bool challenged, reach;
  } cases[] = {
      {200.0f, 50, 10, false, true},   // allowed (50 - 10) x 5 + 10 x 2 = 220
      {220.0f, 50, 10, false, true},
      {300.0f, 50, 10, false, false},
      {40.0f, 50, 10, true, true},     // challenged: 10 x 4
      {41.0f, 50, 10, true, false},
      {0.0f, 0, 0, false, true},       // no time: only a player already there
      {1.0f, 0, 0, false, false},
      {0.0f, 0, 5, true, true},
      {10.0f, 0, 5, true, false},
  };
  for (const Case& c : cases) {
    const float to[3] = {0.0f, 100.0f, c.d};
    EXPECT_EQ(AERIAL_canReach(from, to, c.ticks, c.contact, c.challenged), c.reach)
        << c.d << " in " << c.ticks << "/" << c.contact << (c.challenged ? " challenged" : "");
  }
}

}  // namespace
}  // namespace contacttest
