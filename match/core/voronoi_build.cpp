// The Voronoi sets: the pools, the ghost diagram, insertion of sites and
// copying. Clipping lives in voronoi_finish.cpp.
#include <cstdlib>
#include <cstring>

#include "match/core/field.h"
#include "match/core/voronoi.h"
#include "match/core/voronoi_internal.h"
#include "platform/memory.h"
#include "platform/print.h"

namespace {

using namespace voronoi_detail;

constexpr const char* kTag = "AI::voronoi";

// Capacities of the eight sets: vertices, half-edges, sites.
struct SetShape {
  int vertices, edges, sites;
};
constexpr SetShape kShapes[VORONOI_SET_COUNT] = {
    {110, 125, 14}, {110, 125, 14}, {110, 125, 14}, {110, 125, 14},
    {200, 250, 25}, {200, 250, 25}, {110, 125, 14}, {3, 3, 1},
};

// Walk bounds: a ring, the neighbour steps of one insertion, the records of
// one freed chain and the chains of one insertion.
constexpr int kRingLimit = 200;
constexpr int kStepLimit = 2000;
constexpr int kChainLimit = 300;

constexpr int32_t kTolerance = 6553;  // 0.1 unit
// The ghost triangle, circumradius about 2.1213 F: F times these 16.16
// factors.
constexpr int32_t kGhostUp = 139022;
constexpr int32_t kGhostAcross = 120389;
constexpr int32_t kGhostDown = 69511;
// The far vertices lie at +-5 F and must keep a 16-bit whole part.
constexpr int32_t kMaxPitchSide = 6553;

VoronoiSet g_sets[VORONOI_SET_COUNT];
bool g_live = false;

int64_t FxMul64(int64_t a, int64_t b) {
  const int64_t p = a * b;
  return (p >> 16) + ((p >> 15) & 1);
}

int32_t SiteFx(const VoronoiSite& s) { return static_cast<int32_t>(s.x) * FX_ONE; }
int32_t SiteFz(const VoronoiSite& s) { return static_cast<int32_t>(s.z) * FX_ONE; }

// z on a line at a given x, and x at a given z; a zero divisor gives 0.
int32_t LineZAtX(const VoronoiLine& l, int32_t x) {
  int32_t z = 0;
  if (!FX_quotient(static_cast<int64_t>(l.c) - FX_mul(l.a, x), l.b, &z)) z = 0;
  return z;
}
int32_t LineXAtZ(const VoronoiLine& l, int32_t z) {
  int32_t x = 0;
  if (!FX_quotient(static_cast<int64_t>(l.c) - FX_mul(l.b, z), l.a, &x)) x = 0;
  return x;
}

// ---- one insertion ---------------------------------------------------------
// A bisector of the new site and a neighbour, oriented so that side +1 is the
// neighbour's (the part of his cell he keeps) and -1 the new site's.
struct Cut {
  VoronoiLine line;
  int orient;
  int Side(const VoronoiSet* s, uint8_t v) const {
    return orient * VORONOI_sideOfPoint(line, s->vertices[v].fx, s->vertices[v].fz);
  }
};

bool MakeCut(const VoronoiSet* s, int site, int neighbour, Cut* cut) {
  if (!VORONOI_bisector(s, site, neighbour, &cut->line)) return false;
  const VoronoiSite& n = s->sites[neighbour];
  const int64_t v = FxMul64(cut->line.a, SiteFx(n)) + FxMul64(cut->line.b, SiteFz(n)) - cut->line.c;
  if (v == 0) return false;
  cut->orient = v > 0 ? 1 : -1;
  return true;
}

bool ValidEdge(const VoronoiSet* s, uint8_t e) { return e < s->edgeCapacity; }

class Insertion {
 public:
  Insertion(VoronoiSet* s, uint8_t site) : s_(s), e_(s->edges), site_(site) {}

  // Cuts the new site's cell out of the diagram around its nearest site.
  bool Run(uint8_t nearest) {
    uint8_t firstS = VORONOI_NONE, lastS = VORONOI_NONE;
    uint8_t entryN = VORONOI_NONE, exitN = VORONOI_NONE;
    uint8_t p1 = VORONOI_NONE, p2 = VORONOI_NONE;
    if (!FirstCut(nearest, &entryN, &exitN, &p1, &p2, &firstS)) return false;
    lastS = firstS;

    // Around the new cell counterclockwise, one neighbour at a time.
    const uint8_t entryTwin = e_[entryN].twin;
    if (!ValidEdge(s_, entryTwin)) return false;
    const uint8_t lastNeighbour = e_[entryTwin].site;
    uint8_t exit = exitN;
    uint8_t point = p2;
    for (;;) {
      if (++steps_ > kStepLimit) return false;
      const uint8_t entry = e_[exit].twin;
      if (!ValidEdge(s_, entry)) return false;
      const uint8_t k = e_[entry].site;
      if (k == site_ || k >= s_->siteCapacity) return false;
      if (k == lastNeighbour) break;
      if (s_->sites[k].mark == site_) return false;  // back at a cell already cut
      Cut cut;
      if (!MakeCut(s_, site_, k, &cut)) return false;
      // Backwards from the shared edge to the first half-edge that starts on
      // the neighbour's side: the new cell leaves his ring across it. Edges
      // with cells already cut are passed over: far from the sites a vertex
      // can round onto the wrong side of one bisector, and the new cell must
      // not turn back into a cell it has left.
      uint8_t h = e_[entry].prev;
      for (int i = 0;; ++i) {
        if (i > kRingLimit || !ValidEdge(s_, h) || h == entry) return false;
        const uint8_t twin = e_[h].twin;
        const bool cutAlready = ValidEdge(s_, twin) && e_[twin].site < s_->siteCapacity &&
                                s_->sites[e_[twin].site].mark == site_;
        if (!cutAlready && cut.Side(s_, e_[h].from) > 0) break;
        h = e_[h].prev;
      }
      // An end on the bisector is the exit point itself: no new vertex.
      // Otherwise the point is on both lines, also where the new cell only
      // grazes the ring and the crossing lies just beyond the half-edge's end.
      uint8_t x = e_[h].to;
      if (cut.Side(s_, x) != 0 && (x = CrossingVertex(cut.line, e_[h].line)) == VORONOI_NONE) return false;
      if (!Splice(k, h, entry, x, point, cut.line, &lastS)) return false;
      exit = h;
      point = x;
    }
    // Close the cell with the neighbour across the first entry half-edge.
    const uint8_t entry = e_[exit].twin;
    Cut cut;
    if (!MakeCut(s_, site_, lastNeighbour, &cut)) return false;
    if (!Splice(lastNeighbour, entryTwin, entry, p1, point, cut.line, &lastS)) return false;
    e_[lastS].next = firstS;
    e_[firstS].prev = lastS;
    s_->sites[site_].firstEdge = firstS;
    return FreeChains();
  }

 private:
  // The bisector with the nearest site N: where it leaves and re-enters N's
  // ring, the first half-edge pair of the new cell (P1 to P2 for the new
  // site, its twin for N) and the part of N's ring on the new side cut out.
  bool FirstCut(uint8_t n, uint8_t* entryOut, uint8_t* exitOut, uint8_t* p1Out, uint8_t* p2Out, uint8_t* firstS) {
    Cut cut;
    if (!MakeCut(s_, site_, n, &cut)) return false;
    const uint8_t first = s_->sites[n].firstEdge;
    if (!ValidEdge(s_, first)) return false;
    // A half-edge starting on the new side.
    uint8_t h0 = first;
    for (int i = 0;; ++i) {
      if (i > kRingLimit || !ValidEdge(s_, h0)) return false;
      if (cut.Side(s_, e_[h0].from) < 0) break;
      h0 = e_[h0].next;
      if (h0 == first) return false;  // the bisector misses the cell
    }
    // Forwards to the half-edge that ends on N's side (the entry), backwards
    // to the one that starts there (the exit).
    uint8_t entry = h0;
    for (int i = 0; cut.Side(s_, e_[entry].to) <= 0; ++i) {
      entry = e_[entry].next;
      if (i > kRingLimit || !ValidEdge(s_, entry)) return false;
    }
    uint8_t exit = h0;
    for (int i = 0; cut.Side(s_, e_[exit].from) <= 0; ++i) {
      exit = e_[exit].prev;
      if (i > kRingLimit || !ValidEdge(s_, exit)) return false;
    }
    if (entry == exit) return false;
    // The two points are always new vertices, also where one lies on an
    // existing vertex.
    const uint8_t p1 = CutPoint(cut, e_[entry].line, e_[entry].from);
    const uint8_t p2 = CutPoint(cut, e_[exit].line, e_[exit].to);
    if (p1 == VORONOI_NONE || p2 == VORONOI_NONE) return false;
    uint8_t mine = VORONOI_NONE;
    if (!Splice(n, exit, entry, p2, p1, cut.line, &mine)) return false;
    *entryOut = entry;
    *exitOut = exit;
    *p1Out = p1;
    *p2Out = p2;
    *firstS = mine;
    return true;
  }

  // A new vertex at the first cut's crossing of a half-edge: at its end
  // vertex where that lies on the bisector, else where the lines cross.
  uint8_t CutPoint(const Cut& cut, const VoronoiLine& edge, uint8_t end) {
    if (cut.Side(s_, end) != 0) return CrossingVertex(cut.line, edge);
    return AddVertex(s_, s_->vertices[end].fx, s_->vertices[end].fz);
  }

  // A new vertex where the bisector crosses a half-edge's line.
  uint8_t CrossingVertex(const VoronoiLine& cut, const VoronoiLine& edge) {
    int32_t x, z;
    if (!VORONOI_intersectLines(cut, edge, &x, &z)) return VORONOI_NONE;
    return AddVertex(s_, x, z);
  }

  // The edge between the new site and neighbour k, from `from` to `to` in
  // the new ring, after *lastS (none for the first): k's ring now runs
  // exit -> twin -> entry (exit ends at `to`, entry starts at `from`) and
  // what lay between is cut out.
  bool Splice(uint8_t k, uint8_t exit, uint8_t entry, uint8_t to, uint8_t from, const VoronoiLine& line,
              uint8_t* lastS) {
    const uint8_t mine = AddHalfEdge(s_, from, to, VORONOI_NONE, *lastS, line, VORONOI_NONE, site_);
    if (mine == VORONOI_NONE) return false;
    const uint8_t theirs = AddHalfEdge(s_, to, from, entry, exit, line, mine, k);
    if (theirs == VORONOI_NONE) return false;
    e_[mine].twin = theirs;
    if (*lastS != VORONOI_NONE) e_[*lastS].next = mine;
    if (!Remember(exit, entry)) return false;
    e_[exit].next = theirs;
    e_[exit].to = to;
    e_[entry].prev = theirs;
    e_[entry].from = from;
    s_->sites[k].mark = site_;
    *lastS = mine;
    return true;
  }

  // The half-edges strictly between exit and entry, freed once the new cell
  // is closed (their twins are still read until then).
  bool Remember(uint8_t exit, uint8_t entry) {
    const uint8_t first = e_[exit].next;
    if (first == entry) return true;
    if (chainCount_ >= kChainLimit) return false;
    chainFirst_[chainCount_] = first;
    chainLast_[chainCount_] = e_[entry].prev;
    ++chainCount_;
    return true;
  }

  bool FreeChains() {
    for (int c = 0; c < chainCount_; ++c) {
      uint8_t e = chainFirst_[c];
      for (int i = 0;; ++i) {
        if (i >= kChainLimit || !ValidEdge(s_, e)) return false;
        const uint8_t next = e_[e].next;
        FreeHalfEdge(s_, e);
        if (e == chainLast_[c]) break;
        e = next;
      }
    }
    return true;
  }

  VoronoiSet* s_;
  VoronoiHalfEdge* e_;
  uint8_t site_;
  int steps_ = 0;
  int chainCount_ = 0;
  uint8_t chainFirst_[kChainLimit];
  uint8_t chainLast_[kChainLimit];
};

// From the walk start across neighbouring cells toward the site nearest the
// target; 255 when a ring is too long.
uint8_t WalkToNearest(const VoronoiSet* s, int target) {
  uint8_t current = static_cast<uint8_t>(s->walkStart);
  uint8_t cameFrom = VORONOI_NONE;
  int64_t best = VORONOI_siteDistSq(s, target, current);
  for (;;) {
    uint8_t nearest = VORONOI_NONE;
    int64_t nearestDist = best;
    const uint8_t first = s->sites[current].firstEdge;
    uint8_t e = first;
    for (int i = 0; ValidEdge(s, e); ++i) {
      if (i >= kRingLimit) return VORONOI_NONE;
      const uint8_t twin = s->edges[e].twin;
      if (ValidEdge(s, twin)) {
        const uint8_t neighbour = s->edges[twin].site;
        if (neighbour != cameFrom && neighbour < s->siteCapacity) {
          const int64_t d = VORONOI_siteDistSq(s, target, neighbour);
          if (d == 0) return neighbour;
          if (d < nearestDist) {
            nearestDist = d;
            nearest = neighbour;
          }
        }
      }
      e = s->edges[e].next;
      if (e == first) break;
    }
    // Each step is strictly nearer, so the walk ends.
    if (nearest == VORONOI_NONE) return current;
    cameFrom = current;
    current = nearest;
    best = nearestDist;
  }
}

}  // namespace

// ---- arithmetic ------------------------------------------------------------
bool FX_quotient(int64_t numerator, int64_t denominator, int32_t* out) {
  if (denominator == 0) return false;
  const double q = static_cast<double>(numerator) / static_cast<double>(denominator) * 65536.0;
  if (!(q > -2147483648.0 && q < 2147483648.0)) return false;
  *out = static_cast<int32_t>(q);
  return true;
}

namespace voronoi_detail {

uint8_t AddVertex(VoronoiSet* s, int32_t fx, int32_t fz) {
  if (s->vertexCount >= s->vertexCapacity || s->vertexCount >= VORONOI_NONE) return VORONOI_NONE;
  const uint8_t i = static_cast<uint8_t>(s->vertexCount++);
  VoronoiVertex& v = s->vertices[i];
  v.fx = fx;
  v.fz = fz;
  v.x = FX_whole(fx);
  v.z = FX_whole(fz);
  v.edge = VORONOI_NONE;
  v.index = i;
  return i;
}

uint8_t AddHalfEdge(VoronoiSet* s, uint8_t from, uint8_t to, uint8_t next, uint8_t prev, const VoronoiLine& line,
                    uint8_t twin, uint8_t site) {
  const uint8_t i = s->freeHead;
  if (i == VORONOI_NONE || i == s->freeEnd) return VORONOI_NONE;
  VoronoiHalfEdge& e = s->edges[i];
  s->freeHead = e.freeNext;
  s->edges[s->freeHead].freePrev = VORONOI_NONE;
  e.from = from;
  e.to = to;
  e.next = next;
  e.prev = prev;
  e.line = line;
  e.twin = twin;
  e.site = site;
  e.freeNext = e.freePrev = VORONOI_NONE;
  s->sites[site].firstEdge = i;
  s->vertices[from].edge = i;
  s->vertices[to].edge = i;
  if (i >= s->edgeCount) s->edgeCount = i + 1;
  return i;
}

void FreeHalfEdge(VoronoiSet* s, uint8_t i) {
  VoronoiHalfEdge& e = s->edges[i];
  e.site = VORONOI_NONE;
  e.freePrev = VORONOI_NONE;
  e.freeNext = s->freeHead;
  if (s->freeHead != VORONOI_NONE) s->edges[s->freeHead].freePrev = i;
  if (s->freeEnd == VORONOI_NONE) s->freeEnd = i;
  s->freeHead = i;
}

void Invalidate(VoronoiSet* s) {
  s->siteCount = 0;
  s->state = VORONOI_INVALID;
}

}  // namespace voronoi_detail

// ---- internal operations ---------------------------------------------------
bool VORONOI_bisector(const VoronoiSet* s, int p, int q, VoronoiLine* out) {
  const VoronoiSite& sp = s->sites[p];
  const VoronoiSite& sq = s->sites[q];
  if (sp.x == sq.x && sp.z == sq.z) return false;
  const int32_t px = SiteFx(sp), pz = SiteFz(sp);
  const int32_t dx = SiteFx(sq) - px, dz = SiteFz(sq) - pz;
  const int32_t adx = dx < 0 ? -dx : dx, adz = dz < 0 ? -dz : dz;
  VoronoiLine l;
  if (adx > adz) {
    l.a = FX_ONE;
    if (!FX_quotient(dz, dx, &l.b)) return false;
    l.c = px + dx / 2 + FX_mul(pz, l.b) + FX_mul(dz / 2, l.b);
  } else {
    l.b = FX_ONE;
    if (!FX_quotient(dx, dz, &l.a)) return false;
    l.c = FX_mul(l.a, px + dx / 2) + pz + dz / 2;
  }
  *out = l;
  return true;
}

bool VORONOI_intersectLines(const VoronoiLine& l1, const VoronoiLine& l2, int32_t* x, int32_t* z) {
  const int64_t d = static_cast<int64_t>(FX_mul(l1.a, l2.b)) - FX_mul(l1.b, l2.a);
  if (d == 0) return false;
  const int64_t nx = static_cast<int64_t>(FX_mul(l2.b, l1.c)) - FX_mul(l1.b, l2.c);
  const int64_t nz = static_cast<int64_t>(FX_mul(l1.a, l2.c)) - FX_mul(l2.a, l1.c);
  int32_t rx, rz;
  if (!FX_quotient(nx, d, &rx) || !FX_quotient(nz, d, &rz)) return false;
  *x = rx;
  *z = rz;
  return true;
}

int64_t VORONOI_siteDistSq(const VoronoiSet* s, int i, int j) {
  const int64_t dx = s->sites[i].x - s->sites[j].x;
  const int64_t dz = s->sites[i].z - s->sites[j].z;
  return dx * dx + dz * dz;
}

int VORONOI_sideOfPoint(const VoronoiLine& l, int32_t x, int32_t z) {
  static constexpr int kCorners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const int64_t cx = static_cast<int64_t>(x) + kCorners[i][0] * kTolerance;
    const int64_t cz = static_cast<int64_t>(z) + kCorners[i][1] * kTolerance;
    const int64_t v = FxMul64(l.a, cx) + FxMul64(l.b, cz) - l.c;
    const int s = v > 0 ? 1 : v < 0 ? -1 : 0;
    if (s == 0 || (i > 0 && s != sign)) return 0;
    sign = s;
  }
  return sign;
}

// ---- the pools ---------------------------------------------------------------
bool VORONOI_allocSet(VoronoiSet* s, int vertexCapacity, int edgeCapacity, int siteCapacity) {
  std::memset(s, 0, sizeof *s);
  s->state = VORONOI_INVALID;
  s->freeHead = s->freeEnd = VORONOI_NONE;
  if (vertexCapacity < 3 || vertexCapacity > 255 || edgeCapacity < 3 || edgeCapacity > 255 || siteCapacity < 1 ||
      siteCapacity > 255)
    return false;
  s->vertices = static_cast<VoronoiVertex*>(MEM_alloc(kTag, sizeof(VoronoiVertex) * vertexCapacity, 0));
  s->edges = static_cast<VoronoiHalfEdge*>(MEM_alloc(kTag, sizeof(VoronoiHalfEdge) * edgeCapacity, 0));
  s->sites = static_cast<VoronoiSite*>(MEM_alloc(kTag, sizeof(VoronoiSite) * siteCapacity, 0));
  if (s->vertices == nullptr || s->edges == nullptr || s->sites == nullptr) {
    VORONOI_freeSet(s);
    return false;
  }
  std::memset(s->vertices, 0, sizeof(VoronoiVertex) * vertexCapacity);
  std::memset(s->edges, 0, sizeof(VoronoiHalfEdge) * edgeCapacity);
  std::memset(s->sites, 0, sizeof(VoronoiSite) * siteCapacity);
  s->vertexCapacity = vertexCapacity;
  s->edgeCapacity = edgeCapacity;
  s->siteCapacity = siteCapacity;
  return true;
}

void VORONOI_freeSet(VoronoiSet* s) {
  MEM_free(s->vertices);
  MEM_free(s->edges);
  MEM_free(s->sites);
  std::memset(s, 0, sizeof *s);
  s->state = VORONOI_INVALID;
  s->freeHead = s->freeEnd = VORONOI_NONE;
}

void VORONOI_init() {
  if (g_live) VORONOI_exit();
  g_live = true;
  const int32_t width = static_cast<int32_t>(FIELD_pitch.width);
  const int32_t length = static_cast<int32_t>(FIELD_pitch.length);
  for (int i = 0; i < VORONOI_SET_COUNT; ++i) {
    if (!VORONOI_allocSet(&g_sets[i], kShapes[i].vertices, kShapes[i].edges, kShapes[i].sites)) {
      PRINT_alert("VORONOI_init - Out of memory allocating set %d\n", i);
      continue;
    }
    if (i != VORONOI_LANE) VORONOI_reset(&g_sets[i], width, length);
    g_sets[i].state = VORONOI_INVALID;
  }
}

void VORONOI_exit() {
  for (VoronoiSet& s : g_sets) VORONOI_freeSet(&s);
  g_live = false;
}

VoronoiSet* VORONOI_getSet(int index) {
  if (!g_live || index < 0 || index >= VORONOI_SET_COUNT || g_sets[index].sites == nullptr) return nullptr;
  return &g_sets[index];
}

// ---- reset ---------------------------------------------------------------------
void VORONOI_reset(VoronoiSet* s, int32_t width, int32_t length) {
  if (s == nullptr || s->sites == nullptr) return;
  const int32_t f = width > length ? width : length;
  if (width <= 0 || length <= 0 || f > kMaxPitchSide || s->siteCapacity < 4 || s->vertexCapacity < 4 ||
      s->edgeCapacity < 7) {
    // Said once per refused size: the rebuild resets every few ticks.
    static int32_t saidWidth = -1, saidLength = -1;
    if (width != saidWidth || length != saidLength)
      PRINT_alert("VORONOI_reset - pitch %d x %d refused: each side must be 1 to %d units\n", width, length,
                  kMaxPitchSide);
    saidWidth = width;
    saidLength = length;
    Invalidate(s);
    return;
  }
  s->xMax = width * FX_ONE / 2;
  s->xMin = -s->xMax;
  s->zMax = length * FX_ONE / 2;
  s->zMin = -s->zMax;
  const int32_t big = f * FX_ONE;

  // Every record starts clean, so that a set depends on its line-up alone
  // (records beyond the counts are copied along with the rest).
  std::memset(s->vertices, 0, sizeof(VoronoiVertex) * s->vertexCapacity);
  std::memset(s->edges, 0, sizeof(VoronoiHalfEdge) * s->edgeCapacity);
  std::memset(s->sites, 0, sizeof(VoronoiSite) * s->siteCapacity);
  s->vertexCount = s->edgeCount = s->siteCount = 0;
  for (int i = 0; i < s->siteCapacity; ++i) s->sites[i].firstEdge = s->sites[i].nearest = s->sites[i].mark = VORONOI_NONE;
  for (int i = 0; i < s->vertexCapacity; ++i) s->vertices[i].index = static_cast<uint8_t>(i);
  for (int i = 0; i < s->edgeCapacity; ++i) {
    VoronoiHalfEdge& e = s->edges[i];
    e.index = static_cast<uint8_t>(i);
    e.site = VORONOI_NONE;
    e.freeNext = i + 1 < s->edgeCapacity ? static_cast<uint8_t>(i + 1) : VORONOI_NONE;
    e.freePrev = i > 0 ? static_cast<uint8_t>(i - 1) : VORONOI_NONE;
  }
  s->freeHead = 0;
  s->freeEnd = static_cast<uint8_t>(s->edgeCapacity - 1);

  const int top = s->siteCapacity - 1, left = s->siteCapacity - 2, right = s->siteCapacity - 3;
  // Whole units of the products: the integer part, toward zero, so that the
  // lower pair stays mirror images and their bisector is x = 0.
  const int16_t across = FX_whole(FX_mul(big, kGhostAcross));
  const int16_t down = FX_whole(FX_mul(big, -kGhostDown));
  const struct {
    int slot;
    int16_t x, z;
  } ghosts[3] = {
      {top, 0, FX_whole(FX_mul(big, kGhostUp))},
      {left, static_cast<int16_t>(-across), down},
      {right, across, down},
  };
  for (const auto& g : ghosts) {
    VoronoiSite& site = s->sites[g.slot];
    site.firstEdge = VORONOI_NONE;
    site.x = g.x;
    site.z = g.z;
    site.added = 0;
    site.owner = nullptr;
    site.nearest = VORONOI_NONE;
  }
  s->walkStart = top;

  const int32_t far = 5 * big;
  AddVertex(s, 0, 0);
  VoronoiLine lines[3];
  VORONOI_bisector(s, top, left, &lines[0]);
  VORONOI_bisector(s, left, right, &lines[1]);
  VORONOI_bisector(s, right, top, &lines[2]);
  AddVertex(s, -far, LineZAtX(lines[0], -far));
  AddVertex(s, LineXAtZ(lines[1], -far), -far);
  AddVertex(s, far, LineZAtX(lines[2], far));
  // By index: from, to, site, twin, line; each ghost ring is the pair of
  // rays (0, 3), (1, 4), (2, 5).
  static constexpr struct {
    uint8_t from, to;
    int siteFromTop;  // 0: top, 1: left, 2: right
    uint8_t twin, line, ringMate;
  } kEdges[6] = {
      {0, 1, 1, 1, 0, 3}, {1, 0, 0, 0, 0, 4}, {0, 2, 2, 3, 1, 5},
      {2, 0, 1, 2, 1, 0}, {0, 3, 0, 5, 2, 1}, {3, 0, 2, 4, 2, 2},
  };
  for (const auto& r : kEdges) {
    const uint8_t site = static_cast<uint8_t>(top - r.siteFromTop);
    AddHalfEdge(s, r.from, r.to, r.ringMate, r.ringMate, lines[r.line], r.twin, site);
  }
  s->state = VORONOI_RESET;
}

// ---- insertion -----------------------------------------------------------------
int VORONOI_addSite(VoronoiSet* s, int32_t x, int32_t z, MatchPlayer* owner) {
  if (s == nullptr || s->sites == nullptr) return VORONOI_NONE;
  if (s->state != VORONOI_RESET && s->state != VORONOI_BUILT) {
    Invalidate(s);
    return VORONOI_NONE;
  }
  if (s->siteCount >= s->siteCapacity - 3) {
    Invalidate(s);
    return VORONOI_NONE;
  }
  const uint8_t n = static_cast<uint8_t>(s->siteCount++);
  VoronoiSite& site = s->sites[n];
  site.added = 1;
  site.firstEdge = VORONOI_NONE;
  site.owner = owner;
  site.nearest = VORONOI_NONE;
  site.x = static_cast<int16_t>(x < -32767 ? -32767 : x > 32767 ? 32767 : x);
  site.z = static_cast<int16_t>(z < -32767 ? -32767 : z > 32767 ? 32767 : z);
  const int64_t fx = static_cast<int64_t>(x) * FX_ONE, fz = static_cast<int64_t>(z) * FX_ONE;
  if (fx < s->xMin || fx > s->xMax || fz < s->zMin || fz > s->zMax) return n;

  const uint8_t nearest = WalkToNearest(s, n);
  if (nearest == VORONOI_NONE) {
    Invalidate(s);
    return VORONOI_NONE;
  }
  site.nearest = nearest;
  const VoronoiSite& ns = s->sites[nearest];
  if (std::abs(x - ns.x) <= 2 && std::abs(z - ns.z) <= 2) return n;

  Insertion work(s, n);
  const bool ok = work.Run(nearest);
  if (!ok) {
    Invalidate(s);
    return VORONOI_NONE;
  }
  s->state = VORONOI_BUILT;
  return n;
}

// ---- copy ------------------------------------------------------------------------
void VORONOI_copy(const VoronoiSet* src, VoronoiSet* dst) {
  if (src == nullptr || dst == nullptr || src == dst || src->sites == nullptr || dst->sites == nullptr) return;
  if (dst->vertexCapacity < src->vertexCapacity || dst->edgeCapacity < src->edgeCapacity ||
      dst->siteCapacity < src->siteCapacity) {
    Invalidate(dst);
    return;
  }
  const int shift = dst->siteCapacity - src->siteCapacity;
  const int firstGhost = src->siteCapacity - 3;
  auto moved = [&](uint8_t site) -> uint8_t {
    return site != VORONOI_NONE && site >= firstGhost ? static_cast<uint8_t>(site + shift) : site;
  };
  std::memcpy(dst->vertices, src->vertices, sizeof(VoronoiVertex) * src->vertexCapacity);
  std::memcpy(dst->edges, src->edges, sizeof(VoronoiHalfEdge) * src->edgeCapacity);
  std::memcpy(dst->sites, src->sites, sizeof(VoronoiSite) * firstGhost);
  for (int i = 0; i < firstGhost; ++i) dst->sites[i].nearest = moved(dst->sites[i].nearest);
  for (int i = firstGhost; i < dst->siteCapacity - 3; ++i) {
    dst->sites[i] = VoronoiSite{};
    dst->sites[i].firstEdge = dst->sites[i].nearest = dst->sites[i].mark = VORONOI_NONE;
  }
  for (int g = 0; g < 3; ++g) dst->sites[dst->siteCapacity - 3 + g] = src->sites[firstGhost + g];
  for (int i = 0; i < src->edgeCapacity; ++i) dst->edges[i].site = moved(dst->edges[i].site);
  // The records beyond the source's pool continue its free list with the
  // links of a reset.
  for (int i = src->edgeCapacity; i < dst->edgeCapacity; ++i) {
    VoronoiHalfEdge& e = dst->edges[i];
    e.index = static_cast<uint8_t>(i);
    e.site = VORONOI_NONE;
    e.freeNext = i + 1 < dst->edgeCapacity ? static_cast<uint8_t>(i + 1) : VORONOI_NONE;
    e.freePrev = static_cast<uint8_t>(i - 1);
  }
  for (int i = src->vertexCapacity; i < dst->vertexCapacity; ++i) {
    dst->vertices[i] = VoronoiVertex{};
    dst->vertices[i].index = static_cast<uint8_t>(i);
  }
  dst->freeHead = src->freeHead;
  dst->freeEnd = src->freeEnd;
  if (dst->edgeCapacity > src->edgeCapacity) {
    const uint8_t extra = static_cast<uint8_t>(src->edgeCapacity);
    dst->edges[extra].freePrev = src->freeEnd;
    if (src->freeEnd != VORONOI_NONE)
      dst->edges[src->freeEnd].freeNext = extra;
    else
      dst->freeHead = extra;
    dst->freeEnd = static_cast<uint8_t>(dst->edgeCapacity - 1);
  }
  dst->vertexCount = src->vertexCount;
  dst->edgeCount = src->edgeCount;
  dst->siteCount = src->siteCount;
  dst->state = src->state;
  dst->walkStart = moved(static_cast<uint8_t>(src->walkStart));
  dst->xMax = src->xMax;
  dst->xMin = src->xMin;
  dst->zMax = src->zMax;
  dst->zMin = src->zMin;
}
