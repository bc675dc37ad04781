// The goalkeeper's holding task, distributions and release on the ball's
// test stage with the shipped goalkeeper sequences: side 1's keeper keeps
// the +z goal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstate.h"
#include "match/core/simrand.h"
#include "match/core/tests/ball_testutil.h"
#include "match/players/goaliecharge.h"
#include "match/players/goaliedistribute.h"
#include "match/players/goaliesave.h"
#include "match/players/goaliestate.h"
#include "match/players/playertask.h"
#include "match/players/tackle.h"
#include "match/players/tests/seam_fixture.h"
#include "platform/settings.h"

namespace {

using balltest::kHl;
using balltest::Player;

class GoalieDistributeTest : public balltest::BallStage {
 protected:
  void SetUp() override {
    BallStage::SetUp();
    balltest::WireTeams();
    AI_teams[0].opponent = &AI_teams[1];
    AI_teams[1].opponent = &AI_teams[0];
    Load(seamtest::SourceText("tools/data_anim/goalie.txt"));
    GOALIE_resetAll();
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_clock.matchTick = 2000;
    keeper_ = Player(1, 0);
    // Everybody else in side 0's half, away from him.
    for (int side = 0; side < 2; ++side)
      for (int i = 1; i < 3; ++i) Stand(Player(side, i), 300.0f * i, side == 0 ? -1500.0f : -600.0f);
    Hold(0.0f, kHl - 100.0f);
    for (int id : {82, 85}) EVENT_subscribe(id, 64, balltest::Record);
  }
  void TearDown() override {
    Animation::SequenceBank::Clear();
    BallStage::TearDown();
  }
  static void Load(const std::string& bank) {
    std::string error;
    ASSERT_FALSE(bank.empty());
    ASSERT_TRUE(seamtest::LoadBank(bank.c_str(), &error)) << error;
  }
  // He stands at (x, z) facing the far end with the ball in his hands, in
  // the holding task.
  void Hold(float x, float z) {
    keeper_->body->SetController(nullptr, 0, 0);
    keeper_->body->StopMovement();
    keeper_->body->speed = 0.0f;
    Stand(keeper_, x, z);
    keeper_->body->SetHeading(0.5f);
    BALL_state.owner = BALL_state.holder = nullptr;
    BALL_takePossession(keeper_, false);
    BALL_markHeldByOwner(keeper_);
    // In his hands, in front of his chest.
    BALL_state.position[0] = x, BALL_state.position[1] = 100.0f, BALL_state.position[2] = z - 20.0f;
    GOALIE_setBallInHands(keeper_, true);
    PLAYER_setTask(keeper_, TASK_KEEPER_HOLDING, 0, 0, 0);
  }
  // One tick of his task and body; the ball stays where Hold put it (the
  // stage's bodies have no hands to carry it).
  void Step() {
    ++AI_clock.matchTick;
    ++keeper_->taskTimer;
    PLAYER_stepTask(keeper_);
    Animation::SplitAdvance(keeper_->body, 1);
  }
  // Runs the distribution task to its release (at most 80 ticks).
  void RunToRelease() {
    for (int t = 0; t < 80 && keeper_->task == TASK_KEEPER_DISTRIBUTE; ++t) Step();
  }
  static void Set(const char* key, int value) { SettingsStore::Instance()->SetInt(key, value); }
  MatchPlayer* keeper_ = nullptr;
};

TEST_F(GoalieDistributeTest, RequestOutsideTheAreaWaitsAndTheLastOneIsCarriedOutInside) {
  Hold(100.0f, kHl - 1200.0f);
  GOALIE_actionThrow(keeper_, 0);
  EXPECT_EQ(GOALIE_getQueuedDistribution(keeper_), GOALIE_QUEUED_THROW);
  ASSERT_TRUE(keeper_->body->hasMoveTarget);
  EXPECT_FLOAT_EQ(keeper_->body->targetPosition[0], 100.0f);
  EXPECT_FLOAT_EQ(keeper_->body->targetPosition[2], kHl - 720.0f);
  EXPECT_EQ(keeper_->task, TASK_KEEPER_HOLDING);
  GOALIE_actionPunt(keeper_, 0);
  EXPECT_EQ(GOALIE_getQueuedDistribution(keeper_), GOALIE_QUEUED_PUNT);

  // Back inside: the queued punt goes once the task's first two ticks are by.
  Stand(keeper_, 100.0f, kHl - 700.0f);
  keeper_->taskTimer = 5;
  PLAYER_stepTask(keeper_);
  EXPECT_EQ(GOALIE_getQueuedDistribution(keeper_), 0);
  EXPECT_EQ(keeper_->task, TASK_KEEPER_DISTRIBUTE);
  EXPECT_EQ(GOALIE_getDistributionKind(keeper_), GOALIE_KIND_PUNT);
}

TEST_F(GoalieDistributeTest, AQueueLeftFromAnEarlierHoldIsDroppedOnTheFirstTicks) {
  GOALIE_setQueuedDistribution(keeper_, GOALIE_QUEUED_PUNT);
  keeper_->taskTimer = 1;
  PLAYER_stepTask(keeper_);
  EXPECT_EQ(GOALIE_getQueuedDistribution(keeper_), 0);
  EXPECT_EQ(keeper_->task, TASK_KEEPER_HOLDING);
}

// Nobody in his own half short of his area: whatever the draw, he punts.
TEST_F(GoalieDistributeTest, CpuKeeperWithNobodyInTheCountedZoneAlwaysPunts) {
  const int wait = Settings_GetInt("GOALIE_TIME_BEFORE_CPU_KICK");
  for (int seed = 1; seed <= 100; ++seed) {
    SIMRAND_seed(seed);
    Hold(0.0f, kHl - 100.0f);
    keeper_->taskTimer = wait + 1;
    PLAYER_stepTask(keeper_);
    ASSERT_EQ(keeper_->task, TASK_KEEPER_DISTRIBUTE) << seed;
    ASSERT_EQ(GOALIE_getDistributionKind(keeper_), GOALIE_KIND_PUNT) << seed;
  }
}

TEST_F(GoalieDistributeTest, CpuKeeperWaitsBeforeDistributing) {
  keeper_->taskTimer = Settings_GetInt("GOALIE_TIME_BEFORE_CPU_KICK");
  PLAYER_stepTask(keeper_);
  EXPECT_EQ(keeper_->task, TASK_KEEPER_HOLDING);
  EXPECT_EQ(BALL_state.owner, keeper_);
}

// A punt at a receiver 400 along z leaves at 20 a tick or more whatever
// the setting; the setting's speed scaled by 400/864 above that.
TEST_F(GoalieDistributeTest, ShortPuntLeavesAtTwentyATickOrMore) {
  for (int speed : {5, 34, 60}) {
    Set("GOALIE_PUNT_SPEED", speed);
    Hold(0.0f, kHl - 100.0f);
    MatchPlayer* mate = Player(1, 1);
    Stand(mate, 0.0f, kHl - 500.0f);
    // The CPU's punt aims where the receiver stands (spoiled), so put the
    // record straight in and play the punt.
    DistributionTarget t{};
    t.receiver = mate;
    t.x = 0.0f, t.z = kHl - 500.0f;
    t.distance = 400.0f;
    uint8_t bytes[GOALIE_TARGET_BYTES] = {};
    std::memcpy(bytes, &t, sizeof t);
    GOALIE_storeDistributionTarget(keeper_, bytes);
    GOALIE_setDistributionKind(keeper_, GOALIE_KIND_PUNT);
    ASSERT_TRUE(GOALIE_playNode(keeper_, "KEEPER_STAND_SIDE_PUNT_FWD_HARD", 8.0f, GOALIE_onActionEnd));
    PLAYER_setTask(keeper_, TASK_KEEPER_DISTRIBUTE, 0, 0, 0);
    RunToRelease();
    ASSERT_EQ(BALL_state.owner, nullptr) << speed;
    const float v = std::hypot(BALL_state.velocity[0], BALL_state.velocity[2]);
    EXPECT_GE(v, 19.9f) << speed;
    if (speed == 60) EXPECT_GE(v, 57.0f * 400.0f / 864.0f - 0.5f);
    EXPECT_LT(BALL_state.velocity[2], 0.0f) << "toward the receiver";
  }
}

TEST_F(GoalieDistributeTest, EachKindReadsItsKeys) {
  Set("GOALIE_THROW_SPEED", 21);
  Set("GOALIE_ROLL_SPEED", 13);
  Set("GOALIE_PUNT_SPEED", 40);
  Set("GOALIE_DROP_KICK_SPEED", 31);
  Set("GOALIE_THROW_YV", 3);
  Set("GOALIE_OVERHEAD_THROW_YV", 10);
  Set("GOALIE_PUNT_YV", 8);
  Set("GOALIE_DROP_KICK_YV", 6);
  struct Case {
    int kind;
    float speed, vy;
  } cases[] = {{0, 21, 6.6f}, {1, 21, 6.6f}, {2, 21, 6.6f}, {3, 21, 3},  {4, 21, 3},  {5, 21, 3}, {6, 13, 0},
               {7, 13, 0},    {8, 13, 0},    {9, 31, 6},    {11, 40, 8}, {12, 21, 10}};
  for (const Case& c : cases) {
    float v = -1, y = -1;
    GOALIE_getDistributionLaunch(c.kind, &v, &y);
    EXPECT_FLOAT_EQ(v, c.speed) << c.kind;
    EXPECT_NEAR(y, c.vy, 1e-5f) << c.kind;
  }
  for (int seed = 1; seed <= 20; ++seed) {
    SIMRAND_seed(seed);
    float v, y;
    GOALIE_getDistributionLaunch(GOALIE_KIND_PUNT, &v, &y);
    EXPECT_TRUE(v >= 37.0f && v <= 40.0f) << v;
    EXPECT_FLOAT_EQ(y, 8.0f);
  }
}

// Deep in his area the target's side and distance choose among nine throws;
// near the top of the area two remain. Threshold 40 feet = 640 units.
TEST_F(GoalieDistributeTest, ThrowAnimationFollowsDepthSideDistanceAndOwnChoice) {
  Set("GOALIE_THROW_THRESHOLD", 40);
  struct Case {
    float z, dx, dz, distance;
    int own;
    const char* name;
    int kind;
  } cases[] = {
      {kHl - 100, 0, -800, 800, 1, "KEEPER_THROW_FWD", 2},
      {kHl - 100, 0, -400, 400, 0, "KEEPER_THROW_FWD_LOW", 5},
      {kHl - 100, 0, -400, 400, 1, "KEEPER_ROLL_FWD", 8},
      // He faces -z: a target at +x lies to one side, -x to the other.
      {kHl - 100, 700, -100, 700, 1, "KEEPER_TURN_RIGHT_THROW_FWD", 0},
      {kHl - 100, 400, -100, 400, 0, "KEEPER_TURN_LEFT_THROW_LOW", 3},
      {kHl - 100, 400, -100, 400, 1, "KEEPER_TURN_LEFT_ROLL_FWD", 6},
      {kHl - 100, -700, -100, 700, 1, "KEEPER_TURN_RIGHT_THROW_FWD", 1},
      {kHl - 100, -400, -100, 400, 0, "KEEPER_TURN_RIGHT_THROW_LOW", 4},
      {kHl - 100, -400, -100, 400, 1, "KEEPER_TURN_RIGHT_ROLL_FWD", 7},
      {kHl - 800, 700, -100, 700, 0, "KEEPER_THROW_HIGH_NO_TRANSLATION", 2},
      {kHl - 800, 0, -300, 300, 0, "KEEPER_THROW_FWD_LOW_TOP_OF_BOX", 8},
  };
  for (const Case& c : cases) {
    Stand(keeper_, 0.0f, c.z);
    const float T[3] = {c.dx, 0.0f, c.z + c.dz};
    DistributionTarget t{};
    t.ownChoice = c.own;
    t.distance = c.distance;
    int32_t kind = -1;
    EXPECT_STREQ(GOALIE_chooseThrowAnimation(keeper_, T, t, &kind), c.name) << c.dx << " " << c.dz;
    EXPECT_EQ(kind, c.kind) << c.name;
    EXPECT_NE(Animation::SequenceBank::FindByName(c.name), nullptr) << c.name;
  }
}

// A roll to a teammate: the ball leaves his hands at the release event
// toward the receiver as his pass, on the ground, and he goes back to
// positioning; events 82 (with 99) and 85 are posted.
TEST_F(GoalieDistributeTest, RollReleasesTheBallToTheTeammate) {
  MatchPlayer* mate = Player(1, 1);
  Stand(mate, 200.0f, kHl - 500.0f);
  DistributionTarget t{};
  t.ownChoice = 1;
  t.receiver = mate;
  t.x = 200.0f, t.z = kHl - 500.0f;
  t.distance = std::hypot(200.0f, 400.0f);
  uint8_t bytes[GOALIE_TARGET_BYTES] = {};
  std::memcpy(bytes, &t, sizeof t);
  GOALIE_storeDistributionTarget(keeper_, bytes);
  GOALIE_setDistributionKind(keeper_, 8);
  ASSERT_TRUE(GOALIE_playNode(keeper_, "KEEPER_ROLL_FWD", 8.0f, GOALIE_onActionEnd));
  PLAYER_setTask(keeper_, TASK_KEEPER_DISTRIBUTE, 0, 0, 0);
  const int release = GOALIE_getReleaseEventTime(Animation::SequenceBank::FindByName("KEEPER_ROLL_FWD"));
  for (int i = 0; i < release - 1; ++i) Step();
  EXPECT_EQ(BALL_state.owner, keeper_) << "still in his hands before the release";
  RunToRelease();
  EXPECT_EQ(BALL_state.owner, nullptr);
  EXPECT_EQ(GOALIE_getBallInHands(keeper_), 0);
  EXPECT_EQ(BALL_getContactType(), 30);
  EXPECT_EQ(GOALIE_isPassToTeammate(keeper_), 0);
  EXPECT_EQ(keeper_->task, TASK_KEEPER_POSITIONING);
  EXPECT_EQ(BALL_state.intendedReceiver, mate);
  EXPECT_GT(BALL_state.velocity[0], 0.0f);
  EXPECT_LT(BALL_state.velocity[2], 0.0f);
  bool keeperEvent = false, released = false;
  for (const balltest::Posted& p : balltest::g_posted) {
    if (p.id == 82) {
      int32_t value;
      std::memcpy(&value, p.payload + 4, 4);
      keeperEvent = value == 99;
    }
    released |= p.id == 85;
  }
  EXPECT_TRUE(keeperEvent);
  EXPECT_TRUE(released);
}

// The charge's clearance kicks: each lets the ball go as his foot meets it
// (the contact event), not as the kick starts while the ball is still on
// its way; then the ball flies far up the pitch toward the player nearest
// where it lands, a teammate or not.
TEST_F(GoalieDistributeTest, ClearanceKickLeavesHisFootAtTheContactTowardThePlayerNearestItsLanding) {
  int kicks = 0;
  for (const Animation::Bank::Sequence* s = Animation::SequenceBank::FindFirst(
           Animation::SEQNODE_PLAIN, GOALIE_CLEARANCE_KIND, GOALIE_CLEARANCE_GROUP, -1, false);
       s; s = Animation::SequenceBank::FindNext()) {
    const Animation::SequenceEvent* contact = s->FindEventType27();
    ASSERT_NE(contact, nullptr) << s->name;
    EXPECT_EQ(GOALIE_getReleaseEventTime(s), contact->time) << s->name;
    ++kicks;
  }
  EXPECT_GT(kicks, 0);

  // Outside his area, facing up the pitch, the ball at his feet: 2880 ahead
  // lies near z = kHl - 1000 - 2880; an opponent stands nearest it.
  Hold(0.0f, kHl - 1000.0f);
  GOALIE_setBallInHands(keeper_, false);
  BALL_state.position[1] = 0.0f;
  MatchPlayer* mate = Player(1, 2);
  MatchPlayer* rival = Player(0, 1);
  Stand(mate, 400.0f, kHl - 3880.0f);
  Stand(rival, -100.0f, kHl - 3950.0f);
  GOALIE_setDistributionKind(keeper_, GOALIE_KIND_CLEARANCE);
  ASSERT_TRUE(GOALIE_playNode(keeper_, "KEEPER_CLEAR_KICK_FWD", 8.0f, GOALIE_onActionEnd));
  PLAYER_setTask(keeper_, TASK_KEEPER_DISTRIBUTE, 0,
                 static_cast<intptr_t>(keeper_->body->GetHeading() * 1024.0f), 0);
  const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName("KEEPER_CLEAR_KICK_FWD");
  ASSERT_NE(s, nullptr);
  const int contact = s->FindEventType27()->time;
  for (int i = 0; i < contact - 1; ++i) Step();
  EXPECT_EQ(BALL_state.owner, keeper_) << "the ball leaves before his foot meets it";
  RunToRelease();
  EXPECT_EQ(BALL_state.owner, nullptr);
  EXPECT_EQ(keeper_->task, TASK_KEEPER_POSITIONING);
  EXPECT_EQ(BALL_state.intendedReceiver, rival);
  EXPECT_LT(BALL_state.velocity[2], 0.0f);
}

TEST_F(GoalieDistributeTest, DropPutsTheBallAtHisFeetAtTheHandsEvent) {
  const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName("KEEPER_DROP_BALL_TO_FEET");
  ASSERT_NE(s, nullptr);
  const int now = AI_getCurrentTick();
  GOALIE_actionDrop(keeper_);
  ASSERT_TRUE(GOALIE_isDropPending(keeper_));
  EXPECT_EQ(GOALIE_getDropTick(keeper_), now + s->FindEvent(Animation::SEQEVENT_HANDS_FROM)->time);
  EXPECT_EQ(GOALIE_getDropTravelTicks(keeper_), s->FindEventType27()->time);
  float feet[3];
  Animation::PointAtDistance(keeper_->body->GetPosition(), s->FindEventType27()->distance,
                             keeper_->body->GetHeading(), feet);
  EXPECT_NEAR(GOALIE_getDropPoint(keeper_)[0], feet[0], 1e-3f);
  EXPECT_NEAR(GOALIE_getDropPoint(keeper_)[2], feet[2], 1e-3f);
  // A second drop while one is pending changes nothing.
  const int tick = GOALIE_getDropTick(keeper_);
  GOALIE_actionDrop(keeper_);
  EXPECT_EQ(GOALIE_getDropTick(keeper_), tick);
  while (AI_getCurrentTick() < tick) {
    PLAYER_stepTask(keeper_);
    ASSERT_EQ(BALL_state.owner, keeper_);
    ++AI_clock.matchTick;
  }
  PLAYER_stepTask(keeper_);
  EXPECT_FALSE(GOALIE_isDropPending(keeper_));
  EXPECT_EQ(GOALIE_getBallInHands(keeper_), 0);
  EXPECT_NE(BALL_state.owner, keeper_);
}

// A drop animation without its contact event still drops the ball: at his
// feet, in one tick.
TEST_F(GoalieDistributeTest, DropWithoutContactEventFallsAtHisFeet) {
  Load("seq KEEPER_DROP_BALL_TO_FEET kind=13 group=0 duration=20\n");
  Hold(0.0f, kHl - 100.0f);
  GOALIE_actionDrop(keeper_);
  ASSERT_TRUE(GOALIE_isDropPending(keeper_));
  EXPECT_EQ(GOALIE_getDropTick(keeper_), AI_getCurrentTick());
  EXPECT_EQ(GOALIE_getDropTravelTicks(keeper_), 1);
  EXPECT_FLOAT_EQ(GOALIE_getDropPoint(keeper_)[0], 0.0f);
  EXPECT_FLOAT_EQ(GOALIE_getDropPoint(keeper_)[2], kHl - 100.0f);
}

// Without the punt animations his punt is called off: he keeps the ball.
TEST_F(GoalieDistributeTest, MissingAnimationCancelsTheRequest) {
  Load("seq KEEPER_ROLL_FWD kind=13 group=0 duration=20\nevent 12 10\n");
  Hold(0.0f, kHl - 100.0f);
  GOALIE_actionPunt(keeper_, 0);
  EXPECT_EQ(keeper_->task, TASK_KEEPER_HOLDING);
  EXPECT_EQ(BALL_state.owner, keeper_);
}

TEST_F(GoalieDistributeTest, SequenceEventQueries) {
  Load(
      "seq A kind=13 group=0 duration=30\nevent 1 9\nevent 12 5\n"
      "seq B kind=13 group=0 duration=30\nevent 1 9\n"
      "seq C kind=13 group=0 duration=30\n"
      "seq D kind=13 group=0 duration=30\nevent 0 4\nevent 18 3\n"
      "seq E kind=13 group=0 duration=30\nevent 25 6\nevent 0 4\n"
      "seq F kind=13 group=0 duration=30\nevent 25 6\n");
  struct Case {
    const char* name;
    int release, drop;
    bool hasDrop;
  } cases[] = {{"A", 5, 0, false}, {"B", 9, 0, false}, {"C", 0, 0, false},
               {"D", 0, 3, true},  {"E", 0, 4, true},  {"F", 0, 6, true}};
  for (const Case& c : cases) {
    const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName(c.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(GOALIE_getReleaseEventTime(s), c.release) << c.name;
    EXPECT_EQ(GOALIE_getDropEventTime(s), c.drop) << c.name;
    EXPECT_EQ(GOALIE_hasDropEvent(s), c.hasDrop) << c.name;
  }
  EXPECT_EQ(GOALIE_getReleaseEventTime(nullptr), 0);
}

TEST_F(GoalieDistributeTest, DropVectorRunsFromTheHandsToTheFoot) {
  Load(
      "seq P kind=13 group=0 duration=30\nevent 0 10 angle=0.25 distance=10 height=0\n"
      "event 1 18 angle=0.25 distance=30 height=24\n"
      "seq Q kind=13 group=0 duration=30\nevent 1 18 distance=30\n");
  const Animation::Bank::Sequence* p = Animation::SequenceBank::FindByName("P");
  float d, h, v;
  EXPECT_EQ(GOALIE_getDropVector(p, false, &d, &h, &v), 8);
  EXPECT_NEAR(d, 20.0f, 1e-3f);
  EXPECT_NEAR(Animation::WrapTurn(h - 0.25f), 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(v, 24.0f);
  EXPECT_EQ(GOALIE_getDropVector(p, true, &d, &h, &v), 8);
  EXPECT_NEAR(Animation::WrapTurn(h + 0.25f), 0.0f, 1e-4f);
  // Without the hands event there is no vector.
  EXPECT_EQ(GOALIE_getDropVector(Animation::SequenceBank::FindByName("Q"), false, &d, &h, &v), 0);
  EXPECT_EQ(d, 0.0f);
}

TEST_F(GoalieDistributeTest, PressureLevel) {
  MatchPlayer* a = Player(0, 1);
  MatchPlayer* b = Player(0, 2);
  const float K = kHl - 100.0f;
  struct Case {
    float ax, az, bx, bz;
    int level;
  } cases[] = {
      {300, -1500, 600, -1500, 0},   // nobody near
      {100, K - 100, 600, -1500, 2},  // within 160
      {150, K - 300, 600, -1500, 1},  // in front of him, 150 across and 300 out
      {150, K + 60, 600, -1500, 0},   // beside him but nearer his goal line
      {170, K - 100, 600, -1500, 0},  // too wide
      {150, K - 300, 100, K, 1},      // the one in front ends the check
  };
  for (const Case& c : cases) {
    Stand(a, c.ax, c.az);
    Stand(b, c.bx, c.bz);
    EXPECT_EQ(GOALIE_getPressureLevel(keeper_), c.level) << c.ax << " " << c.az;
  }
}

// The spoiled point stays within a tenth of his distance to the aim, and
// the aim is kept on some draws and moved on others.
TEST_F(GoalieDistributeTest, SpoiledTargetStaysNearTheAim) {
  const float aim[3] = {300.0f, 0.0f, kHl - 1100.0f};
  const float reach = 0.1f * std::hypot(300.0f, 1000.0f);
  int kept = 0, moved = 0;
  SIMRAND_seed(9);
  for (int i = 0; i < 200; ++i) {
    float out[3];
    GOALIE_spoilTarget(keeper_, out, aim);
    const float miss = std::hypot(out[0] - aim[0], out[2] - aim[2]);
    EXPECT_LE(miss, reach + 1e-2f);
    (miss == 0.0f ? kept : moved) += 1;
  }
  EXPECT_GT(kept, 0);
  EXPECT_GT(moved, 0);
}

TEST_F(GoalieDistributeTest, NearAreaEdge) {
  struct Case {
    float x, z;
    bool near;
  } cases[] = {
      {0, kHl - 100, false}, {0, kHl - 840, true}, {0, kHl - 10, true},
      {1040, kHl - 300, true}, {-1040, kHl - 300, true}, {0, -(kHl - 840), false},
  };
  for (const Case& c : cases) {
    Stand(keeper_, c.x, c.z);
    EXPECT_EQ(GOALIE_isNearAreaEdge(keeper_), c.near) << c.x << " " << c.z;
  }
}

}  // namespace
