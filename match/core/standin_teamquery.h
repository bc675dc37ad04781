// Per-tick team steps of the tick body and two player services.
//
// Stand-in until the team's per-player steps land: TEAM_tickPlayers keeps the team's deepest
// outfield player and runs every player's per-tick step (a goalkeeper's task
// step and energy, an outfield player's PLAYER_tick); TEAM_updateIdleMoves
// runs every player's idle move group. The stick-chosen teammate is none
// and the arm gesture of team positioning is never raised.
#pragma once

#include <cstdint>

struct MatchPlayer;

// The teammate the player's stick chose this tick; none here.
MatchPlayer* PLAYER_getStickTeammate(const MatchPlayer* player);
// Ends the player's arm gesture (team positioning): nothing here.
void PLAYER_armDown(MatchPlayer* player);

// Per-tick team steps of the tick body.
void TEAM_tickPlayers(int team);
void TEAM_updateIdleMoves(int team);
