// The goalkeeper's collection table and decision on the ball's test stage
// with the shipped goalkeeper sequences: side 1's keeper keeps the +z goal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstate.h"
#include "match/core/tests/ball_testutil.h"
#include "match/players/goaliecollect.h"
#include "match/players/goaliestate.h"
#include "match/players/playertask.h"
#include "match/players/tests/seam_fixture.h"

namespace {

using balltest::kHl;
using balltest::Player;

class GoalieCollectTest : public balltest::BallStage {
 protected:
  void SetUp() override {
    BallStage::SetUp();
    balltest::WireTeams();
    // The keeper runs to where his collection starts: his sequences and the
    // run.
    const std::string bank = seamtest::SourceText("tools/data_anim/goalie.txt") + "\n" + seamtest::RunSetTable();
    ASSERT_NE(bank.find("PHASE_MOVEGROUP"), std::string::npos);
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank(bank.c_str(), &error)) << error;
    GOALIE_resetAll();
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_clock.matchTick = 2000;
    keeper_ = Player(1, 0);
    keeper_->task = TASK_KEEPER_POSITIONING;
    Stand(keeper_, 0, kHl - 40);
    keeper_->body->SetHeading(0.5f);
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
    const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName(row.animation);
    ASSERT_NE(s, nullptr) << row.animation;
    const Animation::SequenceEvent* e = s->FindEventType27();
    ASSERT_NE(e, nullptr) << row.animation;
    EXPECT_EQ(e->time, row.frames) << row.animation;
    EXPECT_EQ(e->distance, static_cast<uint16_t>(row.contactDistance)) << row.animation;
    EXPECT_EQ(e->height, static_cast<uint16_t>(row.contactHeight)) << row.animation;
  }
}

// The search places him at the start so the hands meet the ball, and clears
// a row only when its landing lies on the pitch; the animation must then
// carry him there. Without the travel he stays on the start point, which
// for a ball met near the line lies inside his own net, and holds the ball
// there in play.
TEST_F(GoalieCollectTest, BankTravelEndsOnTheLanding) {
  for (const CollectionRow& row : COLLECT_TABLE) {
    const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName(row.animation);
    ASSERT_NE(s, nullptr) << row.animation;
    float direction = 0.0f, distance = 0.0f;
    Animation::Bank::Sequence::MotionBetween(s, 0.0f, static_cast<float>(s->GetDuration()), &direction, &distance);
    EXPECT_NEAR(distance, static_cast<float>(row.landingDistance), 1.0f) << row.animation;
    if (row.landingDistance > 0) EXPECT_NEAR(direction, row.landingHeading, 0.001f) << row.animation;
    // Through the contact and on: never a landing short of the ball.
    if (row.landingDistance > 0) EXPECT_GE(row.landingDistance, row.contactDistance) << row.animation;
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

// A teammate trapping the ball the keeper runs to claim stops and waits
// from 19 ticks before the contact until 10 after it.
TEST_F(GoalieCollectTest, RunSendsATeammateOnTheBallDownUntilAfterTheContact) {
  RollIn(Player(0, 1), 0);
  GOALIE_decideCollection(keeper_, 1);
  GoalkeeperState& r = GOALIE_record(keeper_);
  ASSERT_EQ(r.collectPlanned, 1);
  ASSERT_GT(r.actionTick - AI_clock.matchTick, 19) << "the run starts far enough ahead";
  MatchPlayer* mate = Player(1, 1);
  mate->task = TASK_TRAP;
  keeper_->task = 15;
  int downAt = -1;
  while (keeper_->task == 15 && downAt < 0) {
    mate->body->speed = 6.0f;
    GOALIE_taskCollectRun(keeper_);
    if (mate->task != TASK_TRAP) downAt = r.actionTick - AI_clock.matchTick;
    Animation::SplitAdvance(keeper_->body, 1);
    Tick();
  }
  EXPECT_EQ(downAt, 19);
  EXPECT_EQ(mate->task, 6);
  EXPECT_EQ(mate->taskParam1, 29);
  EXPECT_EQ(mate->body->speed, 0.0f);
  // An opponent on the ball is not his to move.
  GOALIE_resetAll();
  RollIn(Player(0, 1), 0);
  GOALIE_decideCollection(keeper_, 1);
  MatchPlayer* rival = Player(0, 2);
  rival->task = TASK_TRAP;
  keeper_->task = 15;
  AI_clock.matchTick = r.actionTick - 5;
  GOALIE_taskCollectRun(keeper_);
  EXPECT_EQ(rival->task, TASK_TRAP);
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

namespace {

// Seeded balls into his box: crosses, through balls and low shots, each
// played until it is taken, leaves the box's reach or 150 ticks pass.
struct Touch {
  int scenario, tick, id;
  bool operator==(const Touch&) const = default;
};

class GoalieCollectRunTest : public GoalieCollectTest {
 protected:
  // Ticks count from the scenario's start, so both runs compare.
  static void RecordTouch(int id, const void*) {
    g_touches.push_back({g_scenario, AI_clock.matchTick - g_start, id});
  }
  // Plays the scenarios of one seed; counts the collections that started
  // their animation and kept their kick, and those that met the ball at
  // their tick.
  void Play(uint32_t seed, int* started, int* met) {
    EVENT_subscribe(124, 64, RecordTouch);
    uint32_t x = seed;
    auto draw = [&x](float lo, float hi) {
      x = x * 214013u + 2531011u;
      return lo + (hi - lo) * static_cast<float>((x >> 16) & 0x7FFF) / 32767.0f;
    };
    for (g_scenario = 0; g_scenario < 300; ++g_scenario) {
      GOALIE_resetAll();
      g_start = AI_clock.matchTick;
      BALL_state.owner = BALL_state.holder = nullptr;
      keeper_->body->SetController(nullptr, 0, 0);
      Stand(keeper_, 0, kHl - 40);
      keeper_->body->speed = 0.0f;
      keeper_->body->SetHeading(0.5f);
      keeper_->body->StopMovement();
      PLAYER_setTask(keeper_, TASK_KEEPER_POSITIONING, 0, 0, 0);
      const int kind = g_scenario % 3;  // cross, through ball, shot
      const float from[3] = {draw(-1400, 1400), 0.0f, kHl - draw(700, 1500)};
      const float to[3] = {draw(-500, 500), 0, kHl - draw(60, 500)};
      const float n = kind == 0 ? draw(40, 60) : (kind == 1 ? draw(45, 80) : draw(20, 30));
      const float v[3] = {(to[0] - from[0]) / n, kind == 0 ? draw(6, 9) : 0.0f, (to[2] - from[2]) / n};
      Launch(from, v);
      BALL_setLastKicker(Player(0, 1), 0);
      bool animating = false;
      int serial = BALL_state.kickSerial, due = -1;
      for (int t = 0; t < 150 && !BALL_state.owner; ++t) {
        Tick();
        ++keeper_->taskTimer;
        PLAYER_stepTask(keeper_);
        Animation::SplitAdvance(keeper_->body, 1);
        const GoalkeeperState& r = GOALIE_record(keeper_);
        if (keeper_->task == 17 && !animating && r.actionStarted) {
          animating = true;
          serial = r.planKickSerial;
          due = r.actionTick;
        }
        if (animating && AI_clock.matchTick == due) {
          if (serial == r.planKickSerial) {
            ++*started;
            *met += !g_touches.empty() && g_touches.back().scenario == g_scenario &&
                    g_touches.back().tick == due - g_start;
          }
          animating = false;
        }
      }
    }
  }
  static inline std::vector<Touch> g_touches;
  static inline int g_scenario = 0;
  static inline int g_start = 0;
};

TEST_F(GoalieCollectRunTest, StartedCollectionsMeetTheBallAtTheirTickTheSameWayTwice) {
  int started = 0, met = 0;
  g_touches.clear();
  Play(7u, &started, &met);
  const std::vector<Touch> first = g_touches;
  EXPECT_GT(started, 10);
  EXPECT_EQ(met, started);
  int again = 0, metAgain = 0;
  g_touches.clear();
  Play(7u, &again, &metAgain);
  EXPECT_EQ(again, started);
  EXPECT_EQ(g_touches, first);
}

}  // namespace
