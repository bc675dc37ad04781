// The lane triangle tests of the CPU decisions and the referee's advantage
// check: is the way from a point to the centre of the opponent's goal line
// free of outfield defenders?
//
// The lane is a one-cell triangle in the lane set (VORONOI_LANE), its apex at
// the point and its base through the goal-line centre. Its width parameter is
// 8 (half-width at the goal line equal to the length), 10 from inside a
// penalty area (0.8 of the length), 40 for the straight shot lane (0.2).
// Every opponent whose position lies in the triangle is looked at: an
// outfield player counts and makes the lane not clear; the goalkeeper only
// becomes the recorded defender. Without the lane set (before the AI init)
// nobody is inside and the lane reads clear. Nothing allocates; main thread
// only.
#pragma once

struct MatchPlayer;
struct MatchTeam;

// `team` is the attacking team. The outfield opponents inside are added to
// *count (may be null); *defender (may be null) is set to the opposing
// goalkeeper when he is inside and left as it was otherwise. Returns clear.
bool CPU_countDefendersInLane(const MatchTeam* team, const float* from, MatchPlayer** defender, int* count);
// The situation table's laneClear (and first defender) when the analysis ran
// this tick for a player of `team`, else a fresh count.
bool CPU_isLaneClearCached(const MatchTeam* team, const float* from, MatchPlayer** defender);
// The narrow shot lane (width parameter 40).
bool CPU_isShotLaneClear(const MatchTeam* team, const float* from, MatchPlayer** defender);
