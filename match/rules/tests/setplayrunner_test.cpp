// The roles that never touch the ball: the role animation's timing to the
// kick, the run-target table, runners that wait for the kick however long
// the set piece takes, and a positioning role freed when its counterpart
// leaves.
#include "match/rules/setplayrunner.h"

#include <gtest/gtest.h>

#include <string>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/tests/team_setup.h"
#include "match/players/challenge.h"
#include "match/players/playertask.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/setplayrole.h"

namespace {

constexpr auto P = teamsetup::Player;
using teamsetup::Place;

// The wait is contact + margin - length, so that the animation ends margin ticks after the
// contact: 30 + 60 - 40 = 50. The draw adds its remainder by 3, so 5 gives 52. An animation longer
// than that window gets no delay, whatever the draw, and is sped up to fit: 180 / 90 = 2.
TEST(SetPlayRoleTiming, EndsWithTheKickOrPlaysFaster) {
  struct Case {
    int length, contact, margin;
    uint32_t draw;
    int delay;
    float rate;
  } cases[] = {
      {40, 30, 60, 0, 50, 1.0f},    // room to spare: waits
      {40, 30, 60, 5, 52, 1.0f},    // the draw adds 0-2 ticks
      {90, 30, 60, 0, 0, 1.0f},     // exactly fits: starts at once at its pace
      {180, 30, 60, 2, 0, 2.0f},    // longer than c + m: at once, twice as fast
      {135, 30, 60, 1, 0, 1.5f},
  };
  for (const Case& c : cases) {
    const RoleTiming t = SETPLAY_roleTiming(c.length, c.contact, c.margin, c.draw);
    EXPECT_EQ(t.delay, c.delay) << c.length << " " << c.draw;
    EXPECT_FLOAT_EQ(t.rate, c.rate) << c.length;
  }
}

TEST(SetPlayRunChoice, Table) {
  // The z values all differ, so a wrong choice shows in target[2]; own and other share x = 0 and
  // could not be told apart by x.
  const float kick[3] = {100, 0, 2000}, body[3] = {50, 0, 1700}, own[3] = {0, 0, -2304}, other[3] = {0, 0, 2304};
  // These values index points[] below, so both must keep the same order.
  enum { KICK, BODY, OWN, OTHER };
  // Rows sit on both sides of a limit: 479 and 480 units for the defending side, 1199 and 1200 for
  // a restarting category 2.
  struct Case {
    int category;
    bool restarting, penaltyArea, goalArea;
    float distance;
    int target;
    float speed;
  } cases[] = {
      {1, false, true, false, 900, KICK, 1.5f},    // defender in the box: walks to the ball's target
      {1, false, false, false, 480, KICK, 3.0f},   // far outside: runs
      {1, false, false, false, 479, KICK, 1.5f},
      {1, false, true, true, 200, KICK, 1.5f},     // in a goal area but in the box too: walks
      {1, true, false, false, 2000, BODY, 0.0f},   // restarting defenders stay
      {1, true, true, false, 100, BODY, 0.0f},
      {2, true, false, false, 1199, OWN, 1.5f},
      {2, true, false, false, 1200, OWN, 3.0f},
      {2, false, true, false, 900, KICK, 1.5f},
      {2, false, false, false, 480, OTHER, 1.5f},
      {2, false, false, false, 479, OWN, 1.5f},
      {3, true, false, true, 100, KICK, 1.5f},
      {3, true, false, false, 100, KICK, 3.0f},
      {3, false, false, false, 100, OTHER, 3.0f},
  };
  const float* points[] = {kick, body, own, other};
  for (const Case& c : cases) {
    const RunChoice r = SETPLAY_runChoice({c.category, c.restarting, c.penaltyArea, c.goalArea, c.distance, kick,
                                           body, own, other});
    const std::string where = std::to_string(c.category) + (c.restarting ? " restarting " : " defending ") +
                              std::to_string(c.distance);
    EXPECT_FLOAT_EQ(r.target[2], points[c.target][2]) << where;
    EXPECT_FLOAT_EQ(r.target[0], points[c.target][0]) << where;
    EXPECT_FLOAT_EQ(r.speed, c.speed) << where;
  }
}

TEST(SetPlayRunChoice, PositionCategories) {
  // Both ends of each band: 1 to 8 is category 1, 9 to 25 is 2, 26 to 31 is 3, and 0 stands alone.
  // The runner tests below rely on this: position 27 falls in category 3 and position 3 in
  // category 1.
  const int codes[][2] = {{0, 0}, {1, 1}, {8, 1}, {9, 2}, {25, 2}, {26, 3}, {31, 3}};
  for (const auto& c : codes) EXPECT_EQ(SETPLAY_positionCategory(c[0]), c[1]) << c[0];
}

// Each test drives the role updates by hand through Run, with team 0 taking a free kick. The
// clock, the ball and the roles are globals, so SetUp puts them into a known state.
class SetPlayRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    teamsetup::StartOnPitch();
    std::string error;
    // One 60-tick sequence is enough: the timing test looks it up by name. A bank that fails to
    // load ends the test here, before its body can use a missing sequence.
    ASSERT_TRUE(seamtest::LoadBank("seq SP_ROLE kind=40 duration=60\n", &error)) << error;
    SETPLAY_clearRoles();
    AI_state.gameState = GAMESTATE_FREEKICK;
    AI_state.flags = 0;
    AI_state.restartTeam = 0;
    // The number itself is arbitrary. What matters is whether it changes after a kick has been
    // announced with it.
    BALL_state.kickSerial = 7;
    BALL_state.flags = 0;
    BALL_state.targetPosition[0] = 0.0f;
    BALL_state.targetPosition[2] = 2000.0f;
  }
  void TearDown() override {
    Animation::SequenceBank::Clear();
    SettingsStore::Instance()->Shutdown();
  }
  // Steps one player: clock and task timer first, then the update of the task he holds, then his
  // body. Other players stand still meanwhile, and a call for a second player would move the
  // shared match clock on again. TASK_POSITIONING has no update here, so a player released to it
  // stays in it.
  static void Run(MatchPlayer* p, int ticks) {
    for (int t = 0; t < ticks; ++t) {
      ++AI_clock.matchTick;
      ++p->taskTimer;
      if (p->task == TASK_SETPLAY_ROLE) SETPLAY_updateRunner(p);
      if (p->task == TASK_SETPLAY_POSITIONING) SETPLAY_updatePositioning(p);
      if (p->body) Animation::SplitAdvance(p->body, 1);
    }
  }
};

TEST_F(SetPlayRunnerTest, RunnerWaitsForTheKickThenRuns) {
  MatchPlayer* forward = P(0, 9);
  forward->positionIndex = 27;
  Place(forward, 300.0f, 1000.0f);
  SETPLAY_startRunner(forward);
  // The roles are timed here, yet the 600 ticks that follow must not move him: timing alone does
  // not release a runner.
  SETPLAY_timeRoles(40, SETPLAY_ROLE_MARGIN);
  Run(forward, 600);
  EXPECT_EQ(forward->task, TASK_SETPLAY_ROLE);
  EXPECT_NEAR(forward->body->GetPosition()[2], 1000.0f, 1.0f) << "nobody runs before the kick";
  // The kick is announced with the ball's current serial, 7, so the run lasts until that serial
  // changes.
  SETPLAY_setKickTick(BALL_state.kickSerial);
  Run(forward, 20);
  EXPECT_EQ(forward->taskStep, 3);
  EXPECT_GT(forward->body->GetPosition()[2], 1010.0f) << "off toward the kick target";
  ++BALL_state.kickSerial;  // the ball is played on
  Run(forward, 2);
  EXPECT_EQ(forward->task, TASK_POSITIONING);
}

TEST_F(SetPlayRunnerTest, RestartingDefenderStaysAfterTheKick) {
  MatchPlayer* back = P(0, 2);
  // Position 3 is category 1 and team 0 restarts, so the run table picks his own body as target at
  // speed 0. He still reaches step 3, the running step, but covers no ground.
  back->positionIndex = 3;
  Place(back, -400.0f, 200.0f);
  SETPLAY_startRunner(back);
  // Nobody timed the roles; the kick alone still moves him on.
  SETPLAY_setKickTick(BALL_state.kickSerial);
  Run(back, 60);
  EXPECT_EQ(back->taskStep, 3);
  EXPECT_FLOAT_EQ(SETPLAY_runnerScratch(back)->runSpeed, 0.0f);
  EXPECT_NEAR(back->body->GetPosition()[2], 200.0f, 1.0f);
}

TEST_F(SetPlayRunnerTest, PositioningFreedAfterItsCounterpartLeaves) {
  MatchPlayer* mine = P(0, 5);
  MatchPlayer* theirs = P(1, 5);
  SETPLAY_startPositioning(theirs);
  SETPLAY_startPositioning(mine);
  // The link is set by hand, so that the release depends on this one opponent's task.
  SETPLAY_runnerScratch(mine)->counterpart = CONTACT_playerIndex(theirs);
  SETPLAY_runnerScratch(mine)->animation = -1;
  SETPLAY_timeRoles(200, SETPLAY_ROLE_MARGIN);
  // Run steps only mine, so theirs keeps his positioning task throughout and the role has to hold.
  Run(mine, 400);
  EXPECT_EQ(mine->task, TASK_SETPLAY_POSITIONING) << "no kick, counterpart still there";
  PLAYER_setTask(theirs, TASK_POSITIONING, 0, 0, 0);
  // Read before stepping, so that the number of ticks to run stays fixed even if the role changes
  // the field.
  const int countdown = SETPLAY_runnerScratch(mine)->release;
  Run(mine, countdown);
  EXPECT_EQ(mine->task, TASK_SETPLAY_POSITIONING) << "the countdown runs first";
  // The role outlasts exactly countdown updates and ends on the one after.
  Run(mine, 1);
  EXPECT_EQ(mine->task, TASK_POSITIONING);
}

TEST_F(SetPlayRunnerTest, LongRoleAnimationStartsAtOnceFaster) {
  MatchPlayer* p = P(0, 4);
  SETPLAY_startPositioning(p);
  SETPLAY_runnerScratch(p)->animation = Animation::SequenceBank::FindByName("SP_ROLE")->Index();
  // One update before the timing is known: the role has begun, and timeRoles then has to set delay
  // and rate on a role already under way.
  Run(p, 1);
  SETPLAY_timeRoles(10, 20);  // 30 ticks for a 60-tick animation
  EXPECT_EQ(SETPLAY_runnerScratch(p)->startDelay, 0);
  EXPECT_FLOAT_EQ(SETPLAY_runnerScratch(p)->rate, 2.0f);
  Run(p, 1);
  EXPECT_EQ(p->taskStep, 3);
  // Stops the test on a missing sequence, since the next line reads its name.
  ASSERT_NE(p->body->GetCurrentSequence(), nullptr);
  EXPECT_STREQ(p->body->GetCurrentSequence()->name, "SP_ROLE");
}

}  // namespace
