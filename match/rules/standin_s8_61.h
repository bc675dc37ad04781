// What the box jostle calls of the box strike and the keeper's claim, not
// built yet on this branch. Each call is counted in the match stand-in
// counter (match/core/standin_calls.h).
#pragma once

struct MatchPlayer;

// No strike: the player stops being the ball's intended receiver and the
// set-play kick is marked over, so open play resolves the ball.
void SETPLAY_strikeBall(MatchPlayer* player);
// The keeper never claims.
void SETPLAY_maybeKeeperClaims(MatchPlayer* attacker);
