// Stand-ins for two services the ball-winner queries read before their
// modules land: the sniper lob's target player and the goalkeeper's planned
// action tick.
//
// Stand-in: each call counts itself in the stand-in log
// (match/core/standin_calls.h) and answers "none".
#pragma once

#include <cstdint>

struct MatchPlayer;

// The sniper pass's target player (none until the sniper lob lands).
MatchPlayer* PASS_getPassTargetPlayer();
// The AI tick of the goalkeeper's planned action, -1 for none (the
// goalkeeper state's).
int32_t GOALIE_getActionTick(const MatchPlayer* keeper);
