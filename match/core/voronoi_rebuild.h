// The rebuild of the seven player sets from the two line-ups, in the order
// the sets depend on one another:
//   team t: reset set t; insert each outfield player in team order (the
//   goalkeeper is skipped and remembered); copy set t into set 2 + t; insert
//   the goalkeeper there; for team 0 only, copy set 0 into set 6 (the
//   unclipped base of the combined sets); finish sets t and 2 + t.
//   combined: reset set 4; copy set 6 into it; insert each site of set 1
//   (its whole-unit x and z and owner as they stand there; when set 1 is
//   invalid, team 1's outfield players as they stand); copy set 4 into
//   set 5; insert both goalkeepers there; finish sets 4 and 5.
// A finished set takes no further sites, which is why set 6 keeps an
// unclipped copy. The rebuild takes positions through plain records, so the
// frame keeps the players and hands them over; each member gets his site
// index in every set he was inserted into (copies keep indices), 255 where
// an insertion failed or he is not in the set. The combined rebuild finds
// team 1's members by owner, so owners must be distinct.
#pragma once

#include <cstdint>

#include "match/core/voronoi.h"

struct VoronoiMember {
  float x, z;  // the body's position; truncated to whole units on insertion
  MatchPlayer* owner;
  uint8_t keeper;           // the goalkeeper of his team
  int32_t siteIndex[7];     // by set 0-6; written by the rebuild
};

struct VoronoiSquad {
  VoronoiMember members[11];
  int32_t count;
};

// Sets 0 and 2 (and 6) from team 0, or sets 1 and 3 from team 1.
void VORONOI_rebuildTeamSets(VoronoiSquad* squad, int team);
// Sets 4 and 5 from sets 6 and 1 and both goalkeepers.
void VORONOI_rebuildCombinedSets(VoronoiSquad squads[2]);
// All seven: team 0, team 1, combined.
void VORONOI_rebuildAllSets(VoronoiSquad squads[2]);
