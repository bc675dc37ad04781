// What every finished Voronoi set must hold, checked record by record: each
// cell a closed counterclockwise ring of its own half-edges inside the
// pitch, twins that mirror each other, and cells that tile the pitch.
#pragma once

#include <cstdint>
#include <string>

#include "match/core/voronoi.h"

struct VoronoiCheck {
  std::string fault;   // empty when the set is sound
  int64_t twiceArea = 0;  // the cells' areas summed, doubled
  int cells = 0;
};

inline VoronoiCheck VoronoiCheckSet(const VoronoiSet& s) {
  VoronoiCheck r;
  auto fail = [&](int site, const char* what) {
    if (r.fault.empty()) r.fault = "site " + std::to_string(site) + ": " + what;
  };
  const int32_t hw = s.xMax / FX_ONE, hl = s.zMax / FX_ONE;
  for (int i = 0; i < s.siteCount; ++i) {
    const uint8_t first = s.sites[i].firstEdge;
    if (first == VORONOI_NONE) continue;
    ++r.cells;
    int64_t twice = 0;
    uint8_t e = first;
    int n = 0;
    do {
      if (e >= s.edgeCount || ++n > s.edgeCount) return fail(i, "ring leaves the records or does not close"), r;
      const VoronoiHalfEdge& h = s.edges[e];
      const VoronoiHalfEdge& next = s.edges[h.next];
      if (h.site != i) fail(i, "half-edge of another site in the ring");
      if (h.to != next.from || next.prev != e) fail(i, "ring not linked end to start");
      const VoronoiVertex& a = s.vertices[h.from];
      const VoronoiVertex& b = s.vertices[h.to];
      if (a.x < -hw || a.x > hw || a.z < -hl || a.z > hl) fail(i, "vertex off the pitch");
      if (h.twin != VORONOI_NONE) {
        const VoronoiHalfEdge& t = s.edges[h.twin];
        const VoronoiVertex& ta = s.vertices[t.from];
        const VoronoiVertex& tb = s.vertices[t.to];
        if (t.twin != e || t.site == i || ta.x != b.x || ta.z != b.z || tb.x != a.x || tb.z != a.z)
          fail(i, "twin does not mirror its half-edge");
      }
      twice += static_cast<int64_t>(a.x) * b.z - static_cast<int64_t>(a.z) * b.x;
      e = h.next;
    } while (e != first);
    if (twice <= 0) fail(i, "ring not counterclockwise");
    r.twiceArea += twice;
  }
  for (int g = s.siteCapacity - 3; g < s.siteCapacity; ++g)
    if (s.sites[g].firstEdge != VORONOI_NONE) fail(g, "ghost cell reachable after finishing");
  return r;
}
