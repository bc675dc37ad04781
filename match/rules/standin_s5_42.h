// What the goalkeeper's positioning reads of the set plays and penalties
// before the rules module records it: the recorded penalty taker and the
// wall's two end points in the ground plane.
//
// Stand-in until the rules and set-play modules land: the taker is the
// match's restart taker and no wall is known. Both count their calls in
// the stand-in table.
#pragma once

struct MatchPlayer;

MatchPlayer* PENALTY_getRecordedTaker();
// The wall's end points (x, z in [0] and [2]); false without a wall.
bool SETPLAY_getWallEnds(float* first, float* second);
