// The lane triangle tests on the players' test stage (3360 x 5280, hl 2640,
// penalty area line 1776; team 0 attacks +z).
#include <gtest/gtest.h>

#include "match/core/cpuchoice.h"
#include "match/core/cpulane.h"
#include "match/core/field.h"
#include "match/core/voronoi.h"
#include "match/players/tests/player_fixture.h"

namespace playertest {
namespace {

class LaneTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    VORONOI_init();
    // Everybody out of every lane: behind the centre line for team 0's
    // lanes, the opponents' keeper beside his post.
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < TEAM_PLAYERS; ++i) Place(P(t, i), -1500.0f + 300.0f * i, t == 0 ? 2500.0f : -2500.0f);
  }
  void TearDown() override {
    VORONOI_exit();
    PlayerTest::TearDown();
  }
  static MatchPlayer* Keeper(int team) { return AI_teams[team].goalkeeper; }
  static MatchPlayer* Outfielder(int team) {
    for (int i = 0; i < TEAM_PLAYERS; ++i)
      if (P(team, i) != Keeper(team)) return P(team, i);
    return nullptr;
  }
};

TEST_F(LaneTest, OutfieldersInsideTheTriangleBlockTheKeeperIsOnlyRecorded) {
  struct Case {
    const char* name;
    int team;             // the attacking team
    float fromX, fromZ;   // the lane's apex
    bool keeper;          // place the opposing keeper, else an outfielder
    float x, z;           // where
    bool clear, defenderIsKeeper;
    int count;
    bool shotClear;       // the narrow lane from the same point
  };
  const Case cases[] = {
      // From the centre spot the lane is 1000 half-wide at z 1000.
      {"outfielder on the line", 0, 0, 0, false, 0, 1000, false, false, 1, false},
      {"outfielder inside the wide lane only", 0, 0, 0, false, 900, 1000, false, false, 1, true},
      {"outfielder just outside", 0, 0, 0, false, 1100, 1000, true, false, 0, true},
      {"outfielder behind the apex", 0, 0, 0, false, 0, -300, true, false, 0, true},
      {"keeper in the lane", 0, 0, 0, true, 0, 2500, true, true, 0, true},
      // Inside the penalty area the lane narrows to 0.8: at z 2320 from
      // (0, 2000) the half-widths are 256 and 320.
      {"penalty area narrows the lane", 0, 0, 2000, false, 290, 2320, true, false, 0, true},
      {"penalty area, still inside", 0, 0, 2000, false, 200, 2320, false, false, 1, true},
      // Team 1 attacks -z.
      {"mirrored attack", 1, 0, 0, false, 300, -1000, false, false, 1, true},
      {"mirrored, the other half", 1, 0, 0, false, 0, 1000, true, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int defending = 1 - c.team;
    for (int i = 0; i < TEAM_PLAYERS; ++i)
      Place(P(defending, i), -1500.0f + 300.0f * i, c.team == 0 ? -2500.0f : 2500.0f);
    Place(c.keeper ? Keeper(defending) : Outfielder(defending), c.x, c.z);
    const float from[3] = {c.fromX, 0.0f, c.fromZ};
    MatchPlayer* defender = nullptr;
    int count = 0;
    EXPECT_EQ(CPU_countDefendersInLane(&AI_teams[c.team], from, &defender, &count), c.clear);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(defender, c.defenderIsKeeper ? Keeper(defending) : nullptr);
    EXPECT_EQ(CPU_isShotLaneClear(&AI_teams[c.team], from, nullptr), c.shotClear);
  }
}

TEST_F(LaneTest, CachedAnswerIsTheAnalysisOfThisTickOnly) {
  MatchPlayer* p = P(0, 9);
  Place(p, 0.0f, 0.0f);
  AI_clock.matchTick = 40;
  CPU_analyseSituation(p);
  ASSERT_TRUE(CPU_situation.laneClear);
  // A defender steps into the way after the analysis: this tick keeps the
  // stored answer, the next one counts again.
  Place(Outfielder(1), 0.0f, 1000.0f);
  Place(Outfielder(0), 0.0f, -1000.0f);
  const float from[3] = {0.0f, 0.0f, 0.0f};
  EXPECT_TRUE(CPU_isLaneClearCached(&AI_teams[0], from, nullptr));
  EXPECT_FALSE(CPU_isLaneClearCached(&AI_teams[1], from, nullptr)) << "the other team's lane is counted";
  AI_clock.matchTick = 41;
  EXPECT_FALSE(CPU_isLaneClearCached(&AI_teams[0], from, nullptr));
}

// The straight-line analysis anchors on the keeper (first defender) 300
// before him toward the ball; when he is within 1200 the triangle decides
// which outfielders really stand in the way.
TEST_F(LaneTest, AnalysisRecountsWithTheTriangleWhenTheKeeperIsNear) {
  MatchPlayer* p = P(0, 9);
  Place(p, 0.0f, 0.0f);
  Ball(0.0f, 0.0f);
  struct Case {
    const char* name;
    float keeperZ;
    float x, z;  // one outfielder
    int count;
  };
  const Case cases[] = {
      {"beside the triangle: not in the way", 1100, 420, 380, 0},
      {"inside the triangle", 1100, 200, 600, 1},
      {"keeper beyond 1200: the straight count stands", 1500, 420, 380, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++AI_clock.matchTick;
    for (int i = 0; i < TEAM_PLAYERS; ++i) Place(P(1, i), -1500.0f + 300.0f * i, -2500.0f);
    Place(Keeper(1), 0.0f, c.keeperZ);
    Place(Outfielder(1), c.x, c.z);
    CPU_analyseSituation(p);
    EXPECT_EQ(CPU_situation.laneCount, c.count);
    EXPECT_EQ(CPU_situation.laneClear != 0, c.count == 0);
    EXPECT_EQ(CPU_situation.firstDefender, Keeper(1));
  }
}

}  // namespace
}  // namespace playertest
