// Read-only questions asked of finished Voronoi sets (voronoi.h): which cell
// holds a point, who owns it, where a player's cell reaches nearest the goal
// or farthest up the pitch, its area and centre, and a walk over its edges;
// and the lane triangle of the CPU's pass and shot tests, built as a
// one-cell set.
//
// Every query refuses a set that is not finished (state 2) and answers 255,
// none, false, 0 or (0, 0, 0) then; callers fall back to distance searches
// where they need an answer. Cell geometry is read from the vertices'
// whole-unit coordinates; points are match positions whose y is ignored.
// Queries never change a set.
#pragma once

#include <cstdint>

#include "match/core/voronoi.h"
#include "platform/math.h"

// Builds the lane from `from` toward `to`: one cell, the triangle with its
// apex at `from` and its base through `to`, half-angle tangent 8 / width
// (whole units, truncated); state 2. A width of 0 or from equal to to leaves
// the set empty and invalid. The CPU's widths: 8 (10 from inside a penalty
// area) for the lane to goal, 40 for the straight shot lane.
void VORONOI_testSegment(VoronoiSet* set, const MathVec3& from, const MathVec3& to, float width);

// The first site, in index order, whose cell holds the point; 255 for none.
int VORONOI_findCell(const MathVec3& point, const VoronoiSet* set);
// Even-odd crossing test of the point (x and z truncated) against the site's
// ring, half-open in z (z1 <= pz < z2) and strict across, so that a point on
// an edge shared by two cells belongs to exactly one of them. False for site
// 255, an unfinished set, a site without a cell or a broken ring.
bool VORONOI_isPointInCell(const MathVec3& point, const VoronoiSet* set, int site);

// A player as the distance fallback of the nearest-opponent search sees him.
struct VoronoiCandidate {
  MathVec3 position;
  MatchPlayer* player;
};
// The opponent owning `position` in the opposing team's set with its
// goalkeeper (set 2 for a player of team 1, set 3 for team 0); when that set
// is not readable or the cell has no owner, the nearest of `opponents` in
// the ground plane (the first of equals; null players are skipped).
MatchPlayer* VORONOI_findNearestOpponent(const MathVec3& position, int team, const VoronoiCandidate* opponents,
                                         int count);
// The owner of the cell holding the point: which 0 reads set 2, 1 reads set
// 3, any other value set 5. Null for none.
MatchPlayer* VORONOI_findOwner(const MathVec3& point, int which);

// Over the start vertices of the player's cell in set 5 (`site` is his set-5
// index; attackDir 0 attacks +z, 1 attacks -z): the vertex nearest the
// centre of the goal he attacks (none farther than the pitch length; the
// first of equals), and the vertex farthest from his own goal line (on a
// tie the one nearer the middle in x). (0, 0, 0) when the set is not
// finished or he has no cell.
void VORONOI_getCellVertexNearestGoal(MathVec3* out, int site, int attackDir);
void VORONOI_getForwardmostCellVertex(MathVec3* out, int site, int attackDir);

// Signed area of the cell (positive for a counterclockwise ring): -1 for
// site 255; 0 for an unfinished set, a site at or beyond the count or
// without a cell.
float VORONOI_getCellArea(const VoronoiSet* set, int site);
// The cell's centroid (y 0); false on the area's refusals or an area below
// 0.05.
bool VORONOI_getCellCentroid(const VoronoiSet* set, int site, MathVec3* out);

// A walk over a cell's half-edges in ring order. The neighbour across a
// half-edge is its twin's site; a twin of 255 is the pitch border, with no
// neighbour.
struct VoronoiEdgeWalk {
  uint8_t first;
  uint8_t current;
  uint8_t error;
  const VoronoiSet* set;
  int32_t steps;
};
// The cell's first half-edge; 255 with the error flag set on the refusals of
// VORONOI_getCellArea.
int VORONOI_firstNeighbour(VoronoiEdgeWalk* walk, const VoronoiSet* set, int site);
// The next half-edge of the ring; 255 once the ring is back at its first
// half-edge or the steps pass the half-edge count (error flag set when the
// current index is out of range).
int VORONOI_nextNeighbour(VoronoiEdgeWalk* walk);
// The owner of the cell across a half-edge of the walk; null for the pitch
// border, an index out of range or a site without an owner.
MatchPlayer* VORONOI_neighbourOwner(const VoronoiSet* set, int edge);
