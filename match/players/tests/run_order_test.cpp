// Run orders of the team positioning: who may be sent, the stored order, and
// the raised arm for the ball with its two match draws.
#include <gtest/gtest.h>

#include <cstring>

#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/players/tests/player_fixture.h"

namespace {

using playertest::PlayerTest;

// Sends one outfield player on ordered runs and checks which orders are accepted, what an accepted
// one stores, and when it also schedules a raised arm. SetUp puts him in play at z -500 on task 3;
// an accepted order moves him to task 2, so the tests put task 3 back before ordering again. The
// arm part drives the scheduled callbacks by hand, and it depends on the shared random generator
// and on who owns the ball.
class RunOrderTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    AI_state.gameState = GAMESTATE_INPLAY;
    runner_ = P(0, 6);
    Place(runner_, 0.0f, -500.0f);
    runner_->task = 3;
  }
  MatchPlayer* runner_ = nullptr;
};

TEST_F(RunOrderTest, OnlyACpuOutfieldPlayerInPlayRunsAtLeast48Units) {
  // Static so that the captureless lambdas in the table can name it.
  alignas(8) static char human[64];
  struct Case {
    const char* what;
    float distance;
    void (*prepare)(MatchPlayer* p);
    bool runs;
  } cases[] = {
      {"48 units", 48.0f, [](MatchPlayer*) {}, true},
      {"47 units", 47.0f, [](MatchPlayer*) {}, false},
      {"out of play", 400.0f, [](MatchPlayer*) { AI_state.gameState = GAMESTATE_THROWIN; }, false},
      {"human-controlled", 400.0f,
       [](MatchPlayer* p) { p->controller = reinterpret_cast<HumanController*>(human); }, false},
      {"goalkeeper", 400.0f, [](MatchPlayer* p) { p->positionIndex = 0; }, false},
      {"trapping (task 28)", 400.0f, [](MatchPlayer* p) { p->task = 28; }, false},
      {"in a body contact", 400.0f, [](MatchPlayer* p) { p->contactCountdown = 3; }, false},
  };
  for (const Case& c : cases) {
    MatchPlayer* p = runner_;
    const int32_t code = p->positionIndex;
    // Wipes the order an earlier case stored; otherwise a refused run would still show the active
    // word as 1.
    std::memset(p->positioning, 0, sizeof p->positioning);
    p->body->hasMoveTarget = false;
    c.prepare(p);
    // The run is straight along z, so 48 units means a target at z -452 and 47 units one at -453.
    const float target[3] = {0.0f, 0.0f, -500.0f + c.distance};
    PLAYER_orderRunTo(p, target);
    EXPECT_EQ(p->task == 2, c.runs) << c.what;
    EXPECT_EQ(p->positioning[POSWORD_RUN_ACTIVE], c.runs ? 1 : 0) << c.what;
    if (c.runs) {
      float stored[3];
      PLAYER_getRunOrderTarget(p, stored);
      EXPECT_EQ(stored[2], target[2]) << c.what;
      EXPECT_EQ(p->positioning[POSWORD_RUN_MODE], RUN_MODE_ORDERED);
      EXPECT_EQ(p->positioning[POSWORD_RUN_LENGTH], 36);  // attribute 3 (60) x 60 / 100
      EXPECT_TRUE(p->body->hasMoveTarget);
      EXPECT_EQ(p->body->arrival, 1);
    }
    // Undoes whatever the case prepared, so that the next one is refused for its own reason alone.
    AI_state.gameState = GAMESTATE_INPLAY;
    p->controller = nullptr;
    p->positionIndex = code;
    p->task = 3;
    p->contactCountdown = 0;
  }
}

TEST_F(RunOrderTest, ArmGoesUpForTheBallAfterTwoDrawsAndComesDown) {
  BALL_state.owner = P(0, 9);  // a teammate has the ball
  const float target[3] = {300.0f, 0.0f, 200.0f};
  // Seeds until one raises the arm and one does not: the chance draw comes
  // first, the delay second.
  int raised = 0, kept = 0;
  for (int32_t seed = 1; seed < 40 && !(raised && kept); ++seed) {
    SIMRAND_seed(seed);
    // Gives 0 to 9, of which 3 to 9 raise the arm; the delay below falls between 5 and 34 ticks.
    const uint32_t chance = SIMRAND_next() % 10;
    const uint32_t delay = SIMRAND_next() % 30 + 5;
    // Seeding again rewinds the generator, so the order draws the same two numbers just predicted.
    SIMRAND_seed(seed);
    runner_->task = 3;
    runner_->scheduledCallback = nullptr;
    runner_->dueTick = -1;
    PLAYER_orderRunTo(runner_, target);
    if (chance > 2) {
      ++raised;
      EXPECT_NE(runner_->scheduledCallback, nullptr) << seed;
      EXPECT_EQ(runner_->dueTick, AI_clock.matchTick + static_cast<int32_t>(delay)) << seed;
    } else {
      ++kept;
      EXPECT_EQ(runner_->scheduledCallback, nullptr) << seed;
    }
  }
  ASSERT_TRUE(raised && kept);

  // The arm goes up over a playing sequence and comes down 30 ticks later.
  SIMRAND_seed(1);
  do {
    runner_->task = 3;
    PLAYER_orderRunTo(runner_, target);
  } while (!runner_->scheduledCallback);
  PLAYER_startMoveGroup(runner_, PLAYER_moveGroups[MG_PHASE], 0.0f);
  // Called directly without advancing the clock, so the arm-down is due exactly 30 ticks from the
  // current tick.
  runner_->scheduledCallback(runner_);
  EXPECT_EQ(PLAYER_getBodyMoveGroup(runner_), PLAYER_moveGroups[MG_ARM_UP]);
  EXPECT_EQ(runner_->scheduledCallback, &PLAYER_armDown);
  EXPECT_EQ(runner_->dueTick, AI_clock.matchTick + 30);
  PLAYER_armDown(runner_);
  EXPECT_EQ(PLAYER_getBodyMoveGroup(runner_), PLAYER_moveGroups[MG_PHASE]);

  // Nobody of his side on the ball: no arm, no draw.
  BALL_state.owner = P(1, 9);
  // An unscheduled callback alone could also mean a chance draw of 0 to 2; the unchanged generator
  // state shows that nothing was drawn.
  const SimRandState before = SIMRAND_getState();
  runner_->task = 3;
  runner_->scheduledCallback = nullptr;
  PLAYER_orderRunTo(runner_, target);
  EXPECT_EQ(runner_->scheduledCallback, nullptr);
  EXPECT_EQ(SIMRAND_getState(), before);
  BALL_state.owner = nullptr;
}

}  // namespace
