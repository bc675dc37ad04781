// What the shield calls in the jostling module, not built yet, counted in
// the match core's stand-in log (match/core/standin_calls.h):
// - JOSTLE_isBehindOwner answers as the jostle's own test reads: false
//   without an owner, when the player runs faster than 4, the ball faster
//   than 1, the two stand more than 62 apart or the player stands within a
//   quarter turn of the owner's facing; a human must push his stick within
//   a quarter turn of the way to the owner.
#pragma once

struct MatchPlayer;

bool JOSTLE_isBehindOwner(const MatchPlayer* player, const MatchPlayer* owner);
