// Services the shot needs from modules not built yet (CPU shooting).
//
// Stand-in until those modules land: each call counts itself in the match
// core's stand-in log (match/core/standin_calls.h).
// - CPU_aimShotAtContact keeps the heading and the roll and puts the
//   goal-line x where the heading crosses the attacked goal line.
#pragma once

struct MatchPlayer;

float CPU_aimShotAtContact(MatchPlayer* player, float heading, float* roll, float* goalLineX);
