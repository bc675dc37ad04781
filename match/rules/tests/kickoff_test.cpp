// The kick-off pair: the names the tasks play are in the built bank; the
// pair's places either side of the spot with the kick going to the partner;
// how long an idle taker waits; a kick-off sequence without its strike
// frame; and a whole kick-off from the rules' roles to the ball in play.
#include "match/rules/kickoff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "anim/angle.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/geometry.h"
#include "match/core/tests/team_setup.h"
#include "match/players/contactanim.h"
#include "match/players/controller.h"
#include "match/players/pendingtouch.h"
#include "match/players/playertask.h"
#include "match/players/traptask.h"
#include "match/rules/restarts.h"
#include "match/rules/setplaystate.h"
#include "match/rules/tests/rules_fixture.h"

namespace {

using teamsetup::Player;

bool LoadRestartBank() {
  const std::string text = seamtest::SourceText("tools/data_anim/restart.txt");
  std::string error;
  return !text.empty() && seamtest::LoadBank(text.c_str(), &error);
}

TEST(KickOffBank, TheBuiltBankHoldsEveryKickOffSequence) {
  rulestest::ExpectBuiltBankHolds(KICKOFF_SEQUENCE_NAMES, "KICKOFF_01");
}

class KickOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    teamsetup::StartOnPitch();
    EVENT_clearAll();
    ASSERT_TRUE(LoadRestartBank());
    KICKOFF_quickRestart = false;
    KICKOFF_taken = 0;
    SETPLAY_resetState();
  }
  void TearDown() override {
    EVENT_clearAll();
    Animation::SequenceBank::Clear();
    KICKOFF_quickRestart = false;
    AI_state = MatchState{};
    AI_clock = MatchClockState{};
    SettingsStore::Instance()->Shutdown();
  }
};

TEST_F(KickOffTest, PairStandEitherSideOfTheSpotAndTheKickGoesToThePartner) {
  const float spot[3] = {0.0f, 0.0f, 0.0f};
  for (const float attack : {0.0f, 0.25f, -0.5f}) {
    KickOffPlaces k;
    KICKOFF_computePlaces(spot, attack, &k);
    EXPECT_NEAR(MATH_distanceXZ(k.taker, spot), 24.0f, 0.01f) << attack;
    EXPECT_NEAR(MATH_distanceXZ(k.partner, spot), 96.0f, 0.01f) << attack;
    EXPECT_NEAR(MATH_distanceXZ(k.target, k.partner), 0.0f, 0.01f) << attack;
    // Opposite sides of the ball, the taker facing his partner, both across
    // the attacking direction.
    EXPECT_NEAR(MATH_distanceXZ(k.taker, k.partner), 120.0f, 0.01f) << attack;
    float d = 0.0f, toPartner = 0.0f;
    MATH_distanceAndHeadingXZ(k.taker, k.partner, &d, &toPartner);
    EXPECT_NEAR(Animation::WrapTurn(toPartner - k.takerHeading), 0.0f, 1e-4f) << attack;
    EXPECT_NEAR(std::fabs(Animation::WrapTurn(k.takerHeading - attack)), 0.25f, 1e-4f) << attack;
    EXPECT_GE(k.takerHeading, -0.5f);
    EXPECT_LT(k.takerHeading, 0.5f);
  }
}

TEST_F(KickOffTest, IdleTakerWaitsAHundredTicksOrThirtySecondsWhenHuman) {
  HumanController pad{};
  MatchPlayer* p = Player(0, 9);
  struct Case {
    bool human, quick;
    int32_t ticks;
  } cases[] = {{false, false, 100}, {false, true, 100}, {true, false, 1500}, {true, true, 500}};
  for (const Case& c : cases) {
    p->controller = c.human ? &pad : nullptr;
    KICKOFF_quickRestart = c.quick;
    EXPECT_EQ(KICKOFF_waitTicks(p), c.ticks) << c.human << c.quick;
  }
  p->controller = nullptr;
}

TEST_F(KickOffTest, SequenceWithoutStrikeFrameKicksAtOnce) {
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank("seq KICKOFF_01 kind=52 duration=50\nseq FK_STAND kind=52 duration=60\n", &error));
  EXPECT_EQ(KICKOFF_contactFrame(Animation::SequenceBank::FindByName("KICKOFF_01")), 0);
  EXPECT_EQ(KICKOFF_contactFrame(nullptr), 0);
  ASSERT_TRUE(LoadRestartBank());
  EXPECT_EQ(KICKOFF_contactFrame(Animation::SequenceBank::FindByName("KICKOFF_01")), 20);
}

int g_kickOffEvents = 0, g_firstFlag = -1, g_restartTaken = 0;

// Team 0's pair: the taker holds the ball and waits, then strikes to his
// partner, posts 86 and 46, and the partner plays on once the ball moves.
class KickOffRun : public KickOffTest {
 protected:
  void SetUp() override {
    KickOffTest::SetUp();
    g_kickOffEvents = g_restartTaken = 0;
    g_firstFlag = -1;
    EVENT_subscribe(EVENT_KICKOFF, 0, [](int, const void* d) {
      ++g_kickOffEvents;
      g_firstFlag = *static_cast<const int32_t*>(d);
    });
    EVENT_subscribe(REV_RESTART_TAKEN, 0, [](int, const void*) { ++g_restartTaken; });
    AI_state.gameState = GAMESTATE_KICKOFF;
    AI_state.restartTeam = 0;
    const float spot[3] = {0.0f, 0.0f, 0.0f};
    BALL_place(spot, false);
    for (int i = 0; i < 3; ++i) AI_state.restartBall[i] = spot[i];
    taker_ = Player(0, 9);
    partner_ = Player(0, 10);
    for (MatchPlayer* p : {taker_, partner_}) p->controller = nullptr;
    PLAYER_setTask(taker_, TASK_KICKOFF_TAKER, 0, 1, 0);
    PLAYER_setTask(partner_, TASK_KICKOFF_PARTNER, 0, 1, 0);
  }
  // One AI tick of the pair; the taker's tick stops once he has left task 8.
  void Tick() {
    ++AI_clock.matchTick;
    for (MatchPlayer* p : {partner_, taker_}) {
      if (p->task != TASK_KICKOFF_TAKER && p->task != TASK_KICKOFF_PARTNER) continue;
      p->taskUpdate(p);
      ++p->taskTimer;
    }
  }
  // Ticks until the kick-off event, at most `limit`; the ticks it took.
  int RunToKick(int limit) {
    int n = 0;
    while (g_kickOffEvents == 0 && n < limit) Tick(), ++n;
    return n;
  }
  MatchPlayer* taker_ = nullptr;
  MatchPlayer* partner_ = nullptr;
};

TEST_F(KickOffRun, CpuTakerStrikesToHisPartnerAndPlayGoesOn) {
  AI_clock.periodSeconds = 0;
  const int32_t serial = BALL_state.kickSerial;
  Tick();
  EXPECT_EQ(BALL_getOwner(), taker_);
  EXPECT_EQ(AI_state.restartTaker, taker_);
  // A hundred ticks of waiting, then the kick's 20 ticks to its strike.
  const int ticks = RunToKick(400);
  EXPECT_EQ(g_kickOffEvents, 1);
  EXPECT_EQ(g_firstFlag, 1);
  EXPECT_EQ(g_restartTaken, 1);
  EXPECT_GE(ticks, 100 + 20);
  EXPECT_LE(ticks, 100 + 20 + 3);
  EXPECT_EQ(KICKOFF_taken, 1);
  EXPECT_NE(BALL_state.kickSerial, serial);
  EXPECT_EQ(BALL_state.lastKicker, taker_);
  EXPECT_EQ(BALL_getOwner(), nullptr);
  EXPECT_EQ(BALL_getIntendedReceiver(), partner_);
  EXPECT_EQ(taker_->task, 6);  // recovering from his kick
  EXPECT_EQ(taker_->taskParam1, 30);
  // The ball rolls along the ground toward the partner's feet.
  float d = 0.0f, toPartner = 0.0f;
  MATH_distanceAndHeadingXZ(BALL_state.position, partner_->body->GetPosition(), &d, &toPartner);
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  float speed = 0.0f, moving = 0.0f;
  MATH_distanceAndHeadingXZ(zero, BALL_state.velocity, &speed, &moving);
  EXPECT_GT(speed, 0.5f);
  EXPECT_NEAR(Animation::WrapTurn(moving - toPartner), 0.0f, 0.01f);
  // He waits in his stand for the ball (his trap: below).
  Tick();
  EXPECT_EQ(partner_->task, TASK_KICKOFF_PARTNER);
}

// The partner's stand ends as his trap must start, and the dead-ball trap
// meets the tapped ball where and when it arrives.
TEST_F(KickOffRun, PartnerTrapsTheTappedBallOnArrival) {
  std::string error;
  const std::string bank = seamtest::SourceText("tools/data_anim/restart.txt") +
                           seamtest::SourceText("tools/data_anim/contact.txt");
  ASSERT_TRUE(seamtest::LoadBank(bank.c_str(), &error)) << error;
  TRAP_bindAnimations();
  const int32_t trapTicks = TRAP_deadBallContactTicks();
  ASSERT_GT(trapTicks, 0);
  for (int n = 0; g_kickOffEvents == 0 && n < 400; ++n) {
    Tick();
    Animation::SplitAdvance(partner_->body, 1);
  }
  ASSERT_EQ(KICKOFF_taken, 1);
  const int32_t strike = AI_clock.matchTick;
  const int32_t arrival = strike + 30;  // KICKOFF_01: strike at 20 of 50
  // He waits in his stand for the ball, then traps it.
  int ticks = 0;
  while (partner_->task == TASK_KICKOFF_PARTNER && ticks < 60) {
    Tick();
    if (partner_->task == TASK_KICKOFF_PARTNER) Animation::SplitAdvance(partner_->body, 1);
    ++ticks;
  }
  ASSERT_EQ(partner_->task, TASK_TRAP);
  EXPECT_EQ(AI_clock.matchTick, arrival - trapTicks);
  EXPECT_EQ(partner_->body->GetCurrent()->GetType(), Animation::ANIMCTRL_CONTACT);
  MatchPlayer* who = nullptr;
  int32_t tick = 0;
  float at[3];
  ASSERT_TRUE(CONTACT_getPendingTouch(&who, &tick, at));
  EXPECT_EQ(who, partner_);
  EXPECT_EQ(tick, arrival);
  // The body slides so that the trap's contact point (18 ahead) is where
  // the ball will be.
  for (int i = 0; i < trapTicks; ++i) Animation::SplitAdvance(partner_->body, 1);
  EXPECT_NEAR(MATH_distanceXZ(at, partner_->body->GetPosition()), 18.0f, 2.0f);
}

TEST_F(KickOffRun, IdleHumanTakerKicksOffAfterThirtySecondsTenWithQuickRestarts) {
  HumanController pad{};
  for (const bool quick : {false, true}) {
    SetUp();
    KICKOFF_quickRestart = quick;
    AI_clock.periodSeconds = 5;
    taker_->controller = &pad;
    const int ticks = RunToKick(3000);
    const int wait = (quick ? 10 : 30) * 50;
    EXPECT_EQ(g_kickOffEvents, 1) << quick;
    EXPECT_EQ(g_firstFlag, 0) << quick;
    EXPECT_GE(ticks, wait + 20) << quick;
    EXPECT_LE(ticks, wait + 20 + 3) << quick;
    EXPECT_FALSE(SETPLAY_isPending());
    taker_->controller = nullptr;
  }
}

TEST_F(KickOffRun, HumanKickInputStartsTheKickAtOnceAndTheWideFlagHoldsIt) {
  HumanController pad{};
  taker_->controller = &pad;
  AI_state.flags |= MATCHF_RULES_WIDE;
  for (int i = 0; i < 60; ++i) Tick();
  EXPECT_EQ(taker_->taskStep, 1);  // the rules are still setting up
  AI_state.flags &= ~MATCHF_RULES_WIDE;
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_TRUE(SETPLAY_isPending());
  SETPLAY_setPending(false);  // the kick input
  EXPECT_LE(RunToKick(40), 22);
  EXPECT_EQ(g_kickOffEvents, 1);
  taker_->controller = nullptr;
}

TEST_F(KickOffRun, CpuTakerWaitsForPlayersStillWalkingToTheirRowsUpToFiveSeconds) {
  struct Case {
    int arrivesAfter;  // ticks until the walker drops his flag; -1 never
    int kickAfter;     // ticks to the strike
  } cases[] = {{-1, 250 + 20}, {180, 180 + 20}, {50, 100 + 20}};
  for (const Case& c : cases) {
    SetUp();
    MatchPlayer* walker = Player(1, 4);
    walker->setPlayFlag = 1;
    int n = 0;
    while (g_kickOffEvents == 0 && n < 600) {
      if (n == c.arrivesAfter) walker->setPlayFlag = 0;
      Tick(), ++n;
    }
    EXPECT_GE(n, c.kickAfter) << c.arrivesAfter;
    EXPECT_LE(n, c.kickAfter + 3) << c.arrivesAfter;
    walker->setPlayFlag = 0;
  }
}

TEST_F(KickOffRun, PairLeavesWhenTheStateIsNoLongerAKickOff) {
  Tick();
  AI_state.gameState = GAMESTATE_INPLAY;
  Tick();
  EXPECT_EQ(taker_->task, TASK_POSITIONING);
  EXPECT_EQ(g_kickOffEvents, 0);
}

}  // namespace
