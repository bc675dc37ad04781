// A player service of a module not built yet.
//
// Stand-in until its module lands: the stick-chosen teammate is none.
#pragma once

#include <cstdint>

struct MatchPlayer;

// The teammate the player's stick chose this tick; none here.
MatchPlayer* PLAYER_getStickTeammate(const MatchPlayer* player);
