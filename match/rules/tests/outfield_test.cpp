// The outfield positioning tasks 0 to 3: the dead-ball wait and its freeze
// mask, the ordered run's end and offside margin, and free play's restart
// placing, clearing and dead-ball limits, on the players' fixture (team 0
// attacks +z, team 1 -z; hl 2640).
#include "match/rules/outfield.h"

#include <cmath>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/positioning.h"
#include "match/core/positioning_access.h"
#include "match/players/playerreset.h"
#include "match/players/tests/player_fixture.h"

namespace {

using playertest::PlayerTest;

class OutfieldTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    OUTFIELD_bindSettings();
    TEAM_resetPositioning();
    TEAM_updatePositioning(GAMESTATE_INPLAY, 1);
  }
  // The player's set-up attribute byte (the fixture's are all 60).
  static void SetAttribute(MatchPlayer* p, int index, int value) {
    PLAYER_getSetupEntry(p)->attributes[index] = static_cast<uint8_t>(value);
  }
  static void Restart(int state, int team, float x, float z) {
    AI_state.gameState = state;
    AI_state.restartTeam = team;
    AI_state.restartBall[0] = x, AI_state.restartBall[1] = 0.0f, AI_state.restartBall[2] = z;
    Ball(x, z);
  }
  static float Dist(const float* a, float x, float z) { return std::hypot(a[0] - x, a[2] - z); }
};

TEST_F(OutfieldTest, RunOffsideMarginFollowsAttributeThreeAndHalvesForKindThree) {
  const struct {
    int attribute;
    float margin, kindThree;
  } cases[] = {
      {100, 60.0f, 30.0f},  // 120 / 2, halved again
      {0, 12.0f, 6.0f},     // the floor of 24
      {50, 36.0f, 18.0f},   // (48 + 24) / 2
  };
  MatchPlayer* p = P(0, 9);
  for (const auto& c : cases) {
    SetAttribute(p, 3, c.attribute);
    EXPECT_FLOAT_EQ(OUTFIELD_runOffsideMargin(p, 1), c.margin) << c.attribute;
    EXPECT_FLOAT_EQ(OUTFIELD_runOffsideMargin(p, 3), c.kindThree) << c.attribute;
  }
}

TEST_F(OutfieldTest, OrderedRunEndsBeyondTheOffsideLineOnlyPastItsMargin) {
  AI_state.gameState = GAMESTATE_INPLAY;
  MatchPlayer* runner = P(0, 9);
  MatchPlayer* owner = P(0, 6);
  SetAttribute(runner, 3, 100);
  Place(owner, 0.0f, 0.0f);
  Ball(0.0f, 0.0f);
  BALL_state.owner = owner;
  AI_teams[0].focusPlayer = owner;
  const float target[3] = {-600.0f, 0.0f, 2000.0f};
  PLAYER_orderRunTo(runner, target);
  ASSERT_EQ(runner->task, TASK_RUNTO);
  runner->positioning[POSWORD_RUN_KIND] = 1;  // margin 60
  const float line = 1000.0f;
  const struct {
    float z;
    bool ends;
  } cases[] = {{1059.0f, false}, {1061.0f, true}, {-1100.0f, false}};
  for (const auto& c : cases) {
    Place(runner, 300.0f, c.z);
    EXPECT_EQ(OUTFIELD_shouldEndRun(runner, line), c.ends) << c.z;
  }
  // Within 32 of his target the run is over: he is back in free play with
  // the order cleared and the kind 3.
  Place(runner, target[0] + 20.0f, 900.0f);
  float at[3];
  PLAYER_getRunOrderTarget(runner, at);
  Place(runner, at[0] + 20.0f, at[2]);
  OUTFIELD_orderedRun(runner);
  EXPECT_EQ(runner->task, TASK_POSITIONING);
  EXPECT_EQ(runner->positioning[POSWORD_RUN_ACTIVE], 0);
  EXPECT_EQ(runner->positioning[POSWORD_RUN_KIND], 3);
}

TEST_F(OutfieldTest, FreeKickPushesDefendersOutToTheRingAtOnce) {
  const float sx = 200.0f, sz = 800.0f;
  Restart(GAMESTATE_FREEKICK, 0, sx, sz);
  const struct {
    const char* what;
    int side;
    float dx, dz;
    float wantDx, wantDz;
  } cases[] = {
      {"defender 400 along x", 1, 400.0f, 0.0f, 528.0f, 0.0f},
      {"defender 400 along -z", 1, 0.0f, -400.0f, 0.0f, -528.0f},
      {"defender on the spot steps out along +x", 1, 0.0f, 0.0f, 528.0f, 0.0f},
      // The ring is measured approximately: 300, 400 is 550 by it.
      {"defender outside the approximate ring", 1, 300.0f, 400.0f, 300.0f, 400.0f},
      {"a player of the restarting team", 0, 400.0f, 0.0f, 400.0f, 0.0f},
  };
  for (const auto& c : cases) {
    MatchPlayer* p = P(c.side, 7);
    Place(p, sx + c.dx, sz + c.dz);
    OUTFIELD_play(p);
    EXPECT_NEAR(p->body->GetPosition()[0], sx + c.wantDx, 0.01f) << c.what;
    EXPECT_NEAR(p->body->GetPosition()[2], sz + c.wantDz, 0.01f) << c.what;
  }
}

TEST_F(OutfieldTest, ShootOutPutsFarPlayersOnTheHalfwayLine) {
  Restart(GAMESTATE_SHOOTOUT, 0, 0.0f, 2064.0f);
  MatchPlayer* far = P(0, 5);
  MatchPlayer* near = P(1, 5);
  Place(far, 300.0f, 2000.0f);
  Place(near, -300.0f, 1000.0f);
  OUTFIELD_play(far);
  OUTFIELD_play(near);
  EXPECT_EQ(far->body->GetPosition()[0], 300.0f);
  EXPECT_EQ(far->body->GetPosition()[2], 0.0f);
  EXPECT_EQ(near->body->GetPosition()[2], 1000.0f);
}

TEST_F(OutfieldTest, KickOffTargetStaysThirtyTwoInsideTheOwnHalf) {
  Restart(GAMESTATE_KICKOFF, 0, 0.0f, 0.0f);
  const struct {
    int side;
    float z, want;
  } cases[] = {
      {0, 500.0f, -32.0f}, {0, -600.0f, -600.0f}, {0, -10.0f, -32.0f},  // team 0 defends -z
      {1, -500.0f, 32.0f}, {1, 700.0f, 700.0f},                         // team 1 defends +z
  };
  for (const auto& c : cases) {
    float target[3] = {100.0f, 0.0f, c.z};
    OUTFIELD_limitDeadBallTarget(P(c.side, 8), target);
    EXPECT_EQ(target[2], c.want) << c.side << " " << c.z;
    EXPECT_EQ(target[0], 100.0f);
  }
}

TEST_F(OutfieldTest, ClearingARestartGivesUpAfter750Ticks) {
  Restart(GAMESTATE_KICKOFF, 1, 0.0f, 0.0f);
  TEAM_updatePositioning(GAMESTATE_KICKOFF, 1);  // the kick-off rows
  MatchPlayer* p = P(0, 9);
  Place(p, 200.0f, 400.0f);  // in the opponents' half at their kick-off
  float target[3];
  p->taskTimer = 10;
  EXPECT_FALSE(OUTFIELD_clearRestartArea(p, target));
  EXPECT_LE(target[2], 0.0f);  // sent back to his place in his own half
  EXPECT_TRUE(p->body->hasMoveTarget);
  p->taskTimer = 750;
  EXPECT_FALSE(OUTFIELD_clearRestartArea(p, target));
  p->taskTimer = 751;
  EXPECT_TRUE(OUTFIELD_clearRestartArea(p, target));
  // Back in his own half he need not move, and his timer starts again.
  Place(p, 200.0f, -400.0f);
  EXPECT_TRUE(OUTFIELD_clearRestartArea(p, target));
  EXPECT_EQ(p->taskTimer, 0);
}

TEST_F(OutfieldTest, StupidTeamFreezesTheSidesOfItsBits) {
  Restart(GAMESTATE_THROWIN, 0, -1680.0f, 0.0f);
  const struct {
    int mask;
    bool frozen[2];
  } cases[] = {{0, {false, false}}, {1, {true, false}}, {2, {false, true}}, {3, {true, true}}};
  for (const auto& c : cases) {
    Settings_SetInt("STUPID_TEAM", c.mask);
    for (int side = 0; side < 2; ++side) {
      MatchPlayer* p = P(side, 4);
      PLAYER_setTask(p, TASK_DEADBALL, 0, 0, 0);
      Place(p, 1000.0f, side == 0 ? 900.0f : -900.0f);  // away from his place
      p->body->StopMovement();
      OUTFIELD_waitDeadBall(p);
      EXPECT_EQ(p->task, TASK_DEADBALL);
      EXPECT_EQ(p->body->hasMoveTarget, !c.frozen[side]) << c.mask << " side " << side;
    }
  }
  Settings_SetInt("STUPID_TEAM", 0);
}

TEST_F(OutfieldTest, DeadBallTasksEndInFreePlay) {
  MatchPlayer* p = P(0, 6);
  // Task 0 hands over once the ball is in play (from the next tick).
  AI_state.gameState = GAMESTATE_INPLAY;
  PLAYER_setTask(p, TASK_DEADBALL, 1, 0, 0);
  EXPECT_EQ(p->task, TASK_POSITIONING);
  // Task 1 faces the ball for 50 ticks, then waits in task 0, which at a
  // ball in play is free play again.
  PLAYER_setTask(p, 1, 0, 0, 0);
  for (int t = 0; t < 50 && p->task == 1; ++t) {
    ++p->taskTimer;
    PLAYER_stepTask(p);
  }
  EXPECT_EQ(p->task, TASK_POSITIONING);
  // While a restart is being placed, task 0 goes to free play at once.
  AI_state.gameState = GAMESTATE_WHISTLE;
  AI_state.flags |= MATCHF_RULES_WIDE;
  PLAYER_setTask(p, TASK_DEADBALL, 1, 0, 0);
  EXPECT_EQ(p->task, TASK_POSITIONING);
  AI_state.flags &= ~MATCHF_RULES_WIDE;
}

// Free play takes a body held in a stand, a signal or a settle (a clip node
// played once) back to the running cycle, as it does one in a foreign
// play sequence.
TEST_F(OutfieldTest, FreePlayRunsOnFromAHeldStand) {
  AI_state.gameState = GAMESTATE_INPLAY;
  const Animation::Bank::Sequence* stand = Animation::SequenceBank::FindByName("TRAP_STAND");
  ASSERT_NE(stand, nullptr);
  ASSERT_GE(PLAYER_moveGroups[MG_PHASE], 0);
  MatchPlayer* p = P(0, 6);
  PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
  Animation::AnimationController* node = Animation::ClipNode(stand, 1.0f);
  ASSERT_NE(node, nullptr);
  p->body->SetController(node, p->body->GetHeading(), 0.0f);
  Animation::SplitAdvance(p->body, 30);  // past its end
  OUTFIELD_play(p);
  EXPECT_EQ(PLAYER_getBodyMoveGroup(p), PLAYER_moveGroups[MG_PHASE]);
  EXPECT_NE(p->body->GetCurrent(), node);
}

// Free play's run to the team's place turns first when the run points too
// far from the place, judged by the way the body runs: a body facing the
// ball behind him while he runs on to his place keeps his target; one
// standing with his back to his place turns to it first.
TEST_F(OutfieldTest, FreePlayTurnsFirstOnlyWhenHisRunPointsAwayFromHisPlace) {
  AI_state.gameState = GAMESTATE_INPLAY;
  const struct {
    const char* what;
    float speed;
    bool keepsTarget;
  } cases[] = {{"running to his place, facing the ball", 6.0f, true},
               {"standing with his back to his place", 0.0f, false}};
  for (const auto& c : cases) {
    MatchPlayer* p = P(0, 9);
    PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
    float place[3];
    TEAM_getPositioningTarget(0, p->formationSlot, place);
    // 600 short of his place along +z, the ball 600 behind him.
    Place(p, place[0], place[2] - 600.0f);
    Ball(place[0], place[2] - 1200.0f);
    p->body->StopMovement();
    p->body->speed = c.speed;
    p->body->SetHeading(0.5f);  // his back to his place
    p->body->travelHeading = c.speed > 0.0f ? 0.0f : 0.5f;
    OUTFIELD_play(p);
    EXPECT_EQ(p->body->hasMoveTarget, c.keepsTarget) << c.what;
    if (!c.keepsTarget) EXPECT_NEAR(p->body->facingRequest, 0.0f, 1e-4f) << c.what;
  }
}

}  // namespace
