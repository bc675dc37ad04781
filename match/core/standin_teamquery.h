// Two player services of modules not built yet.
//
// Stand-in until their modules land: the stick-chosen teammate is none and
// the arm gesture of team positioning is never raised.
#pragma once

#include <cstdint>

struct MatchPlayer;

// The teammate the player's stick chose this tick; none here.
MatchPlayer* PLAYER_getStickTeammate(const MatchPlayer* player);
// Ends the player's arm gesture (team positioning): nothing here.
void PLAYER_armDown(MatchPlayer* player);
