// The throw-in taker: the names he plays are in the built bank; the throw
// kind's rates by half; the throw's distance limits; the grace after a
// throw; and whole throw-ins by a CPU side and by a human side that asks
// for a receiver.
#include "match/rules/throwin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/simrand.h"
#include "match/core/tests/team_setup.h"
#include "match/players/controller.h"
#include "match/players/playertask.h"
#include "match/rules/restarts.h"
#include "match/rules/setplaystate.h"
#include "match/rules/tests/rules_fixture.h"

namespace {

using teamsetup::Place;
using teamsetup::Player;

TEST(ThrowInBank, TheBuiltBankHoldsBothThrowSequencesWithTheRelease) {
  rulestest::ExpectBuiltBankHolds(THROWIN_SEQUENCE_NAMES, "KI_THROW_IN");
}

TEST(ThrowInChoice, KindRatesByHalf) {
  struct Case {
    bool ownHalf;
    int shortThrows, middle, longThrows;
  } cases[] = {{true, 50, 35, 15}, {false, 70, 25, 5}};
  for (const Case& c : cases) {
    int counts[3] = {};
    for (uint32_t draw = 0; draw < 100; ++draw) ++counts[THROWIN_kindForDraw(c.ownHalf, draw)];
    EXPECT_EQ(counts[0], c.shortThrows) << c.ownHalf;
    EXPECT_EQ(counts[1], c.middle) << c.ownHalf;
    EXPECT_EQ(counts[2], c.longThrows) << c.ownHalf;
  }
  // The draw's whole range, not only 0-99, keeps the rates.
  int shortThrows = 0;
  SIMRAND_seed(7);
  for (int i = 0; i < 10000; ++i) shortThrows += THROWIN_kindForDraw(true, SIMRAND_next()) == 0;
  EXPECT_NEAR(shortThrows / 10000.0, 0.5, 0.02);
}

TEST(ThrowInChoice, ThrowDistanceIsKeptBetween240And1440AlongItsLine) {
  const float from[3] = {1776.0f, 0.0f, 300.0f};
  struct Case {
    float distance, thrown;
  } cases[] = {{100.0f, 240.0f}, {240.0f, 240.0f}, {800.0f, 800.0f}, {1440.0f, 1440.0f}, {2000.0f, 1440.0f}};
  for (const Case& c : cases) {
    // Into the pitch and up it, at a slant.
    const float target[3] = {from[0] - c.distance * 0.6f, 0.0f, from[2] + c.distance * 0.8f};
    float out[3];
    THROWIN_limitTarget(from, target, out);
    EXPECT_NEAR(MATH_distanceXZ(from, out), c.thrown, 0.05f) << c.distance;
    EXPECT_NEAR((out[0] - from[0]) / c.thrown, -0.6f, 1e-4f) << c.distance;
    EXPECT_NEAR((out[2] - from[2]) / c.thrown, 0.8f, 1e-4f) << c.distance;
  }
  // A target on the thrower goes straight into the pitch.
  float out[3];
  THROWIN_limitTarget(from, from, out);
  EXPECT_NEAR(out[0], from[0] - 240.0f, 0.05f);
  EXPECT_NEAR(out[2], from[2], 0.05f);
  // Longer throws hang longer; the error grows with the receiver's run.
  EXPECT_LT(THROWIN_getFlightTicks(240.0f), THROWIN_getFlightTicks(1440.0f));
  EXPECT_FLOAT_EQ(THROWIN_sidewaysErrorLimit(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(THROWIN_sidewaysErrorLimit(9.0f), 112.0f);
}

TEST(ThrowInGrace, RunsFiftyTicksFromTheThrowersPick) {
  THROWIN_reset();
  AI_clock.matchTick = 1000;
  EXPECT_FALSE(THROWIN_isGraceRunning());
  THROWIN_startGrace();
  AI_clock.matchTick = 1049;
  EXPECT_TRUE(THROWIN_isGraceRunning());
  AI_clock.matchTick = 1050;
  EXPECT_FALSE(THROWIN_isGraceRunning());
  // A new match forgets the last one's grace.
  AI_clock.matchTick = 1010;
  THROWIN_reset();
  EXPECT_FALSE(THROWIN_isGraceRunning());
  AI_clock = MatchClockState{};
}

int g_ready = 0, g_done = 0, g_restartTaken = 0;
MatchPlayer* g_doneBy = nullptr;

// Team 0 throws in from the right touch line, a little into its own half
// (team 0 attacks +z in the set-up).
class ThrowInRun : public ::testing::Test {
 protected:
  void SetUp() override {
    teamsetup::StartOnPitch();
    EVENT_clearAll();
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank(seamtest::SourceText("tools/data_anim/restart.txt").c_str(), &error)) << error;
    SETPLAY_resetState();
    THROWIN_reset();
    SIMRAND_seed(3);
    g_ready = g_done = g_restartTaken = 0;
    g_doneBy = nullptr;
    EVENT_subscribe(EVENT_THROWIN_READY, 0, [](int, const void*) { ++g_ready; });
    EVENT_subscribe(EVENT_THROWIN_DONE, 0, [](int, const void* d) {
      ++g_done;
      g_doneBy = static_cast<const EventPlayerRecord*>(d)->player.get();
    });
    EVENT_subscribe(REV_RESTART_TAKEN, 0, [](int, const void*) {
      ++g_restartTaken;
      AI_state.gameState = GAMESTATE_INPLAY;  // as the rules answer 46
    });
    AI_state.gameState = GAMESTATE_THROWIN;
    AI_state.restartTeam = 0;
    spot_[0] = FIELD_pitch.halfWidth;
    spot_[2] = -400.0f;
    for (int i = 0; i < 3; ++i) AI_state.restartBall[i] = spot_[i];
    BALL_place(spot_, false);
    for (const MatchTeam& t : AI_teams)
      for (int i = 0; i < t.playerCount; ++i) t.players[i]->controller = nullptr;
    // Three teammates within reach of the line; the nearest is the short throw.
    Place(Player(0, 7), FIELD_pitch.halfWidth - 300.0f, -400.0f);
    Place(Player(0, 8), FIELD_pitch.halfWidth - 600.0f, 0.0f);
    Place(Player(0, 9), FIELD_pitch.halfWidth - 900.0f, 600.0f);
    thrower_ = Player(0, 2);
    Place(thrower_, FIELD_pitch.halfWidth - 100.0f, -450.0f);
    PLAYER_setTask(thrower_, TASK_THROWIN, 0, 0, 0);
  }
  void TearDown() override {
    EVENT_clearAll();
    Animation::SequenceBank::Clear();
    SETPLAY_resetState();
    THROWIN_reset();
    AI_state = MatchState{};
    AI_clock = MatchClockState{};
  }
  void Tick() {
    ++AI_clock.matchTick;
    if (thrower_->task != TASK_THROWIN) return;
    thrower_->taskUpdate(thrower_);
    ++thrower_->taskTimer;
    // The ball flies between the thrower's ticks.
    if (!BALL_getOwner())
      for (int i = 0; i < 3; ++i) BALL_state.position[i] += BALL_state.velocity[i];
  }
  int RunUntilDone(int limit) {
    int n = 0;
    while (thrower_->task == TASK_THROWIN && n < limit) Tick(), ++n;
    return n;
  }
  float spot_[3] = {};
  MatchPlayer* thrower_ = nullptr;
};

TEST_F(ThrowInRun, CpuThrowerHoldsOnTheLineThenThrowsToAReceiverAndPlayGoesOn) {
  const int32_t serial = BALL_state.kickSerial;
  Tick();
  // On the line where the ball went out, ball in hand, facing into the pitch.
  EXPECT_FLOAT_EQ(thrower_->body->GetPosition()[0], FIELD_pitch.halfWidth);
  EXPECT_FLOAT_EQ(thrower_->body->GetPosition()[2], spot_[2]);
  EXPECT_EQ(BALL_getOwner(), thrower_);
  EXPECT_EQ(THROWIN_getTaker(), thrower_);
  for (int k = 0; k < 3; ++k) EXPECT_NE(THROWIN_getCandidate(0, k), nullptr) << k;
  EXPECT_EQ(g_ready, 0);
  // He waits the teams' 90 ticks before picking a receiver.
  for (int i = 0; i < 80; ++i) Tick();
  EXPECT_EQ(g_ready, 0);
  EXPECT_EQ(BALL_getOwner(), thrower_);
  const int ticks = RunUntilDone(600);
  ASSERT_EQ(thrower_->task, TASK_POSITIONING) << "still throwing after " << ticks;
  EXPECT_EQ(g_ready, 1);
  EXPECT_EQ(g_restartTaken, 1);
  EXPECT_EQ(g_done, 1);
  EXPECT_EQ(g_doneBy, thrower_);
  EXPECT_EQ(THROWIN_taken, 1);
  EXPECT_NE(BALL_state.kickSerial, serial);
  EXPECT_EQ(BALL_state.lastKicker, thrower_);
  EXPECT_EQ(AI_state.restartTaker, thrower_);
  // Thrown to one of his receivers, back inside the lines.
  const MatchPlayer* receiver = BALL_getIntendedReceiver();
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(receiver->team, thrower_->team);
  EXPECT_LT(std::fabs(BALL_state.position[0]), FIELD_pitch.halfWidth);
  // The throw-in is over: nobody is its taker.
  EXPECT_EQ(THROWIN_getTaker(), nullptr);
}

TEST_F(ThrowInRun, AThrowThatNeverComesInIsTakenAgain) {
  // Released, then (as from the corner) carried over the goal line: it
  // comes to rest outside without ever crossing into the pitch.
  int n = 0;
  while (BALL_getOwner() == thrower_ || n < 2) {
    Tick();
    ASSERT_LT(++n, 600) << "never released";
  }
  const float beyond[3] = {FIELD_pitch.halfWidth - 300.0f, 0.0f, FIELD_pitch.halfLength + 60.0f};
  BALL_place(beyond, false);
  for (float& v : BALL_state.velocity) v = 0.0f;
  for (int i = 0; i < 300 && BALL_getOwner() != thrower_; ++i) Tick();
  EXPECT_EQ(g_restartTaken, 0);
  ASSERT_EQ(thrower_->task, TASK_THROWIN);
  EXPECT_EQ(BALL_getOwner(), thrower_) << "the ball is back in his hands";
  EXPECT_FLOAT_EQ(thrower_->body->GetPosition()[2], spot_[2]);
  EXPECT_FLOAT_EQ(BALL_state.position[2], spot_[2]);
  // The second throw comes in and play goes on.
  RunUntilDone(600);
  EXPECT_EQ(thrower_->task, TASK_POSITIONING);
  EXPECT_EQ(g_restartTaken, 1);
  EXPECT_EQ(THROWIN_taken, 2);
}

TEST_F(ThrowInRun, AThrowDownTheLineStaysInsideTheLinesWhateverItsError) {
  // Every receiver runs fast down the line just inside it, toward his own
  // goal, so the sideways error (up to 112 at speed 9) falls across the
  // line, outward. Out there the throw flew outside the pitch, into bodies.
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    if (seed > 1) {
      TearDown();
      SetUp();
    }
    SIMRAND_seed(seed * 2654435761u);
    const float lineX = FIELD_pitch.halfWidth - 30.0f;
    int k = 0;
    for (int i : {7, 8, 9}) {
      MatchPlayer* r = Player(0, i);
      Place(r, lineX, spot_[2] - 300.0f * static_cast<float>(++k));
      r->body->SetHeading(r->body->facingRequest = 0.5f);
      r->body->speed = 9.0f;
    }
    int n = 0;
    while (BALL_getOwner() == thrower_ || n < 2) {
      Tick();
      ASSERT_LT(++n, 600) << "never released, seed " << seed;
    }
    const ThrowInScratch* s = THROWIN_scratch(thrower_);
    EXPECT_LE(std::fabs(s->target[0]), FIELD_pitch.halfWidth - 24.0f) << "seed " << seed;
  }
}

TEST_F(ThrowInRun, HumanSideWaitsForAReceiversRequestAndThrowsToHim) {
  HumanController pad{};
  AI_teams[0].humanControllers = 1;
  for (int i = 0; i < 3; ++i) Tick();
  ASSERT_TRUE(SETPLAY_isPending());
  for (int i = 0; i < 200; ++i) Tick();
  EXPECT_EQ(g_ready, 0) << "a human side throws on its request, not the CPU's pick";
  MatchPlayer* asked = THROWIN_getCandidate(0, 2);
  ASSERT_NE(asked, nullptr);
  asked->controller = &pad;
  THROWIN_request(asked, 1);
  SETPLAY_setPending(false);
  RunUntilDone(300);
  ASSERT_EQ(thrower_->task, TASK_POSITIONING);
  EXPECT_EQ(g_ready, 1);
  EXPECT_EQ(BALL_getIntendedReceiver(), asked);
  asked->controller = nullptr;
  AI_teams[0].humanControllers = 0;
}

TEST_F(ThrowInRun, LeavesWhenTheGameStateIsNoLongerAThrowIn) {
  Tick();
  AI_state.gameState = GAMESTATE_WHISTLE;
  Tick();
  EXPECT_EQ(thrower_->task, TASK_POSITIONING);
  EXPECT_EQ(THROWIN_getTaker(), nullptr);
  EXPECT_EQ(THROWIN_taken, 0);
}

}  // namespace
