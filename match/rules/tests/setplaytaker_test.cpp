// The single free-kick taker: the human aim's steps and limit, the
// automatic kick, the long-kick ranges, the pass that leaves the body's
// cone, the CPU's long ball near his own goal and the events of the kick.
#include "match/rules/setplaytaker.h"

#include <gtest/gtest.h>

#include <cmath>

#include "anim/angle.h"
#include "match/core/aiframe.h"
#include "match/core/voronoi.h"
#include "match/core/eventbus.h"
#include "match/core/geometry.h"
#include "match/core/teamquery.h"
#include "match/core/tests/team_setup.h"
#include "match/players/controller.h"
#include "match/players/playertask.h"
#include "match/players/ballcontact.h"

namespace {

constexpr auto P = teamsetup::Player;
using teamsetup::Place;

int g_events[2];  // 96, 98

class SetPlayTakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    teamsetup::StartOnPitch();
    EVENT_clearAll();
    EVENT_subscribe(EVENT_FREEKICK_TAKEN, 0, [](int, const void*) { ++g_events[0]; });
    EVENT_subscribe(EVENT_GOALKICK_TAKEN, 0, [](int, const void*) { ++g_events[1]; });
    g_events[0] = g_events[1] = 0;
    // Team 0 attacks +z; everybody stands well apart.
    for (int team = 0; team < 2; ++team)
      for (int i = 0; i < TEAM_PLAYERS; ++i) {
        Place(P(team, i), -1500.0f + 300.0f * i, (team ? 1.0f : -1.0f) * (2400.0f + 40.0f * i));
        P(team, i)->controller = nullptr;
      }
  }
  void TearDown() override {
    EVENT_clearAll();
    SettingsStore::Instance()->Shutdown();
  }

  // Team 0's player 6 takes a restart of the state from (x, z), standing on it.
  MatchPlayer* Start(int state, float x, float z) {
    AI_state.gameState = state;
    AI_state.onlineMatch = 0;
    MatchPlayer* t = P(0, 6);
    const float spot[3] = {x, 0.0f, z};
    for (int i = 0; i < 3; ++i) BALL_state.restartSpot[i] = BALL_state.position[i] = spot[i];
    Place(t, x, z - 100.0f);
    SETPLAY_startTakerTask(t);
    return t;
  }
};

TEST_F(SetPlayTakerTest, StickTurnsTheAimOneStepItsSenseFlippingAcrossThePitch) {
  constexpr float kStep = 1.0f / 720.0f;
  struct Case {
    float stick, aim, want;
  } cases[] = {
      {0.25f, 0.0f, -kStep},  {0.25f, 0.3f, kStep},   {0.25f, -0.3f, kStep},
      {-0.25f, 0.0f, kStep},  {-0.25f, 0.3f, -kStep}, {-0.25f, 0.49f, -kStep},
      {0.0f, 0.0f, 0.0f},     {0.5f, 0.0f, 0.0f},     {0.125f, 0.1f, 0.0f},
      {0.374f, 0.24f, -kStep},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SETPLAY_takerAimStep(c.stick, c.aim), c.want) << c.stick << " " << c.aim;
}

TEST_F(SetPlayTakerTest, HumanAimStopsATwelfthOffThePenaltySpotAndKicksLongUnpressed) {
  for (const int online : {0, 1}) {
    MatchPlayer* t = Start(GAMESTATE_FREEKICK, 300.0f, 0.0f);
    AI_state.onlineMatch = static_cast<uint8_t>(online);
    HumanController pad{};
    pad.stickMagnitude = 1.0f;
    pad.stickHeading = 0.25f;
    t->controller = &pad;
    TakerScratch* s = SETPLAY_takerScratch(t);
    const float penalty[3] = {0.0f, 0.0f, FIELD_pitch.halfLength - 576.0f};
    float d = 0.0f, line = 0.0f;
    MATH_distanceAndHeadingXZ(BALL_state.restartSpot, penalty, &d, &line);
    EXPECT_FLOAT_EQ(s->startAim, line);
    const int wait = online ? 500 : 750;
    for (t->taskTimer = 0; t->taskTimer <= wait; ++t->taskTimer) ASSERT_FALSE(SETPLAY_takerInput(t)) << t->taskTimer;
    EXPECT_NEAR(Animation::WrapTurn(s->aim - line), -1.0f / 12.0f, 1e-5f) << "online " << online;
    EXPECT_FALSE(s->aimed);
    ++t->taskTimer;
    EXPECT_TRUE(SETPLAY_takerInput(t));
    EXPECT_TRUE(s->aimed);
    EXPECT_EQ(s->kind, TAKER_KIND_LONG);
    t->controller = nullptr;
  }
}

TEST_F(SetPlayTakerTest, LongKickReachesTheTeammateAtTheRangeOfTheRestart) {
  struct Case {
    const char* what;
    int state;
    float z;  // the spot; team 0 defends -z
    float base, extra;
  } cases[] = {
      {"goal kick", GAMESTATE_GOALKEEPER, -2400.0f, 1440.0f, 3200.0f},
      {"free kick in his defensive third", GAMESTATE_FREEKICK, -1000.0f, 1440.0f, 3200.0f},
      {"free kick in midfield", GAMESTATE_FREEKICK, 0.0f, 960.0f, 2400.0f},
  };
  for (const Case& c : cases) {
    MatchPlayer* t = Start(c.state, 0.0f, c.z);
    TakerScratch* s = SETPLAY_takerScratch(t);
    s->aim = 0.0f;  // straight up the pitch
    MatchPlayer* mate = P(0, 9);
    const float reach = c.base + c.extra * 0.5f;
    Place(mate, 0.0f, c.z + reach + 40.0f);
    SETPLAY_aimTakerKick(t, 0.5f);
    EXPECT_EQ(s->receiver, mate - AI_players) << c.what;
    EXPECT_EQ(s->target[2], c.z + reach + 40.0f) << c.what;
    EXPECT_NEAR(s->power, (reach + 40.0f - c.base) / c.extra, 1e-5f) << c.what;
    // Aimed once: a second press changes nothing.
    SETPLAY_aimTakerKick(t, 1.0f);
    EXPECT_EQ(s->target[2], c.z + reach + 40.0f) << c.what;
    PLAYER_setTask(t, TASK_POSITIONING, 0, 0, 0);
  }
}

TEST_F(SetPlayTakerTest, AimWithNobodyToFindTargetsTheAimPoint) {
  MatchPlayer* t = Start(GAMESTATE_FREEKICK, 0.0f, 0.0f);
  for (int i = 0; i < TEAM_PLAYERS; ++i)
    if (P(0, i) != t) P(0, i)->excluded = 1;
  TakerScratch* s = SETPLAY_takerScratch(t);
  s->aim = 0.25f;
  SETPLAY_aimTakerPass(t, 0.5f);
  EXPECT_EQ(s->receiver, -1);
  EXPECT_NEAR(s->target[0], 144.0f + 960.0f, 0.01f);
  EXPECT_NEAR(s->power, 0.5f, 1e-5f);
  EXPECT_EQ(s->launch, 75);
  for (int i = 0; i < TEAM_PLAYERS; ++i) P(0, i)->excluded = 0;
}

TEST_F(SetPlayTakerTest, CpuTakerNearHisOwnGoalLineKicksLong) {
  MatchPlayer* t = Start(GAMESTATE_FREEKICK, 0.0f, -FIELD_pitch.halfLength + 600.0f);
  // An open teammate just ahead would be a short pass anywhere else.
  Place(P(0, 9), 0.0f, t->body->GetPosition()[2] + 600.0f);
  SETPLAY_takerScratch(t)->kind = TAKER_KIND_PASS;
  SETPLAY_chooseCpuKick(t);
  EXPECT_EQ(SETPLAY_takerScratch(t)->kind, TAKER_KIND_LONG);
}

// A CPU taker chooses, aims, runs up and strikes; the event names the
// restart: 96 after a free kick, 98 after a goal kick.
TEST_F(SetPlayTakerTest, CpuTakerStrikesAndNamesTheRestart) {
  struct Case {
    int state;
    int freeKicks, goalKicks;
  } cases[] = {{GAMESTATE_FREEKICK, 1, 0}, {GAMESTATE_GOALKEEPER, 0, 1}};
  for (const Case& c : cases) {
    g_events[0] = g_events[1] = 0;
    MatchPlayer* t = Start(c.state, 0.0f, -2000.0f);
    int ticks = 0;
    while (t->task == TASK_FREEKICK_TAKER && ticks < 1000) {
      ++t->taskTimer, ++ticks;
      Animation::SplitAdvance(t->body, 1);
      SETPLAY_updateTakerTask(t);
    }
    EXPECT_EQ(t->task, TASK_POSITIONING) << c.state;
    EXPECT_GT(ticks, 60 + 30) << "the choice and the run-up come first";
    EXPECT_EQ(g_events[0], c.freeKicks) << c.state;
    EXPECT_EQ(g_events[1], c.goalKicks) << c.state;
  }
}

// The long ball weighs each teammate in its window by the room his Voronoi
// cell gives him: a teammate hemmed in by three opponents loses to an open
// one a little farther from goal (with every rating equal the nearer won).
TEST_F(SetPlayTakerTest, LongBallGoesToTheTeammateWithRoom) {
  MatchPlayer* t = Start(GAMESTATE_FREEKICK, 0.0f, -2000.0f);
  TakerScratch* s = SETPLAY_takerScratch(t);
  s->aim = 0.0f;  // up the pitch
  MatchPlayer* hemmed = P(0, 9);
  MatchPlayer* open = P(0, 10);
  Place(hemmed, -300.0f, -200.0f);
  Place(open, 300.0f, -300.0f);
  Place(P(1, 2), -380.0f, -200.0f);
  Place(P(1, 3), -220.0f, -200.0f);
  Place(P(1, 4), -300.0f, -120.0f);
  VORONOI_init();
  VORONOI_rebuild();
  EXPECT_GT(TEAM_getAttackRating(open), TEAM_getAttackRating(hemmed));
  SETPLAY_chooseLongTarget(t);
  VORONOI_exit();
  EXPECT_EQ(s->kind, TAKER_KIND_LONG);
  float d = 0.0f, toOpen = 0.0f;
  MATH_distanceAndHeadingXZ(BALL_state.restartSpot, open->body->GetPosition(), &d, &toOpen);
  EXPECT_NEAR(Animation::WrapTurn(s->aim - toOpen), 0.0f, 1e-5f);
}

// A long ball with nobody in its window keeps its aim up the pitch, even
// from a taker facing his own goal.
TEST_F(SetPlayTakerTest, LongBallWithoutATargetKeepsItsAimUpThePitch) {
  MatchPlayer* t = Start(GAMESTATE_FREEKICK, 0.0f, -2000.0f);
  TakerScratch* s = SETPLAY_takerScratch(t);
  t->body->SetHeading(0.5f);  // facing -z, his own goal
  SETPLAY_chooseLongTarget(t);
  EXPECT_EQ(s->kind, TAKER_KIND_LONG);
  EXPECT_NEAR(Animation::WrapTurn(s->aim - s->startAim), 0.0f, 1e-6f);
  EXPECT_LT(std::fabs(Animation::WrapTurn(s->aim)), 0.25f) << "toward +z";
}

// A pass the body has turned away from (over a third of a turn) goes
// straight ahead of it with nobody to receive it.
TEST_F(SetPlayTakerTest, PassOutsideTheBodysConeGoesStraightAhead) {
  MatchPlayer* t = Start(GAMESTATE_FREEKICK, 0.0f, 0.0f);
  TakerScratch* s = SETPLAY_takerScratch(t);
  s->aim = 0.0f;
  Place(P(0, 9), 0.0f, 800.0f);
  SETPLAY_aimTakerPass(t, 0.3f);
  ASSERT_EQ(s->receiver, P(0, 9) - AI_players);
  t->body->SetHeading(0.5f);  // facing -z, away from the target
  const float d = MATH_distanceXZ(t->body->GetPosition(), s->target);
  t->taskStep = 4;
  t->taskTimer = s->contactFrame;
  SETPLAY_updateTakerTask(t);
  EXPECT_EQ(BALL_state.lastKicker, t);
  EXPECT_NEAR(BALL_state.targetPosition[0], t->body->GetPosition()[0], 1.0f);
  EXPECT_NEAR(BALL_state.targetPosition[2], t->body->GetPosition()[2] - d, 1.0f);
  EXPECT_EQ(BALL_state.intendedReceiver, nullptr);
  EXPECT_EQ(g_events[0], 1);
}

}  // namespace
