// The goalkeeper's collection table and decision on the ball's test stage
// with the shipped goalkeeper sequences: side 1's keeper keeps the +z goal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "anim/body.h"
#include "anim/seqbank.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/standin_ballcore.h"
#include "match/core/tests/ball_testutil.h"
#include "match/players/goaliecollect.h"
#include "match/players/goaliestate.h"
#include "match/players/playertask.h"
#include "match/players/tests/seam_fixture.h"

namespace {

using balltest::kHl;
using balltest::Player;

std::string ShippedGoalieBank() {
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  std::ifstream in(std::string(dir ? dir : ".") + "/tools/data_anim/goalie.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class GoalieCollectTest : public balltest::BallStage {
 protected:
  void SetUp() override {
    BallStage::SetUp();
    balltest::WireTeams();
    const std::string bank = ShippedGoalieBank();
    ASSERT_FALSE(bank.empty());
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank(bank.c_str(), &error)) << error;
    GOALIE_resetAll();
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_clock.matchTick = 2000;
    keeper_ = Player(1, 0);
    keeper_->task = TASK_KEEPER_POSITIONING;
    Stand(keeper_, 0, kHl - 40);
    keeper_->body->heading = 0.5f;
    // Nobody else near his goal.
    for (int side = 0; side < 2; ++side)
      for (int i = 1; i < 3; ++i) Stand(Player(side, i), 400.0f * i, side == 0 ? -1500.0f : -1000.0f);
  }
  void TearDown() override {
    Animation::SequenceBank::Clear();
    BallStage::TearDown();
  }
  // A ball rolling slowly at him from in front, kicked by the player.
  void RollIn(MatchPlayer* kicker, int contactType) {
    const float at[3] = {60, 0, kHl - 500};
    const float v[3] = {0, 0, 3.0f};
    Launch(at, v);
    BALL_setLastKicker(kicker, 0);
    BALL_setContactType(contactType);
  }
  MatchPlayer* keeper_ = nullptr;
};

TEST_F(GoalieCollectTest, TableKeepsItsOrderAndRepeatsThreeRowsAlongTheBall) {
  EXPECT_STREQ(COLLECT_TABLE[0].animation, "GOALIE_FREE_NOHANDS");
  EXPECT_EQ(COLLECT_TABLE[0].flags, 0u);
  for (int i = 1; i < COLLECT_ROWS; ++i) EXPECT_TRUE(COLLECT_TABLE[i].flags & COLLECT_HANDS) << i;
  const int repeats[3][2] = {{66, 9}, {67, 10}, {68, 45}};
  for (const auto& r : repeats) {
    const CollectionRow& a = COLLECT_TABLE[r[0]];
    const CollectionRow& b = COLLECT_TABLE[r[1]];
    EXPECT_STREQ(a.animation, b.animation);
    EXPECT_EQ(a.flags, b.flags | COLLECT_ALONG);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.contactDistance, b.contactDistance);
  }
  EXPECT_STREQ(COLLECT_TABLE[65].animation, "KEEPER_FREESAVEC_2_FWD");
  EXPECT_EQ(COLLECT_TABLE[65].frames, 29);
}

// The shipped bank holds every row's animation with its contact at the row's
// frame, distance and height.
TEST_F(GoalieCollectTest, BankContactsMatchTheTable) {
  for (const CollectionRow& row : COLLECT_TABLE) {
    const Animation::Sequence* s = Animation::SequenceBank::FindByName(row.animation);
    ASSERT_NE(s, nullptr) << row.animation;
    const Animation::SequenceEvent* e = s->FindEventType27();
    ASSERT_NE(e, nullptr) << row.animation;
    EXPECT_EQ(e->time, row.frames) << row.animation;
    EXPECT_EQ(e->distance, static_cast<uint16_t>(row.contactDistance)) << row.animation;
    EXPECT_EQ(e->height, static_cast<uint16_t>(row.contactHeight)) << row.animation;
  }
}

TEST_F(GoalieCollectTest, BackPassIsTakenOnlyWithoutHands) {
  struct Case {
    int kickerSide;
    int contactType;
    bool possession;
    bool noHands;
  } cases[] = {
      {1, 30, true, true},    // a teammate's deliberate pass while his side has the ball
      {1, 30, false, false},  // his side not in possession
      {1, 0, true, false},    // not a deliberate pass
      {0, 30, false, false},  // an opponent's ball
  };
  for (const Case& c : cases) {
    GOALIE_resetAll();
    AI_teams[1].hasPossession = c.possession;
    RollIn(Player(c.kickerSide, 1), c.contactType);
    GOALIE_decideCollection(keeper_, 1);
    const GoalkeeperState& r = GOALIE_record(keeper_);
    ASSERT_EQ(r.collectPlanned, 1) << c.kickerSide << c.contactType;
    EXPECT_EQ(std::string(r.actionAnimName) == "GOALIE_FREE_NOHANDS", c.noHands) << r.actionAnimName;
    EXPECT_EQ(r.contactKind, c.noHands ? GOALIE_AT_FEET : GOALIE_CATCH);
    // Only rows whose frames fit before the ball arrives.
    EXPECT_LE(r.collectFrames, r.actionTick - AI_clock.matchTick - 1);
    EXPECT_EQ(r.planKickSerial, BALL_state.kickSerial);
  }
}

TEST_F(GoalieCollectTest, DecidedOncePerKick) {
  RollIn(Player(0, 1), 0);
  GOALIE_decideCollection(keeper_, 1);
  GoalkeeperState& r = GOALIE_record(keeper_);
  ASSERT_EQ(r.collectPlanned, 1);
  r.collectPlanned = 0;
  GOALIE_decideCollection(keeper_, 1);
  EXPECT_EQ(r.collectPlanned, 0);
  RollIn(Player(0, 1), 0);  // a new kick
  GOALIE_decideCollection(keeper_, 1);
  EXPECT_EQ(r.collectPlanned, 1);
}

TEST_F(GoalieCollectTest, NoCollectionOutsidePlayOrInTheOtherHalf) {
  RollIn(Player(0, 1), 0);
  AI_state.gameState = GAMESTATE_WHISTLE;
  GOALIE_decideCollection(keeper_, 1);
  EXPECT_EQ(GOALIE_record(keeper_).collectPlanned, 0);
  AI_state.gameState = GAMESTATE_INPLAY;
  Stand(keeper_, 0, -200);  // he has wandered into the other half
  GOALIE_decideCollection(keeper_, 1);
  EXPECT_EQ(GOALIE_record(keeper_).collectPlanned, 0);
}

TEST_F(GoalieCollectTest, RunStartsTheAnimationWhenItsFramesMeetTheContact) {
  RollIn(Player(0, 1), 0);
  GOALIE_decideCollection(keeper_, 1);
  GoalkeeperState& r = GOALIE_record(keeper_);
  ASSERT_EQ(r.collectPlanned, 1);
  keeper_->task = 15;
  const int start = r.actionTick - r.collectFrames;
  while (AI_clock.matchTick < start && keeper_->task == 15) {
    GOALIE_taskCollectRun(keeper_);
    ASSERT_EQ(keeper_->task, 15) << AI_clock.matchTick;
    Animation::SplitAdvance(keeper_->body, 1);
    Tick();
  }
  GOALIE_taskCollectRun(keeper_);
  EXPECT_EQ(keeper_->task, 17);
  EXPECT_STREQ(keeper_->body->GetCurrentSequence()->name, r.actionAnimName);
  EXPECT_EQ(r.collectPlanned, 0);
  EXPECT_EQ(r.actionStarted, 1);
}

TEST_F(GoalieCollectTest, RunGivesUpWhenTheBallIsPlayedAgain) {
  RollIn(Player(0, 1), 0);
  GOALIE_decideCollection(keeper_, 1);
  GoalkeeperState& r = GOALIE_record(keeper_);
  ASSERT_EQ(r.collectPlanned, 1);
  keeper_->task = 15;
  RollIn(Player(0, 2), 0);
  GOALIE_taskCollectRun(keeper_);
  EXPECT_EQ(keeper_->task, TASK_KEEPER_POSITIONING);
  EXPECT_EQ(r.collectPlanned, 0);
  EXPECT_EQ(r.actionStarted, 0);
}

}  // namespace
