// The restart clearance around the restart spot and the idle move groups.
#include <cmath>

#include "match/players/goaliestate.h"
#include "match/players/tests/player_fixture.h"
#include "match/rules/idlemoves.h"
#include "match/rules/officials.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"

namespace {

using playertest::PlayerTest;

class RestartTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    AI_state.flags = MATCHF_RULES_RESTART;
    AI_state.restartTeam = 1;  // team 0's players keep clear
    AI_state.restartBall[0] = 0.0f;
    AI_state.restartBall[2] = 500.0f;
  }
  static float DistanceFromSpot(const float* p) {
    const float dx = p[0] - AI_state.restartBall[0], dz = p[2] - AI_state.restartBall[2];
    return std::sqrt(dx * dx + dz * dz);
  }
};

TEST_F(RestartTest, PlayersInsideTheRingWalkOut) {
  MatchPlayer* p = P(0, 5);
  struct Case {
    const char* name;
    int state;
    uint32_t flags;
    float x, z;
    float ring;  // where he is sent: the ring plus 48
    float wantX, wantZ;
  } cases[] = {
      {"throw-in: 100 from the spot goes to 240", GAMESTATE_THROWIN, MATCHF_RULES_RESTART, 0, 400, 240, 0,
       260},
      {"wide ring adds 32", GAMESTATE_THROWIN, MATCHF_RULES_RESTART | MATCHF_RULES_WIDE, 60, 420, 272, 163.2f,
       282.4f},
      {"exactly on the spot: out along +x", GAMESTATE_GOALKEEPER + 2, MATCHF_RULES_RESTART, 0, 500, 528, 528,
       500},
  };
  for (const Case& c : cases) {
    AI_state.gameState = c.state;
    AI_state.flags = c.flags;
    Place(p, c.x, c.z);
    p->body->StopMovement();
    p->body->requestedSpeed = 7.0f;
    PLAYER_faceRestart(p);
    ASSERT_TRUE(p->body->hasMoveTarget) << c.name;
    EXPECT_NEAR(DistanceFromSpot(p->body->targetPosition), c.ring, 1e-3f) << c.name;
    EXPECT_NEAR(p->body->targetPosition[0], c.wantX, 1e-3f) << c.name;
    EXPECT_NEAR(p->body->targetPosition[2], c.wantZ, 1e-3f) << c.name;
    EXPECT_EQ(p->body->requestedSpeed, 3.0f) << c.name;
  }
  // Without the rules' restart bit, or for the restarting team, nothing.
  AI_state.gameState = GAMESTATE_THROWIN;
  AI_state.flags = 0;
  Place(p, 0, 400);
  p->body->StopMovement();
  PLAYER_faceRestart(p);
  EXPECT_FALSE(p->body->hasMoveTarget);
  AI_state.flags = MATCHF_RULES_RESTART;
  PLAYER_faceRestart(P(1, 5));
  EXPECT_FALSE(P(1, 5)->body->hasMoveTarget);
}

TEST_F(RestartTest, FreeKickRingWidensBehindTheTaker) {
  AI_state.gameState = GAMESTATE_FREEKICK;
  MatchPlayer* taker = P(1, 9);
  AI_state.restartTaker = taker;
  Place(taker, 0.0f, 600.0f);  // 100 behind the ball, facing -z toward it
  MatchPlayer* p = P(0, 5);
  Place(p, 0.0f, 1200.0f);  // straight behind the taker: a half turn, ring 960
  p->body->StopMovement();
  PLAYER_faceRestart(p);
  ASSERT_TRUE(p->body->hasMoveTarget);
  EXPECT_NEAR(DistanceFromSpot(p->body->targetPosition), 960.0f + 48.0f, 1e-2f);
  Place(p, 0.0f, 1470.0f);  // 970 away: outside, no walk, left alone
  p->body->StopMovement();
  PLAYER_faceRestart(p);
  EXPECT_FALSE(p->body->hasMoveTarget);
}

TEST_F(RestartTest, AWalkAcrossTheRingStopsOnIt) {
  AI_state.gameState = GAMESTATE_FREEKICK;
  MatchPlayer* p = P(0, 5);
  struct Case {
    const char* name;
    float fromX, toX;
    bool stops;
    float stopX;
  } cases[] = {
      {"across the ring", -1000.0f, 1000.0f, true, -480.0f},
      {"stops short of it", -1000.0f, -600.0f, false, -600.0f},
      {"walking away", -600.0f, -1000.0f, false, -1000.0f},
  };
  for (const Case& c : cases) {
    Place(p, c.fromX, 500.0f);
    const float target[3] = {c.toX, 0.0f, 500.0f};
    p->body->SetTargetPosition(target, 1);
    PLAYER_faceRestart(p);
    EXPECT_NEAR(p->body->targetPosition[0], c.stopX, 1e-2f) << c.name;
    EXPECT_EQ(p->body->targetPosition[2], 500.0f) << c.name;
  }
}

TEST_F(RestartTest, GoalkeeperRestartKeepsPlayersOutOfTheArea) {
  AI_state.gameState = GAMESTATE_GOALKEEPER;
  Ball(0.0f, 2400.0f);  // in the +z goal area
  MatchPlayer* p = P(0, 9);
  Place(p, 0.0f, 1720.0f);  // about to walk over the area's line at 1776
  const float into[3] = {0.0f, 0.0f, 2200.0f};
  p->body->SetTargetPosition(into, 0);
  PLAYER_faceRestart(p);
  EXPECT_EQ(p->body->targetPosition[2], FIELD_pitch.penaltyAreaLine - 32.0f);
  MatchPlayer* keeper = P(1, 0);
  const float goal[3] = {0.0f, 0.0f, 2600.0f};
  keeper->body->SetTargetPosition(goal, 0);
  PLAYER_faceRestart(keeper);
  EXPECT_EQ(keeper->body->targetPosition[2], 2600.0f);  // a goalkeeper is left alone
}

class IdleTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
  }
  static int G(MoveGroupId id) { return PLAYER_moveGroups[id]; }
};

TEST_F(IdleTest, BindingResolvesGroupsAndBuildsTheIdleList) {
  // Phase, arm up, walk and the two limps are idle; the marking phase and
  // the dribble are not, and neither is "no group".
  for (MoveGroupId id : {MG_PHASE, MG_ARM_UP, MG_WALK, MG_INJURY_LOWER, MG_INJURY_UPPER}) {
    ASSERT_GE(G(id), 0) << PLAYER_MOVEGROUP_NAMES[id];
    EXPECT_TRUE(PLAYER_isIdleMoveGroup(G(id))) << PLAYER_MOVEGROUP_NAMES[id];
  }
  for (MoveGroupId id : {MG_PHASE_MARKING, MG_KEEPER_NO_BALL}) {
    if (G(id) >= 0) EXPECT_FALSE(PLAYER_isIdleMoveGroup(G(id))) << PLAYER_MOVEGROUP_NAMES[id];
  }
  EXPECT_FALSE(PLAYER_isIdleMoveGroup(-1));
  EXPECT_GE(G(MG_PHASE), 0);
  EXPECT_EQ(G(MG_FREEKICK), -1);  // not in this bank
  SettingsStore::Instance()->SetInt("ATTRIBUTE_EX", 95);
  EXPECT_EQ(PLAYER_thresholds.ex, 95);  // bound: follows the setting
}

TEST_F(IdleTest, InjuredLimpByBodyPartAndWalkWhenHealed) {
  MatchPlayer* p = P(0, 6);
  struct Case {
    const char* name;
    MoveGroupId from;
    uint8_t injured;
    uint8_t part;
    MoveGroupId want;
  } cases[] = {
      {"lower body limp", MG_PHASE, 1, 0, MG_INJURY_LOWER},
      {"upper body limp", MG_WALK, 1, 1, MG_INJURY_UPPER},
      {"healed walks", MG_INJURY_LOWER, 0, 0, MG_WALK},
      {"healed from upper walks", MG_INJURY_UPPER, 0, 1, MG_WALK},
      {"uninjured stays", MG_PHASE, 0, 0, MG_PHASE},
  };
  for (const Case& c : cases) {
    PLAYER_startMoveGroup(p, G(c.from), 0.0f);
    p->injured = c.injured;
    p->statsRow->injuryKind = c.part;
    PLAYER_updateIdleMoveGroup(p);
    EXPECT_EQ(PLAYER_getBodyMoveGroup(p), G(c.want)) << c.name;
  }
}

TEST_F(IdleTest, GoalkeeperStanceChangesItsIdle) {
  MatchPlayer* k = P(0, 0);
  PLAYER_setTask(k, 13, 0, 0, 0);
  PLAYER_startMoveGroup(k, G(MG_PHASE), 0.0f);
  k->readyStance = 1;
  struct Case {
    uint8_t stance;
    MoveGroupId want;
    bool restarted;
  } cases[] = {
      {0, MG_KEEPER_NO_BALL, true}, {2, MG_KEEPER_ANTICIPATION, true}, {3, MG_KEEPER_ANTICIPATION, false}};
  for (const Case& c : cases) {
    const Animation::AnimationController* before = k->body->GetCurrent();
    k->stanceLevel = c.stance;
    PLAYER_updateIdleMoveGroup(k);
    EXPECT_EQ(PLAYER_getBodyMoveGroup(k), G(c.want)) << int(c.stance);
    EXPECT_EQ(k->body->GetCurrent() != before, c.restarted) << int(c.stance);
  }
  // Holding the ball he takes the with-ball idle; leaving alert he drops it.
  BALL_state.owner = k;
  BALL_state.holder = k;
  GOALIE_setBallInHands(k, true);  // his record says he holds it
  PLAYER_updateIdleMoveGroup(k);
  EXPECT_EQ(PLAYER_getBodyMoveGroup(k), G(MG_KEEPER_WITH_BALL));
  k->readyStance = 0;
  PLAYER_updateIdleMoveGroup(k);
  EXPECT_EQ(PLAYER_getBodyMoveGroup(k), G(MG_PHASE));
}

}  // namespace

namespace {

TEST_F(IdleTest, ReleasingCharacterAnimationsDropsEveryController) {
  PLAYER_startMoveGroup(P(1, 4), G(MG_WALK), 0.0f);
  ASSERT_TRUE(REFEREE_init());
  PlayerBody* referee = RULES_officialBody(0);
  referee->SetController(PLAYER_makeMoveGroup(Animation::SequenceBank::Get(G(MG_PHASE)), 0.0f, 0.0f, 0.0f), 0.0f,
                         0.0f);
  ASSERT_NE(referee->GetCurrent(), nullptr);
  AI_releaseCharacterAnimations();
  // What the bodies played goes; an animated body always plays a node, so
  // each moves on its own walk again.
  for (PlayerBody* b : {P(1, 4)->body, referee}) {
    EXPECT_TRUE(b->MovesOnItsOwn());
    EXPECT_EQ(b->GetCurrentSequence(), b->WalkSet());
  }
  REFEREE_exit();
}

}  // namespace
