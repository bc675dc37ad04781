// The CPU's tactical foul: a configuration that fouls for some seed, each
// gate that stops it for that same seed, the spacing between two fouls, and
// the goal-side counts it weighs.
#include "match/core/tacticalfoul.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "match/core/cpusupport.h"
#include "match/core/simrand.h"
#include "match/core/teamquery.h"
#include "match/players/tests/player_fixture.h"

namespace playertest {
namespace {

class TacticalFoulTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    // The slides the tackle task plays, so that a defender sent in stays in it.
    std::string error;
    const std::string bank = std::string(kBank) +
                             "seq SLIDETACKLE_0L kind=6 group=2 duration=40\nevent 45 6 end=22\n"
                             "seq SLIDETACKLE_90L kind=6 group=2 duration=40\nevent 45 6 end=22\n"
                             "seq SLIDETACKLE_180L kind=6 group=2 duration=40\nevent 45 6 end=22\n";
    ASSERT_TRUE(seamtest::LoadBank(bank.c_str(), &error)) << error;
    StartMatch();
    CPU_resetTacticalFoul();
    BALL_resetExpectedCache();
    // Team 1 (attacks -z) defends the +z goal. Its outfield players stand
    // far up the pitch but the defender D; team 0's support is goal-side.
    for (int i = 0; i < TEAM_PLAYERS; ++i) {
      Place(P(1, i), -1500.0f + 100.0f * i, -1500.0f);
      Place(P(0, i), -1500.0f + 100.0f * i, 1500.0f);
      P(0, i)->body->speed = P(1, i)->body->speed = 0.0f;
    }
    Place(P(1, 0), 0, 2600);  // his goalkeeper on his line
    Place(P(0, 0), 0, -2600);
    Place(A(), 0, 200);
    Place(D(), 0, 330);  // 130 from the ball, goal-side, facing it
    D()->body->SetHeading(0.5f);
    Ball(0, 200);
    BALL_state.position[1] = 0.0f;
    BALL_state.owner = A();
    AI_clock.periodDurationSeconds = 300;
    AI_clock.totalSeconds = 300;  // half the match played
    AI_clock.matchTick = 5000;
  }
  static MatchPlayer* A() { return P(0, 9); }
  static MatchPlayer* D() { return P(1, 5); }
  // Each attempt is a tick of its own (the foul is considered once a tick),
  // the generator seeded afresh so the seed alone decides the draw.
  static bool Attempt(int seed) {
    ++AI_clock.matchTick;
    SIMRAND_seed(seed);
    BALL_resetExpectedCache();
    return CPU_considerTacticalFoul();
  }
  int FoulingSeed() {
    for (int seed = 1; seed < 400; ++seed) {
      if (Attempt(seed)) {
        CPU_resetTacticalFoul();
        PLAYER_setTask(D(), 3, 0, 0, 0);
        D()->challengeTarget = nullptr;
        return seed;
      }
    }
    return -1;
  }
};

TEST_F(TacticalFoulTest, DefenderGoesInOnTheOwnerWithTheTackleTask) {
  const int seed = FoulingSeed();
  ASSERT_GT(seed, 0) << "no seed fouls";
  ASSERT_TRUE(Attempt(seed));
  EXPECT_EQ(D()->task, 36);
  EXPECT_EQ(D()->taskParam1, 0);
  EXPECT_EQ(D()->challengeTarget, A());
  EXPECT_EQ(CPU_getLastTacticalFoulTick(), AI_clock.matchTick);
}

TEST_F(TacticalFoulTest, ConsideredOnceATickHoweverManyPlayersAsk) {
  // Every player in free play asks in his positioning step. After the
  // tick's first consideration (its draw missed), a later ask in the same
  // tick draws nothing and sends nobody in, even with the generator on a
  // draw that fouls; the next tick considers it again.
  const int seed = FoulingSeed();
  ASSERT_GT(seed, 0);
  int missing = -1;
  for (int s = 1; s < 400 && missing < 0; ++s) {
    if (!Attempt(s)) {
      missing = s;
    } else {
      CPU_resetTacticalFoul();
      PLAYER_setTask(D(), 3, 0, 0, 0);
    }
  }
  ASSERT_GT(missing, 0) << "every seed fouls";
  SIMRAND_seed(seed);
  const SimRandState before = SIMRAND_getState();
  EXPECT_FALSE(CPU_considerTacticalFoul());
  EXPECT_EQ(SIMRAND_getState(), before) << "a second draw in the tick";
  EXPECT_NE(D()->task, 36);
  EXPECT_TRUE(Attempt(seed)) << "the next tick";
  EXPECT_EQ(D()->task, 36);
}

TEST_F(TacticalFoulTest, EachGateStopsAFoulThatWouldOtherwiseHappen) {
  const int seed = FoulingSeed();
  ASSERT_GT(seed, 0);
  struct Gate {
    const char* name;
    std::function<void()> apply, undo;
  } gates[] = {
      {"under 30% of the match", [] { AI_clock.totalSeconds = 179; }, [] { AI_clock.totalSeconds = 300; }},
      {"a human defends", [] { AI_teams[1].humanControllers = 1; }, [] { AI_teams[1].humanControllers = 0; }},
      {"a keeper on the ball", [] { BALL_state.owner = P(0, 0); }, [] { BALL_state.owner = A(); }},
      {"nobody on the ball", [] { BALL_state.owner = nullptr; }, [] { BALL_state.owner = A(); }},
      {"ball in the air", [] { BALL_state.position[1] = 17.0f; }, [] { BALL_state.position[1] = 0.0f; }},
      {"three goals apart", [] { STATS_block.scores[0] = 3; }, [] { STATS_block.scores[0] = 0; }},
      {"nine players", [] { AI_teams[1].playerCount = 9; }, [] { AI_teams[1].playerCount = 11; }},
      {"four cards and fouls", [] { STATS_block.teams[1].fouls = 4; },
       [] { STATS_block.teams[1].fouls = 0; }},
      {"two fouls before 45%",
       [] {
         STATS_block.teams[1].fouls = 2;
         AI_clock.totalSeconds = 260;
       },
       [] {
         STATS_block.teams[1].fouls = 0;
         AI_clock.totalSeconds = 300;
       }},
      {"defender too far", [] { Place(D(), 0, 2300); }, [] { Place(D(), 0, 330); }},
      {"defender turned away", [] { D()->body->SetHeading(0.0f); }, [] { D()->body->SetHeading(0.5f); }},
      {"defender too close to the ball", [] { Place(D(), 0, 280); }, [] { Place(D(), 0, 330); }},
      {"defender in his attacking third",
       [] {
         Place(A(), 0, -1200);
         Place(D(), 0, -1070);
         Ball(0, -1200);
       },
       [] {
         Place(A(), 0, 200);
         Place(D(), 0, 330);
         Ball(0, 200);
       }},
      {"booked defender", [] { D()->statsRow->flags |= STATSF_BOOKED; },
       [] { D()->statsRow->flags &= static_cast<uint8_t>(~STATSF_BOOKED); }},
  };
  for (const Gate& g : gates) {
    g.apply();
    EXPECT_FALSE(Attempt(seed)) << g.name;
    EXPECT_NE(D()->task, 36) << g.name;
    g.undo();
  }
  EXPECT_TRUE(Attempt(seed));  // every gate undone
}

TEST_F(TacticalFoulTest, OutnumberedDefenceStillFoulsFromBetweenOwnerAndBallWithinReach) {
  // More of team 1 goal-side than of team 0 shuts the first way; the ball
  // runs 30 ahead of its owner toward D, who stands beyond it.
  for (int i = 1; i < TEAM_PLAYERS; ++i) {
    if (P(1, i) != D()) Place(P(1, i), -1500.0f + 100.0f * i, 1500.0f);
    if (P(0, i) != A()) Place(P(0, i), -1500.0f + 100.0f * i, -1500.0f);
  }
  Ball(0, 230);
  BALL_state.position[1] = 0.0f;
  const struct {
    float dz;
    bool fouls;
  } cases[] = {{330.0f, true}, {380.0f, true}, {430.0f, false}};
  for (const auto& c : cases) {
    Place(D(), 0, c.dz);
    EXPECT_EQ(FoulingSeed() > 0, c.fouls) << "defender at z " << c.dz;
  }
}

TEST_F(TacticalFoulTest, PlayerClearThroughIsFouledOnlyOnTheKeenestDrawsAndByAnyDefender) {
  // A has run clear of the defence: D chases 130 behind him, facing him,
  // and nobody of team 1 is nearer its goal. The seeds that foul A then
  // are a share of those that foul him with the defence still goal-side
  // (the same draw): all of them late in the match at most a goal ahead,
  // the very keenest earlier or for a booked D, none further ahead or behind.
  const auto fouling = [this](bool breakaway, int seconds, int lead, bool booked) {
    AI_clock.totalSeconds = seconds;
    STATS_block.scores[1] = lead > 0 ? lead : 0;
    STATS_block.scores[0] = lead < 0 ? -lead : 0;
    if (booked) D()->statsRow->flags |= STATSF_BOOKED;
    const float goal[3] = {0.0f, 0.0f, FIELD_pitch.halfLength};
    TEAM_findNearestPlayer(goal, 1, 0, &AI_teams[1].goalDistance);
    if (!breakaway) AI_teams[1].goalDistance = 100.0f;
    EXPECT_EQ(PLAYER_isNearerGoalThanDefence(A()), breakaway);
    std::vector<int> seeds;
    for (int seed = 1; seed <= 600; ++seed)
      if (Attempt(seed)) {
        seeds.push_back(seed);
        CPU_resetTacticalFoul();
        PLAYER_setTask(D(), 3, 0, 0, 0);
      }
    D()->statsRow->flags &= static_cast<uint8_t>(~STATSF_BOOKED);
    return seeds;
  };
  Place(A(), 0, 1200);
  Ball(0, 1200);
  BALL_state.position[1] = 0.0f;
  Place(D(), 0, 1070);
  D()->body->SetHeading(0.0f);
  const std::vector<int> open = fouling(false, 300, 0, false);
  ASSERT_GT(open.size(), 20u);
  const auto within = [&open](const std::vector<int>& some) {
    return std::includes(open.begin(), open.end(), some.begin(), some.end());
  };
  enum Share { NONE, FEWER, ALL };
  const struct {
    const char* name;
    int seconds, lead;
    bool booked;
    Share share;
  } cases[] = {
      {"late, level", 500, 0, false, ALL},          {"late, a goal ahead", 500, 1, false, ALL},
      {"late, two goals ahead", 500, 2, false, NONE}, {"late, a goal behind", 500, -1, false, NONE},
      {"midway, level", 300, 0, false, FEWER},      {"late, booked", 500, 0, true, FEWER},
  };
  for (const auto& c : cases) {
    const std::vector<int> seeds = fouling(true, c.seconds, c.lead, c.booked);
    EXPECT_TRUE(within(seeds)) << c.name;
    if (c.share == NONE) EXPECT_TRUE(seeds.empty()) << c.name;
    if (c.share == FEWER) EXPECT_TRUE(!seeds.empty() && seeds.size() < open.size()) << c.name;
    if (c.share == ALL) EXPECT_EQ(seeds, open) << c.name;
  }
  // A booked defender anywhere: the keenest draws only.
  const std::vector<int> booked = fouling(false, 300, 0, true);
  EXPECT_FALSE(booked.empty());
  EXPECT_TRUE(within(booked));
  EXPECT_LT(booked.size(), open.size());
}

TEST_F(TacticalFoulTest, NoSecondFoulWithinEightyNineTicks) {
  const int seed = FoulingSeed();
  ASSERT_GT(seed, 0);
  ASSERT_TRUE(Attempt(seed));
  const int32_t fouled = AI_clock.matchTick;
  for (int after : {1, 89, 90}) {
    PLAYER_setTask(D(), 3, 0, 0, 0);
    AI_clock.matchTick = fouled + after - 1;  // the attempt steps to its own tick
    EXPECT_EQ(Attempt(seed), after == 90) << after;
  }
}

TEST_F(TacticalFoulTest, GoalSideCountsOutfieldPlayersNearerTheDefendedLine) {
  // Team 1 defends +z: with the ball at z 200, team 0's ten outfield
  // players stand goal-side at 1500 and team 1's D alone (330); keepers never
  // count.
  int defenders = -1, attackers = -1;
  CPU_countGoalSide(A(), BALL_state.position, &defenders, &attackers);
  EXPECT_EQ(defenders, 1);
  EXPECT_EQ(attackers, 9);  // A stands level with the ball
  const float deep[3] = {0, 0, 1600};
  CPU_countGoalSide(A(), deep, &defenders, &attackers);
  EXPECT_EQ(defenders, 0);
  EXPECT_EQ(attackers, 0);
}

}  // namespace
}  // namespace playertest
