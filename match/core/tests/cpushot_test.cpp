// CPU shooting on the players' test stage (3360 x 5280, hl 2640, L/6 880;
// team 0 attacks +z, the post x 201.408, the crossbar 136.96). The
// opponents stand in a row deep in team 0's half unless a test moves them.
#include <gtest/gtest.h>

#include <cmath>

#include "match/core/cpuchoice.h"
#include "match/core/cpushot.h"
#include "match/core/cpusupport.h"
#include "match/core/tests/cpu_onball.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/simrand.h"
#include "match/core/tactics.h"
#include "match/core/teamtactics.h"
#include "match/players/passmath.h"
#include "match/players/shot.h"
#include "match/players/tests/pass_fixture.h"
#include "shell/matchsetup.h"

namespace playertest {
namespace {

constexpr float kGoal = 2640.0f;

class CpuShotTest : public cputest::OnBallStage {
 protected:
  void SetUp() override {
    OnBallStage::SetUp();
    g_values.values[1] = 10;   // shot distance
    g_values.values[2] = 50;   // shot angle
    g_values.values[3] = 100;  // defenders in the lane
    g_tactics.remainingPercent = 20;
    g_tactics.shotAngle = 100;
    g_tactics.shotDistance = 1000;
    for (int index : {9, 15, 16}) Attribute(P(0, 9), index, 60);
    BALL_state.possessionChangeTick = 0;
  }
  static void Attribute(MatchPlayer* p, int index, uint8_t value) {
    MatchSetup::Instance()->teams[p->team->side].players[p->lineupIndex].attributes[index] = value;
  }
  // P(0, 9) on the ball at (x, z) facing up the pitch, analysed.
  static MatchPlayer* OnBall(float x, float z) {
    return cputest::OnBall(P(0, 9), x, z);
  }
};

TEST_F(CpuShotTest, ShotOptionOnlyInTheOpponentsHalfAndPastTheBoxDefender) {
  struct Case {
    const char* name;
    float z;
    bool keeperOnLine;  // the first defender then, inside his penalty area
    int options;
  } cases[] = {
      {"own half", -300.0f, false, 0},
      {"just past halfway", 100.0f, false, 1},
      {"middle third, the keeper in his box", 600.0f, true, 0},
      {"attacking third, the keeper in his box", 1900.0f, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stand(P(1, 0), 0.0f, c.keeperOnLine ? kGoal - 10.0f : -2400.0f);
    MatchPlayer* p = OnBall(0.0f, c.z);
    CpuOption o{};
    o.kind = -1;
    ASSERT_EQ(CPU_situation.firstDefender != nullptr, c.keeperOnLine);
    ASSERT_EQ(CPU_addShotOption(p, &o, false), c.options);
    if (c.options) {
      EXPECT_EQ(o.kind, CPUOPT_SHOT);
      EXPECT_GE(o.score, 100 * g_tactics.remainingPercent / 100);
    }
  }
}

// The integer value step by step in three situations: an open goal near,
// the formula without a defender, and the formula against a defender in
// the lane (shot angle 50, numdef 100, distance 10; tactics angle 100 and
// distance 1000; skill 180 gives X = 1.05 and A = 95).
TEST_F(CpuShotTest, ValuePinnedInThreeSituations) {
  // 1000 from the goal: J = 2 atan(201.408 / 1000) = 0.0633 turn, above
  // 1/18, nobody in the lane (c = 0): MAX.
  MatchPlayer* p = OnBall(0.0f, kGoal - 1000.0f);
  EXPECT_EQ(CPU_scoreShot(p, nullptr, 0, false), 1000);

  // 2000 out: J = 0.0321 (trunc 32 of 1024), below 1/24: 32 x 50 x 11 / 96
  // = 183, + MAX/4 (no defender) + MAX/4 = 683.
  p = OnBall(0.0f, kGoal - 2000.0f);
  EXPECT_EQ(CPU_scoreShot(p, nullptr, 0, false), 683);

  // 800 out, a defender 500 ahead and the keeper on his line (790 away, the
  // lane's first defender): J = min(0.0785, 0.0392) (trunc 40). Facing the
  // keeper after 25 ticks on the ball X = 1.4 and A = 71: 40 x 50 x 11 / 72
  // = 305, + MAX/4, - 1 x 100, - (500 + 790) x 10 x 15 / (1400 + 1) = 138:
  // 317. Urgent X = 1.05, A = 95: 229 + 250 - 100 - 184 = 195.
  Stand(P(1, 0), 0.0f, kGoal - 10.0f);
  Stand(P(1, 4), 0.0f, kGoal - 300.0f);
  p = OnBall(0.0f, kGoal - 800.0f);
  // The lane as the analysis reports it with the defender counted in it.
  ASSERT_EQ(CPU_situation.firstDefender, P(1, 0));
  ASSERT_NEAR(CPU_situation.firstDefenderDistance, 790.0f, 1e-3f);
  CPU_situation.laneCount = 1;
  CPU_situation.laneClear = 0;
  EXPECT_EQ(CPU_scoreShot(p, P(1, 4), 1, false), 317);
  // Urgent, the defender nearer than 800 and the lane defender within 1000:
  // the formula; a defender 900 away gives 0.
  EXPECT_EQ(CPU_scoreShot(p, P(1, 4), 1, true), 195);
  Stand(P(1, 4), 0.0f, kGoal + 100.0f);
  p = OnBall(0.0f, kGoal - 800.0f);
  EXPECT_EQ(CPU_scoreShot(p, P(1, 4), 1, true), 0);
}

// Trapping a ball 600 across from him, the striker is judged as facing the
// keeper from where the ball will be struck, not from his own feet: the
// keeper lies at heading +0.06 turn from the ball's spot and -0.06 from the
// player's. Heading +0.15 faces him from the ball (the larger skill factor
// X), heading -0.15 does not.
TEST_F(CpuShotTest, FacingTheKeeperIsJudgedFromTheBallsSpot) {
  Stand(P(1, 0), 0.0f, kGoal - 10.0f);
  Stand(P(1, 4), 0.0f, kGoal - 300.0f);
  auto value = [&](float heading) {
    MatchPlayer* p = P(0, 9);
    Stand(p, 300.0f, kGoal - 800.0f, 0.0f, heading);
    const float ball[3] = {-300.0f, 0.0f, kGoal - 800.0f};
    BALL_place(ball, false);
    BALL_takePossession(p, true);
    BALL_state.possessionChangeTick = 0;
    p->task = 28;
    BALL_resetExpectedCache();
    CPU_analyseSituation(p);
    EXPECT_EQ(CPU_situation.firstDefender, P(1, 0));
    CPU_situation.laneCount = 1;
    CPU_situation.laneClear = 0;
    return CPU_scoreShot(p, P(1, 4), 1, false);
  };
  const int facing = value(0.15f), away = value(-0.15f);
  EXPECT_GT(facing, away);
}

TEST_F(CpuShotTest, BadShotChanceByLeadTimeAndStrength) {
  struct Case {
    const char* name;
    int lead;
    float played;
    int shots;
    bool urgent;
    int strength0, strength1;
    float chance;
  } cases[] = {
      {"two ahead, equal", 2, 0.7f, 5, false, 100, 100, 52.0f},
      {"two ahead, urgent", 2, 0.7f, 5, true, 100, 100, 64.0f},
      {"level at 95%", 0, 0.95f, 0, false, 100, 100, 20.0f},
      {"behind", -1, 0.5f, 0, false, 100, 100, 20.0f},
      {"level early, no shots", 0, 0.2f, 0, false, 100, 100, 36.0f + 64.0f * 0.5f},
      {"two ahead early, few shots", 2, 0.5f, 4, false, 100, 100, 52.0f + 48.0f * 0.7f},
      {"two ahead, twice as strong", 2, 0.7f, 5, false, 200, 100, 26.0f},
      {"five ahead, half as strong: held to 90", 5, 0.7f, 5, false, 50, 100, 90.0f},
      {"level, four times as strong: the ratio held to 2", 0, 0.7f, 5, false, 400, 100, 18.0f},
  };
  MatchPlayer* p = OnBall(0.0f, 1000.0f);
  AI_clock.periodDurationSeconds = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    STATS_block.scores[0] = c.lead > 0 ? c.lead : 0;
    STATS_block.scores[1] = c.lead < 0 ? -c.lead : 0;
    AI_clock.totalSeconds = static_cast<int32_t>(c.played * 2000.0f);
    STATS_block.teams[0].shotAttempts = c.shots;
    TEAM_tactics[0].strength = c.strength0;
    TEAM_tactics[1].strength = c.strength1;
    EXPECT_NEAR(CPU_badShotChance(p, 20, c.urgent), c.chance, 1e-3f);
  }
}

TEST_F(CpuShotTest, BadShotNeverWithAClearLaneAndNoDefenderElseOnTheGoalLine) {
  MatchPlayer* p = OnBall(0.0f, kGoal - 900.0f);
  CPU_situation.laneClear = 1;
  CPU_situation.firstDefender = nullptr;
  float target[3] = {1, 2, 3}, power = 0.7f;
  for (int seed = 0; seed < 50; ++seed) {
    SIMRAND_seed(seed);
    EXPECT_FALSE(CPU_rollBadShot(p, 90, target, &power, false));
  }
  EXPECT_EQ(target[0], 1.0f);
  EXPECT_EQ(power, 0.7f);
  // Against a defender, level and early without a shot, 90% rises to 95:
  // wide of a post or over at crossbar height with the keeper far.
  TEAM_tactics[0].strength = TEAM_tactics[1].strength = 100;
  STATS_block.scores[0] = STATS_block.scores[1] = 0;
  STATS_block.teams[0].shotAttempts = 0;
  AI_clock.periodDurationSeconds = 1000;
  AI_clock.totalSeconds = 100;
  CPU_situation.laneClear = 0;
  CPU_situation.firstDefender = P(1, 4);
  int bad = 0;
  for (int seed = 0; seed < 200; ++seed) {
    SIMRAND_seed(seed);
    if (!CPU_rollBadShot(p, 90, target, &power, false)) continue;
    ++bad;
    EXPECT_EQ(target[2], kGoal);
    EXPECT_TRUE(power == 0.9f || power == 1.2f) << power;
    EXPECT_EQ(target[1], FIELD_pitch.goalHeight);
  }
  EXPECT_GT(bad, 175);
}

TEST_F(CpuShotTest, LowBallWithTheKeeperOffHisLineAimsAtHalfTheCrossbar) {
  struct Case {
    float keeperZ;
    float height;
  } cases[] = {{kGoal - 20.0f, 136.96f / 2.0f}, {kGoal - 920.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keeperZ);
    Stand(P(1, 0), 150.0f, c.keeperZ);
    MatchPlayer* p = OnBall(150.0f, kGoal - 1000.0f);
    float target[3];
    SIMRAND_seed(5);
    const float power = CPU_aimShot(p, target, false);
    EXPECT_FLOAT_EQ(target[1], c.height);
    EXPECT_EQ(target[2], kGoal);
    EXPECT_LE(std::fabs(target[0]), FIELD_pitch.halfGoalWidth);
    if (c.height > 0.0f) {
      EXPECT_GE(power, 0.8f);
      EXPECT_LE(power, 1.0f);
    }
  }
}

TEST_F(CpuShotTest, RollMapsThePowerOntoTheAccuracyWindow) {
  MatchPlayer* p = OnBall(0.0f, 500.0f);  // far from goal: keeper factor 1
  SHOT_state.windowLow = 0.3f;
  SHOT_state.windowHigh = 0.6f;
  struct Case {
    float power;
    const float* reference;
    float roll;
  };
  const float ref = 0.4f, wide = 0.45f;
  const Case cases[] = {{0.4f, nullptr, 0.3f}, {1.0f, nullptr, 0.6f}, {1.2f, nullptr, 0.7f},
                        {1.2f, &ref, 0.48f}, {0.4f, &ref, 0.32f}, {0.8f, &wide, 0.5f}};
  for (const Case& c : cases) EXPECT_NEAR(CPU_shotSpeed(p, c.power, c.reference), c.roll, 1e-5f) << c.power;
  SHOT_state.windowLow = SHOT_state.windowHigh = 0.0f;
}

TEST_F(CpuShotTest, AimAtContactTakesTheMirrorOnlyWhenTheStrikeIsFarOff) {
  // No defender in a clear lane: no bad shot, the aim m x w on the shooter's
  // side (m 0.1..0.25).
  MatchPlayer* p = OnBall(300.0f, kGoal - 300.0f);
  CPU_situation.laneClear = 1;
  CPU_situation.firstDefender = nullptr;
  SHOT_state.windowLow = 0.3f;
  SHOT_state.windowHigh = 0.6f;
  const float* ball = BALL_state.position;
  struct Case {
    float towardX;  // the strike's heading points at (towardX, goal line)
    bool mirrored;
  } cases[] = {{40.0f, false}, {-900.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.towardX);
    const float towards[3] = {c.towardX, 0.0f, kGoal};
    const float h = PASS_headingTo(ball, towards);
    float roll = 0.5f, x = 0.0f;
    SIMRAND_seed(9);
    const float aimed = CPU_aimShotAtContact(p, h, &roll, &x);
    EXPECT_EQ(x < 0.0f, c.mirrored) << x;
    const float target[3] = {x, 0.0f, kGoal};
    EXPECT_NEAR(aimed, PASS_headingTo(ball, target), 1e-5f);
    EXPECT_GE(roll, 0.4f);
    EXPECT_LE(roll, 0.6f);
  }
  // Beyond the goal line the heading and the roll stay as they are.
  Stand(p, 300.0f, kGoal + 30.0f);
  float roll = 0.5f, x = 7.0f;
  EXPECT_EQ(CPU_aimShotAtContact(p, 0.3f, &roll, &x), 0.3f);
  EXPECT_EQ(roll, 0.5f);
  EXPECT_EQ(x, 7.0f);
  SHOT_state.windowLow = SHOT_state.windowHigh = 0.0f;
}

TEST_F(CpuShotTest, SameSeedSameOptionsAimsAndDraws) {
  struct Result {
    int count, score;
    float target[3], power;
    bool bad;
    uint32_t last;
  };
  auto run = [](uint32_t seed) {
    SIMRAND_seed(static_cast<int32_t>(seed));
    const float x = static_cast<float>(SIMRAND_range(0, 2400)) - 1200.0f;
    const float z = static_cast<float>(SIMRAND_range(0, 2500));
    Stand(P(1, 0), static_cast<float>(SIMRAND_range(0, 300)) - 150.0f, kGoal - static_cast<float>(SIMRAND_range(0, 400)));
    Stand(P(1, 4), static_cast<float>(SIMRAND_range(0, 800)) - 400.0f, z + static_cast<float>(SIMRAND_range(0, 600)));
    MatchPlayer* p = OnBall(x, z);
    Result r{};
    CpuOption o{};
    r.count = CPU_addShotOption(p, &o, seed % 2 == 0);
    r.score = o.score;
    r.power = CPU_aimShot(p, r.target, seed % 2 == 0);
    r.bad = CPU_rollBadShot(p, 30, r.target, &r.power, false);
    r.last = SIMRAND_last();
    return r;
  };
  for (uint32_t seed = 0; seed < 2000; ++seed) {
    const Result a = run(seed), b = run(seed);
    ASSERT_EQ(a.count, b.count) << seed;
    ASSERT_EQ(a.score, b.score) << seed;
    ASSERT_EQ(a.bad, b.bad) << seed;
    ASSERT_EQ(a.last, b.last) << seed;
    ASSERT_EQ(a.power, b.power) << seed;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(a.target[i], b.target[i]) << seed;
  }
}

}  // namespace
}  // namespace playertest
