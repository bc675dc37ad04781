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
  // Where the segment from an inside to an outside point meets the side. Both
  // twins of an edge start from the same inside end, so they get the same
  // point.
  void Crossing(const VoronoiVertex& in, const VoronoiVertex& out, int32_t* fx, int32_t* fz) const {
    const int32_t inAlong = alongZ ? in.fz : in.fx, outAlong = alongZ ? out.fz : out.fx;
    const int32_t inAcross = alongZ ? in.fx : in.fz, outAcross = alongZ ? out.fx : out.fz;
    const double t = static_cast<double>(static_cast<int64_t>(value) - inAlong) /
                     static_cast<double>(static_cast<int64_t>(outAlong) - inAlong);
    const int32_t across = inAcross + static_cast<int32_t>(t * (static_cast<double>(outAcross) - inAcross));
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
  side.Crossing(v[e[exit].from], v[e[exit].to], &fx, &fz);
  const uint8_t out = AddVertex(s, fx, fz);
  side.Crossing(v[e[entry].to], v[e[entry].from], &fx, &fz);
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
  // The ghost cells lie wholly off the pitch.
  for (int g = s->siteCapacity - 3; g < s->siteCapacity; ++g) s->sites[g].firstEdge = VORONOI_NONE;
  s->state = VORONOI_FINISHED;
  return 1;
}
