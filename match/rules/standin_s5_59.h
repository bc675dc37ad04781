// What the free-kick taker calls in modules not built yet.
//
// Stand-in until the first-time kicks, the match set-up's footedness and
// the team module's attacking rating land; each call is counted in the
// match stand-in counter (match/core/standin_calls.h).
#pragma once

struct MatchPlayer;

// Strikes the ball at once toward the target: the ball is kicked to arrive
// there in `launch` ticks (at least 1), a pass (kind 2) along the ground.
void CONTACT_kickNow(MatchPlayer* player, const float* target, float launch, MatchPlayer* receiver, int kind);
// Every player is right-footed.
bool PLAYER_isLeftFooted(const MatchPlayer* player);
// Every teammate rates 1.
float TEAM_getAttackRating(const MatchPlayer* player);
