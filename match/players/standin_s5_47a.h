// Services of neighbouring modules that the tackle calls and that are not
// built yet, each under its real name and signature, counted in the match
// core's stand-in log (match/core/standin_calls.h):
// - STANDIN_taskHurtDown: the hurt tasks 6 and 7 of the rules: the player
//   lies still for task parameter 1 ticks (his fall's length), then goes
//   back to positioning (task 3).
// - STANDIN_tryCpuTackle: the CPU's ball-winning challenge of the jostle
//   code: a CPU outfield player in open play who faces the ball that an
//   opponent owns, within his team's tackle distance (difficulty value 7)
//   of it and 25 ticks after his last challenge, slides in one tick in four
//   (one SIMRAND draw a tick while he may). The positioning stand-in asks it
//   first every tick; true when the tackle started.
#pragma once

struct MatchPlayer;

void STANDIN_taskHurtDown(MatchPlayer* player);
bool STANDIN_tryCpuTackle(MatchPlayer* player);
