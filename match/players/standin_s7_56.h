// What the first-time kick requests call in modules not built yet, each
// call counted in the match core's stand-in log (match/core/standin_calls.h):
// - SHIELD_leaveForKick, SHIELD_passFromShield, SHIELD_requestPass: the
//   shielding task (38) and the shielding duel (39) are not built; the exit
//   and the hand-offs are only recorded.
// Stand-in until the shielding issue lands.
#pragma once

#include <cstdint>

struct MatchPlayer;

// A player in task 38 leaves the shield to kick toward the target.
void SHIELD_leaveForKick(MatchPlayer* player, const float* target);
void SHIELD_passFromShield(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver);
void SHIELD_requestPass(MatchPlayer* player, const float* target, int32_t ticks, MatchPlayer* receiver);
