// The team and CPU services that the AI frame calls and no module provides
// yet.
//
// Stand-in until the CPU issues land: every service counts its
// call by name in the stand-in log (match/core/standin_calls.h) and does
// nothing else, except where a line below says so. Each later issue
// replaces its share.
// The player and team records are match/core/matchteam.h.
#pragma once

#include <cstdint>

#include "match/core/stats.h"

#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/core/standin_teamquery.h"
#include "match/core/teamquery.h"

// Team positioning is match/core/positioning.h, the off-ball runs
// match/core/offball.h.
#include "match/core/offball.h"
// ---- tactics and CPU -------------------------------------------------------
void TEAM_resetChallengeMargins();
// A predicted crossing of a goal line by the ball.
bool CPU_isGoalLineCrossingPredicted();
