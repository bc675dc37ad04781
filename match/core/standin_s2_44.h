// Stand-in for the off-ball module's goal-side counts until it lands: the
// CPU decisions' outnumbered tests read them.
//
// Stand-in: each call counts itself in the stand-in log
// (match/core/standin_calls.h) and counts as the real query will.
#pragma once

#include <cstdint>

// The outfield players of the side on the ball (side 0 when nobody has it),
// then of the other side, whose distance along z from the goal line the
// other side defends is below the ball's distance from it minus 320.
void TEAM_countPlayersNearBallDepth(int* attackers, int* defenders);

struct MatchPlayer;

// The sniper pass's target player (none until the sniper lob lands).
MatchPlayer* PASS_getPassTargetPlayer();
// The AI tick of the goalkeeper's planned action, -1 for none (the
// goalkeeper state's).
int32_t GOALIE_getActionTick(const MatchPlayer* keeper);
