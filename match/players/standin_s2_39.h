// Support queries of the CPU's pass options that the human power pass asks
// for before their own module is built.
//
// Stand-in: PASS_scoreOpenness answers the planar distance from the
// candidate to the nearest opponent, truncated and capped at 1000 (the more
// open, the larger), and counts itself in the stand-in log
// (match/core/standin_calls.h).
#pragma once

struct MatchPlayer;

int PASS_scoreOpenness(const float* from, const float* to, int ticks, const MatchPlayer* teammate, float angle);
