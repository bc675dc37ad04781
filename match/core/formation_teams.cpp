// The formation services that read the match's player and team records.
#include <cstdint>

#include "match/core/formation.h"
#include "match/core/matchteam.h"

void FORMATION_syncTeamSides() { FORMATION_syncSides(AI_teams[0].attackDir, AI_teams[1].attackDir); }

void FORMATION_lookupPlayerTarget(const MatchPlayer* player, int lattice, const MathVec3& ref, float* out) {
  FORMATION_lookupSlotTarget(player->team->side, player->formationSlot, lattice, ref, &out[0], &out[2]);
}

void FORMATION_lookupBothTeams(int lattice0, int lattice1, const MathVec3* refs) {
  FORMATION_lookupTeamTargets(lattice0, 0, refs[0], TEAM_targets[0].slot, AI_teams[0].playerCount);
  FORMATION_lookupTeamTargets(lattice1, 1, refs[1], TEAM_targets[1].slot, AI_teams[1].playerCount);
}

void FORMATION_findCentrePlayers(const MatchTeam* team, MatchPlayer** first, MatchPlayer** second) {
  *first = *second = nullptr;
  int64_t best = INT64_MAX, next = INT64_MAX;
  for (int k = 0; k < team->playerCount && k < TEAM_PLAYERS; ++k) {
    MatchPlayer* p = team->players[k];
    const PositionRow& row = FORMATION_getTeamRow(team->side, p->formationSlot);
    const int64_t x = row.b[ROW_KICKOFF_OWN], z = row.b[ROW_KICKOFF_OWN + 1];
    const int64_t d = 1024 * (x * x + z * z);
    if (d < best) {
      next = best;
      *second = *first;
      best = d;
      *first = p;
    } else if (d < next) {
      next = d;
      *second = p;
    }
  }
}
