// The team, off-ball, formation, statistics and tactics services that the
// AI frame calls.
//
// Stand-in until the team-query, off-ball, team-sheet, statistics and
// tactics issues land: every service counts its call by name in
// the stand-in log (match/core/standin_calls.h) and does nothing else,
// except where a line below says so. Each later issue replaces its share.
// The player and team records are match/core/matchteam.h.
#pragma once

#include <cstdint>

#include "match/core/stats.h"

#include "match/core/matchteam.h"
#include "match/core/positioning.h"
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
// Team positioning is match/core/positioning.h.
void AI_resetOffBallState();
void AI_updateOffBallPositioning();
// The side without the ball pushes up: it is not the controlling team, its
// defend tactic is 0 and the ball lies in the controlling team's own third.
bool TEAM_isDefencePushingUp(int side);
// ---- tactics and CPU -------------------------------------------------------
void TEAM_resetChallengeMargins();
// From the team's match set-up: mentality 3 for the set-up's kind 1, 1 for
// kind 2, else 2; defend tactic 1 for the set-up's defending choice 0, 0 for
// 1, else 2.
int TEAM_getMentality(int team);
int TEAM_getDefendTactic(int team);
// A predicted crossing of a goal line by the ball.
bool CPU_isGoalLineCrossingPredicted();
