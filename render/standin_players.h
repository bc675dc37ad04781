// The render manager's list of the match's players: the presentation slot of
// a player (team x 11 + n, n his place in the team's list) by database id.
//
// Stand-in until the match renderer is built: the shell hands over each
// team's first eleven player ids at match entry.
#pragma once

#include <cstdint>

// Up to 11 ids of a team (0 or 1), in the order the renderer lists them.
void RM_setMatchPlayers(int team, const int32_t* playerIds, int count);
// team x 11 + n for the n-th listed player of the team with the id; -1 when
// the team does not list it.
int RM_getPlayerSlot(int team, int32_t playerId);
