// The rebuild of the player sets from the two line-ups.
#include "match/core/voronoi_rebuild.h"

#include <initializer_list>

#include "match/core/field.h"
#include "match/core/tickprofile.h"

namespace {

int Insert(int set, const VoronoiMember& m) {
  // The casts truncate toward zero. The result is stored as the member's site index, with 255 for
  // a failed insertion.
  return VORONOI_addSite(VORONOI_getSet(set), static_cast<int32_t>(m.x), static_cast<int32_t>(m.z), m.owner);
}

void ResetToPitch(int set) {
  VORONOI_reset(VORONOI_getSet(set), static_cast<int32_t>(FIELD_pitch.width),
                static_cast<int32_t>(FIELD_pitch.length));
}

VoronoiMember* Keeper(VoronoiSquad* squad) {
  // Null when no member is flagged; with several flagged, the last one is taken.
  VoronoiMember* keeper = nullptr;
  for (int i = 0; i < squad->count; ++i)
    if (squad->members[i].keeper) keeper = &squad->members[i];
  return keeper;
}

}  // namespace

void VORONOI_rebuildTeamSets(VoronoiSquad* squad, int team) {
  TickPartScope profile(TICKPART_VORONOI);
  // Without the sets nothing is touched, and the members keep the site indices they had.
  if (VORONOI_getSet(0) == nullptr) return;
  const int work = team == 0 ? VORONOI_TEAM0 : VORONOI_TEAM1;
  // Relies on the numbering of the sets: 0 pairs with 2, and 1 with 3.
  const int withKeeper = work + 2;
  ResetToPitch(work);
  VoronoiMember* keeper = Keeper(squad);
  for (int i = 0; i < squad->count; ++i) {
    VoronoiMember& m = squad->members[i];
    // Only the indices of the sets this call rebuilds are cleared; the goalkeeper's stay 255 in
    // the sets he is not put into.
    for (int s : {work, withKeeper}) m.siteIndex[s] = VORONOI_NONE;
    if (team == 0) m.siteIndex[VORONOI_TEAM0_COPY] = VORONOI_NONE;
    if (m.keeper) continue;
    m.siteIndex[work] = Insert(work, m);
  }
  // The copy is made before either set is finished, because the goalkeeper still has to go into
  // it. Site numbers survive copying, so the next loop can carry the indices over.
  VORONOI_copy(VORONOI_getSet(work), VORONOI_getSet(withKeeper));
  for (int i = 0; i < squad->count; ++i) squad->members[i].siteIndex[withKeeper] = squad->members[i].siteIndex[work];
  if (keeper != nullptr) keeper->siteIndex[withKeeper] = Insert(withKeeper, *keeper);
  if (team == 0) {
    // Taken while the set is still unfinished, since the combined rebuild adds team 1 on top of
    // it.
    VORONOI_copy(VORONOI_getSet(work), VORONOI_getSet(VORONOI_TEAM0_COPY));
    for (int i = 0; i < squad->count; ++i)
      squad->members[i].siteIndex[VORONOI_TEAM0_COPY] = squad->members[i].siteIndex[work];
  }
  VORONOI_finish(VORONOI_getSet(work));
  VORONOI_finish(VORONOI_getSet(withKeeper));
}

void VORONOI_rebuildCombinedSets(VoronoiSquad squads[2]) {
  TickPartScope profile(TICKPART_VORONOI);
  if (VORONOI_getSet(0) == nullptr) return;
  VoronoiSet* outfield = VORONOI_getSet(VORONOI_OUTFIELD);
  VoronoiSet* all = VORONOI_getSet(VORONOI_ALL);
  ResetToPitch(VORONOI_OUTFIELD);
  VORONOI_copy(VORONOI_getSet(VORONOI_TEAM0_COPY), outfield);
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < squads[t].count; ++i) {
      VoronoiMember& m = squads[t].members[i];
      // Team 1 starts at 255 here and gets its indices from the insertions below.
      m.siteIndex[VORONOI_OUTFIELD] = t == 0 ? m.siteIndex[VORONOI_TEAM0_COPY] : VORONOI_NONE;
    }
  // Team 1 as its own set holds it, site by site; when that set failed (and
  // so holds no sites) the outfield players where they stand.
  const VoronoiSet* away = VORONOI_getSet(VORONOI_TEAM1);
  if (away->state == VORONOI_INVALID) {
    for (int i = 0; i < squads[1].count; ++i) {
      VoronoiMember& m = squads[1].members[i];
      if (!m.keeper) m.siteIndex[VORONOI_OUTFIELD] = Insert(VORONOI_OUTFIELD, m);
    }
  }
  for (int j = 0; away->state != VORONOI_INVALID && j < away->siteCount; ++j) {
    const VoronoiSite& site = away->sites[j];
    // When this fails, the member with that owner gets the failure value as his index.
    const int index = VORONOI_addSite(outfield, site.x, site.z, site.owner);
    for (int i = 0; i < squads[1].count; ++i)
      if (squads[1].members[i].owner == site.owner) squads[1].members[i].siteIndex[VORONOI_OUTFIELD] = index;
  }
  // Copied before outfield is finished, so that both goalkeepers can still be added to all.
  VORONOI_copy(outfield, all);
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < squads[t].count; ++i)
      squads[t].members[i].siteIndex[VORONOI_ALL] = squads[t].members[i].siteIndex[VORONOI_OUTFIELD];
  }
  // Runs after the index copy above, which would otherwise overwrite the goalkeepers' new indices
  // with 255.
  for (int t = 0; t < 2; ++t)
    if (VoronoiMember* keeper = Keeper(&squads[t])) keeper->siteIndex[VORONOI_ALL] = Insert(VORONOI_ALL, *keeper);
  VORONOI_finish(outfield);
  VORONOI_finish(all);
}

void VORONOI_rebuildAllSets(VoronoiSquad squads[2]) {
  // Both team rebuilds come first because the combined one reads set 6 and set 1, which they fill.
  VORONOI_rebuildTeamSets(&squads[0], 0);
  VORONOI_rebuildTeamSets(&squads[1], 1);
  VORONOI_rebuildCombinedSets(squads);
}
