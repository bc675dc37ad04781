#include <cstring>
#include <string>
#include <vector>

#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/rules/referee.h"
#include "match/rules/restarts.h"
#include "match/rules/tests/rules_fixture.h"

namespace {

using rulestest::RulesTest;

class ShootoutTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    AI_clock.periodType = PERIODKIND_SHOOTOUT;
    RULES_resetShootout();
  }
  // Plays the kicks ("G" goal, "M" miss) and answers the teams that took
  // them ("1010...") followed by the winner once one is decided.
  static std::string Play(const char* kicks) {
    std::string order;
    for (const char* k = kicks; *k; ++k) {
      order += static_cast<char>('0' + (RULES_shootout().flags & SHOOTOUTF_TEAM));
      const int32_t winner = RULES_nextShootoutKick(*k == 'G');
      if (winner != NO_TEAM) return order + " won by " + std::to_string(winner);
    }
    return order;
  }
};

TEST_F(ShootoutTest, Sequences) {
  struct Case {
    const char* kicks;
    const char* want;
  } cases[] = {
      {"GMGMGM", "101010 won by 1"},            // 3-0 after three each
      {"MGMGMG", "101010 won by 0"},
      {"GGGGGGGGGGGM", "101010101010 won by 1"},  // level after five, one each
      {"GGGGGGGGGGMM" "GG" "MG", "1010101010101010 won by 0"},
      {"GGGGGGGGGM", "1010101010 won by 1"},    // 5-4 after five each
      {"GGGGGGGGMG", "1010101010 won by 0"},    // the first team's fifth kick missed
  };
  for (const Case& c : cases) {
    RULES_resetShootout();
    STATS_block.scores[0] = STATS_block.scores[1] = 0;
    EXPECT_EQ(Play(c.kicks), c.want) << c.kicks;
  }
  // The winner's match score grows by one; the decided record answers the
  // winner to any further kick.
  EXPECT_EQ(STATS_block.scores[0], 1);
  EXPECT_EQ(STATS_block.scores[1], 0);
  EXPECT_EQ(RULES_nextShootoutKick(false), 0);
}

TEST_F(ShootoutTest, MarksClearedPerFiveAndFlagsMatchARecount) {
  const char* kicks = "GGMMGGMMGGGGMMGG";
  for (const char* k = kicks; *k; ++k) {
    const ShootoutRecord before = RULES_shootout();
    const int32_t t = static_cast<int32_t>(before.flags & SHOOTOUTF_TEAM);
    // What a goal and a miss by the team kicking now would do, played out.
    for (const bool goal : {true, false}) {
      const ShootoutRecord keep = RULES_shootout();
      const ShootoutKickers kickers = RULES_shootoutKickers;
      const int32_t scores[2] = {STATS_block.scores[0], STATS_block.scores[1]};
      const int32_t goals = STATS_block.goalCount;
      const int32_t winner = RULES_nextShootoutKick(goal);
      const uint32_t flag = goal ? SHOOTOUTF_GOAL_WINS : SHOOTOUTF_MISS_LOSES;
      EXPECT_EQ((before.flags & flag) != 0, goal ? winner == t : winner == 1 - t) << (k - kicks) << goal;
      RULES_shootout() = keep;
      RULES_shootoutKickers = kickers;
      STATS_block.scores[0] = scores[0], STATS_block.scores[1] = scores[1];
      STATS_block.goalCount = goals;
    }
    ASSERT_EQ(RULES_nextShootoutKick(*k == 'G'), NO_TEAM) << (k - kicks);
    const ShootoutRecord& so = RULES_shootout();
    const int32_t next = static_cast<int32_t>(so.flags & SHOOTOUTF_TEAM);
    EXPECT_EQ(so.marks[next][so.kickNumber % 5], 3);
    if (so.kickNumber % 5 == 0 && next == so.firstTeam)  // a new five: only the next mark
      for (int team = 0; team < 2; ++team)
        for (int m = 0; m < 5; ++m) EXPECT_EQ(so.marks[team][m], team == next && m == 0 ? 3 : 0);
  }
  EXPECT_EQ(RULES_shootout().kickNumber, 8);
}

TEST_F(ShootoutTest, KickersInReverseListOrderOverThePlayersOnThePitch) {
  AI_teams[0].playerCount = 3;
  RULES_resetShootout();
  EXPECT_EQ(RULES_shootoutKickers.current, AI_teams[1].players[TEAM_PLAYERS - 1]);
  std::string zero;
  for (int kick = 0; kick < 14; ++kick) {
    const int32_t team = static_cast<int32_t>(RULES_shootout().flags & SHOOTOUTF_TEAM);
    if (team == 0)
      for (int i = 0; i < 3; ++i)
        if (AI_teams[0].players[i] == RULES_shootoutKickers.current) zero += static_cast<char>('0' + i);
    RULES_nextShootoutKick(true);
  }
  EXPECT_EQ(zero, "2102102");  // line-up positions 2, 1, 0, again and again
  AI_teams[0].playerCount = 0;  // nobody left to kick: no kicker, no fault
  RULES_resetShootout();
  EXPECT_EQ(RULES_getShootoutKicker(0), nullptr);
  RULES_nextShootoutKick(true);
  EXPECT_EQ(RULES_shootoutKickers.current, nullptr);
  AI_teams[0].playerCount = TEAM_PLAYERS;
}

// Both teams share one end in a shoot-out: the first kick's spot, every
// later kick's restart set-up and the referee's watch are all at that end,
// so a ball over the bar there ends the kick as a miss (a watch at the other
// end never saw it and waited for the ball to stop).
TEST_F(ShootoutTest, EveryKickIsSetUpAndWatchedAtTheOneEnd) {
  for (const int dir : {0, 1}) {
    SCOPED_TRACE(dir);
    AI_teams[0].attackDir = AI_teams[1].attackDir = dir;
    float first[3];
    RULES_getShootoutSpot(first);
    for (const int team : {0, 1}) {
      AI_state.restartTeam = team;
      const float outPoint[3] = {};
      float later[3];
      ASSERT_TRUE(RULES_restartSpotFor(GAMESTATE_SHOOTOUT, outPoint, later));
      EXPECT_EQ(later[2], first[2]) << team;
    }
    const float toward = first[2] >= 0.0f ? 1.0f : -1.0f;
    REFEREE_startShootoutWatch(1);
    BALL_state.owner = nullptr;
    BALL_state.lastKicker = RULES_shootoutKickers.current;
    const float over[3] = {0.0f, 160.0f, toward * (FIELD_pitch.halfLength + 60.0f)};
    const float going[3] = {0.0f, -1.0f, toward * 10.0f};
    for (int i = 0; i < 3; ++i) BALL_state.position[i] = over[i], BALL_state.velocity[i] = going[i];
    REFEREE_watchShootoutKick();
    EXPECT_EQ(RULES_record.state, 12);
  }
}

// A kick that goes in is classified by the rules as a goal for the team
// that kicked (57 -> 51), which scores it in the shoot-out record and posts
// the goal events; a kick the watch ends (50) is a miss for the next team.
TEST_F(ShootoutTest, KicksEndThroughTheRulesAndAGoalPostsItsEvents) {
  static std::vector<int> posted;
  posted.clear();
  REFEREE_record.matchPhase = 2;
  RULES_registerEvents();
  for (int id : {REV_GOAL, REV_SHOOTOUT_GOAL, REV_GOAL_DETAILS, REV_GOAL_TEAM0, REV_GOAL_TEAM1})
    EVENT_subscribe(id, 0, [](int id, const void*) { posted.push_back(id); });
  MatchPlayer* kicker = RULES_shootoutKickers.current;
  ASSERT_NE(kicker, nullptr);
  ASSERT_EQ(kicker->team, &AI_teams[1]);
  RULES_shootoutKickers.watchTeam = 1;
  AI_state.gameState = GAMESTATE_CLOCKSTOP;
  BALL_state.lastKicker = kicker;
  BALL_state.flags |= BALLF_GOAL;
  uint8_t out[68] = {};
  const float at[3] = {0.0f, 40.0f, FIELD_pitch.halfLength + 10.0f};
  std::memcpy(out + 24, at, sizeof at);
  EVENT_post(REV_BALL_OUT, out, sizeof out);
  EXPECT_EQ(RULES_shootout().goals[1], 1);
  EXPECT_EQ(AI_state.scorer, kicker);
  EXPECT_EQ(posted, (std::vector<int>{REV_SHOOTOUT_GOAL, REV_GOAL_DETAILS, REV_GOAL_TEAM1}));
  EXPECT_EQ(RULES_record.state, REFSTATE_GOAL);
  EXPECT_EQ(AI_state.pendingRestart, GAMESTATE_SHOOTOUT);

  // Team 0 kicks next; the watch's end is its miss.
  ASSERT_EQ(RULES_shootout().flags & SHOOTOUTF_TEAM, 0u);
  posted.clear();
  uint8_t watch[28] = {};
  EVENT_post(REV_THROW_IN_AWARD, watch, sizeof watch);
  EXPECT_EQ(RULES_shootout().goals[0], 0);
  EXPECT_EQ(RULES_shootout().marks[0][0], 1);
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(RULES_record.state, REFSTATE_BALL_OUT);
}

TEST(KickOverTest, Table) {
  FIELD_init(3552, 5520, 0);
  const float goal = 2760.0f;
  struct Case {
    float x, z, vz;
    bool over;
  } cases[] = {
      {0, 2600, 10, false},    // on its way in
      {218, 2600, 10, true},   // more than 16 wide of the post
      {210, 2600, 10, false},  // within 16 of it
      {0, 2809, 10, true},     // beyond the line by more than 48
      {0, 2600, -1, true},     // coming back out
  };
  for (const Case& c : cases) {
    const float ball[3] = {c.x, 0, c.z}, velocity[3] = {0, 0, c.vz};
    EXPECT_EQ(RULES_isKickOver(ball, velocity, goal), c.over) << c.x << " " << c.z;
  }
}

}  // namespace
