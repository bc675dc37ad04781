// The goalkeeper's position choice and his home task 13 on the ball's test
// stage: side 1's keeper keeps the +z goal, side 0's the -z goal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstate.h"
#include "match/core/tests/ball_testutil.h"
#include "match/core/voronoi.h"
#include "match/players/controller.h"
#include "match/players/goaliegeom.h"
#include "match/players/goalieposition.h"
#include "match/players/goaliesave.h"
#include "match/players/goaliestate.h"
#include "match/players/playertask.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplaytask.h"
#include "platform/settings.h"

namespace {

using balltest::kHl;
using balltest::Player;

constexpr const char* kKeys[] = {"FARTHIRD_LINEDISTANCE", "MIDDLETHIRD_LINEDISTANCE", "NEARTHIRD_LINEDISTANCE",
                                 "DEADZONE_X", "DEADZONE_Z"};

class GoalieTaskTest : public balltest::BallStage {
 protected:
  void SetUp() override {
    BallStage::SetUp();
    balltest::WireTeams();
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank("seq G_STAND kind=8 duration=20\nseq SAVE_CATCH kind=5 duration=30\n", &error)) << error;
    saved_ = AI_tuning;
    GOALIE_resetAll();
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_state.flags = 0;
    AI_clock.matchTick = 500;
    SettingsStore* store = SettingsStore::Instance();
    store->SetInt("FARTHIRD_LINEDISTANCE", 4);
    store->SetInt("MIDDLETHIRD_LINEDISTANCE", 10);
    store->SetInt("NEARTHIRD_LINEDISTANCE", 16);
    store->SetInt("DEADZONE_X", 20);
    store->SetInt("DEADZONE_Z", 36);
    for (int side = 0; side < 2; ++side) {
      MatchPlayer* k = Keeper(side);
      Stand(k, 0, side == 1 ? kHl - 40 : -(kHl - 40));
      k->task = TASK_KEEPER_POSITIONING;
      k->taskStep = 1;
      k->body->SetHeading(side == 1 ? 0.5f : 0.0f);
    }
  }
  void TearDown() override {
    AI_tuning = saved_;
    for (const char* key : kKeys) SettingsStore::Instance()->SetInt(key, 0);
    for (int i = 3; i < 11; ++i) AI_players[11 + i] = MatchPlayer{};
    for (int side = 0; side < 2; ++side) Keeper(side)->body->SetController(nullptr, 0, 0);
    Animation::SequenceBank::Clear();
    BallStage::TearDown();
  }
  static MatchPlayer* Keeper(int side) { return Player(side, 0); }
  static void PutBall(float x, float z) {
    const float p[3] = {x, 0, z};
    BALL_place(p);
  }
  static GoalieThreat Threat(float x, float z) {
    GoalieThreat t{};
    t.point[0] = x, t.point[2] = z;
    return t;
  }
  AiTuning saved_;
};

// The thirds split at -L/6 and L/6 in his goal frame: a threat exactly on
// the far line is in the middle third.
TEST_F(GoalieTaskTest, ThreatOnTheFarThirdLineIsInTheMiddleThird) {
  MatchPlayer* k = Keeper(1);
  const float sixth = kHl / 3.0f;
  struct Case {
    float z;
    const char* distanceKey;
  } cases[] = {
      {-sixth, "MIDDLETHIRD_LINEDISTANCE"},
      {-sixth - 1.0f, "FARTHIRD_LINEDISTANCE"},
      {sixth - 1.0f, "MIDDLETHIRD_LINEDISTANCE"},
  };
  for (const Case& c : cases) {
    PutBall(0, c.z);
    const GoalieThreat t = Threat(0, c.z);
    float out[3], expected[3];
    GOALIE_choosePosition(t, k, out);
    GOALIE_anchorPoint(t, k, 16.0f * static_cast<float>(SettingsStore::Instance()->GetInt(c.distanceKey)), expected);
    EXPECT_NEAR(out[0], expected[0], 0.01f) << c.z;
    EXPECT_NEAR(out[2], expected[2], 0.01f) << c.z;  // side 1's goal frame is the world
  }
}

// Where he stands against the target: off = his distance toward his goal
// from it (negative: out in front of it).
TEST_F(GoalieTaskTest, PositionCodes) {
  MatchPlayer* k = Keeper(1);
  struct Case {
    const char* what;
    float threatZ;
    float off;
    float speed, heading;
    int owner;  // 0 nobody, 1 a teammate, 2 an opponent
    int code;
  } cases[] = {
      {"far third, on the target", -1500, 0, 0, 0.5f, 0, 1},
      {"far third, 100 behind it", -1500, 100, 0, 0.5f, 0, 2},
      {"middle third, standing", 0, 100, 0, 0.5f, 0, 3},
      {"middle third, running away from it", 0, 100, 1.0f, 0.0f, 0, 1},
      {"teammate's ball, near the target", 0, 30, 0, 0.5f, 1, 1},
      {"far in front, teammate's ball", 0, -600, 0, 0.5f, 1, 4},
      {"far in front, opponent's ball", 0, -600, 0, 0.5f, 2, 3},
  };
  for (const Case& c : cases) {
    PutBall(0, c.threatZ);
    BALL_state.owner = c.owner == 1 ? Player(1, 1) : (c.owner == 2 ? Player(0, 1) : nullptr);
    float target[3];
    Stand(k, 0, kHl - 10);
    GOALIE_choosePosition(Threat(0, c.threatZ), k, target);
    Stand(k, target[0], target[2] + c.off);
    k->body->speed = c.speed;
    k->body->SetHeading(c.heading);
    float out[3];
    EXPECT_EQ(GOALIE_choosePosition(Threat(0, c.threatZ), k, out), c.code) << c.what;
    BALL_state.owner = nullptr;
  }
}

TEST_F(GoalieTaskTest, DeadZoneSendsHimToTheNearPost) {
  MatchPlayer* k = Keeper(1);
  for (float side : {-1.0f, 1.0f}) {
    const float x = side * 1200.0f, z = kHl - 100.0f;
    PutBall(x, z);
    float out[3];
    GOALIE_choosePosition(Threat(x, z), k, out);
    EXPECT_FLOAT_EQ(out[0], side * (201.408f + 16.0f));
    EXPECT_FLOAT_EQ(out[2], kHl - 32.0f);
  }
  // The other end mirrors it.
  PutBall(1200.0f, -(kHl - 100.0f));
  float out[3];
  GOALIE_choosePosition(Threat(1200.0f, -(kHl - 100.0f)), Keeper(0), out);
  EXPECT_FLOAT_EQ(out[0], 201.408f + 16.0f);
  EXPECT_FLOAT_EQ(out[2], -(kHl - 32.0f));
}

TEST_F(GoalieTaskTest, StupidGoalieFreezesTheSidesOfItsBits) {
  struct Case {
    int bits;
    bool frozen[2];
  } cases[] = {{0, {false, false}}, {1, {true, false}}, {2, {false, true}}, {3, {true, true}}};
  for (const Case& c : cases) {
    AI_tuning.stupidGoalie = c.bits;
    PutBall(300, 0);
    for (int side = 0; side < 2; ++side) {
      MatchPlayer* k = Keeper(side);
      k->body->SetController(nullptr, 0, 0);
      k->body->StopMovement();
      GOALIE_taskPosition(k);
      const Animation::Bank::Sequence* s = k->body->GetCurrentSequence();
      const bool standing = s && std::string(s->name) == "G_STAND";
      EXPECT_EQ(standing, c.frozen[side]) << c.bits << " side " << side;
      if (c.frozen[side]) {
        EXPECT_EQ(k->body->requestedSpeed, 0.0f);
        EXPECT_EQ(k->body->targetPosition[0], k->body->GetPosition()[0]);
        EXPECT_EQ(k->body->targetPosition[2], k->body->GetPosition()[2]);
      }
    }
  }
}

TEST_F(GoalieTaskTest, CrowdedWallKeepsHimOnTheCentre96OffTheLine) {
  AI_state.gameState = GAMESTATE_FREEKICK;
  AI_state.flags = MATCHF_SETPLAY_ACTIVE;
  MatchTeam& t = AI_teams[1];
  for (int i = 3; i < 8; ++i) {
    MatchPlayer* p = &AI_players[11 + i];
    *p = MatchPlayer{};
    p->team = &t;
    p->task = TASK_SETPLAY_WALL;
    t.players[i] = p;
  }
  t.playerCount = 8;
  PutBall(-700, kHl - 900);
  MatchPlayer* k = Keeper(1);
  GOALIE_taskPosition(k);
  const float line[3] = {0, 0, kHl};
  float expected[3];
  MATH_pointToward(line, BALL_state.position, 96.0f, 0, expected);
  EXPECT_NEAR(k->body->targetPosition[0], expected[0], 0.001f);
  EXPECT_NEAR(k->body->targetPosition[2], expected[2], 0.001f);
  EXPECT_NEAR(MATH_distanceXZ(line, k->body->targetPosition), 96.0f, 0.01f);
  EXPECT_EQ(k->body->topSpeed, 7.5f);
  t.playerCount = 3;
}

TEST_F(GoalieTaskTest, PlannedSaveHoldsHimOnItsPositionUntilItsTick) {
  MatchPlayer* k = Keeper(1);
  GoalkeeperState& r = GOALIE_record(k);
  r.savePlanned = 1;
  r.actionAnimName = "SAVE_CATCH";
  r.saveStartTick = AI_clock.matchTick + 3;
  r.actionTick = AI_clock.matchTick + 20;
  r.planPosition[0] = -40, r.planPosition[2] = kHl - 70;
  for (float x : {300.0f, -900.0f, 1500.0f}) {  // wherever the ball goes meanwhile
    PutBall(x, 400);
    GOALIE_taskPosition(k);
    EXPECT_FLOAT_EQ(k->body->GetPosition()[0], -40);
    EXPECT_FLOAT_EQ(k->body->GetPosition()[2], kHl - 70);
    EXPECT_EQ(r.actionStarted, 0);
    ++AI_clock.matchTick;
  }
  GOALIE_taskPosition(k);
  EXPECT_EQ(r.actionStarted, 1);
  EXPECT_STREQ(k->body->GetCurrentSequence()->name, "SAVE_CATCH");
  GOALIE_taskPosition(k);
  EXPECT_EQ(k->task, 16);
}

TEST_F(GoalieTaskTest, WithTheBallHeGoesToHoldIt) {
  MatchPlayer* k = Keeper(1);
  BALL_takePossession(k, true);
  // A bank without the dribbling run: no dribble can be made.
  Animation::BuildDribbleTables(nullptr);
  GOALIE_taskPosition(k);
  // The ball is at his feet, not in his hands, and nothing at the feet
  // could take it over: he holds it in task 20.
  EXPECT_EQ(k->task, 20);
  BALL_releasePossession(k, false, false);
}

// A controller holding channel 6 sends his keeper at the threat (code 5,
// the charge task), but only while the keeper is in his own half.
TEST_F(GoalieTaskTest, DirectedKeeperChargesTheThreatInHisOwnHalf) {
  MatchPlayer* k = Keeper(1);
  CONTROLLER_initAll();
  GOALIE_setDirectingController(k, CONTROLLER_get(0));
  PutBall(300, kHl - 900);
  float out[3];
  EXPECT_EQ(GOALIE_choosePosition(Threat(300, kHl - 900), k, out), 5);
  EXPECT_FLOAT_EQ(out[0], 300.0f);
  EXPECT_FLOAT_EQ(out[2], kHl - 900);
  GOALIE_taskPosition(k);
  EXPECT_EQ(k->task, 21);
  EXPECT_EQ(k->taskParam1, 5);
  k->task = TASK_KEEPER_POSITIONING;
  Stand(k, 0, -40);
  EXPECT_NE(GOALIE_choosePosition(Threat(300, kHl - 900), k, out), 5);
  GOALIE_setDirectingController(k, nullptr);
}

// Facing a penalty, a CPU side's keeper draws his dive side; a human side's
// keeper takes the side's next set-piece controller once, on the first
// tick, and keeps it.
TEST_F(GoalieTaskTest, PenaltyGivesAHumanSidesKeeperTheNextController) {
  AI_state.gameState = GAMESTATE_PENALTY;
  AI_state.restartTaker = Player(0, 9);
  SETPLAY_resetTakers();
  CONTROLLER_initAll();
  MatchPlayer* k = Keeper(1);
  GOALIE_taskPosition(k);
  EXPECT_GE(GOALIE_record(k).penaltySide, 0);
  EXPECT_LE(GOALIE_record(k).penaltySide, 4);
  EXPECT_EQ(k->controller, nullptr);
  EXPECT_EQ(SETPLAY_setPieceController(1), 0);

  HumanController* c = CONTROLLER_get(0);
  MatchPlayer* mate = Player(1, 2);
  CONTROLLER_setPlayer(c, mate);
  mate->controller = c;
  AI_teams[1].humanControllers = 1;
  for (int tick = 0; tick < 3; ++tick) GOALIE_taskPosition(k);
  EXPECT_EQ(k->controller, c);
  EXPECT_EQ(CONTROLLER_getPlayer(c), k);
  EXPECT_EQ(mate->controller, nullptr);
  EXPECT_EQ(SETPLAY_setPieceController(1), 1) << "the counter moves on once";
  EXPECT_EQ(SETPLAY_setPieceController(0), 0);
  AI_teams[1].humanControllers = 0;
  k->controller = nullptr;
  CONTROLLER_initAll();
  AI_state.restartTaker = nullptr;
}

// The goal-line edge of a cell in the outfield set: one attacker in front of
// the goal covers all of it; two side by side split it and neither is the
// sole threat; a cell away from the line covers none.
TEST_F(GoalieTaskTest, GoalLineCoverageAndSoleThreat) {
  SettingsStore* store = SettingsStore::Instance();
  store->SetInt("THREAT_WIDTH", 24);  // 384 units
  store->SetInt("PRIMARY_THREAT_WIDTH", 8);
  store->SetInt("SECONDARY_THREAT_WIDTH", 4);
  VORONOI_init();
  struct Case {
    const char* what;
    int a[2], b[2];  // side 0's two outfield players (attacking +z)
    float coverage;
    bool sole;
  } cases[] = {
      {"alone in front", {0, 2260}, {1200, 0}, 384.0f, true},
      {"side by side", {-150, 2360}, {150, 2360}, 192.0f, false},
      {"away from the line", {0, 0}, {0, 2460}, 0.0f, false},
  };
  MatchPlayer* a = Player(0, 1);
  MatchPlayer* b = Player(0, 2);
  MatchPlayer* d = Player(1, 1);
  for (const Case& c : cases) {
    VoronoiSet* set = VORONOI_getSet(VORONOI_OUTFIELD);
    VORONOI_reset(set, static_cast<int32_t>(2 * balltest::kHw), static_cast<int32_t>(2 * kHl));
    a->siteCombinedWork = VORONOI_addSite(set, c.a[0], c.a[1], a);
    b->siteCombinedWork = VORONOI_addSite(set, c.b[0], c.b[1], b);
    d->siteCombinedWork = VORONOI_addSite(set, -1200, -600, d);
    VORONOI_finish(set);
    ASSERT_EQ(set->state, VORONOI_FINISHED) << c.what;
    EXPECT_NEAR(GOALIE_goalLineCoverage(a, 384.0f), c.coverage, 1.0f) << c.what;
    EXPECT_EQ(GOALIE_isSoleThreat(a), c.sole) << c.what;
  }
  VORONOI_exit();
  for (const char* key : {"THREAT_WIDTH", "PRIMARY_THREAT_WIDTH", "SECONDARY_THREAT_WIDTH"}) store->SetInt(key, 0);
}

// Close to a low ball in the always-charge box he charges whoever is on it;
// otherwise only the sole threat running with the ball, for a CPU side.
TEST_F(GoalieTaskTest, ShouldChargeCloseLowBallsInTheAlwaysBox) {
  SettingsStore* store = SettingsStore::Instance();
  store->SetInt("CHARGE_ALWAYS_BOX_WIDTH", 30);
  store->SetInt("CHARGE_ALWAYS_BOX_LENGTH", 12);
  MatchPlayer* k = Keeper(1);
  Stand(k, 0, kHl - 40);
  struct Case {
    float ballZ, ballY;
    bool charge;
  } cases[] = {
      {kHl - 150, 0, true},    // near, low, inside the box
      {kHl - 150, 70, false},  // too high
      {kHl - 250, 0, false},   // outside the 192-deep box
  };
  for (const Case& c : cases) {
    const float at[3] = {0, c.ballY, c.ballZ};
    BALL_place(at);
    BALL_state.position[1] = c.ballY;
    BALL_state.owner = Player(0, 1);
    GoalieThreat t = Threat(0, c.ballZ);
    t.player = Player(0, 1);
    float p[3];
    GOALIE_toGoalFrame(k, BALL_state.position, p);
    EXPECT_EQ(GOALIE_shouldCharge(k, p, t), c.charge) << c.ballZ << "," << c.ballY;
    BALL_state.owner = nullptr;
  }
  for (const char* key : {"CHARGE_ALWAYS_BOX_WIDTH", "CHARGE_ALWAYS_BOX_LENGTH"}) store->SetInt(key, 0);
}

}  // namespace
