// CPU dribbling on the players' test stage (3360 x 5280, hw 1680, hl 2640;
// team 0 attacks +z). The opponents stand in a row deep in team 0's half
// unless a test moves them.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/body.h"
#include "anim/dribblectrl.h"
#include "match/core/ballstate.h"
#include "match/core/cpuchoice.h"
#include "match/core/cpudribble.h"
#include "match/core/cpusupport.h"
#include "match/core/tests/cpu_onball.h"
#include "match/core/matchstate.h"
#include "match/core/simrand.h"
#include "match/core/matchstate.h"
#include "match/core/tactics.h"
#include "match/core/teamtactics.h"
#include "match/players/passmath.h"
#include "match/players/receivescratch.h"
#include "match/players/ballcontact.h"
#include "match/players/tests/pass_fixture.h"
#include "shell/matchsetup.h"

namespace playertest {
namespace {

class CpuDribbleTest : public cputest::OnBallStage {
 protected:
  void SetUp() override {
    OnBallStage::SetUp();
    g_values.values[6] = 10;   // dribble forward
    g_values.values[8] = 100;  // dribble
    g_values.values[10] = 0;   // momentum
    g_tactics.dribblePercent = 50;
    g_tactics.notSprintDribblePercent = 80;
    g_tactics.notDribbleSafePercent = 50;
    CPU_clearDribbleSteer();
  }
  // P(0, 9) on the ball at (x, z) facing up the pitch, owning it for a
  // while, analysed.
  // The body runs a dribble controller.
  static void PlayDribbleNode(MatchPlayer* p) {
    Animation::AnimationController* node = Animation::Bank::AnimationControllerType4::Make(
        p->body->speed, p->body->speed, 0.0f, nullptr, nullptr, p, nullptr, nullptr);
    ASSERT_NE(node, nullptr);
    p->body->SetController(node, p->body->GetHeading(), 0.0f);
  }
  static MatchPlayer* OnBall(float x, float z) {
    return cputest::OnBall(P(0, 9), x, z);
  }
  static CpuOption Option(MatchPlayer* p, int urgent) {
    CpuOption o{};
    o.kind = -1;
    EXPECT_EQ(CPU_addDribbleOption(p, &o, urgent), 1);
    EXPECT_EQ(o.kind, CPUOPT_DRIBBLE);
    EXPECT_EQ(o.target[1], 0.0f);
    return o;
  }
};

// Only wing lane 4 drops the pull toward the middle: from x 1000 a step of
// 105 straight across toward the centre gains nothing along the pitch, so
// its score is the lane-clear base 90 plus, for any other lane, half the 105
// won across: 52.5 x 50 x 10 x 0.072, which single precision makes
// 1889.9999: 1889.
TEST_F(CpuDribbleTest, OnlyLaneFourDribblesWithoutThePullToTheMiddle) {
  MatchPlayer* p = OnBall(1000.0f, 0.0f);
  CPU_situation.laneClear = 1;
  const int code = p->positionIndex;
  const struct {
    const char* name;
    int position;
    int expected;
  } cases[] = {{"lane 4 (code 13)", 13, 90},
               {"lane 4 (code 8)", 8, 90},
               {"lane 0 (code 9)", 9, 90 + 1889},
               {"lane 3 (code 12)", 12, 90 + 1889}};
  const float inward[3] = {1000.0f - 105.0f, 0.0f, 0.0f};
  const float outward[3] = {1000.0f + 105.0f, 0.0f, 0.0f};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p->positionIndex = c.position;
    EXPECT_EQ(CPU_scoreDribbleHeading(p, inward, -0.25f, 1.0f, 0.0f, 0.0f, 1, false), c.expected);
    // Toward the touchline the pull turns into a cost, except on lane 4.
    EXPECT_EQ(CPU_scoreDribbleHeading(p, outward, 0.25f, 1.0f, 0.0f, 0.0f, 1, false), 90 - (c.expected - 90));
  }
  p->positionIndex = code;
}

TEST_F(CpuDribbleTest, SteerWritesHeadingVelocityAndCountAndForgetsTheLoftedTarget) {
  MatchPlayer* p = P(0, 9);
  const struct {
    float h, vx, vz;
  } cases[] = {{0.0f, 0.0f, 320.0f}, {0.25f, 320.0f, 0.0f}, {-0.5f, 0.0f, -320.0f}};
  int count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    p->team->deflector = P(0, 3);
    EXPECT_EQ(CPU_steerDribble(p, c.h), 0);
    EXPECT_EQ(CPU_dribbleSteer.speed, 320.0f);
    EXPECT_NEAR(CPU_dribbleSteer.velocity[0], c.vx, 1e-3f);
    EXPECT_NEAR(CPU_dribbleSteer.velocity[1], c.vz, 1e-3f);
    EXPECT_EQ(CPU_dribbleSteer.heading, c.h);
    EXPECT_EQ(CPU_dribbleSteer.steerCount, ++count);
    EXPECT_EQ(p->team->deflector, nullptr);
  }
  CPU_resetDribbleSteerCount();
  EXPECT_EQ(CPU_dribbleSteer.steerCount, 0);
  EXPECT_EQ(CPU_dribbleSteer.heading, -0.5f);  // only the count goes at a period start
}

// Lane clear, D 100, F 10, S 50: X 105 straight ahead gives base 90 and
// gain 105 x 50 x 10 x 0.072, which single precision makes 3779.9998: 3779.
TEST_F(CpuDribbleTest, HeadingScorePinnedWithTurnMomentumAndKeeperTerms) {
  MatchPlayer* p = OnBall(0.0f, 0.0f);
  CPU_situation.laneClear = 1;
  const float x[3] = {0.0f, 0.0f, 105.0f};
  EXPECT_EQ(CPU_scoreDribbleHeading(p, x, 0.0f, 1.0f, 0.0f, 0.0f, 1, false), 3869);
  // Outside urgent mode a heading behind his body counts a tenth.
  EXPECT_EQ(CPU_scoreDribbleHeading(p, x, 0.0f, 1.0f, 0.0f, 0.0f, 0, false), 3869);
  p->body->SetHeading(-0.5f);
  EXPECT_EQ(CPU_scoreDribbleHeading(p, x, 0.0f, 1.0f, 0.0f, 0.0f, 0, false), 386);
  EXPECT_EQ(CPU_scoreDribbleHeading(p, x, 0.0f, 1.0f, 0.0f, 0.0f, 1, false), 3869);
  p->body->SetHeading(0.0f);
  // Momentum 7: the term |X.x - E.x - d| applies when d opposes c or c is small.
  g_values.values[10] = 7;
  EXPECT_EQ(CPU_scoreDribbleHeading(p, x, 0.0f, 1.0f, 100.0f, 20.0f, 1, false), 3869);
  EXPECT_EQ(CPU_scoreDribbleHeading(p, x, 0.0f, 1.0f, 100.0f, -20.0f, 1, false), 3869 + 140);
  EXPECT_EQ(CPU_scoreDribbleHeading(p, x, 0.0f, 1.0f, 10.0f, 20.0f, 1, false), 3869 + 140);
  g_values.values[10] = 0;
  // A keeper's score is an eighth.
  const int code = p->positionIndex;
  p->positionIndex = 0;
  EXPECT_EQ(CPU_scoreDribbleHeading(p, x, 0.0f, 1.0f, 0.0f, 0.0f, 1, false), 3869 / 8);
  p->positionIndex = code;
}

TEST_F(CpuDribbleTest, BlockerLateralSpeedOnlyWhenNearAndHalvedOffTheBodyLine) {
  MatchPlayer* p = OnBall(0.0f, 0.0f);
  MatchPlayer* q = P(1, 5);
  const struct {
    const char* name;
    float x, z;
    bool counts;
  } cases[] = {
      {"near, dead ahead", 0.0f, 300.0f, true},
      {"700 dead ahead: not halved", 0.0f, 700.0f, false},
      {"700 to the side: halved below 400", 700.0f, 0.0f, true},
      {"far to the side", 1000.0f, 0.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stand(q, c.x, c.z, 5.0f, -0.25f);  // running toward -x
    float cQ = 0.0f, vQ = 0.0f;
    CPU_measureDribbleBlocker(p, q, &cQ, &vQ);
    EXPECT_NEAR(cQ, c.x, 1e-3f);
    if (c.counts)
      EXPECT_NEAR(vQ, -5.0f, 1e-3f);
    else
      EXPECT_EQ(vQ, 0.0f);
  }
}

TEST_F(CpuDribbleTest, OptionExtraCountsAndTheNearOpponentsDivisor) {
  // Nobody within R: openness 1, nothing divides; the urgent search always
  // carries the extra 150000, the normal one only early in possession.
  MatchPlayer* p = OnBall(0.0f, 0.0f);
  BALL_state.possessionChangeTick = 0;  // owned 1000 ticks
  const CpuOption calm = Option(p, 0);
  const CpuOption urgent = Option(p, 1);
  EXPECT_LT(calm.score, 150000);
  EXPECT_GE(urgent.score, 150000);
  BALL_state.possessionChangeTick = AI_clock.matchTick - 5;
  EXPECT_GE(Option(p, 0).score, 150000);

  // Three opponents within R, owned over 50 ticks: urgent mode counts them
  // as two, so the score is divided by 2 twice (a quarter), not by 3 twice.
  for (int i = 0; i < 3; ++i) Stand(P(1, 2 + i), -200.0f + 200.0f * i, -250.0f);
  BALL_resetExpectedCache();
  CPU_analyseSituation(p);
  BALL_state.possessionChangeTick = 0;
  const CpuOption crowded = Option(p, 1);
  EXPECT_GE(crowded.score, 150000 / 4);
  EXPECT_LT(crowded.score, urgent.score);
}

TEST_F(CpuDribbleTest, TheHeadingQueryReadsTheTableAsSeenFromThePlayerAskedAbout) {
  // The table in force may be another player's, of either side (the
  // decision's); the query answers as from the asked player's own and puts
  // the decision's table back.
  const CpuGenerators kept = CPU_generators();
  CPU_installDribbleGenerators();
  g_values.values[6] = 0;  // ground gained counts for nothing: space decides
  MatchPlayer* p = OnBall(0.0f, 0.0f);
  Stand(P(1, 4), 0.0f, 150.0f);  // straight up the pitch, in his way
  BALL_resetExpectedCache();
  CPU_analyseSituation(p);
  float own = 0.0f;
  ASSERT_TRUE(CPU_getDribbleHeading(p, &own));
  for (MatchPlayer* other : {P(1, 0), P(0, 2)}) {
    SCOPED_TRACE(other->team->side);
    CPU_analyseSituation(other);
    float heading = -1.0f;
    ASSERT_TRUE(CPU_getDribbleHeading(p, &heading));
    EXPECT_FLOAT_EQ(heading, own);
    EXPECT_EQ(CPU_situation.player, other);
  }
  CPU_generators() = kept;
  // He turns away from the opponent in front.
  EXPECT_GT(std::fabs(MATH_wrapTurn(own)), 0.25f);
}

TEST_F(CpuDribbleTest, BeyondTheMarginOnlyHeadingsBackInAreScored) {
  const struct {
    const char* name;
    float x, z;
  } cases[] = {{"near the touchline", 1600.0f, 0.0f}, {"near the far goal line", 0.0f, 2500.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MatchPlayer* p = OnBall(c.x, c.z);
    const CpuOption o = Option(p, 1);
    const float dx = std::sin(o.target[0] * 6.2831853f), dz = std::cos(o.target[0] * 6.2831853f);
    if (c.x > 0.0f)
      EXPECT_LT(dx, 0.0f);
    else
      EXPECT_LT(dz, 0.0f);
    EXPECT_GT(o.score, 0);  // a heading was scored, not the empty search
  }
}

// Sprint targets, S 150, net distance 2, safe 100, clearance term 30; the
// goal line P attacks is at z 2640 (its penalty area from 1776), nobody
// stands near it.
TEST_F(CpuDribbleTest, SprintTargetScoreByLaneAndPlace) {
  g_values.values[13] = 150;  // sprint dribble
  g_values.values[14] = 2;    // net distance
  g_values.values[15] = 100;  // sprint safe
  MatchPlayer* p = OnBall(0.0f, 0.0f);
  const int code = p->positionIndex;
  const int side = p->team->side;
  const int style = TEAM_tactics[side].attackStyle, flank = TACTICS_records.flankOfAttack[side];
  TEAM_tactics[side].attackStyle = 0;  // no wing play
  const struct {
    const char* name;
    int position;  // 11 a central lane, 9 a wing
    bool laneClear;
    float pointZ;
    float turn;  // of the heading from his body; 0 scores urgent
    int expected;
  } cases[] = {
      {"lane clear: twice S less the lane defender's 1000", 11, true, 2000.0f, 0.0f, 300 - 2000 + 3000},
      {"central: twice S less the point's 1040 to goal", 11, false, 1600.0f, 0.0f, 300 - 2080 + 3000},
      {"wing outside the box: S", 9, false, 1600.0f, 0.0f, 150 + 3000},
      {"wing inside the box: as a central player", 9, false, 2400.0f, 0.0f, 300 - 480 + 3000},
      {"turned 0.3 outside urgent: 0.175 of it", 9, false, 1600.0f, 0.3f, 551},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p->positionIndex = c.position;
    CPU_situation.laneClear = c.laneClear;
    CPU_situation.firstDefender = nullptr;
    CPU_situation.firstDefenderDistance = 1000.0f;
    const float point[3] = {0.0f, 0.0f, c.pointZ};
    EXPECT_EQ(CPU_scoreDribbleTarget(p, point, 30, c.turn, nullptr, c.turn == 0.0f ? 1 : 0), c.expected);
  }
  // Under wing play a wing player on the team's flank adds 1000 x c.
  TEAM_tactics[side].attackStyle = 2;
  TACTICS_records.flankOfAttack[side] = 3;
  const float point[3] = {0.0f, 0.0f, 1600.0f};
  EXPECT_EQ(CPU_scoreDribbleTarget(p, point, 30, 0.0f, nullptr, 1), 150 + 3000 + 30000);
  TEAM_tactics[side].attackStyle = style;
  TACTICS_records.flankOfAttack[side] = flank;
  p->positionIndex = code;
}

// P at the centre spot facing the goal he attacks with nobody ahead: the
// lane is clear and a target straight on is taken in stride.
TEST_F(CpuDribbleTest, SprintOptionNeedsTheHeadingAndRoomFromTheKeeper) {
  g_values.values[13] = 150;
  g_values.values[14] = 2;
  g_values.values[15] = 100;
  g_tactics.sprintDribblePercent = 20;
  MatchPlayer* p = OnBall(0.0f, 0.0f);
  MatchPlayer* keeper = P(1, 0);
  const struct {
    const char* name;
    float bodyHeading;
    int urgent;
    float keeperZ;
    int keeperTask;
    bool offered;
  } cases[] = {
      {"facing the goal", 0.0f, 0, 2600.0f, 3, true},
      {"turned a fifth away", 0.2f, 0, 2600.0f, 3, false},
      {"turned a fifth away, urgent", 0.2f, 1, 2600.0f, 3, true},
      {"keeper within 384", 0.0f, 0, 300.0f, 3, false},
      {"keeper at 600", 0.0f, 0, 600.0f, 3, true},
      {"keeper at 600 coming out", 0.0f, 0, 600.0f, 21, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stand(keeper, 0.0f, c.keeperZ);
    keeper->task = c.keeperTask;
    p->body->SetHeading(c.bodyHeading);
    BALL_resetExpectedCache();
    CPU_analyseSituation(p);
    CpuOption o{};
    o.kind = -1;
    const int n = CPU_addSprintDribbleOption(p, &o, c.urgent);
    EXPECT_EQ(n, c.offered ? 1 : 0);
    if (!c.offered) {
      EXPECT_EQ(o.kind, -1);  // nothing written
      continue;
    }
    EXPECT_EQ(o.kind, CPUOPT_DRIBBLE);
    EXPECT_LE(std::fabs(MATH_wrapTurn(o.target[0] - c.bodyHeading)), c.urgent ? 0.25f : 1.0f / 72.0f);
    EXPECT_GT(o.score, 0);
    EXPECT_EQ(o.score % 5, 0);  // max(10 v, 100) x 20 x 50 / 100 / 100
  }
  Stand(keeper, 0.0f, 2600.0f);
  p->body->SetHeading(0.0f);
  // With a defender counted in the lane (budget 55 degrees in the middle
  // third), one straight ahead closes every target within reach of the
  // heading; one far enough to the side leaves the gap open.
  for (const float x : {0.0f, 1000.0f}) {
    SCOPED_TRACE(x);
    Stand(P(1, 6), x, 500.0f);
    CPU_analyseSituation(p);
    CPU_situation.laneCount = 1;
    CPU_situation.laneClear = 0;
    CpuOption o{};
    EXPECT_EQ(CPU_addSprintDribbleOption(p, &o, 0), x == 0.0f ? 0 : 1);
  }
  Stand(P(1, 6), -1500.0f + 300.0f * 6, -2400.0f);
  // The owner of his position jostling him: no sprint.
  MatchPlayer* q = P(1, 5);
  Stand(q, 100.0f, -60.0f);  // at his shoulder, out of the lane
  q->task = 37;
  CPU_analyseSituation(p);
  CpuOption o{};
  EXPECT_EQ(CPU_addSprintDribbleOption(p, &o, 1), 0);
  q->task = 3;
  EXPECT_EQ(CPU_addSprintDribbleOption(p, &o, 1), 1);
}

// The carry-out: the in-stride word goes to the control task's first-time
// flag (0 or 1; another value keeps it) and the option's heading is
// steered. A poor dribbler on the ball keeps his stored heading (no seat
// here: his body's, 0) and takes the option's only on every tenth tick.
TEST_F(CpuDribbleTest, CarryOutSteersTheOptionAndPassesTheInStrideFlag) {
  CPU_installDribbleGenerators();
  MatchPlayer* p = OnBall(0.0f, 0.0f);
  p->task = CONTACT_TASK_TRAP;
  PlayDribbleNode(p);
  const struct {
    const char* name;
    bool bad;
    int tick;
    float stride;
    int flagBefore, flagAfter;
    float steered;
  } cases[] = {
      {"in stride", false, 1001, 1.0f, 0, 1, 0.25f},
      {"controlled", false, 1001, 0.0f, 1, 0, 0.25f},
      {"other word keeps the flag", false, 1001, 2.0f, 1, 1, 0.25f},
      {"poor dribbler between tenths", true, 1001, 1.0f, 0, 0, 0.0f},
      {"poor dribbler on a tenth", true, 1010, 1.0f, 0, 0, 0.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPU_episode.badDribble = c.bad;
    AI_clock.matchTick = c.tick;
    RECEIVE_scratch(p)->firstTime = static_cast<uint8_t>(c.flagBefore);
    CpuOption o{};
    o.kind = CPUOPT_DRIBBLE;
    o.target[0] = 0.25f;
    o.target[1] = c.stride;
    EXPECT_TRUE(CPU_generators().carryOut[CPUOPT_DRIBBLE](p, o, false));
    EXPECT_EQ(RECEIVE_scratch(p)->firstTime, c.flagAfter);
    EXPECT_EQ(CPU_dribbleSteer.heading, c.steered);
  }
  // Out of the dribble node a poor dribbler is steered like anyone.
  p->body->SetController(nullptr, p->body->GetHeading(), 0.0f);
  AI_clock.matchTick = 1001;
  CpuOption o{};
  o.target[0] = 0.25f;
  CPU_generators().carryOut[CPUOPT_DRIBBLE](p, o, false);
  EXPECT_EQ(CPU_dribbleSteer.heading, 0.25f);
  p->task = 0;
}

// The skill move's first draw: never in P's own half; otherwise a draw in
// 0..100 against 15, 30, 60 or 100 by his ball-control grade (thresholds
// 80 / 60 / 40), over 10,000 seeded draws.
TEST_F(CpuDribbleTest, SkillMoveChanceByBallControlGradeAndNeverInHisOwnHalf) {
  const struct {
    uint8_t value;
    double share;
  } grades[] = {{20, 0.15}, {50, 0.30}, {70, 0.60}, {90, 1.0}};
  for (const auto& g : grades) {
    MatchSetup::Instance()->teams[0].players[9].attributes[5] = g.value;
    MatchPlayer* p = OnBall(0.0f, 600.0f);
    SIMRAND_seed(77);
    int tries = 0;
    for (int i = 0; i < 10000; ++i) tries += CPU_triesSkillMove(p) ? 1 : 0;
    EXPECT_NEAR(tries / 10000.0, g.share, 0.02) << static_cast<int>(g.value);
    OnBall(0.0f, -600.0f);
    const SimRandState before = SIMRAND_getState();
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(CPU_triesSkillMove(p));
    EXPECT_TRUE(SIMRAND_getState() == before);  // no draw in his own half
  }
}

// The knock-on's point 450 ahead of the ball must stay more than 720 inside
// the goal line (2640), 112.5 beyond the offside line and 450 from the
// keeper.
TEST_F(CpuDribbleTest, KnockOnNeedsRoomBeforeTheGoalLineBeyondTheLineAndFromTheKeeper) {
  MatchPlayer* keeper = P(1, 0);
  const struct {
    const char* what;
    float z, line, keeperX;
    bool ok;
  } cases[] = {
      {"room everywhere", 1000.0f, 1100.0f, 1500.0f, true},
      {"ends 730 from the line", 1460.0f, 1100.0f, 1500.0f, true},
      {"ends 710 from the line", 1480.0f, 1100.0f, 1500.0f, false},
      {"short of the offside line", 1000.0f, 1400.0f, 1500.0f, false},
      {"the keeper in the way", 1000.0f, 1100.0f, 100.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MatchPlayer* p = OnBall(0.0f, c.z);
    p->team->opponent->offsideLine = c.line;
    Stand(keeper, c.keeperX, c.z + 500.0f);
    EXPECT_EQ(CPU_canKnockOn(p, 0.0f), c.ok);
  }
}

// A poor dribbler on the ball keeps steering and starts no move: no skill
// move draw is made.
TEST_F(CpuDribbleTest, BadDribbleStartsNoSkillMove) {
  CPU_installDribbleGenerators();
  MatchSetup::Instance()->teams[0].players[9].attributes[5] = 90;
  MatchPlayer* p = OnBall(0.0f, 600.0f);
  p->task = CONTACT_TASK_TRAP;
  PlayDribbleNode(p);
  CpuOption o{};
  o.kind = CPUOPT_DRIBBLE;
  o.target[0] = 0.0f;
  o.target[1] = 0.0f;
  for (bool bad : {false, true}) {
    CPU_episode.badDribble = bad;
    const SimRandState before = SIMRAND_getState();
    EXPECT_TRUE(CPU_generators().carryOut[CPUOPT_DRIBBLE](p, o, false));
    EXPECT_EQ(SIMRAND_getState() == before, bad) << bad;
  }
  p->task = 0;
}

}  // namespace
}  // namespace playertest
