// A human directing his goalkeeper in a whole stand-in match: holding
// channel 6 while his side defends lends the keeper his controller, and
// the keeper goes at the threat (the charge task with code 5); letting go
// ends the lending on the next tick.
#include <gtest/gtest.h>

#include "anim/matchbank.h"
#include "match/core/aicmd.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/tests/team_setup.h"
#include "match/players/controller.h"
#include "match/players/goaliestate.h"
#include "match/players/pendingtouch.h"
#include "match/players/tests/pad_input.h"
#include "match/players/tests/pass_fixture.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "platform/settings.h"
#include "presentation/standin_stoppageanswer.h"

namespace {

constexpr int kLendButton = 6;
constexpr int kPassButton = 8;
constexpr int kTaskCharge = 21;
constexpr int kDirectedCode = 5;

void Tick() { AI_tick(0x10000, 60 * 0x10000 / 50); }

struct Directed {
  int lentTicks = 0;     // ticks after which the keeper was lent the pad
  int chargeTick = -1;   // the first tick he was in the charge task with code 5
  bool keptAfterRelease = true;
};

Directed Play(int32_t seed) {
  Directed out;
  teamsetup::ClearMatch();
  teamsetup::FillMatchSetup();
  passtest::LoadShippedTuning();
  SettingsStore::Instance()->SetInt("HALF_SECONDS", 600);
  teamsetup::StartWholeMatch(seed);
  AI_startHalf();
  uint8_t setup[16] = {};
  AICMD_write(AICMD_CONTROLLERSETUP, setup, sizeof setup);
  // A human kick-off taker has no action context: he kicks off on his
  // timeout (30 seconds). A restart that follows soon after (the ball out
  // for a throw-in) is played the same way, so that the ball is in play
  // when it is put loose in his half.
  const auto toPlay = [] {
    for (int t = 0; t < 2400 && AI_state.gameState != GAMESTATE_INPLAY; ++t)
      padinput::Write(0, 0, kPassButton, t >= 240 && t % 10 == 9, false), Tick();
    EXPECT_EQ(AI_state.gameState, GAMESTATE_INPLAY);
  };
  toPlay();
  for (int t = 0; t < 120; ++t) padinput::Write(0, 0, 0, false, false), Tick();
  toPlay();
  HumanController* c = CONTROLLER_get(0);
  MatchPlayer* me = c->player;
  EXPECT_NE(me, nullptr);
  if (!me) return out;
  MatchPlayer* keeper = me->team->goalkeeper;
  // A loose ball outside his box, in his half: his side defends.
  const float goalZ = me->team->attackDir == 1 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  const float spot[3] = {150.0f, 0.0f, goalZ > 0.0f ? goalZ - 1100.0f : goalZ + 1100.0f};
  if (MatchPlayer* owner = BALL_state.owner) BALL_releasePossession(owner, false, false);
  BALL_place(spot, false);
  for (int t = 0; t < 60; ++t) {
    padinput::Write(0, 0, kLendButton, true, false);
    Tick();
    const MatchPlayer* owner = BALL_state.owner;
    if (GOALIE_getDirectingController(keeper) == c) ++out.lentTicks;
    else EXPECT_TRUE(owner && owner->team == me->team) << "not lent only while his side has the ball";
    if (out.chargeTick < 0 && keeper->task == kTaskCharge && keeper->taskParam1 == kDirectedCode)
      out.chargeTick = t;
  }
  padinput::Write(0, 0, 0, false, false);
  Tick();
  out.keptAfterRelease = GOALIE_getDirectingController(keeper) != nullptr;
  AI_exit();
  DIRECTOR_setPlaying(false);
  return out;
}

class GoalieDirectTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // No touch reserved in this match outlives it into the next test's.
    CONTACT_resetTouches();
    Animation::SequenceBank::Clear();
    SettingsStore::Instance()->Shutdown();
  }
};

TEST_F(GoalieDirectTest, Channel6WhileDefendingSendsTheKeeperAtTheThreat) {
  for (const int32_t seed : {3, 8}) {
    const Directed d = Play(seed);
    EXPECT_GT(d.lentTicks, 0) << seed;
    EXPECT_GE(d.chargeTick, 0) << seed << ": the directed keeper goes at the threat";
    EXPECT_FALSE(d.keptAfterRelease) << seed;
  }
}

}  // namespace
