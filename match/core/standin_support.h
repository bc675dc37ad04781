// The CPU support queries and pitch tests that the pass targeting needs
// before their module lands: the pitch clamp with a margin and the CPU's
// bad-pass roll.
//
// Stand-in: each call counts itself in the stand-in log
// (match/core/standin_calls.h) and behaves as the real query will, so the
// callers need no change when it lands.
#pragma once

struct MatchPlayer;

// x into [m - hw, hw - m] and z into [m - hl, hl - m], in place.
void FIELD_clampToPitchWithMargin(float* x, float* z, float margin);
// False for a player with a human controller and for a goalkeeper;
// otherwise one draw SIMRAND_range(0, 100) below the team's bad-pass
// difficulty value, 30 less for an excellent passer.
bool CPU_rollBadPass(const MatchPlayer* player);
