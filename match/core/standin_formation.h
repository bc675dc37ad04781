// Formation services the team and player code call: the outfield position
// codes of a team's formation and a player's home position for a situation.
//
// Stand-in until team positioning lands (the home position reads its
// reference points) and the team sheets apply the formations: every formation is the same
// 4-4-2 (codes 3, 4, 6, 7 at the back, 14, 16, 18, 20 in midfield, 26 and 28
// up front, formation slots 1 to 10 in that order) and a player's home
// position is his slot's fixed spot in his own half, mirrored for a team
// attacking -z.
#pragma once

#include <cstdint>

#include "match/core/formation.h"

struct MatchPlayer;

// The formation's outfield position codes by formation slot 1..c into
// codes[0..c-1]; returns c (10 here).
int FORMATION_getOutfieldCodes(int32_t formationId, int32_t* codes);
// The player's home position for a situation type (a game state).
void FORMATION_getPlayerTarget(int type, const MatchPlayer* player, float* out);

// Tests replace the codes: with count > 0 FORMATION_getOutfieldCodes gives
// these instead of the 4-4-2.
struct FormationStandin {
  int32_t codes[FORMATION_MAXOUTFIELD] = {};
  int count = 0;
};
FormationStandin& FORMATION_standin();
