// The team, positioning, formation, statistics and tactics services that
// the AI frame calls.
//
// Stand-in until the team-query, positioning, formation, statistics and
// tactics issues land: every service counts its call by name in
// the stand-in log (match/core/standin_calls.h) and does nothing else,
// except where a line below says so. Each later issue replaces its share.
// The player and team records are match/core/matchteam.h.
#pragma once

#include <cstdint>

#include "match/core/stats.h"

#include "match/core/matchteam.h"
#include "match/core/standin_teamquery.h"
#include "match/core/teamquery.h"

// ---- team queries and per-tick updates ------------------------------------
void TEAM_updateCollisions(int team);
void TEAM_tickSubstitutionsAndTactics(int team);
void TEAM_resetSubstitutions();
// ---- formations ------------------------------------------------------------
// The index, tables and names are match/core/formation.h.
void FORMATION_applyTeamFormation(int team);  // in match/core/standin_teamsheet.cpp
// ---- positioning and off-ball ---------------------------------------------
void TEAM_resetPositioning();
void TEAM_updatePositioning(int32_t gameState, int flag);
void AI_resetOffBallState();
void AI_updateOffBallPositioning();
// ---- tactics and CPU -------------------------------------------------------
void TEAM_resetChallengeMargins();
// A predicted crossing of a goal line by the ball.
bool CPU_isGoalLineCrossingPredicted();
