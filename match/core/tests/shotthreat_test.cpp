// The goalkeeper's judgement of a shot and what it leaves for the next
// touch: the shot class, the rush-save roll, the threat of near and wide
// balls, and the touch situation read (position class, shot class flags,
// the opponent's touch first).
#include "match/core/shotthreat.h"

#include <gtest/gtest.h>

#include "match/core/ballflight.h"
#include "match/core/cpusupport.h"
#include "match/core/simrand.h"
#include "match/core/touchsituation.h"
#include "match/players/difficulty.h"
#include "match/players/pendingtouch.h"
#include "match/players/saveplan.h"
#include "match/players/tests/pass_fixture.h"

namespace playertest {
namespace {

constexpr float kHalfGoal = 201.408f;

class ShotThreatTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    // The shipped flight keys, so that balls fly as in a match.
    ASSERT_NO_FATAL_FAILURE(passtest::LoadShippedTuning());
    Settings_SetInt("OPTIONS/WEATHER", 0);
    BALL_init();
    StartMatch();
    CPU_resetShotThreat();
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < TEAM_PLAYERS; ++i) {
        Place(P(t, i), -1500.0f + 100.0f * i, t == 0 ? -2000.0f : -1000.0f);
        P(t, i)->body->speed = 0.0f;
      }
    Place(Keeper(), 0, 2600);  // team 1 attacks -z: he keeps the +z goal
    Keeper()->body->SetHeading(0.5f);
  }
  void TearDown() override {
    CONTACT_resetTouches();
    PlayerTest::TearDown();
  }
  static MatchPlayer* Keeper() { return P(1, 0); }
  // A ball without gravity or drag, from (x, z) at (vx, vz), rising slowly
  // so that it never meets the ground.
  static void Roll(float x, float z, float vx, float vz) {
    BALL_state.position[0] = x;
    BALL_state.position[1] = 0.0f;
    BALL_state.position[2] = z;
    const float to[3] = {x + 100.0f * vx, 50.0f, z + 100.0f * vz};
    BALL_launchToTarget(to, 100);
    float ahead[3];
    BALL_predictPosition(200, true, ahead);  // as the shot alert makes sure of
  }
  static int32_t Threat(float x, float vx) {
    Roll(x, 1200, vx, 12);
    int32_t threat = -1;
    EXPECT_TRUE(CPU_evaluateShotThreat(Keeper(), 0, &threat, 1.0f, 1.0f));
    return threat;
  }
};

TEST_F(ShotThreatTest, ShotClassByTargetThreatAndCheck) {
  struct Case {
    float p;
    int32_t threat;
    bool check;
    int before, after;
  } cases[] = {
      {kHalfGoal + 250, 0, true, 0, SHOTCLASS_WIDE},  // wide whatever the threat
      {-(kHalfGoal + 201), 0, false, 1, SHOTCLASS_WIDE},
      {kHalfGoal + 199, 50, false, 3, SHOTCLASS_NONE},  // not wide; off target
      {0, 50, false, 0, SHOTCLASS_ON_TARGET},
      {kHalfGoal - 17, 41, false, 0, SHOTCLASS_ON_TARGET},
      {kHalfGoal - 15, 41, false, 1, SHOTCLASS_NONE},  // within 16 of the post
      {0, 40, false, 3, 3},                          // too little threat: unchanged
      {0, 90, true, 2, 2},                           // checked: unchanged
  };
  for (const Case& c : cases) {
    CPU_resetShotThreat();
    if (c.before) CPU_setShotClass(c.before == SHOTCLASS_WIDE ? 1000.0f : 0.0f, 90, false);
    if (c.before == SHOTCLASS_EVENT_PENDING) continue;  // needs a prediction; below
    ASSERT_EQ(CPU_getShotClass(), c.before) << c.p;
    CPU_setShotClass(c.p, c.threat, c.check);
    EXPECT_EQ(CPU_getShotClass(), c.after) << c.p << " " << c.threat;
  }
}

TEST_F(ShotThreatTest, APredictedFrameContactStillAheadMakesClassTwo) {
  Roll(kHalfGoal, 1500, 0, 12);  // straight at the post
  ASSERT_GE(BALL_state.prediction.firstEventTick, 0);
  CPU_setShotClass(0, 0, true);
  EXPECT_EQ(CPU_getShotClass(), SHOTCLASS_EVENT_PENDING);
  CPU_resetShotThreat();
  BALL_state.ticksSinceLaunch = BALL_state.prediction.firstEventTick + 1;  // consumed
  CPU_setShotClass(0, 0, true);
  EXPECT_EQ(CPU_getShotClass(), SHOTCLASS_NONE);
}

TEST_F(ShotThreatTest, WideShotIsReportedAs512ByTheNextTouchOnly) {
  CPU_setShotClass(kHalfGoal + 250, 0, false);
  MatchPlayer* q = P(0, 9);
  Place(q, 0, -1000);  // far from the goal he attacks: position class 2
  int32_t flags = 1;
  CPU_getTouchSituationFlags(&flags, q);
  EXPECT_EQ(flags, 1 | TOUCHF_FAR_OR_WIDE | TOUCHF_SHOT_WIDE);
  flags = 0;
  CPU_getTouchSituationFlags(&flags, q);
  EXPECT_EQ(flags, TOUCHF_FAR_OR_WIDE);  // the class was cleared
}

TEST_F(ShotThreatTest, PositionClassToTheAttackedGoal) {
  MatchPlayer* q = P(0, 9);  // team 0 attacks the +z goal (z 2640)
  struct Case {
    float x, z;
    bool crowded;  // an opponent right in front of him
    int expected;
  } cases[] = {
      {0, 500, false, 2},      // 2140 away
      {1400, 2300, false, 2},  // 800 < b, wide: x 1400 > 3 x 340
      {100, 2000, false, 1},   // near and central
      {700, 1700, false, 3},   // between: open toward the goal
      {700, 1700, true, 0},    // the same spot, closed
  };
  for (const Case& c : cases) {
    Place(q, c.x, c.z);
    q->body->SetHeading(0.0f);
    Place(P(1, 5), c.crowded ? c.x : -1000.0f, c.crowded ? c.z + 60.0f : -1000.0f);
    EXPECT_EQ(CPU_classifyPositionToGoal(q), c.expected) << c.x << "," << c.z;
  }
}

TEST_F(ShotThreatTest, RushSaveChanceByDifficultySkillAndLead) {
  struct Case {
    int level;
    float skill;
    int attackersLead;
    int chance;  // -1: no draw at all
  } cases[] = {
      {0, 80, 0, -1}, {1, 80, 0, 20}, {1, 10, 0, 10}, {2, 81.9f, 4, 60}, {3, 300, 5, 80}, {1, 80, -3, 20},
  };
  for (const Case& c : cases) {
    Settings_SetInt("OPTIONS/DIFFICULTY_LEVEL", c.level);
    STATS_block.scores[0] = c.attackersLead > 0 ? c.attackersLead : 0;
    STATS_block.scores[1] = c.attackersLead < 0 ? -c.attackersLead : 0;
    for (int seed = 1; seed <= 40; ++seed) {
      SIMRAND_seed(seed);
      const int draw = static_cast<int>(SIMRAND_range(0, 100));
      SIMRAND_seed(seed);
      const bool rushed = CPU_rollRushSave(Keeper(), c.skill);
      if (c.chance < 0) {
        EXPECT_FALSE(rushed);
        EXPECT_EQ(SIMRAND_range(0, 100), static_cast<uint32_t>(draw)) << "drew at level 0";
      } else {
        EXPECT_EQ(rushed, draw < c.chance) << c.skill << " " << c.attackersLead << " seed " << seed;
      }
    }
  }
}

TEST_F(ShotThreatTest, ABallStraightAtHimThreatensLessThanOnePassingWide) {
  const int32_t straight = Threat(0, 0);
  const int32_t wide = Threat(0, 4.0f);  // about 450 wide of him at his line
  EXPECT_GE(straight, 0);
  EXPECT_LE(wide, 100);
  EXPECT_LT(straight, wide);
}

TEST_F(ShotThreatTest, ABallAlreadyBeyondHisLineIsFullThreat) {
  Roll(0, 2790, 0, 5);  // past |K.z| + 160 already
  int32_t threat = -1;
  CPU_evaluateShotThreat(Keeper(), 0, &threat, 1.0f, 1.0f);
  EXPECT_EQ(threat, 100);
}

TEST_F(ShotThreatTest, JudgingAWideShotAimsTheClassAtWhereItLeavesPlay) {
  Roll(700, 1500, 0, 12);  // leaves over the goal line 700 across
  ASSERT_GE(BALL_state.prediction.eventTicks[BALLEV_OUT_OF_PLAY], 0);
  const int32_t before = CPU_getShotThreatEvaluations();
  GOALIE_judgeShot(Keeper(), 1.0f, 1.0f);
  EXPECT_EQ(CPU_getShotThreatEvaluations(), before + 1);
  EXPECT_EQ(CPU_getShotClass(), SHOTCLASS_WIDE);
}

// The shipped middle level's CPU keeper (the difficulty rows of ai.ini), no
// goal scored yet: a low shot struck at 20 a tick from 500 in front of him
// beats him when it passes 145 to his side, near the post, and not when it
// comes straight at him. At the rows shipped before (40 at this level) he
// got across to both: the shot alert has him save every shot he reaches in
// time, and 24% of the shots on target scored (football: about 30%).
TEST_F(ShotThreatTest, TheShippedMiddleLevelKeeperIsBeatenByALowShotNearThePost) {
  Settings_SetInt("OPTIONS/DIFFICULTY_LEVEL", 2);
  DIFFICULTY_init();
  const struct {
    float across;  // at his line, 500 from where it is struck
    bool saved;
  } cases[] = {{0.0f, true}, {145.0f, false}, {-145.0f, false}};
  constexpr float kFrom = 2100.0f, kSpeed = 20.0f;
  for (const auto& c : cases) {
    // Struck along the ground toward the goal line, 20 high there.
    BALL_state.position[0] = 0.0f;
    BALL_state.position[1] = 0.0f;
    BALL_state.position[2] = kFrom;
    const float line = FIELD_pitch.halfLength;
    const float to[3] = {c.across * (line - kFrom) / (Keeper()->body->GetPosition()[2] - kFrom), 20.0f, line};
    BALL_launchToTarget(to, static_cast<int>((line - kFrom) / kSpeed));
    float ahead[3];
    BALL_predictPosition(200, true, ahead);  // as the shot alert makes sure of
    int32_t threat = 0;
    // A roll in the middle of the window, as the CPU's shots have.
    EXPECT_EQ(CPU_evaluateShotThreat(Keeper(), c.across, &threat, 0.5f, 1.0f), c.saved) << c.across;
  }
}

TEST_F(ShotThreatTest, OpponentTouchFirstBySpeedAndReservedTouch) {
  MatchPlayer* q = P(0, 9);
  Place(q, 300, 0);
  const float nearer[3] = {100, 0, 0}, farther[3] = {500, 0, 0};
  struct Case {
    float speed;
    MatchPlayer* who;
    const float* at;
    bool expected;
  } cases[] = {
      {2.0f, nullptr, nullptr, true},  // no faster than the limit
      {6.0f, nullptr, nullptr, false},
      {6.0f, P(1, 4), nearer, true},
      {6.0f, P(1, 4), farther, false},
      {6.0f, P(0, 4), nearer, false},  // a teammate's touch
  };
  for (const Case& c : cases) {
    CONTACT_resetTouches();
    Roll(0, 0, c.speed, 0);
    if (c.who) CONTACT_setPendingTouch(c.who, AI_clock.matchTick + 5, c.at);
    EXPECT_EQ(CPU_isOpponentTouchFirst(q, 3.0f), c.expected) << c.speed << " " << (c.who ? c.who->lineupIndex : -1);
  }
}

}  // namespace
}  // namespace playertest
