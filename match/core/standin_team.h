// The team, positioning and off-ball services that the AI frame calls.
//
// Stand-in until the team-query, positioning and off-ball issues land:
// every service counts its call by name in the stand-in log
// (match/core/standin_calls.h) and does nothing else, except where a line
// below says so. Each later issue replaces its share.
// The player and team records are match/core/matchteam.h.
#pragma once

#include <cstdint>

#include "match/core/stats.h"

#include "match/core/matchteam.h"
#include "match/core/standin_teamquery.h"
#include "match/core/teamquery.h"

// ---- team queries and per-tick updates ------------------------------------
void TEAM_updateCollisions(int team);
// ---- positioning and off-ball ---------------------------------------------
void TEAM_resetPositioning();
void TEAM_updatePositioning(int32_t gameState, int flag);
void AI_resetOffBallState();
void AI_updateOffBallPositioning();
// ---- tactics and CPU -------------------------------------------------------
void TEAM_resetChallengeMargins();
// A predicted crossing of a goal line by the ball.
bool CPU_isGoalLineCrossingPredicted();
