// The strike of a kick played at once: where the ball goes and to whom, the
// event it posts, and the backspin key a lofted kick borrows.
#include "match/players/firsttimekick.h"

#include <gtest/gtest.h>

#include <cstring>

#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/tests/team_setup.h"
#include "match/players/firststrike.h"
#include "match/players/goaliedistribute.h"
#include "match/players/pendingtouch.h"
#include "anim/seqbank.h"
#include "match/core/matchstate.h"
#include "platform/settings.h"

namespace {

constexpr auto P = teamsetup::Player;
using teamsetup::Place;

FirstTimeKickEvent g_event;
int g_eventCount;

class FirstTimeKickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    teamsetup::StartOnPitch();
    EVENT_clearAll();
    g_eventCount = 0;
    EVENT_subscribe(82, 0, [](int, const void* payload) {
      ++g_eventCount;
      std::memcpy(&g_event, payload, sizeof g_event);
    });
    kicker_ = P(1, 6);
    Place(kicker_, 100.0f, -200.0f);
    BallBeforeHim();
  }
  void BallBeforeHim() {
    for (int i = 0; i < 3; ++i) BALL_state.position[i] = kicker_->body->position[i];
    BALL_state.position[2] += 20.0f;
  }
  // A kick of the action to (x, 0, z) in the ticks at the power.
  static FirstTimeKick Kick(int action, float x, float z, int ticks, float power) {
    FirstTimeKick k{};
    k.target[0] = x, k.target[2] = z;
    k.ticks = ticks;
    k.action = action;
    k.power = power;
    return k;
  }
  void TearDown() override {
    EVENT_clearAll();
    SettingsStore::Instance()->Shutdown();
  }
  MatchPlayer* kicker_ = nullptr;
};

TEST_F(FirstTimeKickTest, KickNowSendsThePassToItsReceiverAndPostsTheStrike) {
  MatchPlayer* mate = P(1, 9);
  Place(mate, 600.0f, 700.0f);
  const float target[3] = {600.0f, 0.0f, 700.0f};
  CONTACT_kickNow(kicker_, target, 40.0f, mate, 2);
  EXPECT_EQ(BALL_state.lastKicker, kicker_);
  EXPECT_EQ(BALL_state.owner, nullptr);
  EXPECT_EQ(BALL_state.intendedReceiver, mate);
  EXPECT_EQ(BALL_getContactType(), FIRSTCONTACT_NONE);
  EXPECT_NEAR(BALL_state.targetPosition[0], target[0], 1.0f);
  EXPECT_NEAR(BALL_state.targetPosition[2], target[2], 1.0f);
  EXPECT_EQ(kicker_->touchSerial, BALL_state.kickSerial);
  ASSERT_EQ(g_eventCount, 1);
  EXPECT_EQ(g_event.kicker, kicker_);
  EXPECT_EQ(g_event.kickFlags, FIRSTACTION_PASS);
  EXPECT_EQ(g_event.power, 100);
  EXPECT_EQ(g_event.team, 1);
  EXPECT_EQ(g_event.keeperFlags, 0);
}

// The kicker named as his own receiver sends the ball to nobody.
TEST_F(FirstTimeKickTest, AKickToHimselfHasNoReceiver) {
  const float target[3] = {-400.0f, 0.0f, 900.0f};
  CONTACT_kickNow(kicker_, target, 0.0f, kicker_, 1);
  EXPECT_EQ(BALL_state.lastKicker, kicker_);
  EXPECT_EQ(BALL_state.intendedReceiver, nullptr);
  EXPECT_EQ(g_event.kickFlags, FIRSTACTION_POINT);
}

// A lofted kick to a point borrows the backspin key and hands it back
// unchanged; a refused kick never touches it.
TEST_F(FirstTimeKickTest, BackspinKeyIsRestoredOnEveryPath) {
  SettingsStore* s = SettingsStore::Instance();
  struct Case {
    int action;
    bool lofted, aimed, struck;
  } cases[] = {
      {FIRSTACTION_POINT, true, false, true},
      {FIRSTACTION_POINT, true, true, true},
      {FIRSTACTION_POINT, false, false, true},
      {FIRSTACTION_SHOT, true, false, true},  // the shot solves its own flight
  };
  for (const Case& c : cases) {
    s->SetFloat("AUTO_BACKSPIN_MULTIPLIER", 1.7f);
    FirstTimeKick k = Kick(c.action, 100.0f, 1800.0f, 60, 1.5f);
    k.lofted = c.lofted;
    k.aimed = c.aimed;
    g_eventCount = 0;
    EXPECT_EQ(FIRSTTIME_strike(kicker_, &k), c.struck) << c.action;
    EXPECT_FLOAT_EQ(s->GetFloat("AUTO_BACKSPIN_MULTIPLIER"), 1.7f) << c.action << c.lofted << c.aimed;
    EXPECT_EQ(g_eventCount, c.struck ? 1 : 0);
    EXPECT_EQ(k.touchCount, c.struck ? 1 : 0);
    if (c.struck) EXPECT_EQ(g_event.power, 100) << "clamped";
  }
}

// The kind of the note on the ball's current kick (0: none).
int Note() { return CONTACT_kickAnnotation.serial == BALL_state.kickSerial ? CONTACT_kickAnnotation.kind : 0; }

// Every kind of strike leaves its note on the ball (none for a shot) and
// posts event 82 with the kicker's team, the power and the ball.
TEST_F(FirstTimeKickTest, StrikeNotesTheKickAndPostsItsEventForEveryKind) {
  MatchPlayer* mate = P(1, 9);
  Place(mate, 600.0f, 700.0f);
  Animation::Sequence volley{};
  volley.kind = FIRSTKIND_VOLLEY;
  volley.flags = FIRSTFLAG_VOLLEY_LIFT;
  struct Case {
    int action;
    bool lofted;
    const Animation::Sequence* animation;
    int note, flags;
  } cases[] = {
      {FIRSTACTION_PASS, false, nullptr, KICKNOTE_PASS, 0x2},
      {FIRSTACTION_PASS, true, nullptr, KICKNOTE_PASS_RUN, 0x2},
      {FIRSTACTION_POINT, false, &volley, KICKNOTE_POINT, 0x1 | 0x20},
      {FIRSTACTION_POINT, true, nullptr, KICKNOTE_POINT_LOFTED, 0x1},
      {FIRSTACTION_SHOT, false, &volley, 0, 0x4 | 0x20},
  };
  for (const Case& c : cases) {
    CONTACT_resetTouches();
    BallBeforeHim();
    FirstTimeKick k = Kick(c.action, 600.0f, 700.0f, 40, 0.62f);
    k.lofted = c.lofted;
    k.animation = c.animation;
    k.receiver = c.action == FIRSTACTION_SHOT ? nullptr : mate;
    g_eventCount = 0;
    ASSERT_TRUE(FIRSTTIME_strike(kicker_, &k)) << c.action;
    EXPECT_EQ(Note(), c.note) << c.action << " " << c.lofted;
    if (c.note) {
      EXPECT_EQ(CONTACT_kickAnnotation.receiver, mate);
      EXPECT_EQ(CONTACT_kickAnnotation.arrivalTick, AI_clock.matchTick + 40);
      EXPECT_FLOAT_EQ(CONTACT_kickAnnotation.target[2], 700.0f);
    }
    ASSERT_EQ(g_eventCount, 1) << c.action;
    EXPECT_EQ(g_event.kicker, kicker_);
    EXPECT_EQ(g_event.kickFlags, c.flags) << c.action;
    EXPECT_EQ(g_event.power, 62);
    EXPECT_EQ(g_event.team, 1);
    EXPECT_EQ(g_event.zero, 0);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(g_event.ball[i], BALL_state.position[i]);
  }
}

// A touch on turns the ball off the foot toward the kick heading, at the
// one-touch contact kind.
TEST_F(FirstTimeKickTest, TouchOnTurnsTheBallOffTheFoot) {
  MatchPlayer* mate = P(1, 9);
  Place(mate, 600.0f, -180.0f);
  Animation::Sequence flick{};
  flick.kind = FIRSTKIND_FLICK;
  flick.flags = FIRSTFLAG_FLICK_TOUCH;
  BALL_state.velocity[0] = 0.0f, BALL_state.velocity[1] = 0.0f, BALL_state.velocity[2] = -10.0f;
  FirstTimeKick k = Kick(FIRSTACTION_PASS, 600.0f, -180.0f, 30, 1.0f);
  k.animation = &flick;
  k.receiver = mate;
  k.spinKick = true;
  FIRSTTIME_setDeflection(0.25f, 0.5f, true, &k.deflection);  // sent to +x, the ball from +z
  ASSERT_TRUE(FIRSTTIME_strike(kicker_, &k));
  EXPECT_EQ(BALL_getContactType(), FIRSTCONTACT_TOUCH);
  EXPECT_EQ(g_event.kickFlags, FIRSTACTION_PASS | 0x8);
  EXPECT_GT(BALL_state.velocity[0], 5.0f);  // turned toward the kick
  EXPECT_EQ(BALL_state.intendedReceiver, mate);
  EXPECT_EQ(Note(), KICKNOTE_PASS);
}

// Without a named receiver, the team-mate who gets to the target first in
// its ticks takes it; nobody when none can.
TEST_F(FirstTimeKickTest, BallToAPointGoesToTheTeamMateFirstThere) {
  const AiTuning saved = AI_tuning;
  AI_tuning.sprintSpeedPoor = AI_tuning.sprintSpeedAvg = AI_tuning.sprintSpeedGood = AI_tuning.sprintSpeedEx = 8.0f;
  MatchPlayer* near = P(1, 8);
  MatchPlayer* far = P(1, 9);
  const float target[3] = {1500.0f, 0.0f, 1500.0f};
  Place(near, 1550.0f, 1500.0f);
  Place(far, 1500.0f, 1600.0f);
  CONTACT_kickNow(kicker_, target, 40.0f, nullptr, 1);
  EXPECT_EQ(BALL_state.intendedReceiver, near);
  const float nowhere[3] = {-3000.0f, 0.0f, 4000.0f};
  CONTACT_kickNow(kicker_, nowhere, 5.0f, nullptr, 1);
  EXPECT_EQ(BALL_state.intendedReceiver, nullptr);
  AI_tuning = saved;
}

TEST_F(FirstTimeKickTest, DistributingKeeperMarksHisKick) {
  MatchPlayer* keeper = P(1, 0);
  ASSERT_EQ(keeper->positionIndex, 0);
  const float target[3] = {0.0f, 0.0f, 0.0f};
  keeper->task = TASK_KEEPER_DISTRIBUTE;
  CONTACT_kickNow(keeper, target, 40.0f, nullptr, 1);
  EXPECT_EQ(g_event.kickFlags, FIRSTACTION_POINT | 0x200);
  keeper->task = 13;
  CONTACT_kickNow(keeper, target, 40.0f, nullptr, 1);
  EXPECT_EQ(g_event.kickFlags, FIRSTACTION_POINT);
}

}  // namespace
