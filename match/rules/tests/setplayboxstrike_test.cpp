// The box player's strike: the header clamp, the goal-mouth target, the
// strike heading by plan option, the strike itself (aimed, header fallback,
// volley, refusals), the keeper's claim and the corner's hold on the
// loose-ball race.
#include "match/rules/setplayboxstrike.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballflight.h"
#include "match/core/ballstate.h"
#include "match/core/balltables.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/simrand.h"
#include "match/core/tests/team_setup.h"
#include "match/players/challenge.h"
#include "match/players/goaliegeom.h"
#include "match/players/goaliestate.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/tests/pass_fixture.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplaytuning.h"
#include "match/rules/tests/setplay_fixture.h"
#include "platform/settings.h"

namespace {

constexpr auto P = teamsetup::Player;
using teamsetup::Place;

std::vector<int> g_events;
void Observe(int id) {
  for (int watched : {EVENT_BOX_STRIKE, EVENT_RESTART_KICK, EVENT_BOX_SHOT, EVENT_BOX_STRUCK})
    if (id == watched) g_events.push_back(id);
}

float Heading(float fx, float fz, float tx, float tz) {
  const float a[3] = {fx, 0.0f, fz}, b[3] = {tx, 0.0f, tz};
  return MATH_headingTo(a, b);
}

TEST(SetPlayBoxStrike, HeaderClampAndKeeperThreshold) {
  struct Case {
    float heading, line, expected;
  } cases[] = {
      {0.05f, 0.0f, 0.05f},             // inside the allowance
      {0.1f, 0.0f, BOX_HEADER_TURN},    // clamped to 23/360
      {-0.3f, 0.0f, -BOX_HEADER_TURN},  // the other way
      {-0.45f, 0.48f, -0.4561111f},     // across the wrap
  };
  for (const Case& c : cases)
    EXPECT_NEAR(SETPLAY_clampHeaderHeading(c.heading, c.line), c.expected, 1e-5f)
        << c.heading << " " << c.line;
  struct Claim {
    int a13, a14, threshold;
  } claims[] = {{80, 80, 35}, {81, 80, 35}, {0, 0, 15}, {100, 100, 40}, {1, 2, 15}};
  for (const Claim& c : claims) EXPECT_EQ(SETPLAY_keeperClaimThreshold(c.a13, c.a14), c.threshold) << c.a13;
}

class SetPlayBoxStrikeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(setplaytest::StartStage(
        "seq SP_B_JUMP_HEADER_FINISH kind=16 duration=40\n"
        "event 27 20 distance=40 height=176\nevent 51 20\n"
        "seq SP_B_MID_HEADER_FINISH kind=16 duration=36\nevent 51 18\n"
        "seq SP_B_LOW_FINISH kind=40 duration=32\nevent 51 16 distance=18 angle=0.02\n"
        "seq SP_NO_STRIKE kind=16 duration=30\n"));
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_state.restartTeam = 0;
    AI_teams[0].humanControllers = AI_teams[1].humanControllers = 0;
    g_events.clear();
    EVENT_setObserver(Observe);
    L = FIELD_pitch.halfLength;
    // Team 0 attacks +z: its box player 9 against team 1's 9.
    attacker = P(0, 9);
    marker = P(1, 9);
    Place(attacker, 100.0f, L - 400.0f);
    Place(marker, 60.0f, L - 380.0f);
    for (MatchPlayer* p : {attacker, marker}) SETPLAY_startBoxRole(p);
    Pair(attacker, marker);
    Pair(marker, attacker);
  }
  void TearDown() override {
    EVENT_setObserver(nullptr);
    Animation::SequenceBank::Clear();
    SettingsStore::Instance()->Shutdown();
  }
  static void Pair(MatchPlayer* p, MatchPlayer* other) {
    BoxScratch* s = SETPLAY_boxScratch(p);
    s->counterpart = CONTACT_playerIndex(other);
    s->aim[0] = p->body->GetPosition()[0];
    s->aim[2] = p->body->GetPosition()[2];
    s->rolePosition[0] = p->body->GetPosition()[0];
    s->rolePosition[2] = p->body->GetPosition()[2] - 200.0f;
    s->finish[0] = p->body->GetPosition()[0];
    s->finish[2] = p->body->GetPosition()[2];
    s->challenge = 0;
    s->strikeAim = 0;
    s->contested = 0;
  }
  // The delivery coming down across him, at his head.
  void Delivery(MatchPlayer* p, const char* finish) {
    BoxScratch* s = SETPLAY_boxScratch(p);
    s->finishAnimation = -1;
    Animation::SequenceBank::FindByName(finish, &s->finishAnimation);
    BALL_state.position[0] = p->body->GetPosition()[0];
    BALL_state.position[1] = 150.0f;
    BALL_state.position[2] = p->body->GetPosition()[2];
    BALL_state.velocity[0] = -12.0f;
    BALL_state.velocity[1] = -3.0f;
    BALL_state.velocity[2] = 0.0f;
    BALL_state.flags = 0;
    BALL_state.owner = nullptr;
    SETPLAY_setKickTick(BALL_state.kickSerial);
    BALL_setIntendedReceiver(p);
  }
  static float TravelHeading() { return Heading(0.0f, 0.0f, BALL_state.velocity[0], BALL_state.velocity[2]); }
  float L = 0.0f;
  MatchPlayer* attacker = nullptr;
  MatchPlayer* marker = nullptr;
};

TEST_F(SetPlayBoxStrikeTest, GoalMouthTarget) {
  BoxScratch* s = SETPLAY_boxScratch(attacker);
  const float post = FIELD_pitch.halfGoalWidth, bar = FIELD_pitch.goalHeight;
  const float toPost = Heading(100.0f, L - 400.0f, post, L);
  struct Case {
    const char* what;
    float heading;
    bool found;
    float x;
  } cases[] = {
      {"straight at the goal line", 0.0f, true, 100.0f},
      {"just inside the far post", toPost - 0.002f, true, post - 6.0f},
      {"wide of the post", toPost + 0.02f, false, 0.0f},
      {"across the pitch", 0.25f, false, 0.0f},
      {"away from goal", 0.5f, false, 0.0f},
  };
  for (const Case& c : cases) {
    float out[3] = {0, 0, 0};
    ASSERT_EQ(SETPLAY_findStrikeTarget(attacker, c.heading, out), c.found) << c.what;
    if (!c.found) continue;
    EXPECT_NEAR(out[0], c.x, 6.0f) << c.what;
    EXPECT_NEAR(out[2], L, 0.5f) << c.what;
    EXPECT_FLOAT_EQ(out[1], bar - 32.0f) << c.what << ": an attacker's goes in under the bar";
  }
  s->defender = 1;
  float out[3];
  ASSERT_TRUE(SETPLAY_findStrikeTarget(attacker, 0.0f, out));
  EXPECT_FLOAT_EQ(out[1], bar + 96.0f) << "a defender's goes well over";
}

TEST_F(SetPlayBoxStrikeTest, StrikeHeadingByOption) {
  BoxScratch* a = SETPLAY_boxScratch(attacker);
  BoxScratch* d = SETPLAY_boxScratch(marker);
  const float post = FIELD_pitch.halfGoalWidth;
  const float ax = a->aim[0], az = a->aim[2], dx = d->aim[0], dz = d->aim[2];
  MatchPlayer* keeper = AI_teams[1].goalkeeper;
  ASSERT_NE(keeper, nullptr);
  Place(keeper, -30.0f, L - 40.0f);
  struct Case {
    bool defender;
    int option;
    float expected;
  } cases[] = {
      {false, 0, Heading(ax, az, 0.0f, L)},
      {false, 1, Heading(ax, az, post + 80.0f, L)},  // the post on his side of x
      {false, 2, Heading(ax, az, -30.0f, L - 40.0f)},
      {false, 3, Heading(ax, az, post - 80.0f, L)},
      {true, 4, Heading(dx, dz, 0.0f, L)},
      {true, 5, Heading(dx, dz, post + 80.0f, L)},
      {true, 7, Animation::WrapTurn(0.5f)},  // up the pitch, away from his goal at +z
  };
  for (const Case& c : cases) {
    BoxScratch* s = c.defender ? d : a;
    s->targetOption = c.option;
    s->strikeAim = 0;
    s->strikeHeading = 0.123f;
    SETPLAY_chooseStrikeHeading(c.defender ? marker : attacker);
    EXPECT_EQ(s->strikeAim, 1) << c.option;
    EXPECT_NEAR(Animation::WrapTurn(s->strikeHeading - c.expected), 0.0f, 1e-5f) << c.option;
  }
  // The sideways clearance goes to the point farther round from the
  // attacker: with him at +x of the defender, the -x point, and back.
  d->targetOption = 6;
  SETPLAY_chooseStrikeHeading(marker);
  EXPECT_NEAR(Animation::WrapTurn(d->strikeHeading - Heading(dx, dz, -1056.0f, L - 864.0f)), 0.0f, 1e-5f);
  Place(attacker, -400.0f, L - 380.0f);
  SETPLAY_chooseStrikeHeading(marker);
  EXPECT_NEAR(Animation::WrapTurn(d->strikeHeading - Heading(dx, dz, 1056.0f, L - 1728.0f)), 0.0f, 1e-5f);
  // Challengers against a counterpart who aims: the attacker turns his back
  // on goal, the defender keeps what he had.
  a->strikeAim = d->strikeAim = 1;
  a->ballPlayer = 0;
  a->challenge = d->challenge = 1;
  a->strikeHeading = d->strikeHeading = 0.2f;
  a->strikeAim = 0;
  SETPLAY_chooseStrikeHeading(attacker);
  EXPECT_NEAR(Animation::WrapTurn(a->strikeHeading - Heading(ax, az, 0.0f, L) - 0.5f), 0.0f, 1e-5f);
  EXPECT_EQ(a->strikeAim, 0) << "left as it was";
  a->strikeAim = 1;
  SETPLAY_chooseStrikeHeading(marker);
  EXPECT_FLOAT_EQ(d->strikeHeading, 0.2f);
}

TEST_F(SetPlayBoxStrikeTest, AimedHeaderGoesUnderTheBarWithItsEvents) {
  BoxScratch* s = SETPLAY_boxScratch(attacker);
  s->targetOption = 0;
  s->strikeAim = 1;
  s->strikeHeading = 0.0f;
  Delivery(attacker, "SP_B_JUMP_HEADER_FINISH");
  const int32_t serial = BALL_state.kickSerial;
  ASSERT_TRUE(SETPLAY_strikeBall(attacker));
  EXPECT_NE(BALL_state.kickSerial, serial);
  EXPECT_EQ(s->struck, 1);
  EXPECT_EQ(attacker->touchSerial, BALL_state.kickSerial);
  EXPECT_EQ(BALL_state.lastKicker, attacker);
  EXPECT_NEAR(Animation::WrapTurn(TravelHeading()), 0.0f, 0.02f) << "toward the goal's crossing";
  // It crosses the goal line between the posts and under the bar.
  float at[3] = {0, 0, 0};
  for (int t = 1; t < 200 && std::fabs(at[2]) < std::fabs(L); ++t) BALL_predictPosition(t, true, at);
  EXPECT_GE(std::fabs(at[2]), std::fabs(L));
  EXPECT_LT(std::fabs(at[0]), FIELD_pitch.halfGoalWidth);
  EXPECT_LT(at[1], FIELD_pitch.goalHeight);
  EXPECT_GT(at[1], 0.0f);
  EXPECT_EQ(SETPLAY_boxStrikeCounts().headersAtGoal, 1);
  EXPECT_EQ(SETPLAY_boxStrikeCounts().headers, 1);
  const std::vector<int> order = {EVENT_BOX_STRIKE, EVENT_RESTART_KICK, EVENT_BOX_SHOT, EVENT_BOX_STRUCK};
  EXPECT_EQ(g_events, order);
}

// A header without a goal-mouth target (a human, or a CPU option other
// than 0) goes along the clamped heading; a volley leaves along its own.
TEST_F(SetPlayBoxStrikeTest, HeaderFallbackAndVolleyDirections) {
  BoxScratch* s = SETPLAY_boxScratch(attacker);
  // The role line runs +z; a heading a quarter turn off it is clamped.
  s->targetOption = 3;
  s->strikeAim = 1;
  s->strikeHeading = 0.2f;
  Delivery(attacker, "SP_B_MID_HEADER_FINISH");
  ASSERT_TRUE(SETPLAY_strikeBall(attacker));
  EXPECT_NEAR(TravelHeading(), BOX_HEADER_TURN, 0.01f);
  EXPECT_EQ(SETPLAY_boxStrikeCounts().headersAtGoal, 0);

  Pair(attacker, marker);
  s->strikeAim = 1;
  s->strikeHeading = 0.1f;
  Delivery(attacker, "SP_B_LOW_FINISH");
  ASSERT_TRUE(SETPLAY_strikeBall(attacker));
  EXPECT_NEAR(TravelHeading(), 0.1f, 0.01f) << "a volley is not clamped";
  const float* v = BALL_state.velocity;
  const float launch = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  EXPECT_GE(launch, 10.0f);
  EXPECT_LE(launch, 40.0f) << "the foot's factor tuned into range";
  EXPECT_EQ(SETPLAY_boxStrikeCounts().volleys, 1);

  // A player who stands rather than runs has his finish on his role spot:
  // with no line to clamp to, the header keeps its strike heading (here
  // back out of the box) instead of a heading from a zero vector.
  Pair(attacker, marker);
  for (int i = 0; i < 3; ++i) s->rolePosition[i] = s->finish[i];
  s->strikeAim = 1;
  s->strikeHeading = 0.45f;
  Delivery(attacker, "SP_B_MID_HEADER_FINISH");
  ASSERT_TRUE(SETPLAY_strikeBall(attacker));
  EXPECT_NEAR(Animation::WrapTurn(TravelHeading() - 0.45f), 0.0f, 0.01f);
}

// No strike without every condition; the receiver then lets the ball go and
// the set-play kick counts as past.
TEST_F(SetPlayBoxStrikeTest, RefusedStrikeLetsTheBallGo) {
  struct Case {
    const char* what;
    const char* finish;
    int aim, contested, serialOffset;
  } cases[] = {
      {"no strike aim", "SP_B_JUMP_HEADER_FINISH", 0, 0, 0},
      {"contested", "SP_B_JUMP_HEADER_FINISH", 1, 1, 0},
      {"another kick", "SP_B_JUMP_HEADER_FINISH", 1, 0, 1},
      {"no strike event", "SP_NO_STRIKE", 1, 0, 0},
      {"no finishing animation", "NOT_IN_THE_BANK", 1, 0, 0},
  };
  for (const Case& c : cases) {
    Pair(attacker, marker);
    BoxScratch* s = SETPLAY_boxScratch(attacker);
    Delivery(attacker, c.finish);
    s->strikeAim = c.aim;
    s->contested = c.contested;
    BALL_state.kickSerial += c.serialOffset;
    const int32_t serial = BALL_state.kickSerial;
    EXPECT_FALSE(SETPLAY_strikeBall(attacker)) << c.what;
    EXPECT_EQ(BALL_state.kickSerial, serial) << c.what << ": the ball untouched";
    EXPECT_EQ(BALL_state.intendedReceiver, nullptr) << c.what;
    EXPECT_EQ(s->head.kickSerial, serial - 1) << c.what;
  }
  EXPECT_TRUE(g_events.empty());
}

TEST_F(SetPlayBoxStrikeTest, KeeperClaim) {
  MatchPlayer* keeper = AI_teams[1].goalkeeper;
  ASSERT_NE(keeper, nullptr);
  BoxScratch* m = SETPLAY_boxScratch(marker);
  // A CPU marker who challenges with aggression above 0.5: at once, no draw.
  m->challenge = 1;
  m->aggression = 0.6f;
  BALL_state.kickSerial = 77;
  GOALIE_setKickSerial(keeper, -1);
  SIMRAND_seed(5);
  const uint32_t before = SIMRAND_next();
  SIMRAND_seed(5);
  EXPECT_TRUE(SETPLAY_maybeKeeperClaims(attacker));
  EXPECT_EQ(GOALIE_getKickSerial(keeper), 77);
  EXPECT_EQ(SIMRAND_next(), before) << "no draw taken";
  // Otherwise by the draw against his threshold.
  m->aggression = 0.5f;
  const int threshold = SETPLAY_keeperClaimThreshold(PLAYER_getAttribute(keeper, 13, false),
                                                     PLAYER_getAttribute(keeper, 14, false));
  int claims = 0;
  constexpr int kTries = 20000;
  for (int i = 0; i < kTries; ++i) claims += SETPLAY_maybeKeeperClaims(attacker) ? 1 : 0;
  EXPECT_NEAR(static_cast<double>(claims) / kTries, (99 - threshold) / 100.0, 0.015);
}

TEST_F(SetPlayBoxStrikeTest, CornerReadyAndTheAimButton) {
  EXPECT_FALSE(SETPLAY_isCornerReady()) << "nobody chosen";
  BoxScratch* a = SETPLAY_boxScratch(attacker);
  BoxScratch* d = SETPLAY_boxScratch(marker);
  a->chosen = d->chosen = 1;
  BALL_state.flags = 0;
  struct Case {
    const char* what;
    int fixed, calledOff, serialOffset;
    uint32_t flags;
    bool ready;
  } cases[] = {
      {"waiting for the delivery", 0, 0, 1, 0, true}, {"called off", 0, 1, 0, 0, false},
      {"delivery in flight", 1, 0, 0, 0, true},       {"delivery gone past", 1, 0, 1, 0, false},
      {"play moved on", 1, 0, 0, 0x1000, false},
  };
  for (const Case& c : cases) {
    a->timingFixed = c.fixed;
    a->calledOff = c.calledOff;
    a->head.kickSerial = BALL_state.kickSerial - c.serialOffset;
    BALL_state.flags = c.flags;
    EXPECT_EQ(SETPLAY_isCornerReady(), c.ready) << c.what;
  }
  // The corner-kick button aims a box player, nobody else.
  CORNER_requestKick(attacker, 0.1f);
  EXPECT_EQ(a->strikeAim, 1);
  EXPECT_FLOAT_EQ(a->strikeHeading, 0.1f);
  MatchPlayer* other = P(0, 5);
  PLAYER_setTask(other, TASK_POSITIONING, 0, 0, 0);
  CORNER_requestKick(other, 0.1f);
  EXPECT_EQ(SETPLAY_boxScratch(other)->strikeAim, 0);
}

}  // namespace
