// The challenge gate (goalkeepers in control, the player's task, his last
// stumble), teammates in contact, the end of a receiving animation and the
// body's timed offset dropped.
#include "match/players/tacklestart.h"

#include <gtest/gtest.h>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "anim/runupplay.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/players/playertask.h"
#include "match/players/tests/player_fixture.h"

namespace playertest {
namespace {

class TackleStartTest : public PlayerTest {
 protected:
  // Every test here starts from open play at tick 1000, which leaves room to place a challenge in
  // the past without a negative tick.
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_clock.matchTick = 1000;
  }
};

// Each row changes one or two conditions against the "free" row. A keeper who owns the ball blocks
// the challenge with the flag set or while in task 36; ownership alone, as in "keeper owns, no
// flag", does not.
TEST_F(TackleStartTest, NoChallengeWhileAKeeperControlsTheBallHisTaskForbidsOrHisStumbleIsFresh) {
  MatchPlayer* p = P(0, 6);
  MatchPlayer* keeper = P(1, 0);
  struct Case {
    const char* what;
    int keeperTask;
    bool keeperOwns, atFeet;
    int playerTask;
    int sinceStumble;
    bool expected;
  } cases[] = {
      {"free", 3, false, false, 3, 1000, true},
      {"keeper holding", 20, false, false, 3, 1000, false},
      {"keeper distributing", 22, false, false, 3, 1000, false},
      {"keeper owns, flag 0x20", 3, true, true, 3, 1000, false},
      {"keeper owns, no flag", 3, true, false, 3, 1000, true},
      {"keeper owns in his tackle", 36, true, false, 3, 1000, false},
      {"player tackling", 3, false, false, 36, 1000, false},
      {"player stumbling", 3, false, false, 33, 1000, false},
      {"stumble 24 ticks ago", 3, false, false, 3, 24, false},
      {"stumble 25 ticks ago", 3, false, false, 3, 25, true},
  };
  for (const Case& c : cases) {
    // The rows share one keeper and one player, so possession is cleared first; otherwise a row in
    // which the keeper owned the ball would still block the rows after it.
    BALL_clearState();
    if (c.keeperOwns) BALL_takePossession(keeper, c.atFeet);
    keeper->task = c.keeperTask;
    p->task = c.playerTask;
    // The age is turned into an absolute tick: 24 gives 976 and is still too fresh, 25 gives 975
    // and is the first age that passes.
    p->lastChallengeTick = AI_clock.matchTick - c.sinceStumble;
    EXPECT_EQ(GOALIE_noneInControl(p), c.expected) << c.what;
  }
}

// Both functions answer true when nobody counts. Tasks 32 and 37 count as contact or duel and 36
// does not, and the player himself and opponents are ignored even in those tasks.
TEST_F(TackleStartTest, OnlyAnotherTeammateInContactOrDuelCounts) {
  MatchPlayer* p = P(0, 6);
  struct Case {
    MatchPlayer* who;
    int task;
    bool expected;
  } cases[] = {
      {P(0, 3), 32, false}, {P(0, 3), 37, false}, {P(0, 3), 36, true},
      {p, 32, true},  // himself
      {P(1, 3), 37, true},  // an opponent
  };
  for (const Case& c : cases) {
    const int before = c.who->task;
    c.who->task = c.task;
    EXPECT_EQ(TEAM_noMateInContact(p), c.expected) << c.task;
    EXPECT_EQ(TEAM_noTeammateInContact(p), c.expected);
    // The old task is put back so that each row has just one player in the task it tries.
    c.who->task = before;
  }
}

// The end of a reception depends on the previous task being 27, then on what the body plays: no
// controller is finished at once, a sequence is finished at its end, a blend by the body's speed.
TEST_F(TackleStartTest, AReceivingAnimationEndsWithItsTimeOrInARunningBlend) {
  MatchPlayer* p = P(0, 6);
  const Animation::Bank::Sequence* seq = Animation::SequenceBank::FindByName("TRAP_STAND");  // 16 ticks
  ASSERT_NE(seq, nullptr);
  struct Case {
    int previousTask;
    int controllerType;  // 0: none
    float time, speed;
    bool expected;
  } cases[] = {
      {27, 0, 0, 0, true},                                  // nothing left to play
      {27, Animation::ANIMCTRL_SEQUENCENODE, 4, 0, false},  // 12 ticks left
      {27, Animation::ANIMCTRL_SEQUENCENODE, 16, 0, true},  // at its end
      {27, Animation::ANIMCTRL_BLEND, 0, 1.5f, true},       // a run-up, running
      {27, Animation::ANIMCTRL_BLEND, 0, 1.0f, false},
      {28, 0, 0, 0, false},  // not from the reception
  };
  for (const Case& c : cases) {
    p->previousTask = c.previousTask;
    p->body->speed = c.speed;
    if (c.controllerType == Animation::ANIMCTRL_BLEND) {
      // The run-up target lies 500 units further along z from where the body stands, on the
      // ground.
      const float far[3] = {p->body->GetPosition()[0], 0.0f, p->body->GetPosition()[2] + 500.0f};
      Animation::AnimationController* run = Animation::RunUpTo(p->body, far, 0.0f, 5.0f);
      ASSERT_NE(run, nullptr);
      p->body->SetController(run, 0.0f, 0.0f);
    } else if (c.controllerType) {
      // The clip is entered at the row's time, so starting at 4 of 16 ticks leaves 12 to play and
      // starting at 16 leaves none.
      ASSERT_NE(Animation::PlayClip(p->body, seq, 0.0f, 0.0f, 1.0f, c.time), nullptr);
      ASSERT_EQ(p->body->GetCurrent()->GetType(), c.controllerType);
    } else {
      p->body->SetController(nullptr, 0.0f, 0.0f);
    }
    // The speed is written again after the controller is installed, so the check sees exactly the
    // row's value: 1.5 counts as running, 1.0 does not.
    p->body->speed = c.speed;
    EXPECT_EQ(PLAYER_hasFinishedReceiveAnimation(p), c.expected)
        << c.previousTask << " " << c.controllerType << " " << c.time << " " << c.speed;
  }
}

TEST_F(TackleStartTest, ClearingTheMoveOffsetDropsThePendingSlide) {
  MatchPlayer* p = P(0, 6);
  Place(p, 0, 0);
  p->body->speed = 0.0f;
  // With the body's own speed at 0, a slide left over from this call would be the only thing to
  // move him in the single tick advanced below.
  p->body->SetMoveParameters(40.0f, 80.0f, 8, 0);
  BODY_clearMoveOffset(p->body);
  EXPECT_EQ(p->body->offsetTime, 0.0f);
  Animation::SplitAdvance(p->body, 1);
  EXPECT_EQ(p->body->GetPosition()[0], 0.0f);
  EXPECT_EQ(p->body->GetPosition()[2], 0.0f);
}

}  // namespace
}  // namespace playertest
