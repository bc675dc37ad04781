// The aerial reception: the order of its attempts, the search for the
// contact tick along the ball's prediction, the anticipation run's speed,
// and receptions started and played through step 3.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/players/aerial.h"
#include "match/players/firstrequest.h"
#include "match/players/firsttry.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "match/players/tests/contact_fixture.h"

namespace contacttest {
namespace {

std::vector<int> Attempts(const AerialSituation& a) {
  int out[AERIAL_MAX_ATTEMPTS];
  const int n = AERIAL_attempts(a, out);
  return std::vector<int>(out, out + n);
}

TEST(AerialAttempts, OrderBySituation) {
  using V = std::vector<int>;
  struct Case {
    const char* what;
    AerialSituation a;
    V expected;
  } cases[] = {
      {"a far shot goes to the choosers alone", {4, true, 2000.0f, true, false, 5, true, 3, false}, V{0x8}},
      {"a challenged shot never reaches the choosers", {4, true, 1000.0f, false, false, 5, true, 3, false},
       V{0x10, 0x2, 0x1}},
      {"challenged in the box from behind: the flair shot first", {4, true, 1000.0f, true, false, 19, true, 2, false},
       V{0x20, 0x10, 0x2, 0x1}},
      {"no flair without the grade", {4, true, 1000.0f, true, false, 19, true, 1, false}, V{0x10, 0x2, 0x1}},
      {"alone outside the box", {4, false, 1000.0f, false, false, 5, false, 3, false}, V{0x4, 0x8}},
      {"alone in the box: flair", {4, false, 1000.0f, true, false, 19, false, 2, false}, V{0x20, 0x1, 0x8}},
      {"alone in the box: no flair in practice above 10", {4, false, 1000.0f, true, false, 15, false, 2, true},
       V{0x4, 0x1, 0x8}},
      {"alone in the box, draw 60 and over: the volley", {4, false, 1000.0f, true, false, 60, false, 3, false},
       V{0x2, 0x1, 0x8}},
      {"alone in the goal area", {4, false, 1000.0f, true, true, 5, false, 3, false}, V{0x2, 0x1, 0x8}},
      {"a challenged pass: the duel first", {2, true, 1000.0f, false, false, 5, false, 3, false}, V{0x10, 0x1}},
      {"a pass alone", {2, false, 1000.0f, false, false, 5, false, 3, false}, V{0x1}},
  };
  for (const Case& c : cases) EXPECT_EQ(Attempts(c.a), c.expected) << c.what;
}

TEST(AerialAttempts, AnticipationSpeedNeedsAContactDistance) {
  EXPECT_FLOAT_EQ(AERIAL_anticipationSpeed(100.0f, 30, 10, 20.0f), 100.0f);
  EXPECT_EQ(AERIAL_anticipationSpeed(100.0f, 30, 10, 0.0f), 0.0f);
  EXPECT_EQ(AERIAL_anticipationSpeed(100.0f, 10, 10, 20.0f), 0.0f);  // nothing left to anticipate
}

class AerialTest : public ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    CONTACT_bindAnimations();
    AERIAL_stats() = AerialStats{};
    me = P(0, 6);
    Stand(me, 0.0f, 0.0f, 0.0f, 0.0f);
    me->task = TASK_TRAP;
    std::memset(me->taskScratch, 0, sizeof me->taskScratch);
  }
  void TearDown() override {
    // The touches reserved here outlive the fixture's own reset.
    CONTACT_resetTouches();
    ContactTest::TearDown();
  }
  // An open request of the action, aimed along +x.
  void Request(int action) {
    ReceptionScratch* s = RECEIVE_scratch(me);
    s->kickRequested = 1;
    s->action = action;
    s->kickHeading = 0.25f;
    s->kickTicks = 30;
    s->target[0] = 600.0f;
    s->requestTick = AI_clock.matchTick;
  }
  // Each case afresh: no touch reserved, he traps with a clean scratch, and
  // an opponent in the given task stands 40 to his side.
  MatchPlayer* FreshWithRival(int rivalTask) {
    CONTACT_resetTouches();
    me->task = TASK_TRAP;
    std::memset(me->taskScratch, 0, sizeof me->taskScratch);
    MatchPlayer* rival = P(1, 6);
    Stand(rival, 40.0f, 0.0f, 0.0f, 0.0f);
    rival->task = rivalTask;
    std::memset(rival->taskScratch, 0, sizeof rival->taskScratch);
    return rival;
  }
  MatchPlayer* me = nullptr;
};

TEST_F(AerialTest, HeightTickFirstAtOrBelowTheHeightOrTheNearerTickBefore) {
  // Falling 10 a tick from 100: 35 lies between 40 (tick 6) and 30 (tick 7).
  SetFlight([](int n, float* out) { out[0] = 0, out[1] = 100.0f - 10.0f * n, out[2] = 0; });
  EXPECT_EQ(AERIAL_findHeightTick(34.0f), 7);
  EXPECT_EQ(AERIAL_findHeightTick(36.0f), 6);
  EXPECT_EQ(AERIAL_findHeightTick(200.0f), 0);  // never steps back before tick 0
  SetStillFlight(0.0f, 100.0f, 0.0f);
  EXPECT_EQ(AERIAL_findHeightTick(30.0f), -1);  // a ball that never comes down
}

TEST_F(AerialTest, ABallThatNeverComesDownToTheKickGivesNoReception) {
  Request(2);
  SetStillFlight(0.0f, 100.0f, 40.0f);
  BALL_state.apexHeight = 100.0f;
  EXPECT_FALSE(AERIAL_tryRequested(me));
  EXPECT_EQ(me->task, TASK_TRAP);
  EXPECT_EQ(RECEIVE_scratch(me)->kickStarted, 0);
}

TEST_F(AerialTest, AFarShotContactEndsAfterTheKickAndIsPlayedFiveTicksEarlier) {
  // The duel header meets a ball at 80 that reaches the header's contact
  // distance (8) in front of him 71 ticks ahead.
  Request(4);
  SetFlight([](int n, float* out) { out[0] = 0, out[1] = 80.0f, out[2] = 8.0f + (71 - n); });
  RECEIVE_scratch(me)->touchTick = AI_clock.matchTick + 71;
  const int32_t now = AI_clock.matchTick;
  ASSERT_TRUE(AERIAL_startReception(me, AERIAL_TWO_PLAYER));
  const ReceptionScratch* s = RECEIVE_scratch(me);
  EXPECT_EQ(me->task, TASK_RECEIVE);
  EXPECT_EQ(me->taskStep, RECEIVE_STEP_AERIALWAIT);
  EXPECT_EQ(s->endAfterKick, 1);
  EXPECT_EQ(s->contactTick, now - 10 + 71 - 5);  // the header's contact is 10 ticks in
  EXPECT_EQ(s->touchTick, now + 71);
  EXPECT_EQ(s->kickStarted, 1);
  EXPECT_EQ(s->lookCountdown, 6);
  EXPECT_EQ(AERIAL_stats().twoPlayer, 1);
  // A contact 70 ticks ahead is played at its own tick.
  me->task = TASK_TRAP;
  std::memset(me->taskScratch, 0, sizeof me->taskScratch);
  Request(4);
  SetFlight([](int n, float* out) { out[0] = 0, out[1] = 80.0f, out[2] = 8.0f + (70 - n); });
  RECEIVE_scratch(me)->touchTick = AI_clock.matchTick + 70;
  ASSERT_TRUE(AERIAL_startReception(me, AERIAL_TWO_PLAYER));
  EXPECT_EQ(RECEIVE_scratch(me)->endAfterKick, 0);
  EXPECT_EQ(RECEIVE_scratch(me)->contactTick, now - 10 + 70);
}

TEST_F(AerialTest, OnlyTheContestsWinnerGoesUpForAHeaderBelowHeadHeight) {
  // The duel header meets the ball 20 ticks ahead, at the height the case
  // gives; the challenger is a trapping opponent at his side.
  struct Case {
    const char* what;
    bool challenged, won;
    float height;
    bool starts;
  } cases[] = {
      {"unchallenged", false, false, 80.0f, true},
      {"the winner", true, true, 80.0f, true},
      {"the loser leaves it to the winner", true, false, 80.0f, false},
      {"the loser still goes up for a ball at 88", true, false, 88.0f, true},
  };
  for (const Case& c : cases) {
    MatchPlayer* rival = FreshWithRival(TASK_TRAP);
    Request(2);
    const float h = c.height;
    SetFlight([h](int n, float* out) { out[0] = 0, out[1] = h, out[2] = 8.0f + (20 - n); });
    ReceptionScratch* s = RECEIVE_scratch(me);
    s->touchTick = AI_clock.matchTick + 20;
    if (c.challenged) {
      s->challenger = rival;
      s->contestWon = c.won ? 1 : 0;
      RECEIVE_scratch(rival)->challenger = me;
      RECEIVE_scratch(rival)->contestWon = c.won ? 0 : 1;
    }
    EXPECT_EQ(AERIAL_startReception(me, AERIAL_TWO_PLAYER), c.starts) << c.what;
    EXPECT_EQ(me->task == TASK_RECEIVE, c.starts) << c.what;
  }
}

TEST_F(AerialTest, TheDuelHeaderPlayedAtItsContactIsCounted) {
  Request(2);
  SetFlight([](int n, float* out) { out[0] = 0, out[1] = 80.0f, out[2] = 8.0f + (20 - n); });
  RECEIVE_scratch(me)->touchTick = AI_clock.matchTick + 20;
  ASSERT_TRUE(AERIAL_startReception(me, AERIAL_TWO_PLAYER));
  EXPECT_EQ(AERIAL_stats().twoPlayer, 1);
  EXPECT_EQ(AERIAL_stats().twoPlayerPlayed, 0);
  AI_clock.matchTick = RECEIVE_scratch(me)->contactTick;
  RECEIVE_secondTouchStep(me);
  ASSERT_EQ(me->taskStep, RECEIVE_STEP_KICKWAIT);
  EXPECT_STREQ(RECEIVE_scratch(me)->firstTimeAnimation->name, "0SP_2PLAYER_HEADER_CP");
  EXPECT_EQ(AERIAL_stats().twoPlayerPlayed, 1);
}

TEST_F(AerialTest, AShotsAttemptsReachTheFirstTimeChoosersOnlyWhereTheOrderAllowsThem) {
  // A ball dropping 10 a tick to land 20 in front of a standing player
  // outside the box: only the first-time choosers (0x8, the shot table's
  // kicks) have a kick for it. The duel header never meets a ball that
  // stays 20 away, and the volleys by kind bits find nothing in this bank.
  // A duel lost below head height leaves every attempt to the winner.
  struct Case {
    const char* what;
    bool challenged, won;
    float toTarget;
    bool starts;
  } cases[] = {
      {"a far shot goes to the choosers alone, even challenged", true, true, 2000.0f, true},
      {"alone outside the box: 0x4, then the choosers", false, false, 1000.0f, true},
      {"challenged: 0x10, 0x2 and 0x1 fail and nothing follows", true, true, 1000.0f, false},
      {"a lost duel leaves the ball to the winner", true, false, 2000.0f, false},
  };
  for (const Case& c : cases) {
    MatchPlayer* rival = FreshWithRival(3);
    Request(4);
    ReceptionScratch* s = RECEIVE_scratch(me);
    s->target[0] = c.toTarget;
    if (c.challenged) s->challenger = rival, s->contestWon = c.won ? 1 : 0;
    SetFlight([](int n, float* out) { out[0] = 0, out[1] = n < 20 ? 200.0f - 10.0f * n : 0.0f, out[2] = 20.0f; });
    BALL_state.apexHeight = 200.0f;
    EXPECT_EQ(AERIAL_tryReception(me), c.starts) << c.what;
    if (c.starts) {
      ASSERT_GT(s->aerialSequence, 0) << c.what;
      const Animation::Bank::Sequence* kick = Animation::SequenceBank::Get(s->aerialSequence - 1);
      EXPECT_EQ(kick->GetCategory(), 30) << c.what << ": " << kick->name;
      EXPECT_EQ(AERIAL_stats().twoPlayer, 0) << c.what;
    } else {
      EXPECT_EQ(me->task, TASK_TRAP) << c.what;
      EXPECT_EQ(s->kickStarted, 0) << c.what;
    }
  }
}

TEST_F(AerialTest, AVolleyPassIsStartedAtItsTickAndStruckAtTheContact) {
  // Record 1 (the standing volley pass) meets a ball at 30, 18 in front,
  // 7 ticks into it; the ball comes down the z axis to that point at tick 12.
  Request(2);
  SetFlight([](int n, float* out) {
    out[0] = 0, out[1] = 30.0f + 3.0f * (12 - n), out[2] = 18.0f + 4.0f * (12 - n);
  });
  BALL_state.velocity[2] = -4.0f;
  RECEIVE_scratch(me)->touchTick = AI_clock.matchTick + 12;
  const int32_t now = AI_clock.matchTick;
  ASSERT_TRUE(AERIAL_tryReception(me));
  const ReceptionScratch* s = RECEIVE_scratch(me);
  ASSERT_EQ(me->taskStep, RECEIVE_STEP_AERIALWAIT);
  const int start = s->contactTick;
  EXPECT_GT(start, now);
  AI_clock.matchTick = start - 1;
  RECEIVE_secondTouchStep(me);
  EXPECT_EQ(me->taskStep, RECEIVE_STEP_AERIALWAIT);
  AI_clock.matchTick = start;
  RECEIVE_secondTouchStep(me);
  EXPECT_EQ(me->taskStep, RECEIVE_STEP_KICKWAIT);
  ASSERT_NE(s->firstTimeAnimation, nullptr);
  EXPECT_STREQ(s->firstTimeAnimation->name, "0SP_VOLLEY_PASS_CP");
  EXPECT_EQ(s->contactTick, start + 7);
}

}  // namespace
}  // namespace contacttest
