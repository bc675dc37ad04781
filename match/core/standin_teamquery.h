// Team queries and per-tick team steps that the player code calls.
//
// Stand-in until the team-queries module lands: the nearest-player and
// second-last-defender queries measure plain planar
// distances over a team's players in play (ties keep the earlier player;
// key is a position code to skip); TEAM_tickPlayers keeps the team's deepest
// outfield player and runs every player's per-tick step (a goalkeeper's task
// step and energy, an outfield player's PLAYER_tick); TEAM_updateIdleMoves
// runs every player's idle move group. The stick-chosen teammate is none
// and the arm gesture of team positioning is never raised.
#pragma once

#include <cstdint>

struct MatchPlayer;

// Nearest to a point, skipping excluded and injured players and the key's
// position; the distance (1e15 when none) into *distance when given.
MatchPlayer* TEAM_findNearestPlayer(const float* point, int team, int key, float* distance);
// The team's player second nearest along z to z (the nearest is set aside).
MatchPlayer* TEAM_findSecondLastDefender(float z, int team, int key);
// The nearest CPU outfield player to the point, else the nearest CPU player.
MatchPlayer* TEAM_findNearestPlayerOrFallback(const float* point, int team, int key);
// The teammate the player's stick chose this tick; none here.
MatchPlayer* PLAYER_getStickTeammate(const MatchPlayer* player);
// Ends the player's arm gesture (team positioning): nothing here.
void PLAYER_armDown(MatchPlayer* player);

// Per-tick team steps of the tick body.
void TEAM_tickPlayers(int team);
void TEAM_updateIdleMoves(int team);
