// Services of neighbouring modules that the tackle calls and that are not
// built yet, each under its real name and signature, counted in the match
// core's stand-in log (match/core/standin_calls.h):
// - STANDIN_tryCpuTackle: the CPU's ball-winning challenge of the jostle
//   code: a CPU outfield player in open play who faces the ball that an
//   opponent owns, within his team's tackle distance (difficulty value 7)
//   of it and 25 ticks after his last challenge, slides in one tick in four
//   (one SIMRAND draw a tick while he may). The seat stand-in's
//   positioning task asks it; true when it acted (a tackle, or his run at
//   the ball).
#pragma once

struct MatchPlayer;

bool STANDIN_tryCpuTackle(MatchPlayer* player);
