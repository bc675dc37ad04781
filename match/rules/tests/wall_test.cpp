// The defensive wall: one order at a time for the whole wall, the followers'
// delays, five side steps at most either way, the CPU's jump by the
// reserved touch, a missing animation clearing the order, and the break-up
// ten ticks after the free kick.
#include "match/rules/wall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/matchstate.h"
#include "match/core/simrand.h"
#include "match/core/tests/team_setup.h"
#include "match/players/controller.h"
#include "match/players/pendingtouch.h"
#include "match/players/playertask.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/setplayrole.h"

namespace {

constexpr auto P = teamsetup::Player;
using teamsetup::Place;

constexpr char kBank[] =
    "seq SP_WALL_WAIT kind=40 duration=60 next=SP_WALL_WAIT\n"
    "seq SP_WALL_LEFT kind=40 duration=20 speed=1.0 turn=-0.5\n"
    "seq SP_WALL_LEFT_B kind=40 duration=20 speed=1.0 turn=-0.5\n"
    "seq SP_WALL_LEFT_1 kind=40 duration=20 speed=1.0 turn=-0.5\n"
    "seq SP_WALL_LEFT_2 kind=40 duration=20 speed=1.0 turn=-0.5\n"
    "seq SP_WALL_LEFT_3 kind=40 duration=20 speed=1.0 turn=-0.5\n"
    "seq SP_WALL_JUMP kind=40 duration=40\n";

constexpr int kWall = 4;  // team 1's players 1 .. 4

class WallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    teamsetup::StartOnPitch();
    Load(kBank);
    SETPLAY_resetWall();
    SETPLAY_clearRoles();
    AI_state.gameState = GAMESTATE_FREEKICK;
    AI_state.flags = 0;
    CONTACT_resetTouches();
    for (int team = 0; team < 2; ++team)
      for (int i = 0; i < TEAM_PLAYERS; ++i) P(team, i)->controller = nullptr;
    for (int i = 1; i <= kWall; ++i) {
      Place(P(1, i), -60.0f + 40.0f * i, 1800.0f);
      P(1, i)->body->SetHeading(0.5f);
      SETPLAY_startWall(P(1, i));
      // No play: the role's animation and spot are set by hand.
      WallScratch* s = SETPLAY_wallScratch(P(1, i));
      s->roleAnimation = 0;
      s->roleHeading = 0.5f;
      s->rolePosition[0] = P(1, i)->body->GetPosition()[0];
      s->rolePosition[2] = 1800.0f;
    }
    Run(2);  // formed: step 1, waiting for an order
  }
  void TearDown() override {
    Animation::SequenceBank::Clear();
    SettingsStore::Instance()->Shutdown();
  }
  static void Load(const char* text) {
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank(text, &error)) << error;
  }
  // Ticks of the wall players only: task, then body and animation.
  static void Run(int ticks) {
    for (int t = 0; t < ticks; ++t) {
      ++AI_clock.matchTick;
      for (int i = 1; i <= kWall; ++i) {
        MatchPlayer* p = P(1, i);
        ++p->taskTimer;
        if (p->task == TASK_SETPLAY_WALL) SETPLAY_updateWall(p);
        Animation::SplitAdvance(p->body, 1);
      }
    }
  }
  static const char* Playing(int i) {
    const Animation::Bank::Sequence* s = P(1, i)->body->GetCurrentSequence();
    return s ? s->name : "";
  }
};

TEST_F(WallTest, SecondOrderIsIgnoredWhileOneIsPending) {
  for (int i = 1; i <= kWall; ++i) EXPECT_EQ(P(1, i)->taskStep, 1) << i;
  SETPLAY_orderWall(P(1, 2), WALL_JUMP);
  SETPLAY_orderWall(P(1, 3), WALL_STEP_ONE_WAY);
  for (int i = 1; i <= kWall; ++i) EXPECT_EQ(SETPLAY_wallScratch(P(1, i))->order, WALL_JUMP) << i;
  Run(1);
  EXPECT_STREQ(Playing(2), "SP_WALL_JUMP") << "the ordered player moves at once";
  // Once every jump has ended the wall takes orders again.
  Run(80);
  for (int i = 1; i <= kWall; ++i) {
    EXPECT_EQ(SETPLAY_wallScratch(P(1, i))->order, WALL_NONE) << i;
    EXPECT_STREQ(Playing(i), "SP_WALL_WAIT") << i;
  }
  SETPLAY_orderWall(P(1, 3), WALL_STEP_ONE_WAY);
  EXPECT_EQ(SETPLAY_wallScratch(P(1, 1))->order, WALL_STEP_ONE_WAY);
}

// The given player's order tick is now; the others' lie within 6, 10 or 25
// ticks of it.
TEST_F(WallTest, FollowersStartWithinTheirOrdersDelay) {
  struct Case {
    int order, spread;
  } cases[] = {{WALL_JUMP, 6}, {WALL_CHARGE, 10}, {WALL_STEP_OTHER_WAY, 25}};
  for (const Case& c : cases) {
    int latest = 0;
    for (int seed = 1; seed <= 40; ++seed) {
      SIMRAND_seed(seed);
      for (int i = 1; i <= kWall; ++i) SETPLAY_wallScratch(P(1, i))->order = WALL_NONE;
      SETPLAY_orderWall(P(1, 1), c.order);
      EXPECT_EQ(SETPLAY_wallScratch(P(1, 1))->orderTick, AI_clock.matchTick);
      for (int i = 2; i <= kWall; ++i) {
        const int delay = SETPLAY_wallScratch(P(1, i))->orderTick - AI_clock.matchTick;
        EXPECT_GE(delay, 0);
        EXPECT_LT(delay, c.spread) << c.order;
        if (delay > latest) latest = delay;
      }
    }
    EXPECT_EQ(latest, c.spread - 1) << "the whole spread is used: " << c.order;
  }
}

// Six steps one way leave him five steps along; the sixth order plays
// nothing and is cleared. Each step puts him a step further from his spot.
TEST_F(WallTest, AtMostFiveSideStepsEachWay) {
  MatchPlayer* p = P(1, 1);
  const float spotX = p->body->GetPosition()[0];
  float distance = 0.0f, direction = 0.0f;
  SETPLAY_getAverageSideStep(&distance, &direction);
  // The fixture's step runs 20 at 1 a tick while it turns through half a
  // turn: its chord is that arc's, 20 x 2 / pi.
  const float step = 40.0f / 3.14159265f;
  EXPECT_FLOAT_EQ(distance, step);
  EXPECT_FLOAT_EQ(direction, -0.25f);
  for (int step = 1; step <= 6; ++step) {
    SETPLAY_orderWall(p, WALL_STEP_ONE_WAY);
    Run(60);
    EXPECT_EQ(SETPLAY_wallScratch(p)->order, WALL_NONE) << step;
    EXPECT_EQ(SETPLAY_wallScratch(p)->sideSteps, step < 5 ? -step : -5) << step;
  }
  // Heading 0.5 (the wall faces -z): count -5 moves him five steps along
  // 0.75.
  EXPECT_NEAR(std::fabs(p->body->GetPosition()[0] - spotX), 5.0f * step, 0.5f);
  for (int step = 1; step <= 11; ++step) {
    SETPLAY_orderWall(p, WALL_STEP_OTHER_WAY);
    Run(60);
  }
  EXPECT_EQ(SETPLAY_wallScratch(p)->sideSteps, 5);
}

// A CPU wall jumps once e x 0.025 + (touch tick - now) drops below 24.
TEST_F(WallTest, CpuWallJumpsByTheReservedTouch) {
  struct Case {
    float distance;
    int ticksAhead;
    bool jumps;
  } cases[] = {
      {400.0f, 13, true},                       // 10 + 13 = 23
      {400.0f, 14, false},                      // 10 + 14 = 24
      {0.0f, 23, true},    {960.0f, 0, false},  // 24 + 0
      {800.0f, 3, true},
  };
  for (const Case& c : cases) {
    for (int i = 1; i <= kWall; ++i) SETPLAY_wallScratch(P(1, i))->order = WALL_NONE;
    const float* at = P(1, 1)->body->GetPosition();
    const float touch[3] = {at[0], 0.0f, at[2] - c.distance};
    CONTACT_setPendingTouch(P(0, 6), AI_clock.matchTick + c.ticksAhead, touch);
    SETPLAY_wallInput(P(1, 1));
    EXPECT_EQ(SETPLAY_wallScratch(P(1, 1))->order == WALL_JUMP, c.jumps) << c.distance << " " << c.ticksAhead;
  }
  // A human team's wall waits for its human.
  for (int i = 1; i <= kWall; ++i) SETPLAY_wallScratch(P(1, i))->order = WALL_NONE;
  AI_teams[1].humanControllers = 1;
  SETPLAY_wallInput(P(1, 1));
  EXPECT_EQ(SETPLAY_wallScratch(P(1, 1))->order, WALL_NONE);
  AI_teams[1].humanControllers = 0;
}

// A jump or charge the bank lacks: the order is cleared, nothing plays.
TEST_F(WallTest, MissingAnimationClearsTheOrder) {
  for (const int order : {WALL_CHARGE, WALL_JUMP}) {
    if (order == WALL_JUMP) {
      Load("seq SP_WALL_WAIT kind=40 duration=60 next=SP_WALL_WAIT\n");
      for (int i = 1; i <= kWall; ++i) SETPLAY_wallScratch(P(1, i))->roleAnimation = 0;
    }
    SETPLAY_orderWall(P(1, 1), order);
    Run(30);
    for (int i = 1; i <= kWall; ++i) {
      EXPECT_EQ(SETPLAY_wallScratch(P(1, i))->order, WALL_NONE) << order << " " << i;
      EXPECT_EQ(P(1, i)->taskStep, 1) << order << " " << i;
    }
  }
}

// Ten ticks after the game state leaves the free kick every wall player is
// back in free play, an order still playing first finishing.
TEST_F(WallTest, BreaksUpTenTicksAfterTheFreeKick) {
  // Only he jumps.
  SETPLAY_wallScratch(P(1, 1))->order = WALL_JUMP;
  SETPLAY_wallScratch(P(1, 1))->orderTick = AI_clock.matchTick;
  Run(1);
  ASSERT_STREQ(Playing(1), "SP_WALL_JUMP");
  AI_state.gameState = GAMESTATE_INPLAY;
  Run(9);
  for (int i = 1; i <= kWall; ++i) EXPECT_EQ(P(1, i)->task, TASK_SETPLAY_WALL) << i;
  Run(2);
  for (int i = 2; i <= kWall; ++i) EXPECT_EQ(P(1, i)->task, TASK_POSITIONING) << i;
  EXPECT_EQ(P(1, 1)->task, TASK_SETPLAY_WALL) << "his jump plays on";
  Run(40);
  EXPECT_EQ(P(1, 1)->task, TASK_POSITIONING);
  // Each is back on his movement node: no wall sequence plays on.
  for (int i = 1; i <= kWall; ++i) {
    const PlayerBody* b = P(1, i)->body;
    EXPECT_EQ(b->GetCurrent(), b->MovementNode()) << i << " " << Playing(i);
  }
}

}  // namespace

namespace {

// A human's stick a quarter turn either side of the wall player's heading
// side-steps the wall (one way or the other); a stick nearly along the
// heading or behind it, or pushed half way or less, orders nothing.
TEST_F(WallTest, HumanStickSideStepsTheWall) {
  struct Case {
    float offset, magnitude;
    int order;
  } cases[] = {
      {0.25f, 1.0f, WALL_STEP_ONE_WAY}, {-0.25f, 1.0f, WALL_STEP_OTHER_WAY},
      {0.13f, 0.6f, WALL_STEP_ONE_WAY}, {0.1f, 1.0f, WALL_NONE},
      {0.45f, 1.0f, WALL_NONE},         {0.25f, 0.5f, WALL_NONE},
  };
  HumanController pad{};
  MatchPlayer* p = P(1, 2);
  p->controller = &pad;
  for (const Case& c : cases) {
    for (int i = 1; i <= kWall; ++i) SETPLAY_wallScratch(P(1, i))->order = WALL_NONE;
    pad.stickMagnitude = c.magnitude;
    pad.stickHeading = Animation::WrapTurn(p->body->GetHeading() + c.offset);
    SETPLAY_wallInput(p);
    EXPECT_EQ(SETPLAY_wallScratch(P(1, 4))->order, c.order) << c.offset << " " << c.magnitude;
  }
  p->controller = nullptr;
}

}  // namespace
