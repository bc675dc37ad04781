// The rules' player reaction to a stoppage (task 26), as the task table
// uses it.
//
// Stand-in until the rules module lands: both count their calls in the
// stand-in log (match/core/standin_calls.h). The reaction holds the body
// where it stands; once the ball is back in play (which the rules would
// never leave a player in task 26 for) it hands the player back to free
// play, task 3.
#pragma once

struct MatchPlayer;

// Task 26: update and exit.
void STOPPAGE_reactionTask(MatchPlayer* player);
void STOPPAGE_reactionExit(MatchPlayer* player);
