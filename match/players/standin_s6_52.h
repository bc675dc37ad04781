// Services the positioning tasks call in player-action modules not built
// yet, each under its real name, counted in the match core's stand-in log
// (match/core/servicelog.h):
// - CONTROLLER_isStickFollowingAuto: the stick's history against the
//   automatic positioning is not kept yet, so only a human who switched
//   within the last 10 ticks follows it.
#pragma once

struct MatchPlayer;

bool CONTROLLER_isStickFollowingAuto(const MatchPlayer* player);
