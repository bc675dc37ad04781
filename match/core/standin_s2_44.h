// Stand-in for a service the ball-winner queries read before its module
// lands: the sniper lob's target player.
//
// Stand-in: each call counts itself in the stand-in log
// (match/core/standin_calls.h) and answers "none".
#pragma once

struct MatchPlayer;

// The sniper pass's target player (none until the sniper lob lands).
MatchPlayer* PASS_getPassTargetPlayer();
