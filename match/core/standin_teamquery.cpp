#include "match/core/standin_teamquery.h"

#include <cmath>

#include "anim/body.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"

namespace {

float PlanarDistance(const MatchPlayer* p, const float* point) {
  const float dx = point[0] - p->body->position[0], dz = point[2] - p->body->position[2];
  return std::sqrt(dx * dx + dz * dz);
}

template <typename Skip, typename Measure>
MatchPlayer* Nearest(int team, float start, Skip skip, Measure measure, float* best) {
  const MatchTeam& t = AI_teams[team];
  MatchPlayer* found = nullptr;
  float d = start;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    if (skip(p)) continue;
    const float m = measure(p);
    if (m < d) {
      d = m;
      found = p;
    }
  }
  if (best) *best = d;
  return found;
}

}  // namespace

MatchPlayer* TEAM_findNearestPlayer(const float* point, int team, int key, float* distance) {
  return Nearest(
      team, 1e15f,
      [key](const MatchPlayer* p) { return p->excluded || p->positionIndex == key || p->injured; },
      [point](const MatchPlayer* p) { return PlanarDistance(p, point); }, distance);
}

MatchPlayer* TEAM_findSecondLastDefender(float z, int team, int key) {
  auto skip = [key](const MatchPlayer* p) { return p->excluded || p->positionIndex == key; };
  auto along = [z](const MatchPlayer* p) { return std::fabs(z - p->body->position[2]); };
  MatchPlayer* last = Nearest(team, 1e15f, skip, along, nullptr);
  if (!last) return nullptr;
  const uint8_t was = last->excluded;
  last->excluded = 1;
  MatchPlayer* second = Nearest(team, 1e15f, skip, along, nullptr);
  last->excluded = was;
  return second;
}

MatchPlayer* TEAM_findNearestPlayerOrFallback(const float* point, int team, int key) {
  auto measure = [point](const MatchPlayer* p) { return PlanarDistance(p, point); };
  MatchPlayer* p = Nearest(
      team, 1e15f,
      [key](const MatchPlayer* q) {
        return q->excluded || q->positionIndex == key || q->injured || q->controller || q->positionIndex == 0;
      },
      measure, nullptr);
  if (p) return p;
  return Nearest(
      team, 1e18f,
      [key](const MatchPlayer* q) {
        return q->excluded || q->positionIndex == key || q->injured || q->controller;
      },
      measure, nullptr);
}

MatchPlayer* PLAYER_getStickTeammate(const MatchPlayer*) { return nullptr; }

void PLAYER_armDown(MatchPlayer*) {}

void TEAM_tickPlayers(int team) {
  MatchTeam& t = AI_teams[team];
  // The deepest outfield player: nearest the own goal line (flag 1 defends +z).
  const float ownGoal = t.attackDir == 1 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  t.deepestPlayer = Nearest(
      team, 1e15f, [](const MatchPlayer* p) { return p->excluded || p->positionIndex == 0; },
      [ownGoal](const MatchPlayer* p) { return std::fabs(ownGoal - p->body->position[2]); }, nullptr);
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    ++p->taskTimer;
    if (p->contactCountdown > 0) --p->contactCountdown;
    if (p->positionIndex == 0)
      PLAYER_stepTaskAndEnergy(p);
    else
      PLAYER_tick(p);
  }
}

void TEAM_updateIdleMoves(int team) {
  MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) PLAYER_updateIdleMoveGroup(t.players[i]);
}
