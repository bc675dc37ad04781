// What the free-kick taker calls in modules not built yet.
//
// Stand-in until the match set-up's footedness and
// the team module's attacking rating land; each call is counted in the
// match stand-in counter (match/core/standin_calls.h).
#pragma once

struct MatchPlayer;

// Every player is right-footed.
bool PLAYER_isLeftFooted(const MatchPlayer* player);
// Every teammate rates 1.
float TEAM_getAttackRating(const MatchPlayer* player);
