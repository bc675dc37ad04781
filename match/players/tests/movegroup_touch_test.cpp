// The shipped move groups a reception can run on touch the ball. A player
// who owns the ball and leaves a shield or a duel on one of them must make
// his touches: a CPU player is asked his next action only after a touch,
// so a move group without one would carry the ball on untouched, with no
// pass, shot or clearance ever chosen.
#include <gtest/gtest.h>

#include "anim/ctrl_receive.h"
#include "anim/locomotion.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "match/players/tests/contact_fixture.h"

namespace contacttest {
namespace {

using MoveGroupTouchTest = ContactTest;

TEST_F(MoveGroupTouchTest, AnOwnerReceivingOnAShippedMoveGroupTouchesTheBall) {
  for (const char* name : {"LOCO_SHIELD_DS", "LOCO_PHASE_DS"}) {
    SCOPED_TRACE(name);
    MatchPlayer* p = P(0, 7);
    Stand(p, 0.0f, 0.0f, 0.0f, 3.0f);
    AI_state.gameState = GAMESTATE_INPLAY;
    SetStillFlight(0.0f, 0.0f, 20.0f);
    BALL_takePossession(p, true);
    const ReceiveRequest request{Animation::SequenceBank::FindByName(name), 3.0f, 0.0f, 1.0f};
    ASSERT_NE(request.sequence, nullptr);
    RECEIVE_start(nullptr, p, &request, nullptr);
    ASSERT_EQ(p->task, TASK_RECEIVE);
    ASSERT_EQ(RECEIVE_scratch(p)->touchCount, 0);
    for (int i = 0; i < 60 && RECEIVE_scratch(p)->touchCount == 0; ++i) {
      if (p->taskUpdate) p->taskUpdate(p);
      Animation::SplitAdvance(p->body, 1);
      ++AI_clock.matchTick;
    }
    EXPECT_GT(RECEIVE_scratch(p)->touchCount, 0);
    EXPECT_EQ(BALL_state.owner, p);
    RECEIVE_end(p, false);
    BALL_releasePossession(p, false, false);
  }
}

// On a locomotion set the touch is read from the stride: the node's clock
// runs at the set's cycle rate at the body's pace, so the touch falls as
// the stride's phase (the body's running phase) passes the set's contact
// event, half the cycle, and a quicker pace touches sooner.
TEST_F(MoveGroupTouchTest, TheStrideTouchFallsAtItsPhaseOfTheLocomotionCycle) {
  const Animation::Bank::Sequence* group = Animation::SequenceBank::FindByName("LOCO_PHASE_DS");
  ASSERT_NE(Animation::Bank::AsDirectionSet(group), nullptr);
  int previous = 0;
  for (float speed : {6.0f, 3.0f}) {
    SCOPED_TRACE(speed);
    MatchPlayer* p = P(0, 7);
    Stand(p, 0.0f, 0.0f, 0.0f, speed);
    AI_state.gameState = GAMESTATE_INPLAY;
    SetStillFlight(0.0f, 0.0f, 20.0f);
    BALL_takePossession(p, true);
    const ReceiveRequest request{group, speed, 0.0f, 1.0f};
    RECEIVE_start(nullptr, p, &request, nullptr);
    ASSERT_EQ(p->task, TASK_RECEIVE);
    int ticks = 0;
    float before = 0.0f;
    while (RECEIVE_scratch(p)->touchCount == 0 && ticks < 60) {
      before = p->body->phase;
      if (p->taskUpdate) p->taskUpdate(p);
      Animation::SplitAdvance(p->body, 1);
      ++AI_clock.matchTick;
      ++ticks;
    }
    ASSERT_GT(RECEIVE_scratch(p)->touchCount, 0);
    EXPECT_LT(before, 0.5f);
    EXPECT_GE(p->body->phase, 0.5f);
    if (previous) EXPECT_LT(previous, ticks) << "the quicker stride touches sooner";
    previous = ticks;
    RECEIVE_end(p, false);
    BALL_releasePossession(p, false, false);
  }
}

}  // namespace
}  // namespace contacttest
