// The rules' player reaction to a stoppage (task 26) and the shoot-out
// kick order, as the restart roles and the task table use them.
//
// Stand-in until the rules module lands: both count their calls in the
// stand-in log (match/core/standin_calls.h). The reaction holds the body
// where it stands; once the ball is back in play (which the rules would
// never leave a player in task 26 for) it hands the player back to free
// play, task 3. The shoot-out kicker is the first of the kick order, which
// holds a team's players in reverse list order: its last player.
#pragma once

struct MatchPlayer;

// Task 26: update and exit.
void STOPPAGE_reactionTask(MatchPlayer* player);
void STOPPAGE_reactionExit(MatchPlayer* player);
// The player at the team's current index of its shoot-out kick order, or
// null when the team has no players.
MatchPlayer* RULES_getShootoutKicker(int team);
