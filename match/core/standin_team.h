// The team, off-ball and CPU services that the AI frame calls and no
// module provides yet.
//
// Stand-in until the off-ball and CPU issues land: every service counts its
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

// ---- positioning and off-ball ---------------------------------------------
// Team positioning is match/core/positioning.h.
void AI_resetOffBallState();
void AI_updateOffBallPositioning();
// The side without the ball pushes up: it is not the controlling team, its
// defend tactic is 0 and the ball lies in the controlling team's own third.
bool TEAM_isDefencePushingUp(int side);
