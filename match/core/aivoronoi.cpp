// The staggered maintenance of the three Voronoi sets the CPU reads: home,
// away and combined, one rebuilt per tick in rotation, all three after a
// dead-ball or presentation state or a frame without ticks.
#include "match/core/aiaccess.h"
#include "match/core/aiframe.h"
#include "match/core/standin_team.h"

namespace {

// The sets, by their roles.
enum VoronoiSet {
  SET_HOME_WORK,
  SET_HOME_KEEPER,
  SET_AWAY_WORK,
  SET_AWAY_KEEPER,
  SET_COMBINED_BASE,
  SET_COMBINED_WORK,
  SET_COMBINED_FINAL,
};

bool g_allowed = true;
bool g_fullPending = false;
int32_t g_rotation = 0;

// Inserts every outfield player of the team (the goalkeeper is left for the
// keeper sets) and answers the team's goalkeeper.
MatchPlayer* AddTeamSites(int set, int team, int index) {
  MatchPlayer* keeper = nullptr;
  const MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < 11; ++i) {
    MatchPlayer* p = t.players[i];
    if (p == nullptr) continue;
    if (p->positionIndex == 0) {
      keeper = p;
      continue;
    }
    const int site = VORONOI_addSite(set, static_cast<int32_t>(AI_getPlayerPosition(p)[0]), static_cast<int32_t>(AI_getPlayerPosition(p)[2]), p);
    if (index == 0) {
      p->siteHome = site;
      p->siteCombinedWork = p->siteCombined = site;
    } else {
      p->siteAway = site;
      p->siteCopy = site;
    }
  }
  return keeper != nullptr ? keeper : t.goalkeeper;
}

MatchPlayer* RebuildTeam(int team) {
  const int work = team == 0 ? SET_HOME_WORK : SET_AWAY_WORK;
  const int keeperSet = team == 0 ? SET_HOME_KEEPER : SET_AWAY_KEEPER;
  VORONOI_reset(work);
  MatchPlayer* keeper = AddTeamSites(work, team, team);
  VORONOI_copy(work, keeperSet);
  if (keeper != nullptr) {
    const int site = VORONOI_addSite(keeperSet, static_cast<int32_t>(AI_getPlayerPosition(keeper)[0]),
                                     static_cast<int32_t>(AI_getPlayerPosition(keeper)[2]), keeper);
    (team == 0 ? keeper->siteHomeKeeper : keeper->siteAwayKeeper) = site;
  }
  if (team == 0) VORONOI_copy(work, SET_COMBINED_BASE);
  VORONOI_finish(work);
  VORONOI_finish(keeperSet);
  return keeper;
}

void RebuildCombined() {
  VORONOI_copy(SET_COMBINED_BASE, SET_COMBINED_WORK);
  const MatchTeam& home = AI_teams[0];
  for (int i = 0; i < home.playerCount && i < 11; ++i)
    if (MatchPlayer* p = home.players[i]) p->siteCombinedWork = p->siteCombined = p->siteHome;
  const MatchTeam& away = AI_teams[1];
  for (int i = 0; i < away.playerCount && i < 11; ++i) {
    MatchPlayer* p = away.players[i];
    if (p == nullptr || p->positionIndex == 0) continue;
    p->siteCombinedWork = p->siteCombined = VORONOI_addSite(
        SET_COMBINED_WORK, static_cast<int32_t>(AI_getPlayerPosition(p)[0]), static_cast<int32_t>(AI_getPlayerPosition(p)[2]), p);
  }
  VORONOI_copy(SET_COMBINED_WORK, SET_COMBINED_FINAL);
  for (const MatchTeam& t : AI_teams)
    if (MatchPlayer* k = t.goalkeeper)
      k->siteCombined = VORONOI_addSite(SET_COMBINED_FINAL, static_cast<int32_t>(AI_getPlayerPosition(k)[0]),
                                        static_cast<int32_t>(AI_getPlayerPosition(k)[2]), k);
  VORONOI_finish(SET_COMBINED_WORK);
  VORONOI_finish(SET_COMBINED_FINAL);
}

void RebuildAll() {
  RebuildTeam(0);
  RebuildTeam(1);
  RebuildCombined();
}

}  // namespace

void VORONOI_tickStaggered() {
  if (!g_allowed) return;
  ++g_rotation;
  if (g_fullPending) {
    g_fullPending = false;
    RebuildAll();
    return;
  }
  switch (g_rotation % 3) {
    case 0:
      RebuildTeam(0);
      break;
    case 1:
      RebuildTeam(1);
      break;
    default:
      RebuildCombined();
      break;
  }
}

void VORONOI_rebuild() {
  AiFrameControl& control = AI_control();
  if (control.trace) control.trace("VORONOI_rebuild");
  ++control.voronoiRebuilds;
  RebuildAll();
}

void AI_noteTicksRun(int flag) {
  AiFrameControl& control = AI_control();
  if (control.trace) control.trace("AI_noteTicksRun");
  control.lastNoteTicksRun = flag;
  g_allowed = flag != 0;
  if (flag != 0) g_fullPending = false;
}

void VORONOI_markFullRebuild() { g_fullPending = true; }

void VORONOI_startMatch() {
  g_rotation = 0;
  g_allowed = true;
}

int32_t VORONOI_rotation() { return g_rotation; }
