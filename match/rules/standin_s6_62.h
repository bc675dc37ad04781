// What the practice set-ups need of the team module before it has it:
// the set-piece takers, counted in the stand-in table
// (match/core/standin_calls.h).
#pragma once

struct MatchPlayer;

// The team's set-piece taker of a set-up entry (2 the free kick): the
// player the match set-up names there, else the team's first outfield
// player in play; null for a team without players.
MatchPlayer* TEAM_getSetPieceTaker(int team, int entry);
