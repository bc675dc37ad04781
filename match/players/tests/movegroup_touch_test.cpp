// A reception started on any of the shipped move groups touches the ball.
// A player who owns the ball and leaves a shield or a duel on one of them
// must make his touches: a CPU player is asked his next action only after
// a touch, so a reception without one would carry the ball on untouched,
// with no pass, shot or clearance ever chosen.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace contacttest
