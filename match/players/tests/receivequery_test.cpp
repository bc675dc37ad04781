// The reception queries and setters: what each answers for a receiver
// (task 27) by the state of his reception, and that nobody else is touched.
#include "match/players/receivequery.h"

#include <gtest/gtest.h>

#include "match/players/playertask.h"
#include "match/players/receivescratch.h"
#include "match/players/tests/player_fixture.h"

namespace playertest {
namespace {

class ReceiveQueryTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    p = P(0, 7);
  }
  ReceptionScratch* S() { return RECEIVE_scratch(p); }
  void Enter(int task) {
    p->task = task;
    p->taskStep = 1;
    *S() = ReceptionScratch{};
  }
  MatchPlayer* p = nullptr;
};

TEST_F(ReceiveQueryTest, AReceiverAnswersFromHisReception) {
  struct Case {
    const char* what;
    uint8_t requested, started, received;
    int step;
    bool firstTimeKick, receiveFlag, committedTouch;
  } cases[] = {
      {"running to the ball", 0, 0, 0, 1, false, false, false},
      {"accepted by the race", 0, 0, 1, 1, false, true, false},
      {"first time requested", 1, 0, 0, 1, true, false, false},
      {"first-time kick started, still approaching", 1, 1, 0, 1, true, false, false},
      {"first-time kick started, waiting for the ball", 1, 1, 0, 2, true, false, true},
      {"started without a request", 0, 1, 0, 2, false, false, false},
  };
  for (const Case& c : cases) {
    Enter(TASK_RECEIVE);
    S()->kickRequested = c.requested, S()->kickStarted = c.started, S()->received = c.received;
    S()->touchCount = 2;
    S()->action = 4, S()->kickHeading = 0.125f, S()->contactTick = 812;
    p->taskStep = c.step;
    EXPECT_EQ(PLAYER_isFirstTimeKick(p), c.firstTimeKick) << c.what;
    EXPECT_FALSE(PLAYER_isReceivingFirstTime(p)) << c.what;  // the in-stride flag is apart
    EXPECT_EQ(PLAYER_isReceiveFlagSet(p), c.receiveFlag) << c.what;
    EXPECT_EQ(PLAYER_getReceptionTouches(p), 2) << c.what;
    EXPECT_TRUE(CONTACT_isReceptionCommitted(p)) << c.what;
    int32_t kind = 0, value = 0;
    float heading = 0.0f;
    EXPECT_EQ(CONTACT_getCommittedTouch(p, &kind, &heading, &value), c.committedTouch) << c.what;
    if (c.committedTouch) {
      EXPECT_EQ(kind, 4);
      EXPECT_EQ(heading, 0.125f);
      EXPECT_EQ(value, 812);
      EXPECT_TRUE(CONTACT_getCommittedTouch(p, nullptr, nullptr, nullptr));
    }
  }
}

TEST_F(ReceiveQueryTest, OnlyReceiversAndTrappersTakeTheFlags) {
  struct Case {
    int task;
    bool takes;
  } cases[] = {{TASK_RECEIVE, true}, {TASK_TRAP, true}, {3, false}, {29, false}, {37, false}};
  for (const Case& c : cases) {
    Enter(c.task);
    PLAYER_setFirstTimeFlag(p, 1);
    PLAYER_setPassFlag(p, 1);
    EXPECT_EQ(S()->firstTime, c.takes ? 1 : 0) << c.task;
    EXPECT_EQ(S()->aim, c.takes ? 1 : 0) << c.task;
    EXPECT_EQ(S()->kickRequested, 0) << c.task;
  }
  // Outside the reception every query answers "no".
  Enter(3);
  S()->kickRequested = 1, S()->received = 1, S()->kickStarted = 1, S()->touchCount = 3;
  p->taskStep = 2;
  EXPECT_FALSE(PLAYER_isReceivingFirstTime(p));
  EXPECT_FALSE(PLAYER_isReceiveFlagSet(p));
  EXPECT_EQ(PLAYER_getReceptionTouches(p), -1);
  EXPECT_FALSE(CONTACT_isReceptionCommitted(p));
  EXPECT_FALSE(CONTACT_getCommittedTouch(p, nullptr, nullptr, nullptr));
}

// The first-time flag (a dribble's in-stride word: play the ball on, or
// control it) is not the stored first-time kick: a receiver who chooses a
// dribble while his first-time pass waits for the ball keeps the pass.
TEST_F(ReceiveQueryTest, TheInStrideFlagLeavesAStoredKickStanding) {
  for (int task : {TASK_RECEIVE, TASK_TRAP})
    for (int flag : {0, 1}) {
      Enter(task);
      S()->kickRequested = 1;
      PLAYER_setFirstTimeFlag(p, flag);
      EXPECT_EQ(S()->kickRequested, 1) << task << " " << flag;
      EXPECT_EQ(PLAYER_isFirstTimeKick(p), task == TASK_RECEIVE) << task << " " << flag;
      EXPECT_EQ(PLAYER_isReceivingFirstTime(p), task == TASK_RECEIVE && flag == 1) << task << " " << flag;
      // Nor does a plain reception's in-stride word make up a kick.
      S()->kickRequested = 0;
      PLAYER_setFirstTimeFlag(p, 1);
      EXPECT_FALSE(PLAYER_isFirstTimeKick(p)) << task;
    }
}

TEST_F(ReceiveQueryTest, PlayingTheBallFirstTime) {
  struct Case {
    const char* what;
    int task;
    uint8_t jostled;
    bool challenger, firstTime;
  } cases[] = {
      {"jostle task 37", TASK_JOSTLE_FIRSTTIME, 0, false, true},
      {"receiving while jostled", TASK_RECEIVE, 1, false, true},
      {"receiving, not jostled", TASK_RECEIVE, 0, true, false},
      {"trapping against a challenger", TASK_TRAP, 0, true, true},
      {"trapping alone", TASK_TRAP, 1, false, false},
      {"positioning", 3, 1, true, false},
  };
  for (const Case& c : cases) {
    Enter(c.task);
    S()->jostled = c.jostled;
    S()->challenger = c.challenger ? P(1, 4) : nullptr;
    EXPECT_EQ(PLAYER_isPlayingBallFirstTime(p), c.firstTime) << c.what;
  }
  // A receiver without a reception node on his body is in no receiving
  // animation.
  Enter(TASK_RECEIVE);
  EXPECT_FALSE(PLAYER_isInReceivingAnimation(p));
}

TEST_F(ReceiveQueryTest, AReceivingChallengerStartsHisRunOverAndBothSlidesStop) {
  // The challenger p slides toward the ball; the player who marked him
  // slides too. Only a challenger still in the reception is reset.
  struct Case {
    const char* what;
    int task;
    bool reset;
  } cases[] = {
      {"receiving", TASK_RECEIVE, true},
      {"trapping", TASK_TRAP, false},
      {"in free play", 3, false},
  };
  MatchPlayer* marker = P(1, 4);
  for (const Case& c : cases) {
    Enter(c.task);
    p->taskStep = 3, p->taskTimer = 9;
    S()->challenger = marker;
    p->body->SetMoveParameters(30.0f, 60.0f, 6, 0);
    marker->body->SetMoveParameters(-30.0f, 12.0f, 6, 0);
    RECEIVE_resetChallengerAnimation(p);
    EXPECT_EQ(p->taskStep, c.reset ? 0 : 3) << c.what;
    EXPECT_EQ(p->taskTimer, c.reset ? 0 : 9) << c.what;
    EXPECT_EQ(p->body->offsetVelocity[0], c.reset ? 0.0f : 5.0f) << c.what;
    EXPECT_EQ(marker->body->offsetVelocity[2], c.reset ? 0.0f : 2.0f) << c.what;
  }
  RECEIVE_resetChallengerAnimation(nullptr);  // no challenger: nothing to do
}

}  // namespace
}  // namespace playertest
