// Queries over finished Voronoi sets and the lane triangle.
#include "match/core/voronoi_query.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "match/core/field.h"

namespace {

// The refusals every cell query shares: an unfinished set, a site out of
// range, a cell whose first half-edge is not a record in use.
bool CellReadable(const VoronoiSet* s, int site) {
  // The tests run left to right, so the null, state and range checks guard the read of
  // sites[site], and the last one keeps ForEachEdge's first read inside the records in use.
  return s != nullptr && s->state == VORONOI_FINISHED && site >= 0 && site < s->siteCount &&
         s->sites[site].firstEdge < s->edgeCount;
}

// Calls f(from, to) for each half-edge of the ring, at most half-edge count
// of them; false when the ring leaves the records in use.
template <typename F>
bool ForEachEdge(const VoronoiSet* s, int site, F f) {
  const uint8_t first = s->sites[site].firstEdge;
  uint8_t e = first;
  // The count bounds the walk, so a next chain that loops without coming back to the first
  // half-edge still ends.
  for (int i = 0; i < s->edgeCount; ++i) {
    const VoronoiHalfEdge& h = s->edges[e];
    f(s->vertices[h.from], s->vertices[h.to]);
    e = h.next;
    if (e == first) return true;
    // f has already seen the half-edges before the break, so a caller that needs a whole ring has
    // to look at the result.
    if (e >= s->edgeCount) return false;
  }
  return true;
}

// Truncates toward zero: 3.9 becomes 3 and -3.9 becomes -3.
int32_t Whole(float v) { return static_cast<int32_t>(v); }

}  // namespace

void VORONOI_testSegment(VoronoiSet* s, const MathVec3& a, const MathVec3& b, float width) {
  if (s == nullptr || s->sites == nullptr) return;
  // The set is emptied and marked invalid before the checks, so each early return below leaves a
  // set that CellReadable turns away.
  s->siteCount = 0;
  s->vertexCount = s->edgeCount = 0;
  s->state = VORONOI_INVALID;
  const float dx = b.x - a.x, dz = b.z - a.z;
  if (width == 0.0f || (dx == 0.0f && dz == 0.0f) || s->vertexCapacity < 3 || s->edgeCapacity < 3) return;
  // A quarter turn clockwise keeps the ring counterclockwise; its length is
  // |b - a| x 8 / width.
  const float k = 8.0f / width;
  // For a = (0, 0), b = (0, 100) and width 8, k is 1 and the turned vector is (100, 0). The
  // corners become (0, 0), (100, 100) and (-100, 100): a base of 200 at a distance of 100.
  const float vx = dz * k, vz = -dx * k;
  const int32_t xs[3] = {Whole(a.x), Whole(b.x + vx), Whole(b.x - vx)};
  const int32_t zs[3] = {Whole(a.z), Whole(b.z + vz), Whole(b.z - vz)};
  for (int i = 0; i < 3; ++i) {
    VoronoiVertex& v = s->vertices[i];
    v.x = static_cast<int16_t>(xs[i]);
    v.z = static_cast<int16_t>(zs[i]);
    // The fixed-point form is taken from the truncated whole units, so both forms of a corner name
    // the same place.
    v.fx = xs[i] * FX_ONE;
    v.fz = zs[i] * FX_ONE;
    v.index = static_cast<uint8_t>(i);
    v.edge = static_cast<uint8_t>(i);
    VoronoiHalfEdge& e = s->edges[i];
    std::memset(&e, 0, sizeof e);
    e.from = static_cast<uint8_t>(i);
    e.to = static_cast<uint8_t>((i + 1) % 3);
    e.next = static_cast<uint8_t>((i + 1) % 3);
    e.prev = static_cast<uint8_t>((i + 2) % 3);
    // The lane has no cells around it, so VORONOI_neighbourOwner answers null for its three sides.
    e.twin = VORONOI_NONE;
    e.site = 0;
    e.index = static_cast<uint8_t>(i);
    e.freeNext = e.freePrev = VORONOI_NONE;
  }
  VoronoiSite& site = s->sites[0];
  site = VoronoiSite{};
  site.firstEdge = 0;
  site.x = static_cast<int16_t>(xs[0]);
  site.z = static_cast<int16_t>(zs[0]);
  site.added = 1;
  site.nearest = site.mark = VORONOI_NONE;
  // VORONOI_findCell rejects points by this box before it tests the ring, so the box has to cover
  // all three corners.
  site.minX = static_cast<int16_t>(std::min({xs[0], xs[1], xs[2]}));
  site.maxX = static_cast<int16_t>(std::max({xs[0], xs[1], xs[2]}));
  site.minZ = static_cast<int16_t>(std::min({zs[0], zs[1], zs[2]}));
  site.maxZ = static_cast<int16_t>(std::max({zs[0], zs[1], zs[2]}));
  s->vertexCount = s->edgeCount = 3;
  s->siteCount = 1;
  s->freeHead = s->freeEnd = VORONOI_NONE;
  s->state = VORONOI_FINISHED;
}

bool VORONOI_isPointInCell(const MathVec3& point, const VoronoiSet* s, int site) {
  if (site == VORONOI_NONE || !CellReadable(s, site)) return false;
  // The point may use the full 32-bit range, so the products in the crossing test are formed in 64
  // bits.
  const int64_t px = Whole(point.x), pz = Whole(point.z);
  // Counts the edges that a ray from the point toward greater x crosses; an odd count is inside.
  // In the triangle (0, 0), (100, 100), (-100, 100) the point (10, 50) crosses the first edge
  // (cross 4000), the level edge fits neither range, and the third has cross 6000 where a negative
  // one is needed: one crossing, inside.
  int crossings = 0;
  const bool whole = ForEachEdge(s, site, [&](const VoronoiVertex& a, const VoronoiVertex& b) {
    const int64_t x1 = a.x, z1 = a.z, x2 = b.x, z2 = b.z;
    const int64_t cross = (x2 - x1) * (pz - z1) - (px - x1) * (z2 - z1);
    if (z1 <= pz && pz < z2 && cross > 0) ++crossings;  // upward, the point on its left
    if (z2 <= pz && pz < z1 && cross < 0) ++crossings;  // downward, the point on its right
  });
  return whole && (crossings & 1) != 0;
}

int VORONOI_findCell(const MathVec3& point, const VoronoiSet* s) {
  if (s == nullptr || s->state != VORONOI_FINISHED) return VORONOI_NONE;
  const int32_t x = Whole(point.x), z = Whole(point.z);
  for (int i = 0; i < s->siteCount; ++i) {
    const VoronoiSite& site = s->sites[i];
    // The box is inclusive on all sides because it only saves work; the crossing test decides who
    // owns a border point.
    if (x < site.minX || x > site.maxX || z < site.minZ || z > site.maxZ) continue;
    if (VORONOI_isPointInCell(point, s, i)) return i;
  }
  return VORONOI_NONE;
}

MatchPlayer* VORONOI_findNearestOpponent(const MathVec3& position, int team, const VoronoiCandidate* opponents,
                                         int count) {
  const VoronoiSet* s = VORONOI_getSet(team == 1 ? VORONOI_TEAM0_KEEPER : VORONOI_TEAM1_KEEPER);
  const int site = VORONOI_findCell(position, s);
  // Inside a cell its own site is the nearest one, so no distances are needed. That answer rests
  // on the positions the set was built from, while the fallback below uses those handed in. A null
  // set gives 255 in VORONOI_findCell and is never read here.
  if (site != VORONOI_NONE && s->sites[site].owner != nullptr) return s->sites[site].owner;
  MatchPlayer* nearest = nullptr;
  float best = 0.0f;
  for (int i = 0; i < count; ++i) {
    if (opponents[i].player == nullptr) continue;
    const float dx = opponents[i].position.x - position.x, dz = opponents[i].position.z - position.z;
    const float d = dx * dx + dz * dz;
    // Squared distances order the same way as distances. The null test lets the first real player
    // set the mark, so the initial 0 in best is never compared.
    if (nearest == nullptr || d < best) {
      best = d;
      nearest = opponents[i].player;
    }
  }
  return nearest;
}

MatchPlayer* VORONOI_findOwner(const MathVec3& point, int which) {
  const VoronoiSet* s = VORONOI_getSet(which == 0 ? VORONOI_TEAM0_KEEPER : which == 1 ? VORONOI_TEAM1_KEEPER
                                                                                     : VORONOI_ALL);
  const int site = VORONOI_findCell(point, s);
  return site == VORONOI_NONE ? nullptr : s->sites[site].owner;
}

void VORONOI_getCellVertexNearestGoal(MathVec3* out, int site, int attackDir) {
  *out = MathVec3{0.0f, 0.0f, 0.0f};
  const VoronoiSet* s = VORONOI_getSet(VORONOI_ALL);
  if (!CellReadable(s, site)) return;
  const double length = FIELD_pitch.length;
  const double goalZ = attackDir == 1 ? -length / 2.0 : length / 2.0;
  // Starting from the squared pitch length drops vertices at that distance or beyond, and out then
  // keeps (0, 0, 0).
  double best = length * length;
  // Each ring vertex starts exactly one half-edge, so looking at start vertices alone visits each
  // of them once.
  ForEachEdge(s, site, [&](const VoronoiVertex& v, const VoronoiVertex&) {
    const double dz = v.z - goalZ;
    const double d = static_cast<double>(v.x) * v.x + dz * dz;
    if (d < best) {
      best = d;
      *out = MathVec3{static_cast<float>(v.x), 0.0f, static_cast<float>(v.z)};
    }
  });
}

void VORONOI_getForwardmostCellVertex(MathVec3* out, int site, int attackDir) {
  *out = MathVec3{0.0f, 0.0f, 0.0f};
  const VoronoiSet* s = VORONOI_getSet(VORONOI_ALL);
  if (!CellReadable(s, site)) return;
  const float ownGoal = attackDir == 1 ? FIELD_pitch.length / 2.0f : -FIELD_pitch.length / 2.0f;
  float best = -1.0f;
  float keptX = FIELD_pitch.width / 2.0f + 10.0f;
  ForEachEdge(s, site, [&](const VoronoiVertex& v, const VoronoiVertex&) {
    const float d = std::fabs(v.z - ownGoal);
    const float ax = std::fabs(static_cast<float>(v.x));
    // Vertices on the same z give exactly the same d, since both come from whole units and the
    // same goal line; the equality test is therefore reliable for a level edge, and the smaller
    // |x| wins.
    if (d > best || (d == best && ax < keptX)) {
      best = d;
      keptX = ax;
      *out = MathVec3{static_cast<float>(v.x), 0.0f, static_cast<float>(v.z)};
    }
  });
}

float VORONOI_getCellArea(const VoronoiSet* s, int site) {
  // Has to come before CellReadable, which would turn site 255 into the answer 0.
  if (site == VORONOI_NONE) return -1.0f;
  if (!CellReadable(s, site)) return 0.0f;
  int64_t twice = 0;
  ForEachEdge(s, site, [&](const VoronoiVertex& a, const VoronoiVertex& b) {
    // The cross products of successive corners add up to twice the signed area, exact in integers.
    // The triangle (0, 0), (100, 100), (-100, 100) gives 0 + 20000 + 0, so an area of 10000.
    twice += static_cast<int64_t>(a.x) * b.z - static_cast<int64_t>(a.z) * b.x;
  });
  return static_cast<float>(static_cast<double>(twice) / 2.0);
}

bool VORONOI_getCellCentroid(const VoronoiSet* s, int site, MathVec3* out) {
  if (site == VORONOI_NONE || !CellReadable(s, site)) return false;
  double g = 0.0, sx = 0.0, sz = 0.0;
  ForEachEdge(s, site, [&](const VoronoiVertex& a, const VoronoiVertex& b) {
    const double w = static_cast<double>(a.x) * b.z - static_cast<double>(b.x) * a.z;
    g += w;
    sx += w * (a.x + b.x);
    sz += w * (a.z + b.z);
  });
  // g is twice the area, so 0.1 stands for an area of 0.05. The test also refuses clockwise rings,
  // whose g is negative, and keeps the divisions below away from zero; out stays untouched.
  if (g < 0.1) return false;
  *out = MathVec3{static_cast<float>(sx / g / 3.0), 0.0f, static_cast<float>(sz / g / 3.0)};
  return true;
}

int VORONOI_firstNeighbour(VoronoiEdgeWalk* w, const VoronoiSet* s, int site) {
  w->set = s;
  w->steps = 0;
  w->error = 0;
  // Set before the refusal, so a refused walk holds 255 and not an index from an earlier use.
  w->first = w->current = VORONOI_NONE;
  if (site == VORONOI_NONE || !CellReadable(s, site)) {
    w->error = 1;
    return VORONOI_NONE;
  }
  w->first = w->current = s->sites[site].firstEdge;
  return w->first;
}

MatchPlayer* VORONOI_neighbourOwner(const VoronoiSet* set, int edge) {
  if (set == nullptr || edge < 0 || edge >= set->edgeCount) return nullptr;
  // The twin runs along the same border on the far side, so its site is the neighbour. Each index
  // is checked before it is followed.
  const int twin = set->edges[edge].twin;
  if (twin == VORONOI_NONE || twin >= set->edgeCount) return nullptr;
  const int other = set->edges[twin].site;
  if (other >= set->siteCount) return nullptr;
  return set->sites[other].owner;
}

int VORONOI_nextNeighbour(VoronoiEdgeWalk* w) {
  const VoronoiSet* s = w->set;
  if (s == nullptr || w->current >= s->edgeCount) {
    w->error = 1;
    return VORONOI_NONE;
  }
  w->current = s->edges[w->current].next;
  ++w->steps;
  // A three-edge ring starting at 0 yields 0 from VORONOI_firstNeighbour, then 1, 2 and 255. By
  // then current stands on the first half-edge again, so a loop should stop at the first 255.
  if (w->steps > s->edgeCount || w->current == w->first) return VORONOI_NONE;
  return w->current;
}
