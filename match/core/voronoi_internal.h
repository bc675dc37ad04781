// Record handling shared by the diagram's construction and its clipping.
#pragma once

#include "match/core/voronoi.h"

namespace voronoi_detail {

// Appends a vertex at 16.16 (fx, fz); 255 when the set's vertex pool (or the
// byte index range) is full.
uint8_t AddVertex(VoronoiSet* set, int32_t fx, int32_t fz);
// Takes the record at the free head and fills it; the site's first edge and
// both vertices' edge fields name it. 255 when the free list holds only that
// one record.
uint8_t AddHalfEdge(VoronoiSet* set, uint8_t from, uint8_t to, uint8_t next, uint8_t prev, const VoronoiLine& line,
                    uint8_t twin, uint8_t site);
// Returns a record to the head of the free list.
void FreeHalfEdge(VoronoiSet* set, uint8_t edge);
// Empties the set's sites and marks it invalid: the failure of an insertion
// or of the clipping.
void Invalidate(VoronoiSet* set);

}  // namespace voronoi_detail
