// The difficulty table: the row a value comes from, the pull toward the next
// level, the set-play factors, the goal quota, the interception balancing and
// the close-down redraws.
#include "match/players/difficulty.h"

#include <cstdio>

#include "match/core/ballwinner.h"
#include "match/core/simrand.h"
#include "match/players/pendingtouch.h"
#include "match/players/tests/player_fixture.h"

namespace playertest {
namespace {

const char* const kSections[DIFFICULTY_ROWS] = {"CPUBG",  "CPUAM",  "CPUPR",  "CPUWC",  "CPUPF",
                                                "USERBG", "USERAM", "USERPR", "USERWC", "USERPF"};

class DifficultyTest : public PlayerTest {
 protected:
  // Row r holds 10 r + i at index i, so a value names its row and index.
  static void LoadRows() {
    char key[100];
    for (int r = 0; r < DIFFICULTY_ROWS; ++r) {
      std::snprintf(key, sizeof key, "%s/CPU_GOALIE_SKILL", kSections[r]);
      Settings_SetInt(key, 10 * r);
      const char* names[] = {"CPU_INTERCEPT_SKILL", "CPU_GOOD_CLOSEDOWN_PERCENT", "HUMAN_INTERCEPT_SKILL"};
      const int index[] = {13, 14, 17};
      for (int k = 0; k < 3; ++k) {
        std::snprintf(key, sizeof key, "%s/%s", kSections[r], names[k]);
        Settings_SetInt(key, 10 * r + index[k]);
      }
      std::snprintf(key, sizeof key, "%s/CPU_SETPLAY_ACCURACY", kSections[r]);
      Settings_SetInt(key, 80);
      std::snprintf(key, sizeof key, "%s/CPU_SETPLAY_AGGRESSION", kSections[r]);
      Settings_SetInt(key, 100);
    }
    SIMRAND_seed(1);
    DIFFICULTY_init();
  }
  static void Humans(int h0, int h1) {
    AI_teams[0].humanControllers = h0;
    AI_teams[1].humanControllers = h1;
  }
};

TEST_F(DifficultyTest, ValueRowByLevelHumansTestLevelAndFactor) {
  LoadRows();
  struct Case {
    int level, h0, h1, perfect;
    float factor;
    int index, expected;
  } cases[] = {
      {0, 0, 0, 0, 0.0f, 0, 0},     {2, 1, 0, 0, 0.0f, 13, 33},   {2, 1, 1, 0, 0.0f, 13, 83},
      {2, 0, 0, 0, 0.5f, 0, 25},    {2, 0, 0, 0, 0.99f, 0, 29},   {4, 0, 0, 0, 1.0f, 0, 40},  // top: no pull
      {4, 1, 1, 0, 1.0f, 0, 90},    {1, 0, 0, 1, 0.5f, 0, 40},    {1, 1, 0, 1, 0.0f, 17, 57},
      {1, 1, 1, 1, 0.0f, 0, 60},    {9, 0, 0, 0, 0.0f, 0, 40},    {-3, 0, 0, 0, 0.0f, 0, 0},
      {0, 0, 0, 0, 0.0f, 99, 17},   {0, 0, 0, 0, 0.0f, -5, 0},
  };
  for (const Case& c : cases) {
    Settings_SetInt("OPTIONS/DIFFICULTY_LEVEL", c.level);
    Settings_SetInt("TEST_PERFECT_LEVEL", c.perfect);
    Humans(c.h0, c.h1);
    DIFFICULTY_setTeamFactor(1, c.factor);
    EXPECT_EQ(DIFFICULTY_getValue(c.index, 1), c.expected) << c.level << " " << c.h0 << c.h1 << " " << c.index;
    // Team 0 keeps factor 0: the raw row but for the test level.
    if (!c.perfect) EXPECT_EQ(DIFFICULTY_getRowValue(c.index), DIFFICULTY_getValue(c.index, 0)) << c.level;
  }
}

TEST_F(DifficultyTest, SetPlayFactorsCutForALeadingSide) {
  StartMatch();
  LoadRows();
  struct Case {
    int scored, conceded;
    float accuracy, aggression;
  } cases[] = {
      {0, 1, 0.8f, 0.95f},         // behind: the full value, held to the ceilings
      {0, 0, 0.6f, 0.9f},  {1, 0, 0.4f, 0.85f}, {2, 0, 0.24f, 0.8f},
      {3, 0, 0.2f, 0.75f},         // 0.12 held to the floor
      {7, 0, 0.2f, 0.7f},
  };
  for (const Case& c : cases) {
    STATS_block.scores[1] = c.scored;
    STATS_block.scores[0] = c.conceded;
    EXPECT_FLOAT_EQ(DIFFICULTY_getSetPlayAccuracy(P(1, 4)), c.accuracy) << c.scored << "-" << c.conceded;
    EXPECT_FLOAT_EQ(DIFFICULTY_getSetPlayAggression(P(1, 4)), c.aggression) << c.scored << "-" << c.conceded;
  }
}

TEST_F(DifficultyTest, GoalQuotaSchemeDrawAndTests) {
  // The scheme follows the init's one draw.
  for (int seed = 1; seed <= 40; ++seed) {
    SIMRAND_seed(seed);
    const uint32_t r = SIMRAND_range(0, 100);
    SIMRAND_seed(seed);
    DIFFICULTY_init();
    EXPECT_EQ(DIFFICULTY_table.goalQuotaScheme, r < 20 ? 2 : r >= 40 ? 1 : 0) << seed;
  }
  struct Case {
    int scheme, goals, practice;
    bool reached;
  } quota[] = {{0, 0, 0, false}, {0, 1, 0, true},  {1, 2, 0, false}, {1, 3, 0, true},
               {2, 4, 0, false}, {2, 5, 0, true},  {2, 9, 1, false}};
  for (const Case& c : quota) {
    DIFFICULTY_table.goalQuotaScheme = c.scheme;
    STATS_block.goalCount = c.goals;
    AI_state.practiceMode = c.practice;
    EXPECT_EQ(DIFFICULTY_isGoalQuotaReached(), c.reached) << c.scheme << " " << c.goals;
  }
  AI_state.practiceMode = 0;
  struct Late {
    int scheme, seconds, tick, goals;
    bool late;
  } late[] = {{2, 100, 6000, 2, false}, {2, 100, 6001, 2, true}, {2, 100, 9000, 3, false},
              {1, 100, 9000, 0, false}, {2, 0, 9000, 0, false}};  // no period length: the start
  for (const Late& c : late) {
    DIFFICULTY_table.goalQuotaScheme = c.scheme;
    AI_clock.periodDurationSeconds = c.seconds;
    AI_clock.matchTick = c.tick;
    STATS_block.goalCount = c.goals;
    EXPECT_EQ(DIFFICULTY_isLateLowScoring(), c.late) << c.scheme << " " << c.tick;
  }
}

TEST_F(DifficultyTest, InterceptionBalancingOncePerKick) {
  // Kicker 0/6 passes excellently, receivers 0/9 and 1/9 finish excellently.
  MatchSetup* setup = MatchSetup::Instance();
  setup->teams[0].players[6].attributes[12] = 90;
  setup->teams[0].players[9].attributes[15] = 90;
  setup->teams[1].players[9].attributes[15] = 90;
  StartMatch();
  LoadRows();
  Settings_SetInt("OPTIONS/DIFFICULTY_LEVEL", 0);
  struct Case {
    int h0, h1, receiverTeam, kind, lead;  // lead: the receiver's side
    int level;                             // both levels; -1 reset
  } cases[] = {
      // team 0 human (skill 17) against the CPU (13)
      {1, 0, 1, 0, 0, 0},  {1, 0, 0, 0, 0, 2}, {1, 0, 0, 0, 1, -1}, {1, 0, 0, 0, -1, 3},
      // two CPU sides: the finish adds one
      {0, 0, 0, 0, 0, -1}, {0, 0, 0, 2, 0, -1}, {0, 0, 0, 2, -1, 2}, {0, 0, 1, 2, 1, -1},
      // two human sides: only the finish counts
      {1, 1, 0, 2, -1, 3}, {1, 1, 0, 2, 0, 2}, {1, 1, 0, 2, 1, -1}, {1, 1, 0, 0, -1, -1},
  };
  constexpr float kReaction[4] = {4, 7, 12, 15}, kLead[4] = {0, 5, 10, 15};
  int32_t serial = 100;
  for (const Case& c : cases) {
    Humans(c.h0, c.h1);
    BALL_state.kickSerial = ++serial;
    BALL_state.lastKicker = P(0, 6);
    CONTACT_kickAnnotation = KickAnnotation{serial, P(c.receiverTeam, 9), {0, 0, 0}, 0, c.kind};
    STATS_block.scores[c.receiverTeam] = c.lead > 0 ? c.lead : 0;
    STATS_block.scores[1 - c.receiverTeam] = c.lead < 0 ? -c.lead : 0;
    // The margins by level: reaction 4, 7, 12, 15 and lead 0, 5, 10, 15;
    // a reset gives the match-start 7 and 5.
    const float reaction = c.level < 0 ? 7.0f : kReaction[c.level];
    const float lead = c.level < 0 ? 5.0f : kLead[c.level];
    INTERCEPT_margins = InterceptMargins{99.0f, 99.0f};
    DIFFICULTY_balanceInterception();
    EXPECT_EQ(INTERCEPT_margins.leadTicks, lead) << c.h0 << c.h1 << " " << c.receiverTeam << c.kind << c.lead;
    EXPECT_EQ(INTERCEPT_margins.reactionTicks, reaction) << c.h0 << c.h1 << " " << c.receiverTeam;
    // A second call in the same kick changes nothing.
    INTERCEPT_margins.leadTicks = 99.0f;
    DIFFICULTY_balanceInterception();
    EXPECT_EQ(INTERCEPT_margins.leadTicks, 99.0f);
  }
  // A kick whose receiver is not yet known is balanced once he is.
  BALL_state.kickSerial = ++serial;
  CONTACT_kickAnnotation.receiver = nullptr;
  DIFFICULTY_balanceInterception();
  EXPECT_EQ(INTERCEPT_margins.leadTicks, 99.0f);
  CONTACT_kickAnnotation = KickAnnotation{serial, P(1, 9), {0, 0, 0}, 0, 0};
  DIFFICULTY_balanceInterception();
  EXPECT_NE(INTERCEPT_margins.leadTicks, 99.0f);
}

TEST_F(DifficultyTest, CloseDownRedrawnEvery2000Ticks) {
  StartMatch();
  LoadRows();
  Settings_SetInt("OPTIONS/DIFFICULTY_LEVEL", 0);
  Humans(0, 0);
  BALL_state.lastKicker = nullptr;
  DIFFICULTY_setTeamFactor(1, 10.0f);  // team 1 reads 14 + 100: always
  struct Case {
    int32_t tick;
    bool drawn;
  } cases[] = {{1999, false}, {2000, true}, {2001, false}, {4000, true}};
  for (const Case& c : cases) {
    DIFFICULTY_table.goodCloseDown[1] = 0;
    AI_clock.matchTick = c.tick;
    const SimRandState before = SIMRAND_getState();
    DIFFICULTY_tick();
    EXPECT_EQ(DIFFICULTY_hasGoodCloseDown(1), c.drawn) << c.tick;
    EXPECT_EQ(SIMRAND_getState() == before, !c.drawn) << c.tick;
  }
}

}  // namespace
}  // namespace playertest
