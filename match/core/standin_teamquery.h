// Per-tick team steps of the tick body and two player services.
//
// Stand-in until their modules land: TEAM_updateIdleMoves runs every
// player's idle move group. The
// stick-chosen teammate is none and the arm gesture of team positioning is
// never raised.
#pragma once

#include <cstdint>

struct MatchPlayer;

// The teammate the player's stick chose this tick; none here.
MatchPlayer* PLAYER_getStickTeammate(const MatchPlayer* player);
// Ends the player's arm gesture (team positioning): nothing here.
void PLAYER_armDown(MatchPlayer* player);

// Per-tick team steps of the tick body.
void TEAM_updateIdleMoves(int team);
