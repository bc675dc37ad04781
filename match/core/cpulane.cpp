/*
 * Tells whether outfield opponents stand between a point and the centre of the goal line a team
 * attacks. A fresh test lays its triangle into the shared lane set and then looks up each
 * opponent's ground position there, so it replaces the lane an earlier test left behind. The
 * goal-lane test picks its width by where the point lies, while the shot test uses one narrow
 * width. The cached query answers from the situation table when it can and otherwise runs a fresh
 * goal-lane test.
 */
#include "match/core/cpulane.h"

#include "match/core/cpuchoice.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/core/matchstate.h"
#include "match/core/voronoi_query.h"
#include "anim/body.h"

namespace {

constexpr float kGoalLaneWidth = 8.0f;
constexpr float kPenaltyAreaLaneWidth = 10.0f;
constexpr float kShotLaneWidth = 40.0f;

bool CountInLane(const MatchTeam* team, const float* from, float width, MatchPlayer** defender, int* count) {
  VoronoiSet* lane = VORONOI_getSet(VORONOI_LANE);
  if (!team || !from || !team->opponent || !lane) return true;
  const MathVec3 apex{from[0], 0.0f, from[2]};
  // attackDir 1 attacks toward -z: the goal line at -hl.
  const MathVec3 goal{0.0f, 0.0f, team->attackDir == 1 ? -FIELD_pitch.halfLength : FIELD_pitch.halfLength};
  VORONOI_testSegment(lane, apex, goal, width);
  bool clear = true;
  const MatchTeam* opp = team->opponent;
  for (int i = 0; i < opp->playerCount; ++i) {
    MatchPlayer* o = opp->players[i];
    if (!o || !o->body) continue;
    const float* at = o->body->GetPosition();
    if (VORONOI_findCell(MathVec3{at[0], 0.0f, at[2]}, lane) == VORONOI_NONE) continue;
    if (o == opp->goalkeeper) {
      if (defender) *defender = o;
    } else {
      clear = false;
      if (count) ++*count;
    }
  }
  return clear;
}

}  // namespace

bool CPU_countDefendersInLane(const MatchTeam* team, const float* from, MatchPlayer** defender, int* count) {
  const bool inArea = from && FIELD_isInPenaltyArea(MathVec3{from[0], 0.0f, from[2]});
  return CountInLane(team, from, inArea ? kPenaltyAreaLaneWidth : kGoalLaneWidth, defender, count);
}

bool CPU_isLaneClearCached(const MatchTeam* team, const float* from, MatchPlayer** defender) {
  const CpuSituation& s = CPU_situation;
  // On a hit the point is not looked at: the answer belongs to the analysed player. *defender is
  // then overwritten even when the table holds none, whereas a fresh count leaves it alone.
  if (s.tick == AI_getCurrentTick() && s.player && s.player->team == team) {
    if (defender) *defender = s.firstDefender;
    return s.laneClear != 0;
  }
  return CPU_countDefendersInLane(team, from, defender, nullptr);
}

bool CPU_isShotLaneClear(const MatchTeam* team, const float* from, MatchPlayer** defender) {
  return CountInLane(team, from, kShotLaneWidth, defender, nullptr);
}
