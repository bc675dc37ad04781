// CPU passing on the players' test stage (3360 x 5280, hw 1680, hl 2640,
// L/6 880; team 0 attacks +z). The opponents stand in a row deep in team
// 0's half, out of every lane, unless a test moves them.
#include "match/players/firstrequest.h"
#include "match/core/cpupass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "match/core/cpuchoice.h"
#include "match/core/cpusupport.h"
#include "match/core/passtarget.h"
#include "match/core/simrand.h"
#include "match/core/tactics.h"
#include "match/core/teamquery.h"
#include "match/core/teamtactics.h"
#include "match/core/voronoi.h"
#include "match/players/controller.h"
#include "match/players/passaction.h"
#include "match/players/passmath.h"
#include "match/players/tests/pass_fixture.h"
#include "platform/settings.h"

namespace playertest {
namespace {

// Option values by index (the tactics key table) and the NORMAL tactics.
OptionValues g_values;
TeamTactics g_tactics;

class CpuPassTest : public passtest::PassTest {
 protected:
  void SetUp() override {
    passtest::PassTest::SetUp();
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < TEAM_PLAYERS; ++i) {
        Place(P(t, i), -1500.0f + 300.0f * i, t == 0 ? -2000.0f : -2400.0f);
        P(t, i)->task = 3;
        P(t, i)->body->SetHeading(0.0f);
      }
    g_values = OptionValues{};
    g_values.values[0] = 1000;   // MAX
    g_values.values[4] = 100;    // clearance
    g_values.values[5] = 250;    // cross
    g_values.values[16] = 200;   // 45-degree cross
    g_values.values[17] = 100;   // long pass kill time
    g_values.values[20] = 480;   // min lob pass
    g_values.values[22] = 200;   // pass forward
    g_values.values[23] = 250;   // pass safe
    g_values.values[24] = 200;   // receiver safe
    g_values.values[25] = 240;   // min pass
    g_values.values[27] = 2880;  // max pass
    g_tactics = TeamTactics{};
    g_tactics.passPercent = 65;
    g_tactics.lobPassPercent = 15;
    g_tactics.throughPassPercent = 10;
    g_tactics.clearancePercent = 10;
    g_tactics.groundPassPercent = 65;
    g_tactics.groundPassSafePercent = 75;
    g_tactics.notGroundPassSafePercent = 25;
    TACTICS_records.currentOptionValues = &g_values;
    TACTICS_records.currentTactics = &g_tactics;
    TEAM_tactics[0].attackStyle = TEAM_tactics[1].attackStyle = 0;
    // A match played earlier in the program leaves its third tactic.
    TEAM_tactics[0].thirdStyle = TEAM_tactics[1].thirdStyle = 0;
    TEAM_tactics[0].mentality = TEAM_tactics[1].mentality = MENTALITY_NORMAL;
    Settings_SetInt("TEST_DRIBBLE", 0);
    Settings_SetInt("MIN_USER_LOB_DIST", 10);
    Settings_SetInt("MAX_USER_LOB_DIST", 100);
    Settings_SetInt("MIN_USER_LOB_HEIGHT", 10);
    Settings_SetInt("MAX_USER_LOB_HEIGHT", 40);
    AI_clock.matchTick = 1000;
    BALL_state.possessionChangeTick = 0;
  }
  void TearDown() override {
    TACTICS_records.currentOptionValues = nullptr;
    TACTICS_records.currentTactics = nullptr;
    passtest::PassTest::TearDown();
  }
  // P on the ball at (x, z), the situation analysed for him.
  static void OnBall(MatchPlayer* p, float x, float z) {
    Place(p, x, z);
    Ball(x, z);
    BALL_takePossession(p, true);
    BALL_state.possessionChangeTick = 0;
    BALL_resetExpectedCache();
    TEAM_updateOffsideLines();
    CPU_analyseSituation(p);
  }
  // The normal-mode pass into space from P on the ball at (0, z), with the
  // players placed and a human's controller, whose pass the bad-pass roll
  // never spoils.
  static int ThroughPassFrom(MatchPlayer* p, float z, CpuOption* o) {
    HumanController pad{};
    p->controller = &pad;
    VORONOI_init();
    Place(p, 0.0f, z);
    VORONOI_rebuild();
    OnBall(p, 0.0f, z);
    const int n = CPU_addThroughPassOptions(p, o, 1, false);
    p->controller = nullptr;
    VORONOI_exit();
    return n;
  }
};

TEST_F(CpuPassTest, CandidateLaneAndTargetFromTheOpponentsAroundTheReceiver) {
  struct Case {
    const char* name;
    bool opponent;  // one just right of the receiver's line, nearer than him
    float laneAngle;
    int wide;
    float turn;  // of the target off the receiver's heading
  };
  // The receiver stands straight ahead at 1000: heading 0. An opponent at
  // heading 0.02 leaves pos 0.02 and neg -1/6: the lane is 0.02 and the
  // target turns by the clamp -1/36, shortened by cos((1/6 - 0.02) / 2).
  const Case cases[] = {{"nobody near", false, 1.0f / 6.0f, 1, 0.0f},
                        {"an opponent beside his line", true, 0.02f, 0, -1.0f / 36.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchPlayer* p = P(0, 6);
    MatchPlayer* r = P(0, 7);
    Place(r, 0.0f, 1100.0f);
    const float h = 0.02f, d = 800.0f;
    if (c.opponent) Place(P(1, 5), d * MATH_sinrev(h), 100.0f + d * MATH_cosrev(h));
    OnBall(p, 0.0f, 100.0f);
    PassCandidate cand{};
    cand.receiver = r;
    ASSERT_EQ(PASS_fillCandidates(p, &cand, 1), 1);
    EXPECT_NEAR(cand.laneAngle, c.laneAngle, 1e-5f);
    EXPECT_EQ(cand.laneWide, c.wide);
    const float shorten = c.opponent ? MATH_cosrev((1.0f / 6.0f - 0.02f) / 2.0f) : 1.0f;
    EXPECT_NEAR(cand.targetX, 1000.0f * shorten * MATH_sinrev(c.turn), 0.5f);
    EXPECT_NEAR(cand.targetZ, 100.0f + 1000.0f * shorten * MATH_cosrev(c.turn), 0.5f);
    EXPECT_NEAR(cand.distance, 1000.0f * shorten, 0.5f);
    EXPECT_NEAR(cand.touchlineDistance, 1680.0f, 0.01f);
    EXPECT_EQ(cand.marker != nullptr, true);
  }
}

// Worked by hand from P at (0, 100) with the ball at his feet (E = P), the
// receiver and target at (300, 700), marker 500 away (capped to 400 in the
// opponents' half), lane 0.05 turn, MAX 1000, S% 75:
//   g = (2640 - 100) - (2640 - 700) = 600; s = 0 - 300 = -300, halved -150;
//   R = trunc(0.05 x 1024) = 51; held = 200 x 75 x 400 = 6,000,000;
//   gained = 200 x 25 x 600 = 3,000,000.
TEST_F(CpuPassTest, PassToFeetScoresEachZoneWithTruncatedTerms) {
  struct Case {
    const char* name;
    int passer;  // slot: 6 midfielder, 2 defender, 9 forward
    bool outnumbered;
    int testDribble;
    int possessionAge;
    float rz;  // receiver and target z
    float lane, distance;
    int expected;
  };
  const Case cases[] = {
      // 240000 + trunc(3e6 x 0.02) + 2 x 250 x 51
      {"midfield", 6, false, 0, 500, 700, 0.05f, 670.82f, 240000 + 60000 + 25500},
      // trunc(9e6 x 0.04) + 25500
      {"defender passing", 2, false, 0, 500, 700, 0.05f, 670.82f, 360000 + 25500},
      // trunc((450 x 200 x 25 + 6e6) x 0.02) + 25500
      {"forward passing", 9, false, 0, 500, 700, 0.05f, 670.82f, 165000 + 25500},
      // 240000 + trunc(3e6 x 0.01) + 3 x 250 x 51
      {"outnumbered in their half", 6, true, 0, 500, 700, 0.05f, 670.82f, 240000 + 30000 + 38250},
      {"TEST_DRIBBLE halves", 6, false, 1, 500, 700, 0.05f, 670.82f, (240000 + 60000 + 25500) / 2},
      {"fresh possession halves", 6, false, 0, 49, 700, 0.05f, 670.82f, (240000 + 60000 + 25500) / 2},
      // trunc(1024 x 0.04) - MAX
      {"narrow lane", 6, false, 0, 500, 700, 0.04f, 670.82f, 40 - 1000},
      // g = 2540 - 3640 = -1100: -|g| - MAX / 2, lower the farther back
      {"backward", 6, false, 0, 500, -1000, 0.06f, 1140.0f, -1100 - 500},
      {"further backward", 6, false, 0, 500, -1400, 0.06f, 1530.0f, -1500 - 500},
      // ... unless the lane is too narrow for a pass into his own third:
      // trunc(1024 x 0.05) - MAX
      {"backward into a narrow lane", 6, false, 0, 500, -1000, 0.05f, 1140.0f, 51 - 1000},
      {"shorter than the minimum", 6, false, 0, 500, 700, 0.05f, 240.0f, -1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchPlayer* p = P(0, c.passer);
    MatchPlayer* r = P(0, 7);
    Place(r, 300.0f, c.rz);
    OnBall(p, 0.0f, 100.0f);
    float e[3];
    BALL_getExpectedPosition(e);
    ASSERT_EQ(e[0], 0.0f);
    ASSERT_EQ(e[2], 100.0f);
    Settings_SetInt("TEST_DRIBBLE", c.testDribble);
    BALL_state.possessionChangeTick = AI_clock.matchTick - c.possessionAge;
    PassCandidate cand{};
    cand.receiver = r;
    cand.targetX = 300.0f, cand.targetZ = c.rz;
    cand.markerDistance = 500.0f;
    cand.laneAngle = c.lane;
    cand.distance = c.distance;
    EXPECT_EQ(CPU_scorePassToFeet(cand, p, nullptr, c.outnumbered, 240.0f, 2880.0f, nullptr), c.expected);
  }
}

TEST_F(CpuPassTest, PassToFeetOnlyToAnOnsideTeammateInReach) {
  // The opponents' defence holds a line at z 0; their keeper is on his line.
  for (int i = 1; i < TEAM_PLAYERS; ++i) Place(P(1, i), -1500.0f + 300.0f * i, 0.0f);
  Place(P(1, 0), 0.0f, 2600.0f);
  // The rest of his team more than 1500 back, so that the one teammate below
  // is the only one in reach whatever state earlier tests left.
  for (int i = 1; i < TEAM_PLAYERS; ++i)
    if (i != 6 && i != 7) Place(P(0, i), -1500.0f + 300.0f * i, -2400.0f);
  struct Case {
    const char* name;
    float x, z;  // the one teammate within 1500
    bool receives;
  } cases[] = {{"onside ahead", 300.0f, -100.0f, true},
               {"offside beyond the line", 300.0f, 300.0f, false},
               {"far across and level", 1400.0f, -750.0f, false},
               {"nearer than the minimum", 100.0f, -600.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchPlayer* p = P(0, 6);
    MatchPlayer* r = P(0, 7);
    Place(r, c.x, c.z);
    OnBall(p, 0.0f, -700.0f);
    CpuOption o{};
    const int n = CPU_addPassToFeetOptions(p, &o, 1, 240.0f, 1500.0f, true, false, nullptr);
    EXPECT_EQ(n, c.receives ? 1 : 0);
    if (n == 1) {
      EXPECT_EQ(o.receiver, r);
      EXPECT_EQ(o.kind, CPUOPT_PASS_FEET);
      EXPECT_GE(o.score, 100 * (65 * 65 / 100) / 100);
    }
  }
}

TEST_F(CpuPassTest, LobOnlyToAForwardWellAheadAndNeverFromTheAttackingThird) {
  MatchPlayer* p = P(0, 6);
  MatchPlayer* r = P(0, 9);  // a forward
  struct Case {
    const char* name;
    float pz, rz;
    bool scores;
  } cases[] = {{"1500 nearer the goal line", -1000.0f, 500.0f, true},
               {"1499 nearer", -1000.0f, 499.0f, false},
               {"from the attacking third", 900.0f, 2400.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place(r, 0.0f, c.rz);
    OnBall(p, 0.0f, c.pz);
    CpuOption o{};
    const int n = CPU_addLobPassOption(p, &o);
    EXPECT_EQ(n, c.scores ? 1 : 0);
    if (n) {
      EXPECT_EQ(o.receiver, r);
      EXPECT_EQ(o.kind, CPUOPT_LOB);
      EXPECT_GT(o.score, 0);
    }
    if (!c.scores) {
      EXPECT_EQ(CPU_scoreLobReceiver(p, r) == 0 || c.pz > 880.0f, true);
    }
  }
}

TEST_F(CpuPassTest, LobComesDownWithinRunningReachOfTheReceiver) {
  MatchPlayer* p = P(0, 6);
  OnBall(p, 0.0f, -1000.0f);
  MatchPlayer* r = P(0, 9);
  struct Case {
    float rx, rz;  // the receiver; the lob aims at (0, 800)
  } cases[] = {{0.0f, 800.0f}, {1200.0f, 1200.0f}, {-1500.0f, -200.0f}};
  for (const Case& c : cases) {
    Place(r, c.rx, c.rz);
    FIRSTREQUEST_resetStats();
    CPU_playLobPass(p, r, 0.0f, 800.0f);
    const float ticks = static_cast<float>(FIRSTREQUEST_stats().lastTicks);
    ASSERT_GE(ticks, 1.0f);
    const float gap = PASS_planar(FIRSTREQUEST_stats().lastTarget, r->body->GetPosition());
    EXPECT_LE(gap, 6.5f * ticks + 0.5f) << c.rx;
    EXPECT_EQ(FIRSTREQUEST_stats().lastReceiver, r);
  }
}

// Crosses from the right of the box, the opposing keeper on his line at
// (0, 2640 - 40): P on the ball at (1300, 1600) is 1040 from the goal line
// (the gate is 0.4 x 2640 = 1056) and 1640 from the keeper. A at (-200,
// 2400) is 1700 from P (8-15-17) and B at (700, 2400) 1000 (3-4-5), both
// nearer the keeper than P; C stands exactly 2100 from the centre line, D
// within 720 of P, E farther from the keeper than P. With MAX 100000 and
// CROSS 3 the scores are 50000 - 3 x the distance. Team 1 plays the same
// scene mirrored toward -z.
TEST_F(CpuPassTest, CrossesOnlyFromTheFlankNearTheGoalLineToReceiversDeepInFrontOfTheKeeper) {
  g_values.values[0] = 100000;
  g_values.values[5] = 3;
  const struct {
    const char* name;
    int team;
    float px, pz;
    bool laneClear;
    int expected;
  } cases[] = {
      {"in the gate", 0, 1300.0f, 1600.0f, false, 2},
      {"in the gate, attacking -z", 1, 1300.0f, 1600.0f, false, 2},
      {"the left flank", 0, -1300.0f, 1600.0f, false, 2},
      {"lane clear: he goes himself", 0, 1300.0f, 1600.0f, true, 0},
      {"not wider than 912", 0, 912.0f, 1600.0f, false, 0},
      {"1060 from the goal line", 0, 1300.0f, 1580.0f, false, 0},
      {"1060 from the goal line, attacking -z", 1, 1300.0f, 1580.0f, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float zs = c.team == 0 ? 1.0f : -1.0f;
    const float xs = c.px < 0.0f ? -1.0f : 1.0f;  // the scene mirrored across
    const int t = c.team, o = 1 - c.team;
    Place(P(o, 0), 0.0f, zs * 2600.0f);
    for (int i = 0; i < 5; ++i) Place(P(t, i), -1500.0f + 300.0f * i, -zs * 2000.0f);
    MatchPlayer* a = P(t, 9);
    MatchPlayer* b = P(t, 10);
    Place(a, xs * -200.0f, zs * 2400.0f);
    Place(b, xs * 700.0f, zs * 2400.0f);
    Place(P(t, 7), xs * 300.0f, zs * 2100.0f);    // C
    Place(P(t, 8), xs * 1000.0f, zs * 2200.0f);   // D
    Place(P(t, 6), xs * -1650.0f, zs * 2200.0f);  // E
    MatchPlayer* p = P(t, 5);
    OnBall(p, c.px, zs * c.pz);
    CPU_situation.laneClear = c.laneClear;
    CpuOption opts[TEAM_PLAYERS];
    const int n = CPU_addCrossOptions(p, opts, TEAM_PLAYERS);
    ASSERT_EQ(n, c.expected);
    if (n == 0) continue;
    // Team order: A then B. The target is the receiver's spot at head
    // height, across no wider than the posts.
    EXPECT_EQ(opts[0].kind, CPUOPT_CROSS);
    EXPECT_EQ(opts[0].receiver, a);
    EXPECT_FLOAT_EQ(opts[0].target[0], xs * -200.0f);
    EXPECT_EQ(opts[0].target[1], 96.0f);
    EXPECT_FLOAT_EQ(opts[0].target[2], zs * 2400.0f);
    EXPECT_EQ(opts[0].ticks, 85);
    EXPECT_EQ(opts[0].score, 50000 - 5100);
    EXPECT_EQ(opts[1].receiver, b);
    EXPECT_NEAR(opts[1].target[0], xs * FIELD_pitch.goalWidth / 2.0f, 1e-3f);
    EXPECT_EQ(opts[1].ticks, 50);
    EXPECT_EQ(opts[1].score, 50000 - 3000);
  }
}

TEST_F(CpuPassTest, CrossToAReceiverShortOfTheBoxAimsDeep) {
  // A pitch 6000 long, so that the deep aim lies in play. The lob solve
  // sets the length from its power; the aim shows in the kick's heading,
  // which crosses the receiver's x at the drawn depth.
  FIELD_clearRecord();
  FIELD_init(3360.0f, 6000.0f, 0);
  MatchPlayer* p = P(0, 5);
  MatchPlayer* r = P(0, 9);
  float lowest = 1e9f, highest = -1e9f;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SIMRAND_seed(seed);
    Place(r, 100.0f, 1000.0f);
    OnBall(p, -1400.0f, 2000.0f);
    FIRSTREQUEST_resetStats();
    CPU_playCross(p, r);
    const float* t = FIRSTREQUEST_stats().lastTarget;
    const float h = PASS_headingTo(p->body->GetPosition(), t);
    const float z = 2000.0f + 1500.0f * MATH_cosrev(h) / MATH_sinrev(h);
    EXPECT_GE(z, 2700.0f - 1.0f) << seed;
    EXPECT_LE(z, 2850.0f + 1.0f) << seed;
    lowest = std::fmin(lowest, z), highest = std::fmax(highest, z);
    EXPECT_EQ(FIRSTREQUEST_stats().lastReceiver, r);
  }
  EXPECT_GT(highest - lowest, 50.0f);  // the depth is drawn
}

TEST_F(CpuPassTest, TargetSearchWithNobodyInTheConeKeepsTheIntendedPass) {
  MatchPlayer* p = P(0, 6);
  OnBall(p, 0.0f, 0.0f);
  // Everybody of team 0 is behind him; the search looks straight ahead.
  float target[3] = {100.0f, 50.0f, 900.0f};
  float ticks = 33.0f;
  MatchPlayer* intended = P(0, 7);
  EXPECT_EQ(PASS_findTarget(p, intended, 0.06111111f, 0.0f, 0.0f, 20.0f, target, &ticks), intended);
  EXPECT_EQ(target[0], 100.0f);
  EXPECT_EQ(target[1], 0.0f);
  EXPECT_EQ(target[2], 900.0f);
  EXPECT_EQ(ticks, 33.0f);

  // A teammate ahead in the cone becomes the receiver, his target one of
  // the nine around him.
  MatchPlayer* mate = P(0, 9);
  Place(mate, 0.0f, 1000.0f);
  float around[9][3];
  PASS_buildTargetsAroundReceiver(p, mate, 20.0f, around);
  MatchPlayer* found = PASS_findTarget(p, intended, 0.06111111f, 0.0f, 0.0f, 20.0f, target, &ticks);
  EXPECT_EQ(found, mate);
  bool among = false;
  for (const float* a : around) among = among || (a[0] == target[0] && a[2] == target[2]);
  EXPECT_TRUE(among);
  EXPECT_GT(ticks, 0.0f);
}

TEST_F(CpuPassTest, TargetsAroundTheReceiverNearestFirstInsideTheirClamp) {
  MatchPlayer* p = P(0, 6);
  OnBall(p, 0.0f, -1600.0f);
  MatchPlayer* r = P(0, 7);
  struct Case {
    float x, z;
  } cases[] = {{0.0f, -600.0f}, {1500.0f, 0.0f}, {-200.0f, 2000.0f}};
  for (const Case& c : cases) {
    Place(r, c.x, c.z);
    float out[9][3];
    PASS_buildTargetsAroundReceiver(p, r, 20.0f, out);
    const bool attacking = c.z > 880.0f;
    const float goal[3] = {0.0f, 0.0f, 2640.0f};
    int last = -1;
    for (const float* t : out) {
      EXPECT_LE(std::fabs(t[0]), 1680.0f - 800.0f + 0.01f);
      // z keeps its clamp unless it is drawn in to his own (a receiver
      // deeper than the clamp).
      EXPECT_TRUE(std::fabs(t[2]) <= 2640.0f - 800.0f + 0.01f || t[2] == c.z) << t[2];
      EXPECT_EQ(t[1], 0.0f);
      // In the opponents' half a point never takes him back from the goal.
      if (c.z > 0.0f) {
        EXPECT_GE(t[2], std::fmin(c.z, 1840.0f) - 0.01f);
      }
      const float* from = attacking ? goal : r->body->GetPosition();
      const float dx = std::fabs(t[0] - from[0]), dz = std::fabs(t[2] - from[2]);
      const int d = static_cast<int>(dx > dz ? dx + dz / 2 : dz + dx / 2);
      EXPECT_LE(last, d);
      last = d;
    }
  }
}

TEST_F(CpuPassTest, ClearanceFromWideOfTheBoxIsNeverAnOption) {
  struct Case {
    const char* name;
    float x;
    bool urgent;
    bool wide;
  } cases[] = {{"urgent, central", 0.0f, true, false},
               {"urgent, wide", 1100.0f, true, true},
               {"normal, central", 0.0f, false, false},
               {"normal, wide", 1100.0f, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchPlayer* p = P(0, 2);
    Place(P(1, 9), c.x + 100.0f, -2000.0f);  // pressing him
    OnBall(p, c.x, -2000.0f);
    CpuOption o{};
    ASSERT_EQ(c.urgent ? CPU_addUrgentClearance(p, &o) : CPU_addClearance(p, &o), 1);
    EXPECT_EQ(o.kind, CPUOPT_CLEARANCE);
    EXPECT_EQ(o.score < -90000, c.wide) << o.score;
  }
  // Nothing to clear from the opponents' half.
  MatchPlayer* p = P(0, 2);
  OnBall(p, 0.0f, 200.0f);
  CpuOption o{};
  EXPECT_EQ(CPU_addClearance(p, &o), 0);
}

TEST_F(CpuPassTest, ThrowGoesToTheFreeTeammateNearestTheComfortableLength) {
  MatchPlayer* keeper = P(0, 0);
  Place(keeper, 0.0f, -2500.0f);
  struct Case {
    const char* name;
    float ax, az, bx, bz;  // two teammates; everyone else far off
    float heading;
    int expect;  // 0 none, 1 a, 2 b
  } cases[] = {
      {"nearer 1600 wins", 0.0f, -900.0f, 200.0f, -1700.0f, 0.0f, 1},
      {"too near and too far", 0.0f, -2100.0f, 0.0f, 100.0f, 0.0f, 0},
      {"outside the cone", 1500.0f, -2000.0f, -1500.0f, -2000.0f, 0.0f, 0},
      {"the aim picks the side", 1200.0f, -1200.0f, -1200.0f, -1200.0f, -0.12f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 1; i < TEAM_PLAYERS; ++i) Place(P(0, i), -1500.0f + 300.0f * i, 2500.0f);
    for (int i = 0; i < TEAM_PLAYERS; ++i) Place(P(1, i), -1500.0f + 300.0f * i, 2600.0f);
    Place(P(0, 5), c.ax, c.az);
    Place(P(0, 6), c.bx, c.bz);
    PassCandidate out{};
    const bool found = PASS_chooseThrowTarget(keeper, &out, c.heading);
    EXPECT_EQ(found, c.expect != 0);
    if (found) {
      EXPECT_EQ(out.receiver, c.expect == 1 ? P(0, 5) : P(0, 6));
    }
  }
}

TEST_F(CpuPassTest, SeededSituationsGiveBoundedRepeatableOptions) {
  struct Run {
    int count = 0;
    uint64_t sum = 0;
    SimRandState after{};
  };
  auto play = [](uint32_t seed) {
    Run run;
    SIMRAND_seed(seed);
    VORONOI_init();
    for (int k = 0; k < 2500; ++k) {
      for (int t = 0; t < 2; ++t)
        for (int i = 0; i < TEAM_PLAYERS; ++i) {
          const float x = static_cast<float>(static_cast<int>(SIMRAND_range(0, 3200)) - 1600);
          const float z = static_cast<float>(static_cast<int>(SIMRAND_range(0, 5120)) - 2560);
          Place(P(t, i), x, z);
          P(t, i)->body->SetHeading(static_cast<float>(SIMRAND_range(0, 99)) / 100.0f - 0.5f);
        }
      VORONOI_rebuild();
      MatchPlayer* p = P(0, 1 + static_cast<int>(SIMRAND_range(0, 9)));
      OnBall(p, p->body->GetPosition()[0], p->body->GetPosition()[2]);
      CpuOption o[TEAM_PLAYERS];
      int n = 0;
      n += CPU_addPassToFeetOptions(p, o + n, TEAM_PLAYERS - n, 240.0f, 2880.0f, true, false, nullptr);
      n += CPU_addThroughPassOptions(p, o + n, TEAM_PLAYERS - n, (k & 1) != 0);
      n += CPU_addCrossOptions(p, o + n, TEAM_PLAYERS - n);
      if (n < TEAM_PLAYERS) n += CPU_addClearance(p, o + n);
      if (n < TEAM_PLAYERS) n += CPU_addUrgentClearance(p, o + n);
      if (n < TEAM_PLAYERS) n += CPU_addLobPassOption(p, o + n);
      for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(std::isfinite(o[i].target[0]) && std::isfinite(o[i].target[2]));
        if (o[i].kind != CPUOPT_LOB && o[i].kind != CPUOPT_CLEARANCE) {
          EXPECT_LE(std::fabs(o[i].target[0]), 1680.0f);
          EXPECT_LE(std::fabs(o[i].target[2]), 2640.0f);
        }
        if (o[i].kind == CPUOPT_PASS_FEET) {
          EXPECT_LE(std::fabs(o[i].target[0]), 1480.0f + 0.01f);
          EXPECT_LE(std::fabs(o[i].target[2]), 2440.0f + 0.01f);
        }
        if (o[i].kind == CPUOPT_PASS_SPACE) {
          EXPECT_LE(std::fabs(o[i].target[0]), 1280.0f + 0.01f);
          EXPECT_LE(std::fabs(o[i].target[2]), 2240.0f + 0.01f);
        }
        if (o[i].receiver) {
          EXPECT_EQ(o[i].receiver->team, p->team);
        }
        run.sum = run.sum * 31 + static_cast<uint64_t>(o[i].score) +
                  static_cast<uint64_t>(static_cast<int64_t>(o[i].target[0])) +
                  static_cast<uint64_t>(o[i].kind);
      }
      run.count += n;
    }
    VORONOI_exit();
    run.after = SIMRAND_getState();
    return run;
  };
  const Run a = play(7), b = play(7);
  EXPECT_GT(a.count, 0);
  EXPECT_EQ(a.count, b.count);
  EXPECT_EQ(a.sum, b.sum);
  EXPECT_EQ(std::memcmp(&a.after, &b.after, sizeof a.after), 0);
}

TEST_F(CpuPassTest, PassIntoSpaceOnlyToTargetsBeyondTheOpponentsLine) {
  // Values that make every open target worth a pass: MAX / (4 - 3C).
  g_values.values[28] = 0, g_values.values[29] = 0;       // through forward, safe
  g_values.values[30] = 100, g_values.values[31] = 5000;  // through min, max
  struct Case {
    const char* name;
    float line;  // the opponents' defence
    float rz;    // the runner
    int runOffside;
    bool offered;
  } cases[] = {{"runner onside, space behind the line", 1600.0f, 1500.0f, 0, true},
               {"every target short of the line", 2300.0f, 1500.0f, 0, false},
               {"runner offside", 1200.0f, 1500.0f, 0, false},
               {"runner offside, running on allowed", 1200.0f, 1500.0f, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings_SetInt("CPURUNOFFSIDE", c.runOffside);
    for (int i = 1; i < TEAM_PLAYERS; ++i) Place(P(0, i), -1500.0f + 300.0f * i, -1500.0f);
    for (int i = 1; i < TEAM_PLAYERS; ++i) Place(P(1, i), -1500.0f + 300.0f * i, c.line);
    Place(P(1, 0), 0.0f, 2600.0f);
    MatchPlayer* runner = P(0, 9);
    Place(runner, 150.0f, c.rz);
    CpuOption o{};
    const int n = ThroughPassFrom(P(0, 6), 400.0f, &o);
    EXPECT_EQ(n, c.offered ? 1 : 0);
    if (n) {
      EXPECT_EQ(o.receiver, runner);
      EXPECT_EQ(o.kind, CPUOPT_PASS_SPACE);
      EXPECT_EQ(o.run, 1);
      EXPECT_GT(o.target[2], AI_teams[1].offsideLine);
      EXPECT_GT(o.score, 0);
    }
  }
}

// A pass into space played from facing away is valued by the turn alone
// (0.5 beyond 0.436 of a turn), not quartered again as a pressed pass to
// feet is for a receiver more than 192 away.
TEST_F(CpuPassTest, PassIntoSpaceTurnedFromIsValuedByTheTurnAlone) {
  g_values.values[28] = 0, g_values.values[29] = 0;       // through forward, safe
  g_values.values[30] = 100, g_values.values[31] = 5000;  // through min, max
  for (int i = 1; i < TEAM_PLAYERS; ++i) Place(P(0, i), -1500.0f + 300.0f * i, -1500.0f);
  for (int i = 1; i < TEAM_PLAYERS; ++i) Place(P(1, i), -1500.0f + 300.0f * i, 1600.0f);
  Place(P(1, 0), 0.0f, 2600.0f);
  Place(P(0, 9), 150.0f, 1500.0f);
  MatchPlayer* p = P(0, 6);
  CpuOption facing{}, away{};
  p->body->SetHeading(0.0f);
  ASSERT_EQ(ThroughPassFrom(p, 400.0f, &facing), 1);
  p->body->SetHeading(-0.5f);
  ASSERT_EQ(ThroughPassFrom(p, 400.0f, &away), 1);
  EXPECT_EQ(away.receiver, facing.receiver);
  EXPECT_NEAR(static_cast<float>(away.score) / static_cast<float>(facing.score), 0.5f, 0.02f);
}

TEST_F(CpuPassTest, WingPlayersOnlyUnderWingPlay) {
  struct Case {
    int style, slot;  // slot 1: lane 0, slot 4: lane 4, slot 6: lane 1
    int flank;
    float x;
    bool wing;
  } cases[] = {{0, 1, 3, -1500.0f, false}, {2, 1, 2, 0.0f, true},    {2, 1, 0, 0.0f, false},
               {2, 4, 0, 0.0f, true},      {2, 4, 2, 0.0f, false},   {2, 6, 3, 0.0f, false},
               {2, 6, 3, 900.0f, true},    {2, 6, 3, -841.0f, true}, {2, 6, 3, 839.0f, false}};
  for (const Case& c : cases) {
    TEAM_tactics[0].attackStyle = c.style;
    Place(P(0, c.slot), c.x, 0.0f);
    EXPECT_EQ(CPU_isWingPlayer(P(0, c.slot), c.flank), c.wing)
        << c.style << " " << c.slot << " " << c.flank << " " << c.x;
  }
}

TEST_F(CpuPassTest, RefinedPassFromTheFeetTakesTwentyOneToTwentyFiveTicks) {
  MatchPlayer* p = P(0, 6);
  OnBall(p, 0.0f, 0.0f);  // team 0 stays behind him: nobody in the cone
  struct Case {
    bool owned;
    int given, expected;
  } cases[] = {{true, 40, 25}, {true, 10, 21}, {true, 23, 23}, {false, 40, 40}, {false, 10, 10}};
  for (const Case& c : cases) {
    BALL_state.owner = c.owned ? p : nullptr;
    float target[3] = {0.0f, 0.0f, 900.0f};
    int32_t ticks = c.given;
    EXPECT_EQ(CPU_refineReceiver(p, P(0, 9), 0.0f, target, &ticks), P(0, 9));
    EXPECT_EQ(ticks, c.expected) << c.owned << " " << c.given;
  }
}

TEST_F(CpuPassTest, ChoiceCarriesOutThePassToFeetItWasOffered) {
  CPU_resetChoice();  // binds the switches and fills the passing slots
  for (const char* key : {"CPUDRIBBLE", "CPULOBPASS", "CPUTHROUGHPASSES", "CPUCLEARANCE", "CPUSHOTS",
                          "CPUCROSS", "PLAYER_ATTR_CPU_EFFECT_ON"})
    Settings_SetInt(key, 0);
  Settings_SetInt("CPUKEEPAWAY", 1);
  TACTICS_records.options[0] = g_values;
  TACTICS_records.team[0][MENTALITY_NORMAL] = g_tactics;
  MatchPlayer* p = P(0, 6);
  MatchPlayer* mate = P(0, 7);
  Place(mate, 300.0f, 700.0f);
  // Their defence holds a line behind him, so that he is onside.
  for (int i = 1; i < TEAM_PLAYERS; ++i) Place(P(1, i), -1500.0f + 300.0f * i, 1500.0f);
  Place(P(1, 0), 0.0f, 2600.0f);
  OnBall(p, 0.0f, 100.0f);
  p->task = 28;
  BALL_state.possessionChangeTick = AI_clock.matchTick;
  FIRSTREQUEST_resetStats();
  for (int call = 0; call < 4; ++call) {
    ++AI_clock.matchTick;
    CPU_chooseAction(p, 1, 2, nullptr);
  }
  EXPECT_EQ(FIRSTREQUEST_stats().storedPasses, 1);
  EXPECT_EQ(FIRSTREQUEST_stats().lastReceiver, mate);
  EXPECT_EQ(p->team->deflector, mate);
  EXPECT_EQ(CPU_episode.lastClass, 1);
}

// P at (0, -1000) facing the forward at (0, 500), 1500 nearer the goal line
// but not central near it (2140 from it, L/3 is 1760): w = 15 x 2 = 30 in
// the middle half, V 200; the option is trunc(1 x best) x 20 times 15% x
// 65% (9) / 100.
TEST_F(CpuPassTest, LobScoreByMentality) {
  struct Case {
    int mentality;
    int receiverValue, mode, score;
  } cases[] = {{MENTALITY_NORMAL, 30, 1, 600 * 9 / 100},
               {MENTALITY_ATTACK, 60, 1, 1200 * 9 / 100},
               {MENTALITY_DESPERATE, 120, 1, 2400 * 9 / 100},
               // The kill-time floor 100 beats 30: mode 2.
               {MENTALITY_SAFE, 30, 2, 2000 * 9 / 100}};
  MatchPlayer* p = P(0, 6);
  MatchPlayer* r = P(0, 9);
  Place(r, 0.0f, 500.0f);
  OnBall(p, 0.0f, -1000.0f);
  for (const Case& c : cases) {
    TEAM_tactics[0].mentality = c.mentality;
    EXPECT_EQ(CPU_scoreLobReceiver(p, r), c.receiverValue) << c.mentality;
    CpuOption o{};
    ASSERT_EQ(CPU_addLobPassOption(p, &o), 1);
    EXPECT_EQ(o.receiver, r);
    EXPECT_EQ(static_cast<int>(o.target[0]), c.mode);
    EXPECT_EQ(o.score, c.score) << c.mentality;
  }
}

// The shipped weights (tools/data_aicpu/default.ini, NORMAL) must let a pass
// into space and a lob be chosen at all: at 250 and 150 a unit the through
// value was below zero wherever it was offered, and a lob valued 200 scored
// a few hundred beside passes to feet worth tens of thousands.
TEST_F(CpuPassTest, ShippedWeightsLetPassesIntoSpaceAndLobsCompete) {
  ASSERT_NO_FATAL_FAILURE(passtest::LoadShippedIni("tools/data_aicpu/default.ini"));
  const struct {
    int index;
    const char* key;
  } keys[] = {{0, "MAX_OPTION_VALUE"},
              {16, "OPTION_VALUE_45DEGREE_CROSS"},
              {17, "OPTION_VALUE_LONGPASS_KILLTIME"},
              {20, "OPTION_VALUE_MIN_LOB_PASS_DIST"},
              {28, "OPTION_VALUE_THROUGH_PASS_FORWARD"},
              {29, "OPTION_VALUE_THROUGH_PASS_SAFE"},
              {30, "OPTION_VALUE_MIN_THROUGH_PASS_DIST"},
              {31, "OPTION_VALUE_MAX_THROUGH_PASS_DIST"}};
  for (const auto& k : keys) g_values.values[k.index] = Settings_GetInt(k.key);
  TACTICS_readMentality(&g_tactics, 0, MENTALITY_NORMAL);
  const int max = g_values.values[0];
  ASSERT_GT(max, 0);

  // A runner onside in a gap of their line, open space behind it.
  for (int i = 1; i < TEAM_PLAYERS; ++i) Place(P(0, i), -1500.0f + 300.0f * i, -1500.0f);
  for (int i = 1; i < TEAM_PLAYERS; ++i)
    Place(P(1, i), (i & 1 ? -1.0f : 1.0f) * (800.0f + 70.0f * static_cast<float>(i)), 1600.0f);
  Place(P(1, 0), 0.0f, 2600.0f);
  Place(P(0, 9), 0.0f, 1500.0f);
  P(0, 9)->body->speed = 8.0f;  // already running at goal
  MatchPlayer* p = P(0, 6);
  CpuOption through{};
  EXPECT_EQ(ThroughPassFrom(p, 900.0f, &through), 1);
  EXPECT_GT(through.score, 0);

  // A forward 1500 nearer their goal from the middle third.
  Place(P(0, 9), 0.0f, 500.0f);
  OnBall(p, 0.0f, -1000.0f);
  CpuOption lob{};
  ASSERT_EQ(CPU_addLobPassOption(p, &lob), 1);
  EXPECT_GE(lob.score, max / 10);
}

}  // namespace
}  // namespace playertest
