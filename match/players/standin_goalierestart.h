// The goalkeeper's penalty service that the restart roles call.
//
// Stand-in until the goalkeeper positioning module lands: it counts its
// calls in the stand-in log (match/core/standin_calls.h) and puts the
// keeper in his home task 13, whose update holds him on his goal line.
#pragma once

struct MatchPlayer;

// The goalkeeper faces a penalty or a shoot-out kick.
void GOALIE_startPenaltySave(MatchPlayer* keeper);
