// What the stoppage reactions and the practice set-ups need of modules not
// built yet, each counted in the stand-in table (match/core/standin_calls.h):
// the rules' foul record (the fouls module's own record replaces the stand-in
// referee's) and the team module's set-piece takers.
#pragma once

struct MatchPlayer;

// The current foul's offender, or null.
MatchPlayer* RULES_getFoulOffender();
// Records a practice free kick's foul: offender (may be null), victim,
// position, no card, and whether the free kick takes a library play.
// Answers the recorded position, which stays valid.
const float* RULES_recordPracticeFoul(MatchPlayer* offender, MatchPlayer* victim, const float* position,
                                      bool libraryPlay);
// The team's set-piece taker of a set-up entry (2 the free kick): the
// player the match set-up names there, else the team's first outfield
// player in play; null for a team without players.
MatchPlayer* TEAM_getSetPieceTaker(int team, int entry);
