// Finishing a Voronoi set: every cell clipped to the pitch rectangle, one
// side at a time (x min, x max, z min, z max). A ring that crosses a side
// loses the half-edges beyond it and gains one border half-edge (twin 255)
// along the side; what is cut off stays allocated until the next reset but
// no ring reaches it.
#include "match/core/voronoi.h"
#include "match/core/voronoi_internal.h"

namespace {

using namespace voronoi_detail;

constexpr int kPassStepLimit = 5000;  // half-edges walked in one pass
constexpr int kRingLimit = 200;

// One side of the rectangle: keep x >= x min, x <= x max, z >= z min or
// z <= z max.
struct Side {
  bool alongZ;  // the side is a line z = value
  bool keepBelow;
  int32_t value;

  bool Inside(const VoronoiVertex& v) const {
    const int32_t c = alongZ ? v.fz : v.fx;
    return keepBelow ? c <= value : c >= value;
  }
  // Where a half-edge from an inside to an outside point meets the side: on
  // its line (as its twin, which shares the line, does), unless the line runs
  // so nearly along the side that the point falls beyond the half-edge's
  // ends; then between the ends, measured from the inside one.
  void Crossing(const VoronoiLine& line, const VoronoiVertex& in, const VoronoiVertex& out, int32_t* fx,
                int32_t* fz) const {
    const int32_t inAlong = alongZ ? in.fz : in.fx, outAlong = alongZ ? out.fz : out.fx;
    const int32_t inAcross = alongZ ? in.fx : in.fz, outAcross = alongZ ? out.fx : out.fz;
    // a x + b z = c solved for the coordinate across this side.
    const int32_t acrossCoef = alongZ ? line.a : line.b, alongCoef = alongZ ? line.b : line.a;
    int32_t across = 0;
    const int32_t lo = (inAcross < outAcross ? inAcross : outAcross) - FX_ONE;
    const int32_t hi = (inAcross < outAcross ? outAcross : inAcross) + FX_ONE;
    if (!FX_quotient(static_cast<int64_t>(line.c) - FX_mul(alongCoef, value), acrossCoef, &across) || across < lo ||
        across > hi) {
      const double t = static_cast<double>(static_cast<int64_t>(value) - inAlong) /
                       static_cast<double>(static_cast<int64_t>(outAlong) - inAlong);
      across = inAcross + static_cast<int32_t>(t * (static_cast<double>(outAcross) - inAcross));
    }
    *fx = alongZ ? across : value;
    *fz = alongZ ? value : across;
  }
  VoronoiLine Line() const { return alongZ ? VoronoiLine{0, FX_ONE, value} : VoronoiLine{FX_ONE, 0, value}; }
};

bool Valid(const VoronoiSet* s, uint8_t e) { return e < s->edgeCount; }

// Clips one cell; false when a walk runs past its bound, the ring is not one
// convex loop, or the pools are full.
bool ClipRing(VoronoiSet* s, uint8_t site, const Side& side, int* steps) {
  VoronoiHalfEdge* e = s->edges;
  const VoronoiVertex* v = s->vertices;
  const uint8_t first = s->sites[site].firstEdge;
  uint8_t exit = VORONOI_NONE, entry = VORONOI_NONE;
  int inside = 0, total = 0;
  uint8_t h = first;
  do {
    if (!Valid(s, h) || ++total > kRingLimit || ++*steps > kPassStepLimit) return false;
    const bool in = side.Inside(v[e[h].from]), toIn = side.Inside(v[e[h].to]);
    inside += in;
    if (in && !toIn) {
      if (exit != VORONOI_NONE) return false;
      exit = h;
    } else if (!in && toIn) {
      if (entry != VORONOI_NONE) return false;
      entry = h;
    }
    h = e[h].next;
  } while (h != first);
  if (inside == total && exit == VORONOI_NONE) return true;
  if (inside == 0 && entry == VORONOI_NONE) {
    s->sites[site].firstEdge = VORONOI_NONE;  // wholly off the pitch
    return true;
  }
  if (exit == VORONOI_NONE || entry == VORONOI_NONE) return false;

  int32_t fx, fz;
  side.Crossing(e[exit].line, v[e[exit].from], v[e[exit].to], &fx, &fz);
  const uint8_t out = AddVertex(s, fx, fz);
  side.Crossing(e[entry].line, v[e[entry].to], v[e[entry].from], &fx, &fz);
  const uint8_t back = AddVertex(s, fx, fz);
  if (out == VORONOI_NONE || back == VORONOI_NONE) return false;
  const uint8_t border = AddHalfEdge(s, out, back, entry, exit, side.Line(), VORONOI_NONE, site);
  if (border == VORONOI_NONE) return false;
  e[exit].to = out;
  e[exit].next = border;
  e[entry].from = back;
  e[entry].prev = border;
  return true;
}

// Whether a vertex (its 16.16 point) lies within 2 units of the bisector of two
// sites: |v - a|^2 - |v - b|^2 is twice the distance times |a - b|. A sound
// diagram stays within this: the one error the cuts allow is a vertex taken
// as lying on a bisector (within 0.1 unit), which where two bisectors meet at
// a shallow angle is up to a unit or so from their true crossing. An edge
// beyond it comes from a cut that went astray.
bool NearBisector(const VoronoiVertex& v, const VoronoiSite& a, const VoronoiSite& b) {
  const double x = v.fx / 65536.0, z = v.fz / 65536.0;
  const double ax = x - a.x, az = z - a.z, bx = x - b.x, bz = z - b.z;
  const double difference = ax * ax + az * az - bx * bx - bz * bz;
  const double dx = a.x - b.x, dz = a.z - b.z;
  return difference * difference <= 16.0 * (dx * dx + dz * dz);
}

// The clipped cells must tile the pitch: every ring closed and
// counterclockwise, every inner edge mirrored by its twin in the neighbouring
// ring and lying on the two sites' bisector, and the areas summing to the
// rectangle's. Nearly parallel bisectors (players standing in one line) meet
// far from the sites, where rounding can put a vertex on the wrong side of a
// cut; such a set is refused here rather than read. Each cell's bounding box
// is taken on the way.
bool Tiles(VoronoiSet* s) {
  const VoronoiHalfEdge* e = s->edges;
  const VoronoiVertex* v = s->vertices;
  int64_t twiceArea = 0;
  for (int i = 0; i < s->siteCount; ++i) {
    const uint8_t first = s->sites[i].firstEdge;
    if (first == VORONOI_NONE) continue;
    int64_t twice = 0;
    uint8_t h = first;
    int n = 0;
    do {
      if (!Valid(s, h) || ++n > kRingLimit) return false;
      const VoronoiHalfEdge& edge = e[h];
      if (edge.site != i || !Valid(s, edge.next) || e[edge.next].from != edge.to || e[edge.next].prev != h)
        return false;
      const VoronoiVertex& a = v[edge.from];
      const VoronoiVertex& b = v[edge.to];
      if (edge.twin != VORONOI_NONE) {
        if (!Valid(s, edge.twin)) return false;
        const VoronoiHalfEdge& twin = e[edge.twin];
        if (twin.twin != h || twin.site == i || twin.site >= s->siteCount) return false;
        const VoronoiVertex& ta = v[twin.from];
        const VoronoiVertex& tb = v[twin.to];
        if (ta.x != b.x || ta.z != b.z || tb.x != a.x || tb.z != a.z) return false;
        const VoronoiSite& mine = s->sites[i];
        const VoronoiSite& theirs = s->sites[twin.site];
        if (!NearBisector(a, mine, theirs) || !NearBisector(b, mine, theirs)) return false;
      }
      twice += static_cast<int64_t>(a.x) * b.z - static_cast<int64_t>(a.z) * b.x;
      VoronoiSite& site = s->sites[i];
      if (n == 1) {
        site.minX = site.maxX = a.x;
        site.minZ = site.maxZ = a.z;
      }
      site.minX = a.x < site.minX ? a.x : site.minX;
      site.maxX = a.x > site.maxX ? a.x : site.maxX;
      site.minZ = a.z < site.minZ ? a.z : site.minZ;
      site.maxZ = a.z > site.maxZ ? a.z : site.maxZ;
      h = edge.next;
    } while (h != first);
    if (twice <= 0) return false;
    twiceArea += twice;
  }
  const int64_t width = FX_whole(s->xMax) - FX_whole(s->xMin), length = FX_whole(s->zMax) - FX_whole(s->zMin);
  return twiceArea == 2 * width * length;
}

}  // namespace

int VORONOI_finish(VoronoiSet* s) {
  if (s == nullptr || s->sites == nullptr) return 0;
  if (s->state == VORONOI_FINISHED) return 0;
  if (s->state != VORONOI_BUILT) {
    s->state = VORONOI_INVALID;
    return 0;
  }
  const Side sides[4] = {
      {false, false, s->xMin}, {false, true, s->xMax}, {true, false, s->zMin}, {true, true, s->zMax}};
  for (const Side& side : sides) {
    int steps = 0;
    for (int i = 0; i < s->siteCount; ++i) {
      if (s->sites[i].firstEdge == VORONOI_NONE) continue;
      if (!ClipRing(s, static_cast<uint8_t>(i), side, &steps)) {
        Invalidate(s);
        return 0;
      }
    }
  }
  if (!Tiles(s)) {
    Invalidate(s);
    return 0;
  }
  // The ghost cells lie wholly off the pitch.
  for (int g = s->siteCapacity - 3; g < s->siteCapacity; ++g) s->sites[g].firstEdge = VORONOI_NONE;
  s->state = VORONOI_FINISHED;
  return 1;
}
