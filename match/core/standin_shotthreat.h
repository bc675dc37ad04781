// The CPU's shot-threat evaluation, which decides whether a goalkeeper is
// to save a shot. Stand-in until the pressure and shot-threat module lands:
// he can save when the point where the ball crosses his line is not out of
// his reach at the crossing tick; the threat is always 50. Counted in the
// stand-in table.
#pragma once

#include <cstdint>

struct MatchPlayer;

// p: the crossing point (out); threat: out; a, x: the caller's reach limit
// and skill factor, unused here.
bool CPU_evaluateShotThreat(MatchPlayer* keeper, float* p, int32_t* threat, float a, float x);
