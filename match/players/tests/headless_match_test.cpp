// The players' steps on the stand-ins: both teams' steps and players' tasks,
// energy and idles every tick; the same start gives the same state hash;
// ticks allocate nothing. (The whole frame's match is the frame's test.)
#include <cmath>

#include "match/core/hashstate.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/players/playerquery.h"
#include "match/core/teamquery.h"
#include "match/players/tests/player_fixture.h"
#include "match/players/traptask.h"
#include "platform/alloccount.h"

namespace {

using playertest::PlayerTest;

// One match start and `ticks` ticks of the player steps; the state hash.
uint64_t Play(int seed, int ticks, AllocCounts* allocations) {
  SIMRAND_seed(seed);
  AI_state = MatchState{};
  AI_clock = MatchClockState{};
  PlayerTest::StartMatch();
  AI_state.gameState = GAMESTATE_INPLAY;
  TEAM_resetPositioning();
  TEAM_updatePositioning(GAMESTATE_INPLAY, 1);  // the formation places
  const AllocCounts before = ALLOC_counts();
  AI_clock.ticksThisStep = 1;
  for (int t = 0; t < ticks; ++t) {
    AI_state.tickParity ^= 1;
    for (int team = 0; team < 2; ++team) {
      TEAM_tick(team);
      TEAM_tickPlayers(team);
      TEAM_updateIdleMoves(team);
    }
    for (MatchPlayer& p : AI_players) Animation::SplitAdvance(p.body, 1);
    ++AI_clock.matchTick;
  }
  const AllocCounts after = ALLOC_counts();
  *allocations = {after.news - before.news, after.mallocs - before.mallocs,
                  after.memAllocs - before.memAllocs};
  return AI_hashState();
}

TEST_F(PlayerTest, HeadlessMatchRunsEveryPlayersTask) {
  // Long enough for a forward to go from the kick-off spot to his place on
  // the opponents' back line: past the ball he faces it (the positioning's
  // look target) and runs on back first, at the run set's quick step.
  constexpr int kTicks = 600;
  // The body arrives where its arrival cap wants no more speed, short of
  // the point (about 8 at top speed 9), not on it.
  constexpr float kArrived = 8.0f;
  AllocCounts allocations{};
  const uint64_t first = Play(77, kTicks, &allocations);
  EXPECT_EQ(allocations, (AllocCounts{0, 0, 0}));
  for (const MatchPlayer& p : AI_players) {
    const int index = static_cast<int>(&p - AI_players);
    // Stepped every tick: the outfield players in free play since the first
    // tick's hand-over from the dead-ball wait.
    EXPECT_EQ(p.task, p.positionIndex == 0 ? 13 : 3) << index;
    EXPECT_GE(p.taskTimer, kTicks - 2) << index;
    // Every outfield player went from the kick-off spot to his formation
    // place (a goalkeeper keeps his own positioning).
    const MathVec3& home = TEAM_targets[p.team->side].slot[p.formationSlot];
    if (p.positionIndex != 0)
      EXPECT_LT(std::hypot(p.body->GetPosition()[0] - home.x, p.body->GetPosition()[2] - home.z), kArrived)
          << index;
    EXPECT_LE(p.energy, 1.0f);
  }
  EXPECT_NE(AI_teams[0].deepestPlayer, nullptr);

  // The same seed from a fresh start gives the same state.
  TEAM_exitPlayers();
  ASSERT_TRUE(TEAM_initPlayers());
  EXPECT_EQ(Play(77, kTicks, &allocations), first);
}

}  // namespace
