// The team module's corner-taker choice, which the rules' corner award
// calls before the team module has one: counted in the stand-in log
// (match/core/standin_calls.h); the restart tasks pick the taker meanwhile.
#pragma once

// Chooses the restarting team's corner taker for the corner's side (0 when
// the out point's x and z share a sign, else 1).
void TEAM_chooseCornerTaker(int team, int side);
