// Voronoi diagrams of the players' positions: for each team, and for both
// teams together, every player owns the cell of ground nearer to him than to
// any other player of the set. The CPU, the goalkeeper and pass targeting ask
// them who owns a point and where a player's cell reaches (voronoi_query.h).
//
// Numbers. All diagram geometry is 16.16 fixed point in match units (48 a
// yard): the low 16 bits are the fraction, and sites and vertices also keep
// their whole-unit part (toward zero) as a 16-bit value, so every
// coordinate stays within +-32767 units. Products go through FX_mul; a
// quotient that yields a coordinate is formed in double precision, times
// 65536, truncated toward zero. Indices into the record arrays are bytes;
// 255 means none.
//
// A set is a half-edge structure. Each cell is a ring of half-edges running
// counterclockwise (x to the right, z up), so the site lies on the left of
// each; the edge between two cells is a pair of twin half-edges, one in each
// ring. A reset set holds three ghost sites far outside the pitch whose
// unbounded cells cover the plane; their rings are two rays from the centre
// spot out to far vertices at +-5 F (F the larger pitch side), closed through
// infinity. Sites are inserted one at a time (the new cell is cut out of its
// neighbours), then the set is finished: every cell is clipped to the pitch
// rectangle and only now may queries read it.
//
// Per set: reset (state 0) -> insertions (state 1) -> finish (state 2). Any
// failure, an insertion into a finished set, or finishing a set into which
// nothing was inserted gives state 3, which no query reads, until the next
// reset. Every walk is bounded (200 half-edges a ring, 2000 neighbour steps,
// 300 freed records and chains, 5000 clipping steps) and every record taken
// is checked against the set's capacity, so a degenerate line-up ends in an
// invalid set rather than a hang or a write past a pool.
//
// The eight sets are module globals, allocated once by VORONOI_init; nothing
// allocates after that. Main thread only, inside the AI tick.
#pragma once

#include <cstdint>

struct MatchPlayer;

// ---- 16.16 arithmetic ------------------------------------------------------
constexpr int32_t FX_ONE = 65536;

// The 64-bit product shifted right by 16, plus bit 15 of the product (rounds
// half up).
inline int32_t FX_mul(int32_t a, int32_t b) {
  const int64_t p = static_cast<int64_t>(a) * b;
  return static_cast<int32_t>((p >> 16) + ((p >> 15) & 1));
}

// (numerator / denominator) x 65536 in double precision, truncated toward
// zero. False for a zero denominator or a result outside +-32767 units (the
// caller treats both as "no point").
bool FX_quotient(int64_t numerator, int64_t denominator, int32_t* out);

// The whole-unit part of a 16.16 value, toward zero (so that mirror-image
// points keep mirror-image whole units).
inline int16_t FX_whole(int32_t v) { return static_cast<int16_t>(v / FX_ONE); }

// ---- records ---------------------------------------------------------------
constexpr uint8_t VORONOI_NONE = 255;

// a x + b z = c, 16.16; the larger of |a| and |b| is exactly FX_ONE.
struct VoronoiLine {
  int32_t a, b, c;
};

struct VoronoiSite {
  uint8_t firstEdge;  // one half-edge of the cell; 255: no cell
  int16_t x, z;       // whole units
  uint8_t added;      // 1 for a site added by VORONOI_addSite, 0 for a ghost
  MatchPlayer* owner;
  uint8_t nearest;    // the site found nearest when this one was inserted
  uint8_t mark;       // the site being inserted when this cell was last cut
  // The cell's bounding box in whole units, set when the set is finished:
  // VORONOI_findCell walks only the rings whose box holds the point.
  int16_t minX, maxX, minZ, maxZ;
};

struct VoronoiVertex {
  int16_t x, z;    // whole units
  uint8_t edge;    // the last half-edge created that starts or ends here
  uint8_t index;   // the vertex's own index
  int32_t fx, fz;  // 16.16
};
static_assert(sizeof(VoronoiVertex) == 16);

struct VoronoiHalfEdge {
  uint8_t from, to;    // vertex indices
  uint8_t site;        // the cell it bounds; 255 while the record is free
  uint8_t next, prev;  // ring neighbours
  uint8_t twin;        // 255 on the pitch border
  VoronoiLine line;    // the bisector or border line it lies on
  uint8_t index;       // the record's own index
  uint8_t freeNext, freePrev;  // the free list of unused records (255: end)
};

enum VoronoiState : int32_t {
  VORONOI_RESET = 0,
  VORONOI_BUILT = 1,
  VORONOI_FINISHED = 2,
  VORONOI_INVALID = 3,
};

struct VoronoiSet {
  VoronoiVertex* vertices;
  int32_t vertexCount, vertexCapacity;  // the count only grows until a reset
  VoronoiHalfEdge* edges;
  int32_t edgeCount, edgeCapacity;  // the count is the high-water mark
  VoronoiSite* sites;  // players from 0 up, the ghosts in the last three slots
  int32_t siteCount, siteCapacity;
  int32_t state;      // VoronoiState
  int32_t walkStart;  // where every nearest-site walk begins: the last slot
  int32_t xMax, xMin, zMax, zMin;  // the pitch rectangle, 16.16
  uint8_t freeHead, freeEnd;
};

// The sets by their roles.
enum VoronoiSetId {
  VORONOI_TEAM0 = 0,        // team 0's outfield players
  VORONOI_TEAM1 = 1,        // team 1's outfield players
  VORONOI_TEAM0_KEEPER = 2,  // team 0's outfield players and goalkeeper
  VORONOI_TEAM1_KEEPER = 3,  // team 1's outfield players and goalkeeper
  VORONOI_OUTFIELD = 4,     // the outfield players of both teams
  VORONOI_ALL = 5,          // all 22 players
  VORONOI_TEAM0_COPY = 6,   // an unclipped copy of set 0, the base of 4 and 5
  VORONOI_LANE = 7,         // the lane triangle of VORONOI_testSegment
  VORONOI_SET_COUNT = 8,
};

// ---- lifecycle -------------------------------------------------------------
// Allocates the eight sets (tag "AI::voronoi"), resets sets 0-6 to the pitch
// of FIELD_pitch and marks them invalid, so nothing is read before the first
// rebuild. Called by the AI init after the pitch record is filled; a second
// call frees the first sets.
void VORONOI_init();
// Frees every set; the globals read as absent afterwards.
void VORONOI_exit();
// One of the eight global sets; null outside VORONOI_init .. VORONOI_exit or
// for an index outside 0-7.
VoronoiSet* VORONOI_getSet(int index);
// Allocates the three arrays of one set (capacities at most 255 records:
// indices are bytes) and leaves it invalid. False, with the set emptied,
// when an allocation fails or a capacity is out of range.
bool VORONOI_allocSet(VoronoiSet* set, int vertexCapacity, int edgeCapacity, int siteCapacity);
void VORONOI_freeSet(VoronoiSet* set);

// ---- building --------------------------------------------------------------
// Empties the set and builds the ghost diagram for a pitch of these whole-unit
// sizes; state 0. A pitch whose far vertices (+-5 F) would leave +-32767
// units (F above 6553), or one without size, is refused with a print (once
// per size) and the set is invalid.
void VORONOI_reset(VoronoiSet* set, int32_t width, int32_t length);
// Adds a site at whole-unit (x, z) for the owner; returns its index, or 255
// when the insertion failed (the whole set is invalid then: state 3, no
// sites). A site off the pitch, or within 2 units in both x and z of its
// nearest site, gets an index but no cell. Only states 0 and 1 take sites;
// any other state becomes 3.
int VORONOI_addSite(VoronoiSet* set, int32_t x, int32_t z, MatchPlayer* owner);
// Copies a diagram into a set of the same or larger capacities: records over
// the destination's first records, the ghosts into its last three site slots
// (indices naming them moved up), the free list carried on into the
// destination's extra records. A destination smaller than the source becomes
// invalid.
void VORONOI_copy(const VoronoiSet* source, VoronoiSet* destination);
// Clips a built set to the pitch and makes it readable: 1 and state 2. A set
// already finished stays so (0); any other state, or running out of records
// while clipping, gives state 3 (0).
int VORONOI_finish(VoronoiSet* set);

// ---- internal operations, open for the tests -------------------------------
// The perpendicular bisector of sites p and q; false (nothing written) when
// they coincide.
bool VORONOI_bisector(const VoronoiSet* set, int p, int q, VoronoiLine* out);
// The crossing of two lines in 16.16; false when parallel or out of range.
bool VORONOI_intersectLines(const VoronoiLine& l1, const VoronoiLine& l2, int32_t* x, int32_t* z);
// Squared distance of two sites from their whole-unit coordinates.
int64_t VORONOI_siteDistSq(const VoronoiSet* set, int i, int j);
// Side of a 16.16 point against a line with the 0.1-unit tolerance: the
// sign of a x + b z - c, the same at the four corners (x +- 6553, z +- 6553),
// else 0 (on the line).
int VORONOI_sideOfPoint(const VoronoiLine& line, int32_t x, int32_t z);
