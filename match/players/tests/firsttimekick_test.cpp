// The strike of a kick played at once: where the ball goes and to whom, the
// event it posts, and the backspin key a lofted kick borrows.
#include "match/players/firsttimekick.h"

#include <gtest/gtest.h>

#include <cstring>

#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/tests/team_setup.h"
#include "match/players/firststrike.h"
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
    for (int i = 0; i < 3; ++i) BALL_state.position[i] = kicker_->body->position[i];
    BALL_state.position[2] += 20.0f;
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
    FirstTimeKick k{};
    k.target[0] = 100.0f, k.target[2] = 1800.0f;
    k.ticks = 60;
    k.action = c.action;
    k.lofted = c.lofted;
    k.aimed = c.aimed;
    k.power = 1.5f;
    g_eventCount = 0;
    EXPECT_EQ(FIRSTTIME_strike(kicker_, &k), c.struck) << c.action;
    EXPECT_FLOAT_EQ(s->GetFloat("AUTO_BACKSPIN_MULTIPLIER"), 1.7f) << c.action << c.lofted << c.aimed;
    EXPECT_EQ(g_eventCount, c.struck ? 1 : 0);
    EXPECT_EQ(k.touchCount, c.struck ? 1 : 0);
    if (c.struck) EXPECT_EQ(g_event.power, 100) << "clamped";
  }
}

}  // namespace
