#include <cmath>
#include <vector>

#include "match/core/cpudribble.h"
#include "match/core/simrand.h"
#include "match/players/firstrequest.h"
#include "match/players/receivequery.h"
#include "match/players/tests/seam_fixture.h"

namespace {

using seamtest::P;
using seamtest::SeamTest;

struct Launch {
  int tick;
  MatchPlayer* kicker;
  MatchPlayer* receiver;
  float target[3];
};
std::vector<Launch> g_launches;

TEST_F(SeamTest, KickLaunchesTheBallAtItsStrikeFrame) {
  g_launches.clear();
  CONTACT_standin().launch = [](MatchPlayer* k, const float* t, float, float, MatchPlayer* r) {
    g_launches.push_back({SEATS_tickCount(), k, r, {t[0], t[1], t[2]}});
  };
  const float target[3] = {300, 0, 200};
  SEATS_at(0, 5)->task = 2;
  PLAYER_startPassToPoint(P(0, 5), target, 30, P(0, 6));
  PLAYER_startPassToPoint(P(0, 5), target, 30, P(0, 7));   // one kick at a time
  PLAYER_startKick(P(0, 8), target, 1, 1, P(0, 8), 1, 1);  // receiver himself: none
  Ticks(11);
  EXPECT_TRUE(g_launches.empty());
  Ticks(1);  // KICK_PASS strikes at frame 12
  ASSERT_EQ(g_launches.size(), 1u);
  EXPECT_EQ(g_launches[0].kicker, P(0, 5));
  EXPECT_EQ(g_launches[0].receiver, P(0, 6));
  EXPECT_EQ(g_launches[0].target[0], 300.0f);
  Ticks(4);  // KICK_SHOT at 16
  ASSERT_EQ(g_launches.size(), 2u);
  EXPECT_EQ(g_launches[1].receiver, nullptr);
  EXPECT_EQ(SEATS_at(0, 5)->body->GetCurrentSequence()->duration, 24);
  Ticks(8);  // the pass has played out: back to his task
  EXPECT_EQ(SEATS_at(0, 5)->body->GetCurrentSequence(), nullptr);
  EXPECT_EQ(SEATS_at(0, 5)->task, 2);
}

// A pass wound up in open play that the referee stops before its strike
// frame must not play the ball the restart has just placed; a kick started
// at the dead ball (a held restart) strikes as ever, and one struck before
// the whistle has gone already.
TEST_F(SeamTest, AKickUnderWayWhenPlayStopsNeverStrikes) {
  struct Case {
    const char* what;
    int32_t startState, stopState;
    int stopAfter;  // ticks after the start; the strike is at 12
    size_t launches;
  } const cases[] = {
      {"stopped before the strike", GAMESTATE_INPLAY, GAMESTATE_FREEKICK, 5, 0},
      {"stopped on the strike's tick", GAMESTATE_INPLAY, GAMESTATE_THROWIN, 11, 0},
      {"stopped after the strike", GAMESTATE_INPLAY, GAMESTATE_FREEKICK, 12, 1},
      {"started at the dead ball", GAMESTATE_FREEKICK, GAMESTATE_FREEKICK, 0, 1},
      {"play goes on", GAMESTATE_INPLAY, GAMESTATE_INPLAY, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    g_launches.clear();
    CONTACT_standin().launch = [](MatchPlayer* k, const float* t, float, float, MatchPlayer* r) {
      g_launches.push_back({SEATS_tickCount(), k, r, {t[0], t[1], t[2]}});
    };
    const float target[3] = {300, 0, 200};
    AI_state.gameState = c.startState;
    SEATS_at(0, 5)->task = 2;
    PLAYER_startPassToPoint(P(0, 5), target, 30, P(0, 6));
    Ticks(c.stopAfter);
    AI_state.gameState = c.stopState;
    // The restart gives him a task of its own; a dropped kick leaves it.
    SEATS_at(0, 5)->task = 1;
    Ticks(24 - c.stopAfter);
    EXPECT_EQ(g_launches.size(), c.launches);
    EXPECT_FALSE(CONTACT_standinKickUnderWay(P(0, 5)));
    if (c.launches == 0) EXPECT_EQ(SEATS_at(0, 5)->task, 1);
    EXPECT_EQ(CONTACT_standin().kicksStoppedByStoppage, c.launches == 0 ? 1 : 0);
    TearDown();
  }
}

// A player who takes the ball up again while his kick plays out after its
// strike (a reception takes his body; the seat's playback of the kick does
// not run meanwhile) has no kick under way: his next kick starts and strikes.
TEST_F(SeamTest, AKickReplacedAfterItsStrikeLeavesTheNextKickFree) {
  g_launches.clear();
  CONTACT_standin().launch = [](MatchPlayer* k, const float* t, float, float, MatchPlayer* r) {
    g_launches.push_back({SEATS_tickCount(), k, r, {t[0], t[1], t[2]}});
  };
  const float target[3] = {300, 0, 200};
  PlayerSeat* s = SEATS_at(0, 5);
  s->task = 2;
  PLAYER_startPassToPoint(P(0, 5), target, 30, P(0, 6));
  Ticks(12);
  ASSERT_EQ(g_launches.size(), 1u);
  const Animation::Sequence* trap = Animation::SequenceBank::FindByName("TRAP_STAND");
  ASSERT_NE(trap, nullptr);
  s->body->SetController(
      Animation::PlaySequenceController(Animation::SequenceInstancePool::Alloc(nullptr, -1), trap, 0.0f, 1.0f, 0.0f),
      0.0f, 0.0f);
  EXPECT_FALSE(CONTACT_standinKickUnderWay(P(0, 5)));
  PLAYER_startPassToPoint(P(0, 5), target, 30, P(0, 7));
  EXPECT_TRUE(CONTACT_standinKickUnderWay(P(0, 5)));
  Ticks(12);
  ASSERT_EQ(g_launches.size(), 2u);
  EXPECT_EQ(g_launches[1].receiver, P(0, 7));
}

TEST_F(SeamTest, TheTrapsOwnerPlaysOn) {
  static int taken = 0;
  taken = 0;
  CONTACT_standin().possession = [](MatchPlayer*) { ++taken; };
  // The trap hands the ball over at its contact.
  SEATS_at(1, 3)->task = CONTACT_TASK_TRAP;
  CONTACT_standinGiveBall(SEATS_at(1, 3));
  EXPECT_EQ(CONTACT_standin().owner, P(1, 3));
  EXPECT_EQ(taken, 1);
  // A CPU owner of side 1 dribbles toward -z.
  const float z0 = SEATS_at(1, 3)->body->position[2];
  Ticks(30);
  EXPECT_LT(SEATS_at(1, 3)->body->position[2], z0 - 50);
  // Once the action choice exists it decides instead.
  static int asked = 0;
  asked = 0;
  CONTACT_standin().chooseAction = [](MatchPlayer*, int force, int mode, MatchPlayer* opponent) {
    EXPECT_EQ(force, 1);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(opponent, nullptr);
    return ++asked;
  };
  Ticks(3);
  EXPECT_EQ(asked, 3);
  // A human owner follows his stick (full right: +x).
  SEATS_at(1, 3)->controller = 4;
  CONTROLLER_get(4)->input[0].field[0] = 127;
  const float x0 = SEATS_at(1, 3)->body->position[0];
  Ticks(20);
  EXPECT_GT(SEATS_at(1, 3)->body->position[0], x0 + 40);
  // Somebody else takes the ball: back to free play.
  CONTACT_standin().owner = P(0, 2);
  Ticks(1);
  EXPECT_EQ(SEATS_at(1, 3)->task, 3);
}

// A CPU owner whose choice carried out a dribble (it answers 0) runs with
// the ball on the steered heading at the dribble pace, and the stand-in's
// own hold-then-pass no longer plays for him; a tick in which the choice
// plays nothing keeps him on the heading he has.
TEST_F(SeamTest, CpuOwnerRunsOnTheSteeredDribbleHeading) {
  PlayerSeat* s = SEATS_at(0, 7);
  for (int i = 0; i < 3; ++i) CONTACT_standin().ball[i] = s->body->position[i];
  s->task = CONTACT_TASK_TRAP;
  CONTACT_standinGiveBall(s);
  ASSERT_EQ(CONTACT_standin().owner, P(0, 7));
  static float steer;
  static int answer;
  steer = 0.25f;
  answer = 0;
  CONTACT_standin().chooseAction = [](MatchPlayer*, int, int, MatchPlayer*) {
    if (answer == 0) CPU_steerDribble(nullptr, steer);
    return answer;
  };
  const float x0 = s->body->position[0], z0 = s->body->position[2];
  Ticks(160);  // longer than any hold before the stand-in's pass
  EXPECT_GT(s->body->position[0], x0 + 900.0f);
  EXPECT_NEAR(s->body->position[2], z0, 30.0f);
  EXPECT_NEAR(s->body->speed, 7.0f, 1e-3f);
  EXPECT_EQ(PLAYER_getStoredDribbleHeading(P(0, 7)), 0.25f);
  EXPECT_EQ(CONTACT_standin().owner, P(0, 7));
  EXPECT_EQ(CONTACT_standin().calls[CONTACTOP_PASS], 0);
  answer = 1;
  steer = -0.25f;
  const float x1 = s->body->position[0];
  Ticks(10);
  EXPECT_GT(s->body->position[0], x1 + 60.0f);
  EXPECT_EQ(PLAYER_getStoredDribbleHeading(P(0, 7)), 0.25f);
}

}  // namespace
