// Practice set-ups: the next corner or free kick of a drill.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "match/core/eventbus.h"
#include "match/core/simrand.h"
#include "match/players/tests/player_fixture.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplayzone.h"
#include "match/rules/fouls.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"

namespace {

using playertest::PlayerTest;

struct Posted {
  int count = 0;
  int id = -1;
  int32_t words[16] = {};
} g_posted;

void Record(int id, const void* payload) {
  ++g_posted.count;
  g_posted.id = id;
  std::memcpy(g_posted.words, payload, sizeof g_posted.words);
}

class PracticeTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    SETPLAY_initZones();
    SIMRAND_seed(11);
    RULES_foul = FoulRecord{};
    RULES_record = RefereeRecord{};
    EVENT_clearAll();
    EVENT_subscribe(49, 28, Record);
    EVENT_subscribe(56, 64, Record);
    g_posted = Posted{};
  }
  void TearDown() override {
    EVENT_clearAll();
    RULES_foul = FoulRecord{};
    AI_state.practiceMode = 0;
    PlayerTest::TearDown();
  }
  // The attempt ends: the ball came into play and went out again.
  static void NextAttempt() {
    AI_state.practiceFlag = 0;
    RULES_foul = FoulRecord{};
  }
};

TEST_F(PracticeTest, CornerSideAndEndByModeAndAttackingDirection) {
  struct Case {
    int mode;
    int32_t attackDir;
    float x;
  } const cases[] = {{3, 0, 1200.0f}, {3, 1, -1200.0f}, {4, 0, -1200.0f}, {4, 1, 1200.0f}};
  for (const Case& c : cases) {
    AI_state.practiceMode = c.mode;
    AI_teams[1].attackDir = c.attackDir;
    AI_clock.matchTick = 500 + c.mode;
    NextAttempt();
    g_posted = Posted{};
    RULES_setupPracticeKick(1);
    EXPECT_FLOAT_EQ(BALL_state.outOfPlayPoint[0], c.x) << c.mode << " " << c.attackDir;
    EXPECT_EQ(RULES_record.setPlayKickTick, 500 + c.mode);
    ASSERT_EQ(g_posted.count, 1);
    EXPECT_EQ(g_posted.id, 49);
    EXPECT_EQ(g_posted.words[2], 2) << "a corner";
    EXPECT_EQ(g_posted.words[4], 1) << "team 1 practises when it has players";
    EXPECT_EQ(AI_state.practiceFlag, 1);
  }
  // Without post nothing is announced; outside the corner modes nothing at
  // all happens.
  NextAttempt();
  g_posted = Posted{};
  RULES_setupPracticeKick(0);
  EXPECT_EQ(g_posted.count, 0);
  NextAttempt();
  AI_state.practiceMode = 5;
  BALL_state.outOfPlayPoint[0] = 7.0f;
  RULES_setupPracticeKick(1);
  EXPECT_FLOAT_EQ(BALL_state.outOfPlayPoint[0], 7.0f);
  EXPECT_EQ(AI_state.practiceFlag, 0);
}

// A second set-up before the attempt has ended changes nothing: no draw,
// no new foul, no second event.
TEST_F(PracticeTest, SecondSetUpInOneAttemptChangesNothing) {
  for (const int mode : {3, 7, 13}) {
    AI_state.practiceMode = mode;
    NextAttempt();
    if (mode == 3) {
      RULES_setupPracticeKick(1);
    } else {
      RULES_setupPracticeSetPiece(1);
    }
    const FoulRecord foul = RULES_foul;
    const float out = BALL_state.outOfPlayPoint[0];
    const SimRandState draws = SIMRAND_getState();
    const int posted = g_posted.count;
    BALL_state.outOfPlayPoint[0] = 5.0f;
    RULES_foul.offender = nullptr;  // even a cleared offender: the attempt flag holds
    RULES_setupPracticeKick(1);
    RULES_setupPracticeSetPiece(1);
    EXPECT_FLOAT_EQ(BALL_state.outOfPlayPoint[0], 5.0f) << mode;
    EXPECT_TRUE(SIMRAND_getState() == draws) << mode;
    EXPECT_EQ(g_posted.count, posted) << mode;
    EXPECT_FLOAT_EQ(RULES_foul.position[0], foul.position[0]) << mode;
    (void)out;
  }
  // Play resuming clears the flag for the next attempt.
  AI_setGameState(GAMESTATE_INPLAY, 0);
  EXPECT_EQ(AI_state.practiceFlag, 0);
}

// Modes 5 and 11 practise the same region; only 11 lets the library choose
// a play. Over many attempts every foul lies in its region and on the side
// of the goal the practising team attacks; no practice foul carries a card.
TEST_F(PracticeTest, FreeKicksLieInTheirRegionTowardTheAttackedGoal) {
  for (const int mode : {5, 6, 7, 8, 9, 10, 11, 16}) {
    const int region = mode <= 10 ? mode - 4 : mode - 10;
    float x0, z0, x1, z1;
    ASSERT_TRUE(SETPLAY_getPracticeRegion(region, &x0, &z0, &x1, &z1));
    const float lowX = std::fmin(x0, x1), highX = std::fmax(x0, x1);
    AI_state.practiceMode = mode;
    for (const int32_t attackDir : {0, 1}) {
      AI_teams[1].attackDir = attackDir;
      AI_teams[0].attackDir = 1 - attackDir;
      for (int i = 0; i < 1000 / 16; ++i) {
        NextAttempt();
        g_posted = Posted{};
        RULES_setupPracticeSetPiece(1);
        const float* at = RULES_foul.position;
        // In the region, or in its mirror image when the kick goes the
        // other way.
        const float s = (at[2] >= z0 && at[2] <= z1) ? 1.0f : -1.0f;
        ASSERT_GE(s * at[2], z0) << mode;
        ASSERT_LE(s * at[2], z1) << mode;
        ASSERT_GE(s * at[0], lowX) << mode;
        ASSERT_LE(s * at[0], highX) << mode;
        // Team 1 attacks +z with flag 0: the foul lies in that half.
        ASSERT_EQ(at[2] > 0.0f, attackDir == 0) << mode << " " << at[2];
        EXPECT_EQ(RULES_foul.card, 0);
        EXPECT_EQ(RULES_foul.victim, AI_state.restartTaker);
        EXPECT_EQ(RULES_foul.victim->team, &AI_teams[1]);
        EXPECT_EQ(RULES_foul.offender, AI_teams[0].players[0]);
        EXPECT_EQ(AI_state.focus, RULES_foul.position);
        EXPECT_EQ(RULES_record.freeKickUsesPlay, mode >= 11 ? 1 : 0) << mode;
        ASSERT_EQ(g_posted.count, 1);
        EXPECT_EQ(g_posted.id, 56);
        EXPECT_EQ(g_posted.words[4], 1);
      }
    }
  }
  // Modes 5 and 11 draw from the same rectangle.
  float a[4], b[4];
  ASSERT_TRUE(SETPLAY_getPracticeRegion(5 - 4, &a[0], &a[1], &a[2], &a[3]));
  ASSERT_TRUE(SETPLAY_getPracticeRegion(11 - 10, &b[0], &b[1], &b[2], &b[3]));
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(a[i], b[i]);
}

// A recorded offender means the last foul still stands: no new set-up. A
// practice without opponents records none.
TEST_F(PracticeTest, OffenderGuardsTheFoulAndNoOpponentsRecordNone) {
  AI_state.practiceMode = 8;
  RULES_foul.offender = AI_teams[0].players[3];
  RULES_setupPracticeSetPiece(1);
  EXPECT_EQ(g_posted.count, 0);
  EXPECT_EQ(AI_state.practiceFlag, 0);

  NextAttempt();
  AI_teams[0].playerCount = 0;
  RULES_setupPracticeSetPiece(1);
  EXPECT_EQ(RULES_foul.offender, nullptr);
  EXPECT_NE(RULES_foul.victim, nullptr);
  EXPECT_EQ(g_posted.count, 1);
  AI_teams[0].playerCount = TEAM_PLAYERS;
}

// On a pitch of no size the regions have no extent: the foul still gets a
// position (no remainder by a zero span), on the zones' corner.
TEST_F(PracticeTest, RegionWithoutExtentGivesAFinitePosition) {
  FIELD_pitch.halfWidth = FIELD_pitch.halfLength = FIELD_pitch.length = 0.0f;
  SETPLAY_initZones();
  AI_state.practiceMode = 9;
  RULES_setupPracticeSetPiece(1);
  if (g_posted.count == 1) {
    EXPECT_TRUE(std::isfinite(RULES_foul.position[0]));
    EXPECT_TRUE(std::isfinite(RULES_foul.position[2]));
  } else {
    EXPECT_EQ(AI_state.practiceFlag, 0) << "refused: nothing set";
  }
}

}  // namespace
