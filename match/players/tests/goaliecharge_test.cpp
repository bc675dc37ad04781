// The goalkeeper's charge and clearance kick on the ball's test stage.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/tests/ball_testutil.h"
#include "match/players/goaliecharge.h"
#include "match/players/goaliedistribute.h"
#include "match/players/goaliestate.h"
#include "match/players/playertask.h"
#include "match/players/tackle.h"
#include "match/players/tests/seam_fixture.h"

namespace {

using balltest::kHl;
using balltest::Player;

class GoalieChargeTest : public balltest::BallStage {
 protected:
  void SetUp() override {
    BallStage::SetUp();
    balltest::WireTeams();
    AI_teams[0].opponent = &AI_teams[1];
    AI_teams[1].opponent = &AI_teams[0];
    GOALIE_resetAll();
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_clock.matchTick = 2000;
    for (int side = 0; side < 2; ++side)
      for (int i = 1; i < 3; ++i) Stand(Player(side, i), 300.0f * i, 0.0f);
  }
  void TearDown() override {
    Animation::SequenceBank::Clear();
    BallStage::TearDown();
  }
  static void Load(const char* bank) {
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank(bank, &error)) << error;
  }
  // A ball lying still at p.
  static void BallAt(const float* p) {
    const float still[3] = {0, 0, 0};
    Launch(p, still);
  }
};

// Side 0's keeper (his team attacks +z) faces up the pitch; the ball lies
// still so that the kick's contact point misses it by `miss` across.
struct ClearanceCase {
  float miss;  // planar miss of the first kick
  float second;  // planar miss of a second kick (negative: none)
  bool started;
};

TEST_F(GoalieChargeTest, ClearanceKickTakesTheLastVariantUnderTheCutoffAndRefusesBigMisses) {
  const ClearanceCase cases[] = {
      {0.0f, -1.0f, true},    // on the ball
      {95.0f, -1.0f, true},   // just inside
      {96.0f, -1.0f, false},  // a miss of 96 is refused
      {0.0f, 280.0f, false},  // the later kick under the cutoff wins and misses
      {0.0f, 300.0f, true},   // a later kick beyond the cutoff is not taken
  };
  for (const ClearanceCase& c : cases) {
    std::string bank = "seq K1 kind=1 group=11 duration=20\nevent 27 10 angle=0 distance=40 height=0\n";
    if (c.second >= 0.0f)
      bank += "seq K2 kind=1 group=11 duration=20\nevent 27 10 angle=0 distance=" +
              std::to_string(static_cast<int>(40.0f + c.second)) + " height=0\n";
    Load(bank.c_str());
    MatchPlayer* keeper = Player(0, 0);
    keeper->body->SetController(nullptr, 0, 0);
    PLAYER_setTask(keeper, TASK_KEEPER_CHARGE, 0, 6, 0);
    BALL_state.owner = BALL_state.holder = nullptr;
    const float ball[3] = {0.0f, 0.0f, -1500.0f};
    BallAt(ball);
    float P[3];
    BALL_predictPosition(10, true, P);
    // His contact point (40 along his heading) lies `miss` short of the ball.
    keeper->body->SetHeading(0.0f);
    float C[3];
    Animation::PointAtDistance(P, -(40.0f + c.miss), 0.0f, C);
    Stand(keeper, C[0], C[2]);
    const bool started = GOALIE_tryClearanceKick(keeper);
    EXPECT_EQ(started, c.started) << c.miss << " " << c.second;
    if (started) {
      EXPECT_EQ(BALL_state.owner, keeper);
      EXPECT_EQ(GOALIE_getDistributionKind(keeper), GOALIE_KIND_CLEARANCE);
      EXPECT_EQ(keeper->task, TASK_KEEPER_DISTRIBUTE);
    } else {
      EXPECT_EQ(keeper->task, TASK_KEEPER_CHARGE);
    }
    Animation::SequenceBank::Clear();
  }
}

// A kick that would send the ball back toward his own goal is never used.
TEST_F(GoalieChargeTest, ClearanceKickNeverPointsAtHisOwnGoal) {
  Load("seq K1 kind=1 group=11 duration=20\nevent 27 10 angle=0 distance=40 height=0\n");
  MatchPlayer* keeper = Player(0, 0);
  PLAYER_setTask(keeper, TASK_KEEPER_CHARGE, 0, 6, 0);
  const float ball[3] = {0.0f, 0.0f, -1500.0f};
  BallAt(ball);
  float P[3];
  BALL_predictPosition(10, true, P);
  keeper->body->SetHeading(0.5f);
  float C[3];
  Animation::PointAtDistance(P, -40.0f, 0.5f, C);
  Stand(keeper, C[0], C[2]);
  EXPECT_FALSE(GOALIE_tryClearanceKick(keeper));
}

// The receiver of a ball at the edge of his area: an opponent is stripped
// in play; the strip refused in a clock stop falls through; a teammate is
// never tackled.
TEST_F(GoalieChargeTest, StripGoesForAnOpponentOnlyAndOnlyInPlay) {
  struct Case {
    int receiverSide;
    int state;
    bool tackled;
  } cases[] = {{0, GAMESTATE_INPLAY, true}, {0, GAMESTATE_CLOCKSTOP, false}, {1, GAMESTATE_INPLAY, false}};
  for (const Case& c : cases) {
    AI_state.gameState = c.state;
    MatchPlayer* keeper = Player(1, 0);
    keeper->body->SetController(nullptr, 0, 0);
    Stand(keeper, 0.0f, kHl - 300.0f);
    keeper->body->SetHeading(0.5f);
    PLAYER_setTask(keeper, TASK_KEEPER_CHARGE, 0, 6, 0);
    MatchPlayer* R = Player(c.receiverSide, 1);
    Stand(R, 0.0f, kHl - 380.0f);
    R->body->SetHeading(0.0f);
    const float ball[3] = {0.0f, 0.0f, kHl - 360.0f};
    BallAt(ball);
    BALL_state.owner = nullptr;
    BALL_setIntendedReceiver(R);
    const int before = TACKLE_counts().started[1];
    PLAYER_stepTask(keeper);
    const bool tackled = keeper->task == TASK_TACKLE || keeper->previousTask == TASK_TACKLE ||
                         TACKLE_counts().started[1] != before;
    EXPECT_EQ(tackled, c.tackled) << c.receiverSide << " " << c.state;
    Stand(R, 300.0f, 0.0f);
  }
}

}  // namespace
