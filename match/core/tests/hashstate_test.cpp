// The state hash covers every record of the match it lists: one field of
// each record changed must change the hash. The records that later modules
// bring join this table when they land.
#include <functional>
#include <string>
#include <vector>

#include "match/players/goaliestate.h"
#include "match/core/ballstate.h"
#include "match/core/cpuchoice.h"
#include "match/core/cpusupport.h"
#include "match/core/hashstate.h"
#include "match/core/matchstats.h"
#include "match/core/simrand.h"
#include "match/players/tests/player_fixture.h"

namespace {

using playertest::PlayerTest;

struct Flip {
  std::string record;
  std::function<void()> change;
};

std::vector<Flip> Flips() {
  std::vector<Flip> flips = {
      {"MatchState", [] { AI_state.ownerTicks += 1; }},
      {"clock", [] { AI_clock.matchTick += 1; }},
      {"ball", [] { BALL_state.position[0] += 1.0f; }},
      {"team statistics", [] { STATS_block.teams[1].shotAttempts += 1; }},
      {"player statistics", [] { STATS_block.teams[0].players[5].passAttempts += 1; }},
      {"SIMRAND", [] { SIMRAND_next(); }},
      {"goalkeeper plan", [] { GOALIE_state[1].actionTick += 1; }},
      {"goalkeeper contact", [] { GOALIE_state[0].contactPoint[2] += 1.0f; }},
      {"save reach", [] { GOALIE_saveReach += 1; }},
      {"CPU decision", [] { CPU_decision.option.score += 1; }},
      {"CPU episode", [] { CPU_episode.phase += 1; }},
      {"CPU situation", [] { CPU_situation.team[3].dz += 1.0f; }},
      {"expected ball", [] {
         float at[3];
         BALL_getExpectedPosition(at);
       }},
  };
  for (int i = 0; i < MATCH_PLAYERS; ++i) {
    MatchPlayer* p = &AI_players[i];
    const std::string who = "player " + std::to_string(i);
    flips.push_back({who + " body", [p] {
                       const float at[3] = {p->body->position[0] + 1.0f, p->body->position[1], p->body->position[2]};
                       p->body->SetPosition(at);
                     }});
    flips.push_back({who + " task", [p] { p->task += 1; }});
    flips.push_back({who + " energy", [p] { p->energy -= 0.125f; }});
    flips.push_back({who + " run record", [p] { p->run.runSpeed += 0.5f; }});
    flips.push_back({who + " look", [p] { p->lookCountdown += 1; }});
  }
  return flips;
}

TEST_F(PlayerTest, EveryHashedRecordChangesTheHash) {
  SIMRAND_seed(5);
  StartMatch();
  AI_state.gameState = GAMESTATE_INPLAY;
  for (const Flip& flip : Flips()) {
    const uint64_t before = AI_hashState();
    ASSERT_EQ(AI_hashState(), before) << flip.record;  // reading it changes nothing
    flip.change();
    EXPECT_NE(AI_hashState(), before) << flip.record;
  }
}

}  // namespace
