// The goalkeeper's restart services that the restart roles call.
//
// Stand-in until the goalkeeper state and positioning modules land: both
// count their calls in the stand-in log (match/core/standin_calls.h); the
// penalty save also puts the keeper in his home task 13, whose update
// holds him on his goal line.
#pragma once

struct MatchPlayer;

// The goalkeeper takes the ball for his goal kick (as the set-play taker).
void GOALIE_takeRestart(MatchPlayer* keeper);
// The goalkeeper faces a penalty or a shoot-out kick.
void GOALIE_startPenaltySave(MatchPlayer* keeper);
