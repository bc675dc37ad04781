// The formation services that read the match's player and team records.
#include <cstdint>

#include "match/core/ballstate.h"
#include "match/core/formation.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/players/playerquery.h"

void FORMATION_syncTeamSides() { FORMATION_syncSides(AI_teams[0].attackDir, AI_teams[1].attackDir); }

// Hands over just the x and z places of `out`; y is left to the caller.
void FORMATION_lookupPlayerTarget(const MatchPlayer* player, int lattice, const MathVec3& ref, float* out) {
  FORMATION_lookupSlotTarget(player->team->side, player->formationSlot, lattice, ref, &out[0], &out[2]);
}

// Refreshes the stored targets that FORMATION_getPlayerTarget reads for shoot-outs and penalties.
// `refs` must hold two points, one per team.
void FORMATION_lookupBothTeams(int lattice0, int lattice1, const MathVec3* refs) {
  FORMATION_lookupTeamTargets(lattice0, 0, refs[0], TEAM_targets[0].slot, AI_teams[0].playerCount);
  FORMATION_lookupTeamTargets(lattice1, 1, refs[1], TEAM_targets[1].slot, AI_teams[1].playerCount);
}

// Ranks players by how near their own kick-off spot lies to the origin. On a tie the earlier
// player stays first; a team with fewer than two players leaves null pointers.
void FORMATION_findCentrePlayers(const MatchTeam* team, MatchPlayer** first, MatchPlayer** second) {
  *first = *second = nullptr;
  int64_t best = INT64_MAX, next = INT64_MAX;
  for (int k = 0; k < team->playerCount && k < TEAM_PLAYERS; ++k) {
    MatchPlayer* p = team->players[k];
    const PositionRow& row = FORMATION_getTeamRow(team->side, p->formationSlot);
    const int64_t x = row.b[ROW_KICKOFF_OWN], z = row.b[ROW_KICKOFF_OWN + 1];
    // The squared distance is enough for ranking, and the constant factor does not change the
    // order: a spot at (3, 4) gives 1024 * 25 = 25600.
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

void FORMATION_getPlayerTarget(int type, const MatchPlayer* player, float* out) {
  // Done before the null test, so the reference points are refreshed even when no player is given.
  TEAM_updateReferencePoints(type);
  out[0] = out[1] = out[2] = 0.0f;
  if (!player || !player->team) return;
  const int side = player->team->side & 1;
  const int slot = player->formationSlot >= 0 && player->formationSlot < FORMATION_SLOTS ? player->formationSlot : 0;
  const bool restarting = side == AI_state.restartTeam;
  const PositionRow& row = FORMATION_getTeamRow(side, slot);
  const MathVec3& target = TEAM_targets[side].slot[slot];
  switch (type) {
    case GAMESTATE_KICKOFF:
      FORMATION_rowPair(row, restarting ? ROW_KICKOFF_OWN : ROW_KICKOFF_OTHER, &out[0], &out[2]);
      break;
    case GAMESTATE_SETPLAY: {
      // The rows are for a restart on one side: a spot in the other
      // quadrants mirrors them across.
      const float* spot = BALL_state.restartSpot;
      // A spot on either axis gives a product of 0 and is not mirrored. With x 30 and z 40 the
      // product is 1200, so a row x of 5 becomes -5.
      const float s = spot[0] * spot[2] > 0.0f ? -1.0f : 1.0f;
      FORMATION_rowPair(row, restarting ? ROW_SETPLAY_OWN : ROW_SETPLAY_OTHER, &out[0], &out[2]);
      out[0] *= s;
      break;
    }
    case GAMESTATE_SHOOTOUT:
      // Returns at once, so a shoot-out target skips the onside step that a penalty target goes
      // through.
      out[0] = target.x, out[1] = target.y, out[2] = target.z;
      return;
    case GAMESTATE_PENALTY:
      out[0] = target.x, out[1] = target.y, out[2] = target.z;
      break;
    default: {
      // The side in control reads lattice 0, the other side lattice 1. The lookup fills x and z,
      // and y keeps the 0 set above.
      const int lattice = TEAM_positioning.controllingTeam == side ? 0 : 1;
      FORMATION_lookupPlayerTarget(player, lattice, TEAM_positioning.refPoint[side], out);
      break;
    }
  }
  PLAYER_keepTargetOnside(player, out, out);
}
