// The goalkeeper's save in play on the ball's test stage: side 1's keeper
// keeps the +z goal facing the pitch; a small bank holds his save, lead-in
// and get-up sequences, and the kit's locomotion his idle stances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/stats.h"
#include "match/core/tests/ball_testutil.h"
#include "match/players/goaliesave.h"
#include "match/players/goaliestate.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"
#include "match/players/tests/seam_fixture.h"
#include "platform/settings.h"

namespace {

using balltest::kHl;
using balltest::Player;

constexpr const char* kBank = R"(
seq SAVE_PARRY kind=5 duration=30
event 51 10 angle=0.1 distance=12 height=30
seq SAVE_CATCH kind=5 duration=30
seq LEAD_IN kind=7 duration=8
seq GETUP_STANDING_ duration=20
seq GETUP_STANDING__45L duration=20
seq GETUP_STANDING__45R duration=20
seq GETUP_STANDING__90L duration=20
seq GETUP_STANDING__90R duration=20
seq GETUP_STANDING__135L duration=20
seq GETUP_STANDING__135R duration=20
seq GETUP_STANDING__180 duration=20
)";

class GoalieSaveTest : public balltest::BallStage {
 protected:
  void SetUp() override {
    BallStage::SetUp();
    balltest::WireTeams();
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank(kBank, &error)) << error;
    PLAYER_resolveMoveGroups();
    for (int id : {GOALIE_EVENT_TOUCH, GOALIE_EVENT_SAVE, GOALIE_EVENT_SAVE_AFTER})
      EVENT_subscribe(id, 64, balltest::Record);
    GOALIE_resetAll();
    std::memset(&STATS_block, 0, sizeof STATS_block);
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_state.practiceMode = 0;
    AI_clock.periodType = 0;
    AI_clock.matchTick = 1000;
    keeper_ = Player(1, 0);
    shooter_ = Player(0, 1);
    Stand(keeper_, 0, kHl - 48);
    keeper_->body->SetHeading(0.5f);  // facing the pitch
    keeper_->task = 16;
  }
  void TearDown() override {
    keeper_->body->SetController(nullptr, 0, 0);
    Animation::SequenceBank::Clear();
    PLAYER_resolveMoveGroups();
    SettingsStore::Instance()->SetInt("ALLOW_BACKPASS_PICKUP", 0);
    BallStage::TearDown();
  }
  // A started save of the kind meeting a still ball at (x, 40, z) at tick
  // now + ahead, the shot the shooter's.
  GoalkeeperState& Plan(int kind, float x, float z, int ahead, const char* anim = "SAVE_CATCH") {
    const float ball[3] = {x, 0, z};
    BALL_place(ball);
    BALL_setLastKicker(shooter_, 0);
    GoalkeeperState& r = GOALIE_record(keeper_);
    r.savePlanned = 1;
    r.actionStarted = 1;
    r.contactKind = kind;
    r.actionAnimName = anim;
    r.actionTick = AI_clock.matchTick + ahead;
    r.planKickSerial = BALL_state.kickSerial;
    r.contactPoint[0] = x, r.contactPoint[1] = 0, r.contactPoint[2] = z;
    r.contactOutcome = 7;
    r.saveSideMask = 2;
    // Its sequence plays, facing where he faces: the parry pushes along
    // the heading the save was played at.
    GOALIE_playNode(keeper_, anim, 0.0f, nullptr);
    return r;
  }
  // In the save task with his get-up due now, facing the heading, no plan.
  GoalkeeperState& GetUpDue(float heading) {
    keeper_->task = 16;
    keeper_->taskTimer = 40;
    keeper_->body->SetController(nullptr, 0, 0);
    keeper_->body->SetHeading(heading);
    GoalkeeperState& r = GOALIE_record(keeper_);
    r = GoalkeeperState{};
    r.getUpTimer = 40;
    return r;
  }
  // The shooter's shot, counted on target or wide, is the ball's flight.
  void Shot(bool onTarget) {
    STATS_recordShot(0, shooter_->playerId, onTarget);
    CONTACT_noteShot(shooter_);
  }
  const char* Playing() const {
    const Animation::Bank::Sequence* s = keeper_->body->GetCurrentSequence();
    return s ? s->name : "";
  }
  MatchPlayer* keeper_ = nullptr;
  MatchPlayer* shooter_ = nullptr;
};

TEST_F(GoalieSaveTest, ContactComesAtItsTickAndAParryATickEarly) {
  struct Case {
    int kind;
    int touchedAhead;  // ticks before actionTick at which the ball is met
  } cases[] = {{GOALIE_CATCH, 0}, {GOALIE_PARRY, 1}, {GOALIE_AT_FEET, 0}, {GOALIE_PUNCHED, 0}};
  for (const Case& c : cases) {
    GOALIE_resetAll();
    balltest::g_posted.clear();
    GoalkeeperState& r = Plan(c.kind, 20, kHl - 100, 3, "SAVE_PARRY");
    for (int ahead = 3; ahead >= 0; --ahead) {
      AI_clock.matchTick = r.actionTick - ahead;
      GOALIE_contactUpdate(keeper_);
      const bool met = !balltest::g_posted.empty();
      EXPECT_EQ(met, ahead <= c.touchedAhead) << c.kind << " at " << ahead;
      if (met) break;
    }
    EXPECT_EQ(r.actionStarted, 0) << c.kind;
    EXPECT_EQ(r.savePlanned, 0) << c.kind;
  }
}

TEST_F(GoalieSaveTest, OutcomeByKind) {
  struct Case {
    int kind;
    bool owns, inHands, counted;
  } cases[] = {
      {GOALIE_CATCH, true, true, true},
      {GOALIE_AT_FEET, true, false, true},
      {GOALIE_PARRY, false, false, true},
      {GOALIE_NO_CHANCE, false, false, false},
  };
  for (const Case& c : cases) {
    GOALIE_resetAll();
    std::memset(&STATS_block, 0, sizeof STATS_block);
    balltest::g_posted.clear();
    BALL_releasePossession(keeper_, false, false);
    BALL_state.previousOwner = nullptr;
    GoalkeeperState& r = Plan(c.kind, 20, kHl - 100, 0, "SAVE_PARRY");
    if (c.kind == GOALIE_PARRY) r.actionTick = AI_clock.matchTick + 1;
    Shot(true);
    const int serial = BALL_state.kickSerial;
    GOALIE_contactUpdate(keeper_);
    EXPECT_EQ(BALL_state.owner == keeper_, c.owns) << c.kind;
    EXPECT_EQ(r.ballInHands != 0, c.inHands) << c.kind;
    EXPECT_EQ(STATS_block.teams[1].saves, c.counted ? 1 : 0) << c.kind;
    EXPECT_EQ(STATS_block.teams[0].saves, 0) << c.kind;
    const std::vector<int> ids = balltest::Ids();
    const bool saveEvents = std::find(ids.begin(), ids.end(), 83) != ids.end() &&
                            std::find(ids.begin(), ids.end(), 84) != ids.end() &&
                            std::find(ids.begin(), ids.end(), 124) != ids.end();
    EXPECT_EQ(saveEvents, c.kind != GOALIE_NO_CHANCE) << c.kind;
    if (c.kind == GOALIE_NO_CHANCE) {
      EXPECT_TRUE(ids.empty());
    }
    if (c.kind == GOALIE_PARRY) {
      EXPECT_NE(BALL_state.kickSerial, serial);
    }
    if (c.kind == GOALIE_CATCH) {
      EXPECT_EQ(BALL_state.holder, keeper_);
      EXPECT_FLOAT_EQ(BALL_state.position[2], kHl - 100);
    }
  }
}

TEST_F(GoalieSaveTest, SavePayloadCarriesOutcomeStretchSideAndBall) {
  Plan(GOALIE_CATCH, 20, kHl - 100, 0);
  GOALIE_saveReach = 100;
  GOALIE_contactUpdate(keeper_);
  const balltest::Posted* save = nullptr;
  for (const balltest::Posted& p : balltest::g_posted)
    if (p.id == 83) save = &p;
  ASSERT_NE(save, nullptr);
  SavePayload payload;
  std::memcpy(&payload, save->payload, sizeof payload);
  EXPECT_EQ(payload.keeper.get(), keeper_);
  EXPECT_EQ(payload.unused, 0);
  EXPECT_EQ(payload.outcome, 7);
  EXPECT_EQ(payload.stretch, 1);
  EXPECT_EQ(payload.side, 1);
  EXPECT_EQ(payload.stateFlag, 0);
  EXPECT_FLOAT_EQ(payload.ballPosition[2], kHl - 100);
}

TEST_F(GoalieSaveTest, BallFarFromTheContactIsLeftAndThePlanCleared) {
  struct Case {
    float offset;
    bool touched;
  } cases[] = {{79.0f, true}, {80.0f, false}, {200.0f, false}};
  for (const Case& c : cases) {
    GOALIE_resetAll();
    GoalkeeperState& r = Plan(GOALIE_CATCH, 20, kHl - 100, 0);
    r.contactPoint[0] += c.offset;
    GOALIE_contactUpdate(keeper_);
    EXPECT_EQ(BALL_state.owner == keeper_, c.touched) << c.offset;
    EXPECT_EQ(r.actionStarted, 0) << c.offset;
    EXPECT_EQ(r.savePlanned, 0) << c.offset;
    if (BALL_state.owner) BALL_releasePossession(keeper_, false, false);
  }
}

TEST_F(GoalieSaveTest, NewKickFarFromTheContactAbandonsBeforeTheTick) {
  GoalkeeperState& r = Plan(GOALIE_CATCH, 20, kHl - 100, 5);
  const float elsewhere[3] = {600, 0, 0};
  BALL_place(elsewhere);  // the ball was played again
  GOALIE_contactUpdate(keeper_);
  EXPECT_EQ(r.actionStarted, 0);
  EXPECT_EQ(r.savePlanned, 0);
  EXPECT_EQ(BALL_state.owner, nullptr);
}

TEST_F(GoalieSaveTest, TheSameParryTwiceKicksAtTheSameSpeed) {
  Plan(GOALIE_PARRY, 20, kHl - 100, 0, "SAVE_PARRY");
  float speeds[2];
  for (float& s : speeds) {
    const float at[3] = {20, 40, kHl - 100};
    const float v[3] = {0, 0, 20};  // toward his goal
    Launch(at, v);
    GOALIE_parry(keeper_);
    s = std::sqrt(BALL_state.velocity[0] * BALL_state.velocity[0] + BALL_state.velocity[2] * BALL_state.velocity[2]);
    EXPECT_LT(BALL_state.velocity[2], 0.0f) << "back out toward the pitch";
    EXPECT_EQ(keeper_->ballBlockTick, AI_clock.matchTick + 3);
  }
  EXPECT_GT(speeds[0], 0.0f);
  EXPECT_EQ(speeds[0], speeds[1]);
  const Animation::SequenceEvent* e = Animation::SequenceBank::FindByName("SAVE_PARRY")->FindEvent(51);
  EXPECT_EQ(e->distance, 12);
}

// A parry never leaves the ball on its way into his net (the +z goal, posts
// at 201.408). A ball running across along the push faster than the hand
// (12 a tick) left the hand untouched and went on toward the net; such a
// ball now leaves along the push's heading (0.1 turn to his left of his
// facing: 0.6 in the pitch's frame), while a ball the hand meets keeps what
// the contact gives it (the angled shot goes behind, wide of the post).
TEST_F(GoalieSaveTest, AParryNeverLeavesTheBallGoingIntoHisGoal) {
  struct Case {
    const char* name;
    float v[3];
    bool alongThePush;
  } cases[] = {
      {"head on", {0, 0, 20}, false},
      {"angled in", {-30, 0, 15}, false},
      {"across, along the push", {-36, 0, 4}, true},
      {"across and rising", {-40, 3, 10}, true},
  };
  for (const Case& c : cases) {
    Plan(GOALIE_PARRY, 20, kHl - 100, 0, "SAVE_PARRY");
    const float at[3] = {20, 40, kHl - 100};
    Launch(at, c.v);
    const int serial = BALL_state.kickSerial;
    GOALIE_parry(keeper_);
    EXPECT_NE(BALL_state.kickSerial, serial) << c.name << ": the hand met it";
    const float* v = BALL_state.velocity;
    if (v[2] > 0.0f) {
      const float x = at[0] + v[0] * (100.0f / v[2]);
      EXPECT_GT(std::fabs(x), 201.408f) << c.name << ": crosses his line inside the posts";
    }
    if (!c.alongThePush) continue;
    EXPECT_GT(std::hypot(v[0], v[2]), 1.0f) << c.name;
    const float heading = std::atan2(v[0], v[2]) / (2.0f * 3.14159265f);
    EXPECT_NEAR(heading < 0 ? heading + 1.0f : heading, 0.6f, 1e-3f) << c.name;
  }
}

TEST_F(GoalieSaveTest, ParryWithoutItsEventLeavesTheBall) {
  Plan(GOALIE_PARRY, 20, kHl - 100, 0, "SAVE_CATCH");
  const int serial = BALL_state.kickSerial;
  GOALIE_parry(keeper_);
  EXPECT_EQ(BALL_state.kickSerial, serial);
}

// The get-up turns toward the ball 50 ticks ahead (a still ball: where it
// lies); g > 0 is a turn to his left.
TEST_F(GoalieSaveTest, GetUpSuffixAtEachBound) {
  struct Case {
    float turn;
    const char* name;
  } cases[] = {
      {0.0f, "GETUP_STANDING_"},        {0.0638f, "GETUP_STANDING_"},
      {0.0640f, "GETUP_STANDING__45L"}, {-0.0640f, "GETUP_STANDING__45R"},
      {0.1888f, "GETUP_STANDING__45L"}, {0.1890f, "GETUP_STANDING__90L"},
      {-0.3138f, "GETUP_STANDING__90R"}, {-0.3140f, "GETUP_STANDING__135R"},
      {0.4388f, "GETUP_STANDING__135L"}, {0.4390f, "GETUP_STANDING__180"},
      {-0.49f, "GETUP_STANDING__180"},
  };
  for (const Case& c : cases) {
    GoalkeeperState& r = GetUpDue(0.5f);
    r.getUpPoseName = "STANDING";
    const float h = 0.5f + c.turn;
    const float* k = keeper_->body->GetPosition();
    const float ball[3] = {k[0] + 600.0f * std::sin(h * 6.2831853f), 0, k[2] + 600.0f * std::cos(h * 6.2831853f)};
    BALL_place(ball);
    BALL_state.owner = shooter_;  // his facing stays as it is
    GOALIE_contactUpdate(keeper_);
    BALL_state.owner = nullptr;
    EXPECT_STREQ(Playing(), c.name) << c.turn;
    EXPECT_EQ(keeper_->task, 23) << c.turn;
    EXPECT_EQ(r.getUpTimer, 0);
  }
}

TEST_F(GoalieSaveTest, ShootoutGetUpTurnsOnlyAllTheWay) {
  AI_clock.periodType = PERIODTYPE_SHOOTOUT;
  AI_state.gameState = GAMESTATE_SHOOTOUT;
  struct Case {
    float heading, ballTurn;
    const char* name;
  } cases[] = {
      {0.5f, 0.2f, "GETUP_STANDING_"},      // facing the pitch: no turn, wherever the ball goes
      {0.3f, 0.0f, "GETUP_STANDING_"},      // within a quarter turn of it
      {-0.3f, 0.0f, "GETUP_STANDING_"},     // either way
      {0.1f, 0.0f, "GETUP_STANDING__180"},  // more than a quarter turn away
  };
  for (const Case& c : cases) {
    GetUpDue(c.heading);
    BALL_state.owner = shooter_;
    GOALIE_contactUpdate(keeper_);
    BALL_state.owner = nullptr;
    EXPECT_STREQ(Playing(), c.name) << c.heading;
  }
}

TEST_F(GoalieSaveTest, GetUpTheBankLacksSendsHimToPositioning) {
  GoalkeeperState& r = GOALIE_record(keeper_);
  r.getUpTimer = 10;
  r.getUpPoseName = "ON_LEFTSIDE";
  keeper_->taskTimer = 10;
  GOALIE_contactUpdate(keeper_);
  EXPECT_EQ(keeper_->task, TASK_KEEPER_POSITIONING);
  EXPECT_EQ(r.getUpTimer, 0);
}

TEST_F(GoalieSaveTest, PlannedSaveHoldsHimUntilItsStartTick) {
  keeper_->task = TASK_KEEPER_POSITIONING;
  GoalkeeperState& r = GOALIE_record(keeper_);
  r.savePlanned = 1;
  r.actionAnimName = "SAVE_CATCH";
  r.saveStartTick = AI_clock.matchTick + 2;
  r.actionTick = AI_clock.matchTick + 12;
  r.planPosition[0] = 30, r.planPosition[2] = kHl - 60;
  const float ball[3] = {-900, 0, 0};
  for (int i = 0; i < 2; ++i) {
    BALL_place(ball);  // the ball changes, the hold does not
    EXPECT_TRUE(GOALIE_startPlannedSave(keeper_));
    EXPECT_FLOAT_EQ(keeper_->body->GetPosition()[0], 30);
    EXPECT_FLOAT_EQ(keeper_->body->GetPosition()[2], kHl - 60);
    EXPECT_EQ(r.actionStarted, 0);
    ++AI_clock.matchTick;
  }
  EXPECT_TRUE(GOALIE_startPlannedSave(keeper_));
  EXPECT_EQ(r.actionStarted, 1);
  EXPECT_EQ(r.leadInRunning, 0);
  EXPECT_STREQ(Playing(), "SAVE_CATCH");
  EXPECT_TRUE(GOALIE_continueStartedSave(keeper_));  // started: on to the save task
  EXPECT_EQ(keeper_->task, 16);
}

TEST_F(GoalieSaveTest, TeammateOnTheBallStopsNoPlanButStartsNone) {
  keeper_->task = TASK_KEEPER_POSITIONING;
  GoalkeeperState& r = GOALIE_record(keeper_);
  r.savePlanned = 1;
  r.actionAnimName = "SAVE_CATCH";
  BALL_state.owner = Player(1, 1);
  EXPECT_FALSE(GOALIE_startPlannedSave(keeper_));
  EXPECT_EQ(r.actionStarted, 0);
  EXPECT_EQ(r.savePlanned, 1);
  BALL_state.owner = nullptr;
  AI_state.gameState = GAMESTATE_WHISTLE;  // outside play the plan goes
  EXPECT_FALSE(GOALIE_startPlannedSave(keeper_));
  EXPECT_EQ(r.savePlanned, 0);
}

// A save stops a shot counted on target: his catch or parry of a ball no
// shot sent (a cross), of a shot going wide, or of a ball kicked again
// since the shot (a rebound) is none.
TEST_F(GoalieSaveTest, ASaveIsCountedForAShotOnTargetOnly) {
  enum Before { NO_SHOT, SHOT_ON, SHOT_WIDE, SHOT_ON_KICKED_AGAIN };
  struct Case {
    const char* what;
    Before before;
    int saves;
  } cases[] = {{"a cross", NO_SHOT, 0},
               {"a shot on target", SHOT_ON, 1},
               {"a shot going wide", SHOT_WIDE, 0},
               {"a rebound of a shot on target", SHOT_ON_KICKED_AGAIN, 0}};
  for (int kind : {GOALIE_CATCH, GOALIE_PARRY}) {
    for (const Case& c : cases) {
      GOALIE_resetAll();
      std::memset(&STATS_block, 0, sizeof STATS_block);
      CONTACT_lastShot = ShotNote{-1, nullptr};
      BALL_releasePossession(keeper_, false, false);
      BALL_state.previousOwner = nullptr;
      GoalkeeperState& r = Plan(kind, 20, kHl - 100, 0, "SAVE_PARRY");
      if (kind == GOALIE_PARRY) r.actionTick = AI_clock.matchTick + 1;
      if (c.before != NO_SHOT) Shot(c.before != SHOT_WIDE);
      if (c.before == SHOT_ON_KICKED_AGAIN) {
        ++BALL_state.kickSerial;
        r.planKickSerial = BALL_state.kickSerial;
      }
      GOALIE_contactUpdate(keeper_);
      EXPECT_EQ(STATS_block.teams[1].saves, c.saves) << c.what << ", kind " << kind;
    }
  }
}

TEST_F(GoalieSaveTest, ACatchOfHisOwnSidesBallCountsNoSave) {
  std::memset(&STATS_block, 0, sizeof STATS_block);
  BALL_releasePossession(keeper_, false, false);
  BALL_state.previousOwner = nullptr;
  Plan(GOALIE_CATCH, 20, kHl - 100, 0);
  BALL_setLastKicker(Player(1, 1), 0);  // a teammate's ball
  GOALIE_contactUpdate(keeper_);
  EXPECT_EQ(BALL_state.owner, keeper_);
  EXPECT_EQ(STATS_block.teams[0].saves, 0);
  EXPECT_EQ(STATS_block.teams[1].saves, 0);
}

TEST_F(GoalieSaveTest, AFreeKickHeIsToldToLetGoStartsNoSave) {
  // Stamped for this kick: the plan goes unstarted; stamped for an earlier
  // kick: the plan stands.
  for (int stamp : {0, -1}) {
    keeper_->task = TASK_KEEPER_POSITIONING;
    keeper_->body->SetController(nullptr, 0, 0);
    GoalkeeperState& r = Plan(GOALIE_CATCH, 20, kHl - 100, 20);
    r.actionStarted = 0;
    r.saveStartTick = AI_clock.matchTick;
    r.planKickSerial = BALL_state.kickSerial;
    r.setPlayKickSerial = BALL_state.kickSerial + stamp;
    EXPECT_EQ(GOALIE_startPlannedSave(keeper_), stamp != 0) << stamp;
    EXPECT_EQ(r.savePlanned, stamp != 0 ? 1 : 0) << stamp;
    EXPECT_EQ(r.actionStarted, stamp != 0 ? 1 : 0) << stamp;
  }
}

TEST_F(GoalieSaveTest, LeadInHandsOverToTheSaveOrDropsThePlan) {
  for (bool kickedAgain : {false, true}) {
    keeper_->task = TASK_KEEPER_POSITIONING;
    keeper_->body->SetController(nullptr, 0, 0);
    GoalkeeperState& r = Plan(GOALIE_CATCH, 20, kHl - 100, 20);
    r.actionStarted = 0;
    r.leadInAnimName = "LEAD_IN";
    r.saveStartTick = AI_clock.matchTick;
    ASSERT_TRUE(GOALIE_startPlannedSave(keeper_));
    EXPECT_EQ(r.leadInRunning, 1);
    EXPECT_STREQ(Playing(), "LEAD_IN");
    if (kickedAgain) ++BALL_state.kickSerial;
    for (int t = 0; t < 8; ++t) Animation::SplitAdvance(keeper_->body, 1);
    EXPECT_EQ(r.leadInRunning, 0) << kickedAgain;
    if (kickedAgain)  // nothing of the match's: his own movement, or nothing at all
      EXPECT_EQ(keeper_->body->GetPlayed(), nullptr);
    else
      EXPECT_STREQ(Playing(), "SAVE_CATCH");
    EXPECT_EQ(r.savePlanned, kickedAgain ? 0 : 1) << kickedAgain;
    if (kickedAgain) continue;
    // The save follows from where the lead-in ended and keeps him busy
    // through its 30 frames, then hands him on once.
    EXPECT_TRUE(GOALIE_isBodyBusy(keeper_));
    EXPECT_NEAR(keeper_->body->GetCurrent()->GetTime(), 0.0f, 1.0f);
    for (int t = 0; t < 29; ++t) Animation::SplitAdvance(keeper_->body, 1);
    EXPECT_TRUE(GOALIE_isBodyBusy(keeper_));
    for (int t = 0; t < 2; ++t) Animation::SplitAdvance(keeper_->body, 1);
    EXPECT_FALSE(GOALIE_isBodyBusy(keeper_));
    EXPECT_STRNE(Playing(), "SAVE_CATCH");
  }
}

TEST_F(GoalieSaveTest, ActionEndHoldsTheBallUnlessABackPassForbidsIt) {
  struct Case {
    int passerSide;      // -1: none
    bool hasPossession;  // his team's
    int allowKey;
    bool inHands;
    bool holder;
  } cases[] = {
      {-1, true, 0, false, true},  // no previous owner
      {0, true, 0, false, true},   // an opponent's ball
      {1, true, 0, false, false},  // a teammate's back-pass
      {1, true, 1, false, true},   // allowed by the key
      {1, false, 0, false, true},  // his team not in possession
      {1, true, 0, true, true},    // already in his hands
  };
  for (const Case& c : cases) {
    keeper_->task = 16;
    BALL_state.owner = nullptr;
    BALL_state.holder = nullptr;
    BALL_state.previousOwner = nullptr;
    if (c.passerSide >= 0) BALL_takePossession(Player(c.passerSide, 1), true);
    BALL_takePossession(keeper_, true);
    AI_teams[1].hasPossession = c.hasPossession;
    SettingsStore::Instance()->SetInt("ALLOW_BACKPASS_PICKUP", c.allowKey);
    GOALIE_record(keeper_).ballInHands = c.inHands;
    Animation::AnimationController* next = GOALIE_onActionEnd(keeper_);
    EXPECT_EQ(keeper_->task, 20);
    EXPECT_EQ(BALL_state.holder == keeper_, c.holder) << c.passerSide << c.hasPossession << c.allowKey;
    ASSERT_NE(next, nullptr);
    // The stance he moves in next: the keeper's move group on the
    // locomotion controller, with or without the ball in his hands.
    EXPECT_EQ(next->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE);
    EXPECT_EQ(next->GetSequence(),
              Animation::SequenceBank::Get(PLAYER_moveGroups[c.holder ? MG_KEEPER_WITH_BALL : MG_KEEPER_NO_BALL]));
    Animation::Release(next);
    BALL_releasePossession(keeper_, false, false);
  }
}

}  // namespace
