// The staggered maintenance of the Voronoi sets the CPU reads: home (sets 0
// and 2, and the base 6), away (1 and 3) and combined (4 and 5), one rebuilt
// per tick in rotation, all three after a dead-ball or presentation state or
// a frame without ticks. The sets and their rebuild order are
// voronoi_rebuild.h's; the frame hands over its players and keeps each
// one's seven site numbers in his record.
#include "match/core/aiaccess.h"
#include "match/core/aiframe.h"
#include "match/core/teams.h"
#include "match/core/voronoi_rebuild.h"

namespace {

bool g_allowed = true;
bool g_fullPending = false;
int32_t g_rotation = 0;
// The line-ups handed to the rebuild, one slot per team-order place; a
// slot keeps its site numbers between rebuilds until another player takes
// it.
VoronoiSquad g_squads[2];

void Place(VoronoiSquad* squad, MatchPlayer* p, bool keeper) {
  VoronoiMember& m = squad->members[squad->count++];
  if (m.owner != p) {
    m.owner = p;
    for (int32_t& index : m.siteIndex) index = VORONOI_NONE;
  }
  const float* position = AI_getPlayerPosition(p);
  m.x = position[0];
  m.z = position[2];
  m.keeper = keeper;
}

// The team's players in team order; the goalkeeper is the player in
// position 0, else the team's goalkeeper reference.
void Gather(int team) {
  const MatchTeam& t = AI_teams[team];
  VoronoiSquad& squad = g_squads[team];
  squad.count = 0;
  bool keeper = false;
  for (int i = 0; i < t.playerCount && i < 11; ++i) {
    if (MatchPlayer* p = t.players[i]) {
      keeper = keeper || p->positionIndex == 0;
      Place(&squad, p, p->positionIndex == 0);
    }
  }
  if (!keeper && t.goalkeeper != nullptr && squad.count < 11) Place(&squad, t.goalkeeper, true);
}

// Each player's site numbers in the seven sets, into his record.
void Store(int team) {
  const VoronoiSquad& squad = g_squads[team];
  for (int i = 0; i < squad.count; ++i) {
    const VoronoiMember& m = squad.members[i];
    MatchPlayer* p = m.owner;
    p->siteHome = m.siteIndex[VORONOI_TEAM0];
    p->siteAway = m.siteIndex[VORONOI_TEAM1];
    p->siteHomeKeeper = m.siteIndex[VORONOI_TEAM0_KEEPER];
    p->siteAwayKeeper = m.siteIndex[VORONOI_TEAM1_KEEPER];
    p->siteCombinedWork = m.siteIndex[VORONOI_OUTFIELD];
    p->siteCombined = m.siteIndex[VORONOI_ALL];
    p->siteCopy = m.siteIndex[VORONOI_TEAM0_COPY];
  }
}

void RebuildTeam(int team) {
  Gather(team);
  VORONOI_rebuildTeamSets(&g_squads[team], team);
  Store(team);
}

void RebuildCombined() {
  Gather(0);
  Gather(1);
  VORONOI_rebuildCombinedSets(g_squads);
  Store(0);
  Store(1);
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
  g_fullPending = false;  // a full rebuild left pending by the last match is not this one's
  g_squads[0] = g_squads[1] = VoronoiSquad{};
}

int32_t VORONOI_rotation() { return g_rotation; }
