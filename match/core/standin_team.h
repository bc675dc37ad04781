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

#include "match/core/matchteam.h"
#include "match/core/standin_teamquery.h"

// ---- team queries and per-tick updates ------------------------------------
void TEAM_setSetPlayFlags(int team, int flag);
void TEAM_assignRestartRoles(int team);
void TEAM_clearAdvantage(int team);
void TEAM_tick(int team);
void TEAM_updateCollisions(int team);
void TEAM_tickSubstitutionsAndTactics(int team);
void TEAM_resetSubstitutions();
// ---- formations ------------------------------------------------------------
void FORMATION_loadNames();
void FORMATION_reset();
void FORMATION_applyTeamFormation(int team);  // in match/core/standin_teamsheet.cpp
// ---- positioning and off-ball ---------------------------------------------
void TEAM_resetPositioning();
void TEAM_updatePositioning(int32_t gameState, int flag);
void AI_resetOffBallState();
void AI_updateOffBallPositioning();
// ---- statistics -------------------------------------------------------------
void STATS_finish();
void STATS_publish();  // counted in the shell's stand-in log (match/core/standin_match.cpp)
void STATS_applyJoinedMatch();
void STATS_countPossession(int32_t ticks, int32_t side, int32_t playerId, int32_t ballZ);
// ---- tactics and CPU -------------------------------------------------------
void CPU_resetState();
void TACTICS_readOptionValues(int team);
void TEAM_resetChallengeMargins();
// A predicted crossing of a goal line by the ball.
bool CPU_isGoalLineCrossingPredicted();
