// Per-tick team steps of the tick body and a player service.
//
// Stand-in until their modules land: TEAM_updateIdleMoves runs every
// player's idle move group; the stick-chosen teammate is none.
#pragma once

#include <cstdint>

struct MatchPlayer;

// The teammate the player's stick chose this tick; none here.
MatchPlayer* PLAYER_getStickTeammate(const MatchPlayer* player);

// Per-tick team steps of the tick body.
void TEAM_updateIdleMoves(int team);
